/*
 * Keeps the conditions that level scripts create and poll, each a host-side TriggerVolume paired
 * with a record in the script heap whose address is its id. CreateTriggerNative picks the record's
 * shape by native index and fills the volume; ResolveOne turns stored names into level entries and
 * measures them. Test looks the id up, lets Evaluate work out the answer for the volume's kind and
 * returns the state, which SetState also copies into the record. When inputs are absent Evaluate
 * may return early, and the previous state then stands. volumes_ owns the volumes, byId_ only
 * points to them.
 */
#include "script/LevelScriptTriggers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/CaseInsensitiveCompare.h"
#include "base/ReportNotPorted.h"
#include "characters/Character.h"
#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "effects/Destructable.h"
#include "script/LevelTriggerManager.h"
#include "script/MemoryManager.h"
#include "script/NativeArgs.h"
#include "script/Natives.h"
#include "shell/Pad.h"
#include "world/LevelAnimation.h"
#include "world/LevelAnimations.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

// Also null when the string does not lie wholly in script memory. The result points into the heap,
// so it must not outlive the block.
const char* HeapString(std::uint32_t address) {
  return address != 0 ? script::MemoryManager::Heap().ScriptString(address) : nullptr;
}

// The offset is not checked here. Records start with the tag at 0, the state at 4 and the kind at
// 8, and the smallest one made in this file has 12 bytes.
void WriteWord(std::uint32_t address, std::uint32_t offset, std::uint32_t value) {
  std::memcpy(static_cast<std::uint8_t*>(script::FromVmAddr(address)) + offset, &value, 4);
}

// Address 0 means that no block was made; the heap would refuse it with a message.
void FreeBlock(std::uint32_t address) {
  if (address != 0) script::MemoryManager::Heap().Free(address);
}

}  // namespace

LevelScriptTriggers::LevelScriptTriggers(LevelData* level) : level_(level) {}

LevelScriptTriggers::~LevelScriptTriggers() {
  // The volumes hold their heap blocks as plain addresses, so these are released by hand, here and
  // in Delete.
  for (const std::unique_ptr<TriggerVolume>& v : volumes_) {
    FreeBlock(v->name);
    FreeBlock(v->secondName);
    FreeBlock(v->memberBlock);
    FreeBlock(v->record);
  }
}

// Null without a level or when its manager is of another type, so callers must test the result.
LevelTriggerManager* LevelScriptTriggers::Triggers() const {
  return level_ != nullptr ? dynamic_cast<LevelTriggerManager*>(level_->TriggerManagerRef.get()) : nullptr;
}

Trigger* LevelScriptTriggers::EntryOf(std::uint32_t nameAddr) const {
  const char* name = HeapString(nameAddr);
  LevelTriggerManager* triggers = Triggers();
  return name != nullptr && triggers != nullptr ? triggers->GetOrCreate(name) : nullptr;
}

TriggerVolume* LevelScriptTriggers::Create(std::uint32_t kind, std::uint32_t recordBytes, std::uint32_t tag) {
  // Scripts choose how many volumes they make: a full heap refuses the volume, not the game.
  const std::uint32_t record =
      script::MemoryManager::Heap().TryAllocAligned(static_cast<std::int32_t>(recordBytes), 16);
  if (record == 0) return nullptr;
  // The heap does not clear a payload, so old contents are wiped before the record gets its tag
  // and kind.
  std::memset(script::FromVmAddr(record), 0, recordBytes);
  auto volume = std::make_unique<TriggerVolume>();
  volume->record = record;
  volume->tag = tag;
  volume->kind = kind;
  WriteWord(record, 0, tag);
  WriteWord(record, 8, kind);
  TriggerVolume* made = volume.get();
  // New volumes go to the front, so the listing loops below meet the newest first. Moving the
  // unique_ptr leaves the raw pointer for byId_ valid.
  volumes_.push_front(std::move(volume));
  byId_[record] = made;
  return made;
}

// Answers 0 both for a null string and for a full heap. The closing NUL is copied too, so "door"
// takes 5 bytes.
std::uint32_t LevelScriptTriggers::CopyString(const char* s) {
  if (s == nullptr) return 0;
  const std::size_t bytes = std::strlen(s) + 1;
  const std::uint32_t copy = script::MemoryManager::Heap().TryAllocAligned(static_cast<std::int32_t>(bytes), 16);
  if (copy != 0) std::memcpy(script::FromVmAddr(copy), s, bytes);
  return copy;
}

