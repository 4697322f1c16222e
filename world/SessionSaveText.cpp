// The saved-progress text: the player's carried state and the play clock as key=value
// lines, written for game saves and level changes, applied when a level has loaded.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/ReportNotPorted.h"
#include "characters/Player.h"
#include "world/AppendFormat.h"
#include "world/Def.h"
#include "world/DefLibrary.h"
#include "world/GameObject.h"
#include "world/LevelData.h"
#include "world/LoadedLevel.h"
#include "world/Owner.h"
#include "world/Session.h"
#include "world/Stage.h"

namespace zov::game {

namespace {

constexpr int kAmmoSlots = 5;
constexpr std::size_t kLineLimit = 255;  // characters of a line that are looked at
constexpr int kCarriedKinds = DefKind::Pickup | DefKind::Weapon;

double ReadNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The leading integer of the text, saturated at the int range.
int ReadInteger(const std::string& text) {
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

float ReadFloat(const std::string& text) {
  const float value = std::strtof(text.c_str(), nullptr);
  return std::isnan(value) ? 0.0f : value;
}

GameObject* FindCarried(Owner* inventory, const Def* def) {
  if (inventory == nullptr) return nullptr;
  for (GameObject* object = inventory->NextObject(nullptr); object != nullptr; object = inventory->NextObject(object)) {
    if (object->DefRef == def) return object;
  }
  return nullptr;
}

void TakeOut(GameObject& weapon) {
  weapon.TakeOut();
}

}  // namespace

int Session::WriteSaveText(std::string* out, const char* levelName) {
  LevelData& level = *loadedLevel->level;
  Player* player = level.Player;
  if (player == nullptr) return 0;
  ProgressTextSlot& slot = *level.ProgressText;

  std::string text;
  if (out != nullptr) {
    const char* name = levelName != nullptr && levelName[0] != '\0' ? levelName : level.Name.c_str();
    if (!AppendFormatString(text, "Level=%s\n", name)) return 0;
    if (slot.pending) {
      text += *slot.pending;
      text += '\0';
      *out = text;
      return static_cast<int>(text.size());
    }
  }

  bool ok = AppendFormatNumber(text, "Health=%f\n", player->health);
  for (int n = 0; ok && n < kAmmoSlots; ++n) {
    ok = AppendFormatNumber(text, "Ammo=%d|", n) && AppendFormatNumber(text, "%f\n", player->GetAmmo(n));
  }
  ok = ok && AppendFormatNumber(text, "Power=%f\n", player->chargeLevel);
  if (Owner* inventory = player->GetInventory(); ok && inventory != nullptr) {
    for (GameObject* object = inventory->NextObject(nullptr); ok && object != nullptr;
         object = inventory->NextObject(object)) {
      if (!object->DefRef->IsKind(kCarriedKinds)) continue;
      const char* format = object == player->currentWeapon ? "Equip=%s\n" : "Pickup=%s\n";
      ok = AppendFormatString(text, format, object->DefRef->Name.c_str());
    }
  }
  ok = ok && AppendFormatNumber(text, "Lives=%d\n", level.Lives) &&
       AppendFormatNumber(text, "AgeSeconds=%f\n", ageSeconds) && AppendFormatNumber(text, "AgeHours=%d\n", ageHours);
  if (!ok) return 0;

  if (out != nullptr) {
    text += '\0';
    *out = text;
    return static_cast<int>(text.size());
  }
  const int size = static_cast<int>(text.size()) + 1;
  slot.pending = std::move(text);
  return size;
}

void Session::ApplySaveText() {
  LevelData& level = *loadedLevel->level;
  Player* player = level.Player;
  ProgressTextSlot& slot = *level.ProgressText;
  if (player == nullptr || !slot.pending) return;

  player->SetDefinitionFlag(false);
  if (!slot.applied || slot.applied->empty()) slot.applied = slot.pending;
  player->ClearInventory();
  level.Lives = 5;
  int ammo[kAmmoSlots] = {};
  GameObject* chosen = nullptr;
  Owner* inventory = player->GetInventory();

  const std::string text = *slot.pending;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
    const std::string line = text.substr(start, std::min(end - start, kLineLimit));
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);

