/*
 * Keeps a table of named trigger entries and ties each name to what it currently denotes in the
 * level: an object, character, destructable, waypoint, trigger node or the camera. Asking for an
 * unknown name can create its entry, which is then resolved at once. The entry's kind tells the
 * position and rotation code which type to cast the untyped bound pointer to, so the two must
 * agree. Unbinding a stage drops pointers into its waypoints and scene nodes and marks it, so that
 * resolving skips it until it is registered again; a rebind pass looks all the names up afresh.
 */
#include "script/LevelTriggerManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/CaseInsensitiveCompare.h"
#include "characters/Character.h"
#include "effects/Destructable.h"
#include "scene/NiCamera.h"
#include "scene/NiNode.h"
#include "world/Camera.h"
#include "world/Def.h"
#include "world/DefScene.h"
#include "world/LevelData.h"
#include "world/Stage.h"
#include "world/StageRecords.h"

namespace zov::game {

namespace {

bool NameIs(const std::optional<std::string>& instanceName, const std::string& name) {
  // An object without an instance name matches nothing; otherwise case is ignored.
  return instanceName && EqualsIgnoreCase(*instanceName, name);
}

// A stage whose scene objects are in the level's rooms.
bool IsAttached(const Stage& stage) { return !stage.RoomObjects.empty(); }

// The stage's "Triggers" node (first in depth-first order, exact name); null when none.
ni::NiNode* TriggersNode(const Stage& stage) {
  if (!stage.Node) return nullptr;
  return dynamic_cast<ni::NiNode*>(FindObjectByName(stage.Node.Get(), "Triggers"));
}

// The entry name of a trigger node: what follows the first ':' by two characters. False
// for a node whose name has no ':' or nothing after it.
bool TriggerNodeName(const std::string& full, std::string& name) {
  // For "Box: gate" the colon is at 3, so the name starts at 5 and is "gate". "Box:x" has a single
  // character after the colon and gives true with an empty name, while "Box:" gives false.
  const std::size_t colon = full.find(':');
  if (colon == std::string::npos || colon + 1 >= full.size()) return false;
  name = full.size() > colon + 2 ? full.substr(colon + 2) : std::string();
  return true;
}

bool IsBelow(const ni::NiAVObject* object, const ni::NiAVObject* root) {
  // The walk tests the object before climbing, so the root counts as below itself.
  for (const ni::NiAVObject* up = object; up != nullptr; up = up->GetParent()) {
    if (up == root) return true;
  }
  return false;
}

}  // namespace

LevelTriggerManager::LevelTriggerManager(LevelData* level) : level_(level) {}

LevelTriggerManager::~LevelTriggerManager() {
  // Objects that outlive the table must not keep a back-link into it.
  for (const std::unique_ptr<Trigger>& entry : entries_) entry->Unbind();
}

std::uint32_t LevelTriggerManager::Hash(const char* name) {
  static constexpr std::uint32_t kMultipliers[16] = {3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59};
  const std::size_t length = std::strlen(name);
  std::uint32_t h = static_cast<std::uint32_t>(length);
  const std::size_t n = std::min<std::size_t>(length, 15);
  // Runs from the end of the name, starting at multiplier 5. "ab" has length 2, b (98) takes 5 and
  // a (97) takes 7, giving 2 + 490 + 679 = 1171. Characters are read as signed, so a byte above
  // 127 lowers the sum, which wraps modulo 2^32.
  for (std::size_t k = 1; k <= n; ++k) {
    const auto c = static_cast<std::int32_t>(static_cast<signed char>(name[length - k]));
    h += static_cast<std::uint32_t>(c) * kMultipliers[k];
  }
  return h;
}

Trigger* LevelTriggerManager::Find(const char* name) {
  if (name == nullptr) return nullptr;
  auto it = byHash_.find(Hash(name));
  if (it == byHash_.end()) return nullptr;
  // Different names can share a hash, so the bucket is only a shortlist and the names themselves
  // decide.
  for (Trigger* entry : it->second) {
    if (entry->hasName && EqualsIgnoreCase(entry->name, name)) return entry;
  }
  return nullptr;
}

Trigger* LevelTriggerManager::GetOrCreate(const char* name) {
  if (name == nullptr) return nullptr;
  if (Trigger* found = Find(name)) return found;
  auto entry = std::make_unique<Trigger>();
  entry->name = name;
  entry->hasName = true;
  entry->hash = Hash(name);
  Trigger* made = entry.get();
  // The entry goes to the front of both the queue and its bucket, which keeps the two in the same
  // order. It is resolved last and returned even if nothing in the level bears its name yet.
  entries_.push_front(std::move(entry));
  std::vector<Trigger*>& bucket = byHash_[made->hash];
  bucket.insert(bucket.begin(), made);
  Resolve(made);
  return made;
}

Trigger* LevelTriggerManager::FindByObject(GameObject* object) {
  // Unbound entries hold a null pointer, so without this test a null object would match the first
  // of them.
  if (object == nullptr) return nullptr;
  for (const std::unique_ptr<Trigger>& entry : entries_) {
    if (entry->bound == object) return entry.get();
  }
  return nullptr;
}

void LevelTriggerManager::Replace(Trigger* entry, void* bound) {
  entry->Unbind();
  entry->bound = bound;
}

// Kinds are 1 object, 2 waypoint, 3 trigger node, 4 box node, 5 character, 6 destructable and 7
// camera; 0 is not yet identified and has no list. The entry is unlinked from its old kind's list,
// moving the head on if it was first, and pushed at the front of the new one. Setting the same
// kind again returns early and keeps its place.
void LevelTriggerManager::SetKind(Trigger* entry, std::uint32_t kind) {
  if (entry->kind == kind) return;
  if (entry->kind > 0 && entry->kind < 8) {
    if (entry->prev != nullptr) entry->prev->next = entry->next;
    else lists_[entry->kind] = entry->next;
    if (entry->next != nullptr) entry->next->prev = entry->prev;
  }
  entry->next = entry->prev = nullptr;
  entry->kind = kind;
  if (kind > 0 && kind < 8) {
    entry->next = lists_[kind];
    if (entry->next != nullptr) entry->next->prev = entry;
    lists_[kind] = entry;
  }
}

void LevelTriggerManager::BindObject(GameObject* object) {
  if (object == nullptr || !object->InstanceName) return;
  const bool character = object->DefRef->IsKind(DefKind::Character);
  // A character gets an entry even if nobody has asked for its name; other objects bind only to an
  // entry that exists. Creating an entry also resolves it, which may bind it already, and a bound
  // entry is left alone below.
  Trigger* entry = character ? GetOrCreate(object->InstanceName->c_str()) : Find(object->InstanceName->c_str());
  if (entry == nullptr || entry->bound != nullptr) return;
  entry->id = static_cast<std::int32_t>(object->InstanceId);
  Replace(entry, object);
  SetKind(entry, character ? 5 : object->DefRef->IsKind(DefKind::Destructable) ? 6 : 1);
  object->SetTrigger(entry);
}

void LevelTriggerManager::RegisterStageTriggers(Stage* stage) {
  if (stage == nullptr) return;
  // Cleared before the loop below, because creating an entry resolves it and the search for
  // trigger nodes passes over the marked stage.
  if (stage == dyingStage_) dyingStage_ = nullptr;
  if (!IsAttached(*stage) || !stage->Node) return;
  ni::NiNode* triggers = TriggersNode(*stage);
  if (triggers == nullptr) return;
  std::string name;
  for (const ni::NiPointer<ni::NiAVObject>& child : triggers->GetChildren()) {
    if (!child || !TriggerNodeName(child->name, name)) continue;
    Trigger* entry = GetOrCreate(name.c_str());
    // The first six characters decide, in either case, so "Magnet02" is marked as well. The mark
    // is set on entries that existed before too.
    if (entry != nullptr && name.size() >= 6 && EqualsIgnoreCase(std::string_view(name).substr(0, 6), "magnet")) {
      entry->magnet = true;
    }
  }
}

void LevelTriggerManager::UnbindStage(Stage* stage) {
  if (stage == nullptr) return;
  // The mark outlasts this call: the stage may still be in the level's list when entries are next
  // resolved, and they must not bind to it again.
  dyingStage_ = stage;
  const Waypoint* first = stage->Waypoints.data();
  const Waypoint* last = first + stage->Waypoints.size();
  for (const std::unique_ptr<Trigger>& entry : entries_) {
    if (entry->bound == nullptr) continue;
    if (entry->kind == 2) {
      const auto* point = static_cast<const Waypoint*>(entry->bound);
      // Waypoints lie in one array, so an address from first up to but excluding last belongs to
      // this stage. The kind stays, so a later Resolve looks only for another waypoint of that
      // name.
      if (point >= first && point < last) entry->bound = nullptr;
    } else if ((entry->kind == 3 || entry->kind == 4) && stage->Node) {
      if (IsBelow(static_cast<ni::NiAVObject*>(entry->bound), stage->Node.Get())) entry->bound = nullptr;
    }
  }
}

void LevelTriggerManager::RebindAll() {
  for (const std::unique_ptr<Trigger>& entry : entries_) Resolve(entry.get());
}

ni::NiNode* LevelTriggerManager::FindTriggerNode(const char* name) const {
  std::string nodeName;
  for (const std::shared_ptr<Stage>& stage : level_->Stages) {
    if (!stage || stage.get() == dyingStage_ || !IsAttached(*stage)) continue;
    ni::NiNode* triggers = TriggersNode(*stage);
    if (triggers == nullptr) continue;
    for (const ni::NiPointer<ni::NiAVObject>& child : triggers->GetChildren()) {
      if (!child || !TriggerNodeName(child->name, nodeName) || !EqualsIgnoreCase(nodeName, name)) continue;
      // A match that is not an NiNode is passed over and the search goes on.
      if (auto* node = dynamic_cast<ni::NiNode*>(child.Get())) return node;
    }
  }
  return nullptr;
}

void LevelTriggerManager::Resolve(Trigger* entry) {
  if (entry == nullptr || level_ == nullptr) return;
  const std::uint32_t k = entry->kind;
  // These kinds are looked up from nothing each time. Kinds 1, 5 and 6 keep their present object
  // unless a match below replaces it.
  if (k == 0 || k == 2 || k == 3 || k == 4 || k == 7) entry->bound = nullptr;
  if (!entry->hasName) return;
  const std::string& name = entry->name;

  // An entry of kind 0 tries each sort of target in turn: camera, character, destructable, object,
  // waypoint, trigger node. The first hit sets the kind, which makes the later tests fail. An
  // entry that already has a kind searches only for that kind, with 3 and 4 treated alike.
  if ((entry->kind == 0 || entry->kind == 7) && EqualsIgnoreCase(name, "$cam") && level_->CameraRef) {
    entry->bound = level_->CameraRef.get();
    SetKind(entry, 7);
  }
  if (entry->kind == 0 || entry->kind == 5) {
    for (Character* character : level_->Characters) {
      // Converted to GameObject before it is stored as an untyped pointer, since that is the type
      // the readers of kind 5 cast back to.
      GameObject* object = character;
      if (object == nullptr || !NameIs(object->InstanceName, name)) continue;
      entry->id = static_cast<std::int32_t>(object->InstanceId);
      Replace(entry, object);
      SetKind(entry, 5);
      object->SetTrigger(entry);
      break;
    }
  }
  if (entry->kind == 0 || entry->kind == 6) {
    for (Destructable* d = level_->Destructables; d != nullptr; d = d->NextDestructable) {
      if (!NameIs(d->InstanceName, name)) continue;
      entry->id = static_cast<std::int32_t>(d->InstanceId);
      Replace(entry, d);
      SetKind(entry, 6);
      d->SetTrigger(entry);
      break;
    }
  }
  if (entry->kind == 0 || entry->kind == 1) {
    auto bindFirst = [&](const Owner& owner) {
      for (GameObject* object = owner.NextObject(nullptr); object != nullptr; object = owner.NextObject(object)) {
        if (!NameIs(object->InstanceName, name)) continue;
        entry->id = static_cast<std::int32_t>(object->InstanceId);
        Replace(entry, object);
        SetKind(entry, 1);
        object->SetTrigger(entry);
        return;
      }
    };
    bindFirst(*level_);
    // Only the first three stages are searched; a later match rebinds.
    int searched = 0;
    for (const std::shared_ptr<Stage>& stage : level_->Stages) {
      // Each slot counts towards the three, including an empty one or the marked stage.
      if (searched++ == 3) break;
      if (stage && stage.get() != dyingStage_) bindFirst(*stage);
    }
  }
  if (entry->kind == 0 || entry->kind == 2) {
    for (const std::shared_ptr<Stage>& stage : level_->Stages) {
      if (!stage || stage.get() == dyingStage_) continue;
      if (Waypoint* point = stage->FindWaypoint(name)) {
        entry->bound = point;
        SetKind(entry, 2);
        break;
      }
    }
  }
  if (entry->kind == 0 || entry->kind == 3 || entry->kind == 4) {
    if (ni::NiNode* node = FindTriggerNode(name.c_str())) {
      entry->bound = node;
      // The box test is case-sensitive and looks at the node's full name, prefix included. An
      // entry already of kind 3 or 4 keeps that kind on a rebind.
      if (entry->kind == 0) SetKind(entry, node->name.find("Box") != std::string::npos ? 4 : 3);
    }
  }
}

ni::NiPoint3 LevelTriggerManager::GetPosition(Trigger* entry) {
  if (entry == nullptr || entry->bound == nullptr) return {};
  switch (entry->kind) {
    case 1: case 5: case 6: return static_cast<GameObject*>(entry->bound)->GetTranslate();
    case 2: return static_cast<Waypoint*>(entry->bound)->Position;
    case 3: case 4: return static_cast<ni::NiAVObject*>(entry->bound)->world.translation;
    case 7: {
      ni::NiCamera* camera = static_cast<Camera*>(entry->bound)->GetNiCamera();
      return camera != nullptr ? camera->world.translation : ni::NiPoint3{};
    }
    default: return {};
  }
}

ni::NiMatrix3 LevelTriggerManager::GetRotation(Trigger* entry) {
  if (entry == nullptr || entry->bound == nullptr) return {};
  switch (entry->kind) {
    case 1: case 6: return static_cast<GameObject*>(entry->bound)->GetRotate();
    case 5: {
      auto* object = static_cast<GameObject*>(entry->bound);
      // A character's rotation is read from its scene node, unlike that of kinds 1 and 6, so one
      // without a node gives a default matrix.
      return object->Node ? object->Node->world.rotation : ni::NiMatrix3{};
    }
    case 2:
      // Built from the heading on the first read and reused afterwards; code that changes the
      // heading must refresh it, as SetRotation does.
      if (!entry->rotationCached) {
        entry->cachedRotation = HeadingRotation(static_cast<Waypoint*>(entry->bound)->Heading);
        entry->rotationCached = true;
      }
      return entry->cachedRotation;
    case 3: case 4: return static_cast<ni::NiAVObject*>(entry->bound)->world.rotation;
    case 7: return static_cast<Camera*>(entry->bound)->GetRotation();
    default: return {};
  }
}

void LevelTriggerManager::SetPosition(Trigger* entry, const ni::NiPoint3& p) {
  if (entry == nullptr || entry->bound == nullptr) return;
  switch (entry->kind) {
    case 1: case 5: static_cast<GameObject*>(entry->bound)->SetTranslate(p); break;
    case 2: static_cast<Waypoint*>(entry->bound)->Position = p; break;
    case 3: case 4: {
      // Its world place follows at once: the box tests and the positions read it.
      auto* node = static_cast<ni::NiAVObject*>(entry->bound);
      node->local.translation = p;
      node->UpdateDownward(0.0f, false);
      break;
    }
    case 6: static_cast<Destructable*>(entry->bound)->MoveTo(p); break;
    default: break;
  }
}

void LevelTriggerManager::Translate(Trigger* entry, const ni::NiPoint3& delta) {
  // The camera is not moved from here. Characters go through their own Translate, the rest through
  // a read and a write of the position.
  if (entry == nullptr || entry->bound == nullptr || entry->kind == 7) return;
  if (entry->kind == 5) {
    static_cast<GameObject*>(entry->bound)->Translate(delta);
    return;
  }
  SetPosition(entry, GetPosition(entry) + delta);
}

void LevelTriggerManager::SetRotation(Trigger* entry, const ni::NiMatrix3& m) {
  if (entry == nullptr || entry->bound == nullptr) return;
  switch (entry->kind) {
    case 1: case 5: case 6: static_cast<GameObject*>(entry->bound)->SetRotate(m); break;
    case 3: case 4: {
      auto* node = static_cast<ni::NiAVObject*>(entry->bound);
      node->local.rotation = m;
      node->UpdateDownward(0.0f, false);
      break;
    }
    case 2: {
      // The heading whose rotation (rows (cos, 0, -sin), (0, 1, 0), (sin, 0, cos)) turns
      // about +Y as m does.
      const float yaw = std::atan2(-m.m[0][2], m.m[0][0]);
      static_cast<Waypoint*>(entry->bound)->Heading = yaw;
      entry->cachedRotation = HeadingRotation(yaw);
      entry->rotationCached = true;
      break;
    }
    default: break;
  }
}

ni::NiAVObject* LevelTriggerManager::GetNode(Trigger* entry) {
  if (entry == nullptr || entry->bound == nullptr) return nullptr;
  switch (entry->kind) {
    case 1: case 5: case 6: return static_cast<GameObject*>(entry->bound)->Node.Get();
    case 3: case 4: return static_cast<ni::NiAVObject*>(entry->bound);
    default: return nullptr;
  }
}

ni::NiPoint3 LevelTriggerManager::GetNodeSize(Trigger* entry) {
  if (entry == nullptr || entry->bound == nullptr || (entry->kind != 3 && entry->kind != 4)) return {};
  return ReadTaggedPoint(static_cast<ni::NiAVObject*>(entry->bound));
}

ni::NiPoint3 LevelTriggerManager::GetBoxSize(Trigger* entry) {
  return entry != nullptr && entry->kind == 4 ? GetNodeSize(entry) : ni::NiPoint3{};
}

const std::vector<Trigger*>& LevelTriggerManager::GetMagnets() {
  // The same vector is refilled on each call, so a returned reference shows the new contents after
  // the next one.
  magnets_.clear();
  // Only kind 3 is walked, so a marked box node is not listed.
  for (Trigger* entry = lists_[3]; entry != nullptr; entry = entry->next) {
    if (entry->magnet && entry->bound != nullptr) magnets_.push_back(entry);
  }
  return magnets_;
}

}  // namespace zov::game