// The id is used only as a key and not read through as an address, so an unknown one simply gives
// null.
TriggerVolume* LevelScriptTriggers::FindById(std::uint32_t id) const {
  if (id == 0) return nullptr;
  auto it = byId_.find(id);
  return it != byId_.end() ? it->second : nullptr;
}

// The blocks are freed through the volume, so the erase that destroys it comes last. Groups are
// not told: an id in a member list that FindById cannot find counts as unset.
void LevelScriptTriggers::Delete(std::uint32_t id) {
  auto it = std::find_if(volumes_.begin(), volumes_.end(),
                         [id](const std::unique_ptr<TriggerVolume>& v) { return id != 0 && v->record == id; });
  if (it == volumes_.end()) return;
  TriggerVolume* v = it->get();
  FreeBlock(v->name);
  FreeBlock(v->secondName);
  FreeBlock(v->memberBlock);
  FreeBlock(v->record);
  byId_.erase(id);
  volumes_.erase(it);
}

// Works the answer out again on each call. A kind without a case in Evaluate, such as 0, keeps the
// state it was given at creation.
bool LevelScriptTriggers::Test(std::uint32_t id) {
  TriggerVolume* v = FindById(id);
  if (v == nullptr) return false;
  Evaluate(v);
  return v->state != 0;
}

// The old block is freed only once the new one exists, so a failed growth leaves the volume as it
// was.
bool LevelScriptTriggers::GrowMembers(TriggerVolume* volume, std::uint32_t words) {
  const std::uint32_t block = script::MemoryManager::Heap().TryAllocAligned(static_cast<std::int32_t>(4 * words), 16);
  if (block == 0) return false;
  // The new block starts empty: the member list itself is kept beside the volume.
  std::memset(script::FromVmAddr(block), 0, 4 * words);
  FreeBlock(volume->memberBlock);
  volume->memberBlock = block;
  volume->memberCapacity = words;
  return true;
}

// The host copy and the script's word at offset 4 must change together, so computed states are set
// through here.
void LevelScriptTriggers::SetState(TriggerVolume* volume, bool state) {
  volume->state = state ? 1 : 0;
  WriteWord(volume->record, 4, volume->state);
}

// May run repeatedly. Names are looked up afresh each time, but sizes are taken only while they
// count as unset: a radius of 0 or less for kind 1, a halfExtents.y of 0 for kinds 2 and 8.
void LevelScriptTriggers::ResolveOne(TriggerVolume* v) {
  LevelTriggerManager* triggers = Triggers();
  if (v == nullptr || triggers == nullptr) return;
  switch (v->kind) {
    case 1:
      v->entry = EntryOf(v->name);
      if (v->secondName != 0) {
        v->secondEntry = EntryOf(v->secondName);
        if (v->radius <= 0.0f) v->radius = triggers->GetNodeSize(v->secondEntry).x;
      } else {
        v->secondEntry = nullptr;
      }
      break;
    case 2:
      v->entry = EntryOf(v->name);
      v->secondEntry = EntryOf(v->secondName);
      if (v->secondEntry == nullptr) break;
      if (v->halfExtents.y == 0.0f) {
        // A box of 4 by 2 by 6 gives half extents 2, 1 and 3; the nonzero y then stops later calls
        // from measuring again.
        v->halfExtents = triggers->GetBoxSize(v->secondEntry) * 0.5f;
        v->centre = triggers->GetPosition(v->secondEntry);
        v->axes = triggers->GetRotation(v->secondEntry);
      }
      break;
    case 8:
      v->entry = EntryOf(v->name);
      // Without a bound object nothing is measured, so a later ResolveAll can still do it.
      if (v->halfExtents.y == 0.0f && v->entry != nullptr && v->entry->bound != nullptr) {
        if (v->entry->kind == 4) {
          v->halfExtents = triggers->GetBoxSize(v->entry) * 0.5f;
          v->radius = -1.0f;
        } else if (v->entry->kind == 3) {
          // halfExtents.y stays 0 on this path, so radius, centre and axes are read again on each
          // resolve.
          v->radius = triggers->GetNodeSize(v->entry).x;
        } else {
          break;
        }
        v->centre = triggers->GetPosition(v->entry);
        v->axes = triggers->GetRotation(v->entry);
      }
      break;
    default:
      break;
  }
}

