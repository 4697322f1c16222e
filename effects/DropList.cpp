#include "effects/DropList.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>

#include "base/CaseInsensitiveCompare.h"
#include "base/Random.h"
#include "base/ReportNotPorted.h"
#include "effects/Pickup.h"
#include "world/DefLibrary.h"
#include "world/PickupDefs.h"

#include "world/Def.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

// The kind mask of a drop-list kind word; 0 for another word.
int KindMask(std::string_view word) {
  static constexpr std::pair<std::string_view, int> kWords[] = {
      {"Weapon", DefKind::Weapon}, {"Pickup", DefKind::Pickup}, {"Powerup", DefKind::Powerup},
      {"Ammo", DefKind::Ammo},     {"Charge", DefKind::Charge}};
  for (const auto& [name, mask] : kWords) {
    if (EqualsIgnoreCase(word, name)) return mask;
  }
  return 0;
}

}  // namespace

void DropList::Add(Def* def, const char* instanceName) {
  Entry entry;
  entry.def = def;
  if (instanceName != nullptr) entry.instanceName = instanceName;
  entries.push_back(std::move(entry));
}


bool DropList::AddByName(const char* kind, const char* defName, const char* instanceName, LevelData& level) {
  const int mask = kind != nullptr ? KindMask(kind) : 0;
  if (mask == 0 || defName == nullptr || level.Defs == nullptr) return false;
  for (const std::unique_ptr<Def>& def : level.Defs->Defs) {
    if (def && def->IsKind(mask) && def->Name == defName) {
      Add(def.get(), instanceName);
      return true;
    }
  }
  return false;
}

bool DropList::Parse(const char* text, LevelData& level) {
  entries.clear();
  const std::string_view all = text != nullptr ? std::string_view(text) : std::string_view();
  auto fail = [this] {
    entries.clear();
    mode = kModeRandom;
    return false;
  };
  if (all.size() <= 2) {
    mode = kModeRandom;
    return true;
  }
  // The opening character ("{") is skipped whatever it is.
  std::size_t at = 1;
  const std::size_t modeEnd = all.find(';', at);
  if (modeEnd == std::string_view::npos) return fail();
  const std::string_view word = all.substr(at, modeEnd - at);
  if (word == "mode_all") {
    mode = kModeAll;
  } else if (word == "mode_random") {
    mode = kModeRandom;
  } else {
    return fail();
  }
  at = modeEnd + 1;
  for (;;) {
    // KIND ':' <one character> NAME '(' ARGUMENT ')'
    const std::size_t colon = all.find(':', at);
    if (colon == std::string_view::npos || colon + 1 >= all.size()) return fail();
    const std::size_t nameStart = colon + 2;
    const std::size_t open = all.find('(', nameStart);
    if (open == std::string_view::npos) return fail();
    const std::size_t close = all.find(')', open + 1);
    if (close == std::string_view::npos) return fail();
    const std::string kind(all.substr(at, colon - at));
    const std::string name(all.substr(nameStart, open - nameStart));
    const std::string argument(all.substr(open + 1, close - open - 1));
    AddByName(kind.c_str(), name.c_str(), argument.empty() ? nullptr : argument.c_str(), level);
    const std::size_t next = all.find(';', close + 1);
    if (next != std::string_view::npos) {
      at = next + 1;
      continue;
    }
    if (all.find('}', close + 1) != std::string_view::npos) return true;
    return fail();
  }
}

void DropList::Spawn(LevelData& level, Owner* owner, const ni::NiMatrix3& rotation, const ni::NiPoint3& position) {
  if (entries.empty()) return;
  if (mode == kModeRandom || entries.size() == 1) {
    const std::size_t index = static_cast<std::size_t>(Random()) % entries.size();
    SpawnEntry(level, index, owner, rotation, position, {0.0f, 20.0f, 0.0f});
    return;
  }
  constexpr float kLift = 1.1344640f;  // 65 degrees above the horizontal
  ni::NiPoint3 velocity{0.0f, 20.0f * std::sin(kLift), 20.0f * std::cos(kLift)};
  const float theta = 2.0f * std::numbers::pi_v<float> / static_cast<float>(entries.size());
  ni::NiMatrix3 step;
  step.m[0][0] = std::cos(theta), step.m[0][1] = 0.0f, step.m[0][2] = -std::sin(theta);
  step.m[1][0] = 0.0f, step.m[1][1] = 1.0f, step.m[1][2] = 0.0f;
  step.m[2][0] = std::sin(theta), step.m[2][1] = 0.0f, step.m[2][2] = std::cos(theta);

  for (std::size_t i = 0; i < entries.size(); ++i) {
    velocity = step * velocity;
    SpawnEntry(level, i, owner, step, position, velocity);
  }
}

void DropList::SpawnEntry(LevelData& level, std::size_t index, Owner* owner, const ni::NiMatrix3& rotation,
                          const ni::NiPoint3& position, const ni::NiPoint3& velocity) {
  if (index >= entries.size()) return;
  const Entry& entry = entries[index];
  auto* pickupDef = dynamic_cast<PickupDef*>(entry.def);
  if (pickupDef != nullptr && pickupDef->Value != 0 &&
      level.GetPickupState(listId, static_cast<int>(index)) != 0) {
    return;  // taken before
  }
  GameObject* object =
      entry.def->Spawn(level, owner, position, rotation, entry.instanceName ? entry.instanceName->c_str() : nullptr);
  auto* pickup = dynamic_cast<Pickup*>(object);
  if (pickup == nullptr) {
    ReportNotPorted("DropList::SpawnEntry: a drop that is not a pickup object");
    return;
  }
  pickup->idNumbers[0] = listId;
  pickup->idNumbers[1] = static_cast<std::int32_t>(index);
  pickup->stepTime = 0.0f;
  pickup->dropTime = 0.0f;
  pickup->dropVelocity = velocity;
  pickup->bounces = 0;
  pickup->state = Pickup::kDropping;
  if (EqualsIgnoreCase(level.Name, "level1-6")) pickup->collectAnywhere = true;
}

}  // namespace zov::game
