// Pickup, drop and counter natives.
#include <cmath>
#include <string>

#include "base/ReportNotPorted.h"
#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "effects/Destructable.h"
#include "effects/Pickup.h"
#include "npcs/GenericNpc.h"
#include "script/NativeArgs.h"
#include "script/Natives.h"
#include "script/TriggerManager.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"
#include "world/DefLibrary.h"
#include "world/LevelAnimation.h"
#include "world/LevelData.h"
#include "world/PickupDefs.h"
#include "world/Stage.h"

namespace zov::script::natives {
namespace pickup_rows {
namespace {

// A thrown pickup leaves its point 65 degrees above the point's heading.
const float kThrowCos = static_cast<float>(std::cos(1.1344640050083399));
const float kThrowSin = static_cast<float>(std::sin(1.1344640050083399));

// ZsSetPickupPickupable (target, on): whether the pickup can be collected.
bool SetPickupPickupable(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::Trigger* entry = ResolveTarget(context, args.Word(0));
  // The kind is tested before the cast because bound is read as a different type for each kind: a
  // GameObject here, a Waypoint in ThrowPickup. A failed test still returns true, so the call
  // counts as carried out with nothing changed.
  if (entry == nullptr || entry->kind != 1 || entry->bound == nullptr) return true;
  auto* pickup = dynamic_cast<game::Pickup*>(static_cast<game::GameObject*>(entry->bound));
  if (pickup == nullptr) {
    ReportNotPorted("ZsSetPickupPickupable on a kind-1 object that is not a pickup (vf54)");
    return true;
  }
  pickup->active = args.Word(1) != 0;
  return true;
}

// ZsAddDrop (target, definition name, drop name or 0): one more drop of a destructable or an
// NPC.
bool AddDrop(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  game::Trigger* entry = ResolveTarget(context, args.Word(0));
  // The definition name's word is tested for 0 here, before String reads it. Word 2 may be 0,
  // which becomes a null drop name below.
  if (level == nullptr || entry == nullptr || entry->bound == nullptr || args.Word(1) == 0 || level->Defs == nullptr) {
    return true;
  }
  const char* defName = args.String(1);
  game::Def* def = defName != nullptr ? level->Defs->Find(defName) : nullptr;
  if (def == nullptr) return true;
  const char* dropName = args.Word(2) != 0 ? args.String(2) : nullptr;
  auto* object = static_cast<game::GameObject*>(entry->bound);
  // Kind 6 must prove to be a Destructable and kind 5 a GenericNpc before AddDrop is called. A
  // target of another kind is passed over without a report.
  if (entry->kind == 6) {
    if (auto* destructable = dynamic_cast<game::Destructable*>(object)) destructable->AddDrop(def, dropName);
  } else if (entry->kind == 5) {
    if (auto* npc = dynamic_cast<game::GenericNpc*>(object)) {
      npc->AddDrop(def, dropName);
    } else {
      ReportNotPorted("native 76 on a character that is not a GenericNpc (vfEC: a player's pre-hook)");
    }
  }
  return true;
}

// ZsThrowPickup (definition name, point name, instance name, speed): a pickup flies up from a
// stage's point; a collectable one only once per point.
bool ThrowPickup(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  const char* defName = args.String(0);
  const char* pointName = args.String(1);
  if (level == nullptr || defName == nullptr || pointName == nullptr || level->Defs == nullptr) return true;
  // Word 1 serves twice: resolved as a target it gives the point, and read as a string it is the
  // key into PickupStates.
  game::Trigger* entry = ResolveTarget(context, args.Word(1));
  if (entry == nullptr || entry->kind != 2 || entry->bound == nullptr) return true;
  auto* def = dynamic_cast<game::PickupDef*>(level->Defs->Find(defName));
  if (def == nullptr || !def->IsKind(game::DefKind::Pickup)) return true;
  const auto* point = static_cast<const game::Waypoint*>(entry->bound);
  const ni::NiMatrix3 r = ni::RotationY(point->Heading);
  const float speed = args.Float(3);
  // The first column of the heading's rotation gives the horizontal direction, scaled by the
  // cosine, while the sine goes to y. With heading 0 and speed 10 the velocity is about (4.23,
  // 9.06, 0), so its length stays equal to the speed.
  const ni::NiPoint3 velocity{r.m[0][0] * kThrowCos * speed, kThrowSin * speed, r.m[2][0] * kThrowCos * speed};
  game::Stage* stage = nullptr;
  // The point does not name its stage, so the owner is found by address: the stage whose Waypoints
  // array contains the pointer. This holds only while bound points into that array itself; a
  // copied waypoint would match no stage and nothing would be thrown.
  for (const std::shared_ptr<game::Stage>& s : level->Stages) {
    if (!s || s->Waypoints.empty()) continue;
    const game::Waypoint* first = s->Waypoints.data();
    if (point >= first && point < first + s->Waypoints.size()) {
      stage = s.get();
      break;
    }
  }
  if (stage == nullptr) return true;
  const bool collectable = def->Value >= 1;
  if (collectable) {
    // A point whose collectable was taken before throws nothing again.
    auto [it, inserted] = level->PickupStates.try_emplace(pointName, 0);
    // A first throw inserts the point with state 0 and goes on. Nothing in this function makes the
    // state nonzero, so further throws pass until other code does. The entry is made before the
    // spawn and remains even if that yields no pickup.
    if (!inserted && it->second != 0) return true;
  }
  const char* instanceName = args.Word(2) != 0 ? args.String(2) : nullptr;
  auto* pickup = dynamic_cast<game::Pickup*>(def->Spawn(*level, stage, point->Position, ni::NiMatrix3(), instanceName));
  if (pickup == nullptr) return true;
  // The pickup carries the same name that keys PickupStates, which ties it to its point. Pickups
  // with a Value below 1 skip both the state check and this name.
  if (collectable) pickup->idName = pointName;
  // The flight fields are set after Spawn, so they replace whatever it left there. Timers and
  // bounces start from zero, and the state puts the pickup into its drop movement.
  pickup->rising = true;
  pickup->stepTime = 0.0f;
  pickup->dropTime = 0.0f;
  pickup->dropVelocity = velocity;
  pickup->bounces = 0;
  pickup->state = game::Pickup::kDropping;
  return true;
}

// Without a level the answer is 0, which a script cannot tell from a level where nothing was
// collected.
bool GetCollPickedUp(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  args.ReturnInt(level != nullptr ? level->Collectables : 0);
  return true;
}

bool GetQuibbetsPickedUp(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  args.ReturnInt(level != nullptr ? level->QuibbetsFound : 0);
  return true;
}

// ZsDecQuibbetsPickedUp / ZsIncQuibbetsPickedUp: the counter changes and the Player's
// counter events see the new count.
bool ChangeQuibbets(NativeContext& context, const NativeInfo& row, std::uint32_t) {
  game::LevelData* level = context.level;
  // Player and definition are checked before the count is touched, so the count never changes
  // without the events being refreshed.
  if (level == nullptr || level->Player == nullptr || level->Player->characterDef == nullptr) return true;
  if (row.index == 80) {
    // At 0 the decrement is dropped, and the counter events are not refreshed either because
    // nothing changed.
    if (level->QuibbetsFound < 1) return true;
    --level->QuibbetsFound;
  } else {
    ++level->QuibbetsFound;
  }
  game::Player* player = level->Player;
  player->characterDef->ingameEvents.RefreshCounterEvents(player->MakeIngameEventContext());
  return true;
}

// The flag is a global rather than a level field, so this works without a level.
bool SetDecomposeCorpses(NativeContext&, const NativeInfo&, std::uint32_t address) {
  game::DecomposeCorpses = NativeArgs(address).Bool(0);
  return true;
}

// ZsSetMaterialDamage (int): the script hands a whole number.
bool SetMaterialDamage(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (game::LevelData* level = context.level) level->MaterialDamage = static_cast<float>(args.Int(0));
  return true;
}

// Both counters are shared with the two pop natives, which answer 0 after this until something
// counts up again.
bool ResetBarrelsAndBeams(NativeContext&, const NativeInfo&, std::uint32_t) {
  game::MorphKeyCounters& counters = game::GetMorphKeyCounters();
  counters.barrel = 0;
  counters.beams = 0;
  return true;
}

// The count before the step down; 0 stays 0.
std::uint32_t PopCounter(std::uint32_t& counter) {
  // Starting at 2, successive calls return 2, 1, 0, 0. The counter is unsigned, so stepping down
  // from 0 would wrap to 4294967295.
  const std::uint32_t before = counter;
  if (counter != 0) --counter;
  return before;
}

// Reading consumes: each call takes one off the beam count, so a script should keep the result
// rather than ask twice.
bool PopBeamCount(NativeContext&, const NativeInfo&, std::uint32_t address) {
  NativeArgs(address).ReturnWord(PopCounter(game::GetMorphKeyCounters().beams));
  return true;
}

bool PopBarrelCount(NativeContext&, const NativeInfo&, std::uint32_t address) {
  NativeArgs(address).ReturnWord(PopCounter(game::GetMorphKeyCounters().barrel));
  return true;
}

// Each row pairs a native's index with its handler. ChangeQuibbets stands under 80 and 81 and
// tells them apart by row.index, so renumbering row 80 means changing its test too.
constexpr NativeEntry kEntries[] = {
    {0, 74, SetPickupPickupable},
    {0, 76, AddDrop},
    {0, 77, ThrowPickup},
    {0, 78, GetCollPickedUp},
    {0, 79, GetQuibbetsPickedUp},
    {0, 80, ChangeQuibbets},
    {0, 81, ChangeQuibbets},
    {0, 105, SetDecomposeCorpses},
    {0, 158, SetMaterialDamage},
    {0, 390, ResetBarrelsAndBeams},
    {0, 391, PopBeamCount},
    {0, 392, PopBarrelCount},
};

}  // namespace
}  // namespace pickup_rows

// The span views a constexpr array of static lifetime, so it stays valid after the return.
std::span<const NativeEntry> PickupNatives() { return pickup_rows::kEntries; }

}  // namespace zov::script::natives