// Appends without clearing the list. The pointers are borrowed and become invalid when Delete
// removes the volume.
void LevelScriptTriggers::ListHealthVolumes(std::vector<TriggerVolume*>& out) {
  for (const std::unique_ptr<TriggerVolume>& volume : volumes_) {
    if (volume->kind == 8) out.push_back(volume.get());
  }
}

void LevelScriptTriggers::ResolveAll() {
  for (const std::unique_ptr<TriggerVolume>& v : volumes_) ResolveOne(v.get());
}

// The damage flag for the kind of source is tested before the position. Like ListHealthVolumes,
// this appends borrowed pointers.
void LevelScriptTriggers::FindHitVolumes(const ni::NiPoint3& point, float margin, bool player,
                                         std::vector<TriggerVolume*>& out) {
  for (const std::unique_ptr<TriggerVolume>& v : volumes_) {
    const bool mayDamage = player ? v->playerMayDamage : v->othersMayDamage;
    if (v->kind == 8 && mayDamage && v->Contains(point, margin)) out.push_back(v.get());
  }
}

void LevelScriptTriggers::Evaluate(TriggerVolume* v) {
  LevelTriggerManager* triggers = Triggers();
  Player* player = level_ != nullptr ? level_->Player : nullptr;
  const CharacterDef* playerDef = player != nullptr ? player->characterDef : nullptr;
  switch (v->kind) {
    case 1: {
      if (v->entry == nullptr || triggers == nullptr) return;
      // The centre follows the second entry on each test. A second name that has no entry leaves
      // the state as it was.
      if (v->secondEntry != nullptr) {
        v->centre = triggers->GetPosition(v->secondEntry);
      } else if (v->secondName != 0) {
        return;
      }
      ni::NiPoint3 centre = v->centre;
      // Only the local copy is lowered, so the shift does not add up over repeated tests.
      if (playerDef != nullptr) centre.y -= playerDef->boundCenter;
      const ni::NiPoint3 p = triggers->GetPosition(v->entry);
      const double dx = static_cast<double>(p.x) - centre.x, dy = static_cast<double>(p.y) - centre.y,
                   dz = static_cast<double>(p.z) - centre.z;
      v->distance = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
      // The comparison is strict: differences of 3, 4 and 0 give distance 5, which a radius of 5
      // does not set.
      SetState(v, v->radius > v->distance);
      return;
    }
    case 2: {
      if (v->entry == nullptr || v->entry->bound == nullptr || v->halfExtents.y == 0.0f || triggers == nullptr) return;
      ni::NiPoint3 p = triggers->GetPosition(v->entry);
      if (v->entry->kind == 5 && playerDef != nullptr) p.y += playerDef->fpsHeight;
      const ni::NiPoint3 d = p - v->centre;
      const float e[3] = {v->halfExtents.x, v->halfExtents.y, v->halfExtents.z};
      bool inside = true;
      // The offset is projected on each axis of the box, so rotated boxes work too. With half
      // extents 2, 1 and 3, an offset of 1.5 passes along axis 0 and fails along axis 1; the
      // border counts as inside.
      for (int i = 0; i < 3 && inside; ++i) inside = std::fabs(d.Dot(v->axes.GetColumn(i))) <= e[i];
      SetState(v, inside);
      return;
    }
    case 3: {
      const char* name = HeapString(v->name);
      // Without a player or a name the old state stays, while a player with no inventory or no
      // matching item clears it.
      if (player == nullptr || name == nullptr) return;
      bool held = false;
      if (Owner* inventory = player->GetInventory()) {
        for (GameObject* o = inventory->NextObject(nullptr); o != nullptr && !held; o = inventory->NextObject(o)) {
          held = o->InstanceName && EqualsIgnoreCase(*o->InstanceName, name);
        }
      }
      SetState(v, held);
      return;
    }
    case 4: {
      if (player == nullptr || player->pad == nullptr) {
        SetState(v, false);
        return;
      }
      // The low byte is folded into 0 to 32 to index the control map: 40 becomes 7.
      const std::uint32_t button = player->controlMap.current[(v->button & 0xff) % 33];
      // The lock is put to 0 just before the read and to 20 right after it, so IsHeld does not run
      // under the 20 that an earlier test left.
      player->pad->SetLock(button, 0);
      SetState(v, player->pad->IsHeld(button));
      player->pad->SetLock(button, 20);
      return;
    }
    case 5: {
      if (v->entry == nullptr || v->secondEntry == nullptr || triggers == nullptr) return;
      ni::NiPoint3 p1 = triggers->GetPosition(v->entry);
      if (v->entry->kind == 5 && v->entry->bound != nullptr) {
        // The casts check nothing: kind 5 is the only evidence that the bound object is a
        // Character, as kind 6 is for a Destructable below.
        auto* looker = static_cast<Character*>(static_cast<GameObject*>(v->entry->bound));
        if (looker->characterDef != nullptr) p1.y += looker->characterDef->fpsHeight;
      }
      const ni::NiPoint3 d = triggers->GetPosition(v->secondEntry) - p1;
      const float length = std::sqrt(d.Dot(d));
      // Entries at nearly the same place get a zero direction. The dot product is then 0 and the
      // state unset, with no division by zero.
      const ni::NiPoint3 direction = length > 0.000001f ? d * (1.0f / length) : ni::NiPoint3{};
      // For unit axes, 0.4 admits targets within about 66 degrees of column 0 of the entry's
      // rotation.
      SetState(v, triggers->GetRotation(v->entry).GetColumn(0).Dot(direction) > 0.4f);
      return;
    }
    case 6: {
      if (v->entry == nullptr || v->entry->bound == nullptr) {
        SetState(v, false);
      } else if (v->entry->kind == 6) {
        SetState(v, static_cast<Destructable*>(static_cast<GameObject*>(v->entry->bound))->exploded);
      } else {
        ReportNotPorted("script trigger: the destructable test on a non-destructable record (byte +0x48)");
        SetState(v, false);
      }
      return;
    }
    case 7: {
      if (v->name == 0 && v->secondName == 0) return;
      const char* animationName = HeapString(v->name);
      LevelAnimation* animation = animationName != nullptr && level_ != nullptr && level_->Animations != nullptr
                                      ? level_->Animations->Find(animationName)
                                      : nullptr;
      if (animation == nullptr) {
        SetState(v, false);
        return;
      }
      const char* sequence = HeapString(v->secondName);
      const char* current = animation->GetSequenceName();
      bool done = false;
      if (sequence != nullptr && current != nullptr && EqualsIgnoreCase(current, sequence)) {
        const LevelAnimation::SequenceEntry* entry = animation->FindSequence(sequence);
        // A sequence without an entry counts as length 0 and is done as soon as Time is 0 or more.
        // If another sequence is current, done stays false.
        done = animation->Time >= (entry != nullptr ? entry->Length : 0.0f);
      }
      SetState(v, done);
      return;
    }
    case 8:
      // No box extents and a radius of -1 mean that ResolveOne has not measured the volume, and
      // health is ignored until it has.
      if (v->halfExtents.y == 0.0f && v->radius == -1.0f) return;
      SetState(v, v->health <= 0.0f);
      return;
    case 9: {
      // The tag picks the rule: kAndGroupTag needs every member set, another tag needs just one.
      // The first unset member ends an all-group, so later ones are not evaluated; the other rule
      // goes through the whole list even after a hit.
      const bool all = v->tag == kAndGroupTag;
      bool state = all;
      v->evaluating = true;
      for (std::uint32_t id : v->members) {
        TriggerVolume* member = FindById(id);
        // A group met again inside its own evaluation (groups may hold each other) counts
        // as unset instead of recursing without end.
        if (member != nullptr && !member->evaluating) Evaluate(member);
        const bool set = member != nullptr && !member->evaluating && member->state != 0;
        if (all && !set) {
          state = false;
          break;
        }
        if (!all && set) state = true;
      }
      v->evaluating = false;
      // An all-group starts out true, so an empty one has to be cleared here.
      if (v->members.empty()) state = false;
      SetState(v, state);
      return;
    }
    default:
      return;
  }
}

}  // namespace zov::game