    if (key == "Lives") {
      level.Lives = SaturateToInt(ReadNumber(value));
    } else if (key == "Health") {
      player->health = player->GetMaxHealth();
    } else if (key == "Ammo") {
      const std::size_t bar = value.find('|');
      if (bar != std::string::npos) {
        const int n = ReadInteger(value.substr(0, bar));
        if (n >= 0 && n < kAmmoSlots) ammo[n] = SaturateToInt(ReadNumber(value.substr(bar + 1)));
      } else {
        const int count = SaturateToInt(ReadNumber(value));
        for (int& slotCount : ammo) slotCount = count;
      }
    } else if (key == "Power") {
      player->chargeLevel = ReadFloat(value);
    } else if (key == "AgeSeconds") {
      const double seconds = ReadNumber(value);
      ageSeconds = std::isfinite(seconds) && seconds > 0.0 ? static_cast<float>(std::fmin(seconds, 1e30)) : 0.0f;
    } else if (key == "AgeHours") {
      ageHours = ReadInteger(value);
    } else if (key == "Pickup" || key == "Equip") {
      const bool equip = key == "Equip";
      Def* def = level.Defs != nullptr ? level.Defs->Find(value) : nullptr;
      if (def == nullptr) continue;
      const bool weaponKind = def->IsKind(DefKind::Weapon);
      if (GameObject* carried = FindCarried(inventory, def); weaponKind && carried != nullptr) {
        if (equip && chosen == nullptr) {
          chosen = carried;
          TakeOut(*carried);
        }
        continue;
      }
      Stage* stage = level.Stages.empty() ? nullptr : level.Stages.front().get();
      GameObject* object = def->Spawn(level, stage, ni::NiPoint3{}, ni::NiMatrix3{}, nullptr);
      if (object == nullptr) {
        ReportNotPorted("load check: a carried inventory object whose definition spawns nothing");
        continue;
      }
      if (inventory == nullptr) {
        delete object;  // nothing could hold it
        continue;
      }
      object->SetOwner(inventory);
      if (!equip) {
        if (weaponKind) {
          object->PutAway();
          if (ni::NiNode* parent = object->Node ? object->Node->GetParent() : nullptr) parent->DetachChild(object->Node.Get());
        }
      } else if (weaponKind && chosen == nullptr) {
        chosen = object;
        TakeOut(*object);
      }
    }
  }
  // The clock keeps its seconds below the hour; whole hours of a larger value carry over.
  if (ageSeconds >= 3600.0f) {
    const double hours = std::floor(static_cast<double>(ageSeconds) / 3600.0);
    ageSeconds = static_cast<float>(std::fmod(static_cast<double>(ageSeconds), 3600.0));
    if (ageSeconds >= 3600.0f) ageSeconds = 0.0f;
    ageHours = SaturateToInt(static_cast<double>(ageHours) + hours);
  }
  slot.pending.reset();

  if (chosen != nullptr && !chosen->IsWeapon()) {
    ReportNotPorted("load check: an Equip object that is not a weapon (vfB4)");
  }
  player->EquipWeapon(chosen);
  for (int n = 0; n < kAmmoSlots; ++n) player->SetAmmo(n, ammo[n]);
  player->SetDefinitionFlag(true);
}

void Session::ChangeLevel(const char* next) {
  LevelData& level = *loadedLevel->level;
  if (level.LevelFinishedCallback) {
    const int seconds = SaturateToInt(static_cast<double>(levelHours) * 3600.0 +
                                      std::trunc(static_cast<double>(levelSeconds) + 0.5));
    level.LevelFinishedCallback(next, seconds);
  } else {
    ReportNotPorted("ZsChangeLevel without the App (the record and the end-of-level menu are the App's)");
  }
  WriteSaveText(nullptr, nullptr);
}

}  // namespace zov::game
