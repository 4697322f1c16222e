#pragma once
#include <memory>
#include <string>

namespace zov::game {

class CharacterDef;

// A PlayerDef for the twelve player names, a SimpleNPCDef for "kamikaze", a GenericNPCDef
// otherwise (names compared ignoring ASCII case).
std::unique_ptr<CharacterDef> CreateCharacterDef(const std::string& name);
// Vek's nine definition names, ignoring ASCII case.
bool IsVekDefName(const char* name);
// Fills the world's hooks that make character Defs and start their archive loads.
void InstallCharacterHooks();

}  // namespace zov::game
