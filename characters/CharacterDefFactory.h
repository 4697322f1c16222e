#pragma once
#include <memory>
#include <string>

namespace zov::game {

class CharacterDef;
class Def;
struct LevelServices;

// A PlayerDef for the twelve player names, a SimpleNPCDef for "kamikaze", a GenericNPCDef
// otherwise (names compared ignoring ASCII case).
std::unique_ptr<CharacterDef> CreateCharacterDef(const std::string& name);
// Vek's nine definition names, ignoring ASCII case.
bool IsVekDefName(const char* name);
// A new character Def keeps the services and starts loading its archive; other Defs are
// left alone.
void RequestCharacterLoad(Def& def, const LevelServices* services);

}  // namespace zov::game
