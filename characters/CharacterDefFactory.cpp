#include "characters/CharacterDefFactory.h"

#include "base/CaseInsensitiveCompare.h"
#include "characters/GenericNPCDef.h"
#include "characters/Player.h"
#include "characters/PlayerDef.h"
#include "characters/SimpleNPCDef.h"
#include "world/LevelServices.h"
#include "world/WorldHooks.h"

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

void InstallCharacterHooks() {
  hooks::CreateCharacterDef = [](const std::string& name) -> std::unique_ptr<Def> { return CreateCharacterDef(name); };
  hooks::RequestCharacterLoad = [](Def& def, const LevelServices* services) {
    auto* character = dynamic_cast<CharacterDef*>(&def);
    if (character == nullptr) return;
    character->loadOptions = services;
    character->RequestLoad();
  };
  // A stage that arrived gives the rodent's ride its path.
  hooks::AddRatRidePath = [](Player& player, Stage& stage) { player.AddRatRidePath(stage); };
  // What the stage's pickup collection reads of the player.
  hooks::ReadPlayer = [](Player& player, hooks::PlayerFacts& facts) {
    facts.object = &player;
    facts.inventory = player.GetInventory();
    facts.maxHealth = player.GetMaxHealth();
    facts.chargeLevel = player.chargeLevel;
    return true;
  };
  // What the checkpoint's load does to the player.
  hooks::ResetPlayerForRespawn = [](Player& player) { player.ResetForRespawn(); };
  hooks::EnablePlayerEvents = [](Player& player, bool enabled) {
    if (auto* def = dynamic_cast<CharacterDef*>(player.DefRef)) def->ingameEvents.enabled = enabled;
  };
  hooks::RefreshPlayerCounterEvents = [](Player& player) {
    if (auto* def = dynamic_cast<CharacterDef*>(player.DefRef)) def->ingameEvents.RefreshCounterEvents(player.MakeIngameEventContext());
  };
}

}  // namespace zov::game
