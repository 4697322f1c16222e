#include "characters/CharacterDefFactory.h"

#include "base/CaseInsensitiveCompare.h"
#include "characters/GenericNPCDef.h"
#include "characters/Player.h"
#include "characters/PlayerDef.h"
#include "characters/SimpleNPCDef.h"
#include "world/LevelServices.h"

namespace zov::game {
namespace {

constexpr const char* kPlayerNames[] = {"vek",     "vek-1-1", "vek-1-2",    "vek-1-3", "vek-1-4",  "vek-1-5",
                                        "vek-1-6", "vek-5-3", "railgunvek", "yssel",   "krosso",   "rodent"};
constexpr const char* kVekNames[] = {"vek",     "railgunvek", "vek-1-1", "vek-1-2", "vek-1-3",
                                     "vek-1-4", "vek-1-5",    "vek-1-6", "vek-5-3"};

}  // namespace

std::unique_ptr<CharacterDef> CreateCharacterDef(const std::string& name) {
  for (const char* player : kPlayerNames) {
    if (EqualsIgnoreCase(name, player)) return std::make_unique<PlayerDef>(name);
  }
  if (EqualsIgnoreCase(name, "kamikaze")) return std::make_unique<SimpleNPCDef>(name);
  return std::make_unique<GenericNPCDef>(name);
}

bool IsVekDefName(const char* name) {
  if (name == nullptr) return false;
  for (const char* vek : kVekNames) {
    if (EqualsIgnoreCase(name, vek)) return true;
  }
  return false;
}

void RequestCharacterLoad(Def& def, const LevelServices* services) {
  auto* character = dynamic_cast<CharacterDef*>(&def);
  if (character == nullptr) return;
  character->loadOptions = services;
  character->RequestLoad();
}

}  // namespace zov::game
