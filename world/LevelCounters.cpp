// The level's tallies: counted and killed enemies, collectables and lives, pickup states.
#include <algorithm>
#include <cstdio>

#include "characters/Player.h"
#include "hud/Hud.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

// Appends the id (cut to 16 bits) unless the list has it; true when a non-zero id was new.
bool AddId(std::vector<std::int16_t>& ids, int id) {
  auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned>(id)));
  if (std::find(ids.begin(), ids.end(), value) != ids.end()) return false;
  ids.push_back(value);
  return value != 0;
}

}  // namespace

void LevelData::AddEnemyId(int id) {
  if (AddId(EnemyIds, id)) ++EnemyCount;
}

void LevelData::AddKilledId(int id) {
  if (AddId(KilledIds, id)) ++KilledCount;
}

void LevelData::AddCollectables(int n) {
  if (CollectablesLocked) return;
  const std::int64_t old = Collectables;
  const std::int64_t now = std::clamp<std::int64_t>(old + n, INT32_MIN, INT32_MAX);
  Collectables = static_cast<std::int32_t>(now);
  // The first positive multiple of 25 in old + 1 .. now, found without walking the counts.
  const std::int64_t from = std::max<std::int64_t>(old + 1, 1);
  const std::int64_t multiple = (from + 24) / 25 * 25;
  if (n <= 0 || multiple > now) return;
  if (HudRef) HudRef->SendNumber("1up", "show", -1.0f);
  if (Lives < INT32_MAX) ++Lives;
  if (Player != nullptr) Player->PlaySoundEvent(123, nullptr, 3, 0, nullptr);
}

std::uint8_t LevelData::GetPickupState(int a, int b) {
  char key[32];
  std::snprintf(key, sizeof key, "$%03d:%03d", a, b);
  return PickupStates.emplace(key, std::uint8_t{0}).first->second;
}

void LevelData::SetPickupState(int a, int b, std::uint8_t state) {
  char key[32];
  std::snprintf(key, sizeof key, "$%03d:%03d", a, b);
  PickupStates[key] = state;
}

}  // namespace zov::game
