// The level's checkpoint: the player's state as key=value lines, kept in memory for the
// level's lifetime. A quick save replaces it; a quick load resets the player and rebuilds
// what the lines hold, as often as the script asks.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/CaseInsensitiveCompare.h"
#include "base/ReportNotPorted.h"
#include "characters/ChickenWalker.h"
#include "characters/Player.h"
#include "scene/NiNode.h"
#include "world/AppendFormat.h"
#include "world/Def.h"
#include "world/DefLibrary.h"
#include "world/GameObject.h"
#include "world/LevelData.h"
#include "world/Owner.h"
#include "world/Stage.h"

namespace zov::game {

namespace {

// Slots 0 to 4. QuickLoad sets all five, so a slot that no line mentions ends at 0.
constexpr int kCheckpointAmmoSlots = 5;
constexpr std::size_t kCheckpointLineLimit = 255;  // characters of a line that are read
constexpr std::uint32_t kRestoredInstance = 3;     // spawned and picked up
constexpr std::uint32_t kPickedUpFlag = 0x2;

// Names go into '|'-separated fields of one line: the separators they may hold are written
// as %7C, %0A and %0D, and '%' itself as %25, so any name comes back as it went in.
std::string EscapeCheckpointField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // Without this a name that really contains "%7C" would come back as '|'. It is written as
      // "%257C" instead, and "a|50%" becomes "a%7C50%25".
      case '%': out += "%25"; break;
      case '|': out += "%7C"; break;
      case '\n': out += "%0A"; break;
      case '\r': out += "%0D"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UnescapeCheckpointField(std::string_view text) {
  static constexpr struct {
    const char* code;
    char c;
  } kCodes[] = {{"%25", '%'}, {"%7C", '|'}, {"%0A", '\n'}, {"%0D", '\r'}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool decoded = false;
    // A code needs three characters, so a '%' nearer to the end is copied as it stands, as is one
    // followed by an unknown code.
    if (text[i] == '%' && i + 3 <= text.size()) {
      for (const auto& entry : kCodes) {
        if (EqualsIgnoreCase(text.substr(i, 3), entry.code)) {
          out += entry.c;
          // Together with the loop's own step this passes the whole code. The decoded character is
          // not looked at again, so "%257C" gives "%7C" and not '|'.
          i += 2;
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) out += text[i];
  }
  return out;
}

// The leading integer as C's atoi would read it, held at the int range.
int ReadCheckpointInt(const std::string& text) {
  errno = 0;
  // Parsed in a wider type so that the range tests below can see an overflow: "9999999999" gives
  // INT_MAX. Reading stops at the first character that is no digit, so "12|x" gives 12, and text
  // without a number gives 0.
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Text without a number gives 0, but "nan" and "inf" are accepted, so callers must be ready for
// them.
double ReadCheckpointNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The Def whose pickups mark the level's special collectable, from the sixth character of
// the level's name; null for '5'.
const char* SpecialCollectableDef(const std::string& levelName) {
  if (levelName.size() < 6) return "Fish_skeleton_pickup";
  // In "Level2-1" index 5 is the '2', which gives "KrossoRuby". Shorter names and other characters
  // fall back to the fish skeleton.
  switch (levelName[5]) {
    case '1': return "VekCash";
    case '2': return "KrossoRuby";
    case '3': return "YsselGoldbar";
    case '5': return nullptr;
    default: return "Fish_skeleton_pickup";
  }
}

// Id 0 names no instance. The 64-bit type keeps a negative id negative in the comparisons, and
// both limits must hold: with an InstanceCount of 10 and 8 flags, ids 1 to 7 pass.
bool IsListedInstance(const LevelData& level, std::int64_t id) {
  return id >= 1 && id < static_cast<std::int64_t>(level.InstanceCount) &&
         id < static_cast<std::int64_t>(level.InstanceFlags.size());
}

}  // namespace

void LevelData::CopyIdList(const std::vector<std::int16_t>& source, std::vector<std::int16_t>& destination,
                           std::int32_t& count) {
  destination = source;
  count = 0;
  // Zeros are copied but not counted, in line with AddEnemyId and AddKilledId: {4, 0, 9} gives 2.
  for (std::int16_t id : destination) count += id != 0 ? 1 : 0;
}

void LevelData::QuickSave() {
  game::Player* player = Player;
  if (player == nullptr) return;
  CopyIdList(EnemyIds, QuickSaveEnemyIds, QuickSaveEnemyCount);
  CopyIdList(KilledIds, QuickSaveKilledIds, QuickSaveKilledCount);

  std::string text;
  // Each append runs only if those before it succeeded, and once one fails ok stays false through
  // the ammo and power lines.
  bool ok = AppendFormatString(text, "Level=%s\n", Name.c_str()) &&
            AppendFormatNumber(text, "CollPickedup=%d\n", Collectables) &&
            AppendFormatNumber(text, "QubPickedup=%d\n", QuibbetsFound) &&
            AppendFormatNumber(text, "Health=%f\n", player->health);
  for (int n = 0; ok && n < kCheckpointAmmoSlots; ++n) {
    ok = AppendFormatNumber(text, "Ammo=%d|", n) && AppendFormatNumber(text, "%f\n", player->GetAmmo(n));
  }
  ok = ok && AppendFormatNumber(text, "Power=%f\n", player->chargeLevel);
  if (ok && player->walker != nullptr) ok = AppendFormatNumber(text, "ChickRockets=%d\n", player->walker->rockets);
  if (!ok) return;

  // Walks the chain of instances of the level's special Def and stores state 1 for those whose
  // owner answers to the Pickup kind. Skipped when the level has no such Def or the Def is not a
  // pickup.
  if (const char* special = SpecialCollectableDef(Name); special != nullptr && Defs != nullptr) {
    Def* def = Defs->Find(special);
    if (def != nullptr && def->IsKind(DefKind::Pickup)) {
      for (GameObject* o = def->FirstInstance; o != nullptr; o = o->NextInstance) {
        if (o->OwnerRef != nullptr && o->OwnerRef->IsKind(DefKind::Pickup)) o->StoreState(1);
      }
    }
  }

  if (Owner* inventory = player->GetInventory()) {
    for (GameObject* o = inventory->NextObject(nullptr); o != nullptr; o = inventory->NextObject(o)) {
      const std::string defName = EscapeCheckpointField(o->DefRef->Name);
      // The signed cast writes ids from 2^31 up as negative numbers, 0xFFFFFFFF as -1, which
      // QuickLoad takes as naming no instance.
      const double id = static_cast<std::int32_t>(o->InstanceId);
      // The weapon in hand gets an Equip line instead of a Pickup line, so it is restored once.
      // Other objects are saved only if their Def is a pickup.
      if (o == player->currentWeapon) {
        AppendFormatString(text, "Equip=%s|", defName.c_str());
        AppendFormatNumber(text, "%d|NULL\n", id);
      } else if (o->DefRef->IsKind(DefKind::Pickup)) {
        std::string pickupId;
        const bool hasId = o->GetId(pickupId);
        AppendFormatString(text, "Pickup=%s|", defName.c_str());
        AppendFormatNumber(text, "%d|", id);
        // The fields are Def name, instance id, pickup id and, only for a named object, its name,
        // as in "Pickup=Key|17|NULL|red". NULL stands for a missing pickup id.
        AppendFormatString(text, "%s", hasId ? EscapeCheckpointField(pickupId).c_str() : "NULL");
        if (o->InstanceName) AppendFormatString(text, "|%s", EscapeCheckpointField(*o->InstanceName).c_str());
        text += '\n';
      }
    }
  }

  // Starts at 1 because id 0 names no instance, the same range that IsListedInstance accepts on
  // loading.
  for (std::size_t i = 1; i < InstanceFlags.size() && i < InstanceCount; ++i) {
    if ((InstanceFlags[i] & kPickedUpFlag) != 0) AppendFormatNumber(text, "Flag_Pickup=%d\n", static_cast<double>(i));
  }
  QuickSaveText = std::move(text);
  QuickSaveCollectedQuibbets = CollectedQuibbets.size();
  QuickSaveCollectedDrops = CollectedDrops.size();
  HasQuickSave = true;
}

void LevelData::QuickLoad() {
  game::Player* player = Player;
  if (player == nullptr) return;
  player->ResetForRespawn();
  if (!HasQuickSave || !QuickSaveText) return;

  player->EnableIngameEvents(false);
  // While this is set AddCollectables returns at once, so nothing done during the rebuild can
  // raise the count or earn a life. It is cleared only near the end, so no return may be added in
  // between.
  CollectablesLocked = true;
  player->ClearInventory();
  // Collected here and handed to the player last, so that whatever spawning and equipping do to
  // the ammo is overwritten by the saved amounts.
  int ammo[kCheckpointAmmoSlots] = {};
  GameObject* pendingEquip = nullptr;
  Owner* inventory = player->GetInventory();
  CopyIdList(QuickSaveEnemyIds, EnemyIds, EnemyCount);
  CopyIdList(QuickSaveKilledIds, KilledIds, KilledCount);

  // A copy: the objects spawned below must not see the text change under them.
  const std::string text = *QuickSaveText;
  const bool keepCounters = EqualsIgnoreCase(Name, "level1-1");
  std::size_t start = 0;
  // Only text ended by a newline is read as a line, so a last piece without one is ignored.
  for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
    // A longer line loses its tail, but start moves on from the real newline, so the next line is
    // still read whole.
    const std::string line = text.substr(start, std::min(end - start, kCheckpointLineLimit));
    // Splits at the first '=', so a value may itself contain that character, which the field
    // escaping leaves as it is.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);

    if (key == "CollPickedup") {
      // A drop taken after the save stays taken (it never drops again), so its value stays
      // counted on top of the saved count.
      if (!keepCounters) {
        std::int64_t count = ReadCheckpointInt(value);
        // With 40 saved and drops worth 5 and 1 taken since, the count becomes 46. The sum is
        // 64-bit, so the clamp sees an overflow before the narrowing.
        for (std::size_t i = QuickSaveCollectedDrops; i < CollectedDrops.size(); ++i) count += CollectedDrops[i];
        Collectables = static_cast<std::int32_t>(std::clamp<std::int64_t>(count, INT32_MIN, INT32_MAX));
      }
    } else if (key == "QubPickedup") {
      // A Quibbet collected after the save stays collected (it never comes back), so it
      // stays counted on top of the saved count.
      if (!keepCounters) {
        // The sizes are unsigned, so a plain difference would wrap to a huge number if the list
        // were now shorter. Three saved and one collected since gives 4.
        const std::size_t since = CollectedQuibbets.size() > QuickSaveCollectedQuibbets
                                      ? CollectedQuibbets.size() - QuickSaveCollectedQuibbets
                                      : 0;
        const std::int64_t count = static_cast<std::int64_t>(ReadCheckpointInt(value)) + static_cast<std::int64_t>(since);
        QuibbetsFound = static_cast<std::int32_t>(std::min<std::int64_t>(count, INT_MAX));
      }
    } else if (key == "ChickRockets") {
      if (player->walker != nullptr) player->walker->SetRockets(ReadCheckpointInt(value));
    } else if (key == "Health") {
      // The saved number is not read: the presence of the line restores full health.
      player->health = player->GetMaxHealth();
    } else if (key == "Ammo") {
      const std::size_t bar = value.find('|');
      if (bar != std::string::npos) {
        // Only the five slots exist: any other slot number is refused.
        const int slot = ReadCheckpointInt(value.substr(0, bar));
        if (slot >= 0 && slot < kCheckpointAmmoSlots) ammo[slot] = SaturateToInt(ReadCheckpointNumber(value.substr(bar + 1)));
      } else {
        // A line without a slot, such as "Ammo=20", fills all five slots. QuickSave itself writes
        // one line for each slot.
        const int count = SaturateToInt(ReadCheckpointNumber(value));
        for (int& slotCount : ammo) slotCount = count;
      }
    } else if (key == "Power") {
      const float power = static_cast<float>(ReadCheckpointNumber(value));
      // The number parser accepts "nan", and a NaN would fail every later comparison, so it
      // becomes 0.
      player->chargeLevel = std::isnan(power) ? 0.0f : power;
    } else if (key == "Flag_Pickup") {
      const int index = ReadCheckpointInt(value);
      // Replaces the whole value, so other bits the instance had are dropped.
      if (IsListedInstance(*this, index)) InstanceFlags[static_cast<std::size_t>(index)] = kRestoredInstance;
    } else if (key == "Pickup" || key == "Equip") {
      std::string fields[4];
      bool present[4] = {true, false, false, false};
      std::size_t from = 0;
      for (int f = 0; f < 4; ++f) {
        // The fourth field takes all that is left, further bars included. "Key|17|NULL" fills
        // three fields and leaves present[3] false, so no name is set, whereas a closing bar after
        // NULL would give a name that is present but empty.
        const std::size_t bar = f < 3 ? value.find('|', from) : std::string::npos;
        fields[f] = value.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        present[f] = true;
        if (bar == std::string::npos) break;
        from = bar + 1;
      }
      Def* def = Defs != nullptr ? Defs->Find(UnescapeCheckpointField(fields[0])) : nullptr;
      if (def == nullptr) continue;
      Stage* stage = Stages.empty() ? nullptr : Stages.front().get();
      // The place does not matter, since the object is handed to the player's inventory below; the
      // first stage only serves as the one to spawn in.
      GameObject* object = def->Spawn(*this, stage, ni::NiPoint3{}, ni::NiMatrix3{}, nullptr);
      if (object == nullptr) {
        ReportNotPorted("ZsQuickLoad: a saved inventory object whose definition spawns nothing");
        continue;
      }
      // A negative id names no instance: it is not given and flags nothing.
      const int id = present[1] ? ReadCheckpointInt(fields[1]) : 0;
      if (id > 0) {
        object->SetInstanceId(static_cast<std::uint32_t>(id));
        if (IsListedInstance(*this, id)) InstanceFlags[static_cast<std::size_t>(id)] = kRestoredInstance;
      }
      if (present[2] && fields[2] != "NULL") object->SetId(UnescapeCheckpointField(fields[2]).c_str());
      if (present[3]) object->SetName(UnescapeCheckpointField(fields[3]).c_str());
      if (key == "Pickup") {
        object->SetOwner(inventory);
      } else {
        // Only the last Equip line stays pending; an earlier one joins the inventory as an
        // ordinary object. The pending weapon is kept out so that the loop below does not put it
        // away.
        if (pendingEquip != nullptr) pendingEquip->SetOwner(inventory);
        pendingEquip = object;
      }
    }
  }

  if (inventory != nullptr) {
    for (GameObject* o = inventory->NextObject(nullptr); o != nullptr; o = inventory->NextObject(o)) {
      if (!o->DefRef->IsKind(DefKind::Weapon)) continue;
      // The object must stay in the inventory through this call, because NextObject goes on from
      // it. Its node is then taken out of the scene, so that only the equipped weapon is left to
      // show.
      o->PutAway();
      if (ni::NiNode* parent = o->Node ? o->Node->GetParent() : nullptr) parent->DetachChild(o->Node.Get());
    }
  }
  if (pendingEquip != nullptr) {
    pendingEquip->SetOwner(inventory);
    if (!pendingEquip->IsWeapon()) {
      ReportNotPorted("ZsQuickLoad: an Equip line whose object is not a weapon (vfB4)");
    }
    player->EquipWeapon(pendingEquip);
  }
  CollectablesLocked = false;
  for (int n = 0; n < kCheckpointAmmoSlots; ++n) player->SetAmmo(n, ammo[n]);
  // Comes after the last counter is set, so it works from the final values, and before in-game
  // events are switched on again.
  player->RefreshCounterEvents();
  player->EnableIngameEvents(true);
}

}  // namespace zov::game