namespace zov::script {

// Answers the address of the new record, which scripts then use as the id. The answer is 0 when
// the level has no LevelScriptTriggers, the row is not a trigger native handled here, or the heap
// has no room for the record.
std::uint32_t CreateTriggerNative(game::LevelData* level, const NativeInfo& row, std::uint32_t address) {
  auto* triggers = level != nullptr ? dynamic_cast<game::LevelScriptTriggers*>(level->ScriptTriggersRef.get()) : nullptr;
  auto* table = level != nullptr ? dynamic_cast<game::LevelTriggerManager*>(level->TriggerManagerRef.get()) : nullptr;
  if (triggers == nullptr || row.cls != 0) return 0;
  NativeArgs args(address);
  auto entry = [&](int i) -> game::Trigger* {
    const char* name = args.String(i);
    return name != nullptr && table != nullptr ? table->GetOrCreate(name) : nullptr;
  };
  struct Shape {
    std::uint32_t kind, bytes, tag;
  };
  Shape shape;
  switch (row.index) {
    case 195: case 196: shape = {1, 48, 0x2A2458}; break;
    case 198: shape = {2, 112, 0x2A2478}; break;
    case 207: shape = {4, 16, 0x2A24E0}; break;
    case 208: shape = {3, 16, 0x2A2468}; break;
    case 209: shape = {5, 20, 0x2A24F0}; break;
    case 210: shape = {6, 16, 0x2A2500}; break;
    case 211: shape = {7, 20, 0x2A2490}; break;
    case 212: case 213: shape = {0, 12, 0x2A20C4}; break;
    case 214: case 215: shape = {8, 112, 0x2A24A0}; break;
    default: return 0;
  }
  game::TriggerVolume* v = triggers->Create(shape.kind, shape.bytes, shape.tag);
  if (v == nullptr) return 0;
  switch (row.index) {
    case 195: case 196:
      v->name = triggers->CopyString(args.String(0));
      v->secondName = triggers->CopyString(args.String(1));
      // Index 195 brings its radius as an argument. For 196 the -1 makes ResolveOne take it from
      // the node size of the second entry, if a second name was given.
      v->radius = row.index == 195 ? args.Float(2) : -1.0f;
      triggers->ResolveOne(v);
      break;
    case 198:
      v->name = triggers->CopyString(args.String(0));
      v->secondName = triggers->CopyString(args.String(1));
      v->entry = entry(0);
      v->secondEntry = entry(1);
      triggers->ResolveOne(v);
      break;
    case 207:
      v->button = args.Word(0);
      // The record has a word of its own for the button at offset 12, the last of its 16 bytes.
      std::memcpy(static_cast<std::uint8_t*>(FromVmAddr(v->record)) + 12, &v->button, 4);
      break;
    case 208:
      v->name = triggers->CopyString(args.String(0));
      break;
    case 209:
      // No names are kept for this kind, so the entries are looked up here once and ResolveAll
      // does not renew them.
      v->entry = entry(0);
      v->secondEntry = entry(1);
      break;
    case 210:
      v->entry = entry(0);
      break;
    case 211:
      // The names are copied as a pair or not at all; with neither, Evaluate returns at once and
      // the state does not change.
      if (args.Word(0) != 0 && args.Word(1) != 0) {
        v->name = triggers->CopyString(args.String(0));
        v->secondName = triggers->CopyString(args.String(1));
      }
      break;
    case 212: case 213: {
      // A constant condition: 212 gives 0, and 213 gives 1 for a nonzero argument. Kind 0 has no
      // case in Evaluate, so the value stays.
      v->state = row.index == 213 && args.Word(0) != 0 ? 1 : 0;
      std::memcpy(static_cast<std::uint8_t*>(FromVmAddr(v->record)) + 4, &v->state, 4);
      break;
    }
    default:  // 214, 215
      v->name = triggers->CopyString(args.String(0));
      v->playerMayDamage = v->othersMayDamage = true;
      if (row.index == 215) {
        // Only the low byte of a flag counts, so an argument of 256 reads as false.
        v->playerMayDamage = (args.Word(2) & 0xff) != 0;
        v->othersMayDamage = (args.Word(3) & 0xff) != 0;
      }
      // Must come before ResolveOne, which replaces the -1 with a real radius for a kind 3 entry.
      v->radius = -1.0f;
      v->entry = entry(0);
      triggers->ResolveOne(v);
      v->health = args.Float(1);
      break;
  }
  return v->record;
}

}  // namespace zov::script
