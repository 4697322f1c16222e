#include "world/GameObject.h"

#include <cstdio>
#include <cstring>

#include "audio/GameSound.h"
#include "base/GameGlobals.h"
#include "scene/NiBsp.h"
#include "scene/NiLight.h"
#include "scene/NiNode.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "script/TriggerManager.h"
#include "world/Camera.h"
#include "world/Def.h"
#include "world/LevelData.h"
#include "world/Owner.h"
#include "world/Stage.h"

namespace zov::game {

namespace {

void UnlinkFromOwner(GameObject* obj) {
  Owner* owner = obj->OwnerRef;
  if (obj->PrevSibling != nullptr) {
    obj->PrevSibling->NextSibling = obj->NextSibling;
  } else if (owner != nullptr && owner->FirstObject == obj) {
    owner->FirstObject = obj->NextSibling;
  }
  if (obj->NextSibling != nullptr) obj->NextSibling->PrevSibling = obj->PrevSibling;
  obj->NextSibling = nullptr;
  obj->PrevSibling = nullptr;
}

void AppendToOwner(GameObject* obj, Owner* owner) {
  GameObject* last = owner->FirstObject;
  if (last == nullptr) {
    owner->FirstObject = obj;
    return;
  }
  while (last->NextSibling != nullptr) last = last->NextSibling;
  last->NextSibling = obj;
  obj->PrevSibling = last;
}

bool TakeTurn(std::uint32_t pass, std::uint32_t& turn) {
  if (pass == 0) return true;
  if (turn == pass) return false;
  turn = pass;
  return true;
}

}  // namespace

GameObject::GameObject(LevelData* level, Def* def) : Level(level), DefRef(def) {
  GameObject* last = def->FirstInstance;
  if (last == nullptr) {
    def->FirstInstance = this;
  } else {
    while (last->NextInstance != nullptr) last = last->NextInstance;
    last->NextInstance = this;
    PrevInstance = last;
  }
  Node = ni::NiNew<ni::NiNode>();
}

GameObject::~GameObject() {
  if (Level != nullptr && InstanceId != 0 && InstanceId < Level->InstanceCount &&
      InstanceId < Level->InstanceFlags.size()) {
    Level->InstanceFlags[InstanceId] &= ~1u;
  }
  if (Level != nullptr && Level->CameraRef) Level->CameraRef->ForgetObject(this);
  if (OwnerRef != nullptr) {
    OwnerRef->Detach(this);
    UnlinkFromOwner(this);
    OwnerRef = nullptr;
  }
  if (Node) {
    if (ni::NiNode* parent = Node->GetParent()) parent->DetachChild(Node.Get());
    Node = nullptr;
  }
  if (PrevInstance != nullptr) {
    PrevInstance->NextInstance = NextInstance;
  } else if (DefRef->FirstInstance == this) {
    DefRef->FirstInstance = NextInstance;
  }
  if (NextInstance != nullptr) NextInstance->PrevInstance = PrevInstance;
  NextInstance = PrevInstance = nullptr;
  if (Level != nullptr && Level->TriggerManagerRef) {
    Trigger* entry = Level->TriggerManagerRef->FindByObject(this);
    if (entry != nullptr && Level->GetSound() != nullptr) Level->GetSound()->StopAllOfOwner(entry);
  }
  if (TriggerEntry != nullptr) {
    Trigger* entry = TriggerEntry;
    TriggerEntry = nullptr;
    entry->Unbind();
  }
  InstanceName.reset();
  Light = nullptr;
}

bool GameObject::Update() {
  Age += TickLength;
  return true;
}

bool GameObject::PostUpdate() { return true; }

bool GameObject::TakesTickTurn() { return TakeTurn(Level != nullptr ? Level->TickPass : 0, TickTurn); }

bool GameObject::TakesFrameTurn() { return TakeTurn(Level != nullptr ? Level->FramePass : 0, FrameTurn); }

void GameObject::SetOwner(Owner* owner) {
  if (OwnerRef != nullptr) {
    OnDetach();
    OwnerRef->Detach(this);
    UnlinkFromOwner(this);
  }
  OwnerRef = owner;
  NextSibling = PrevSibling = nullptr;
  if (owner == nullptr) return;
  AppendToOwner(this, owner);
  owner->Attach(this);
  OnAttach();
}

void GameObject::SetInstanceId(std::uint32_t id) {
  InstanceId = id;
  if (InstanceName && Level != nullptr && Level->TriggerManagerRef) Level->TriggerManagerRef->BindObject(this);
}

void GameObject::UpdateNode() { Node->UpdateDownward(Age, true); }

void GameObject::SetTranslate(const ni::NiPoint3& p) {
  Node->local.translation = p;
  Node->UpdateDownward(Age, true);
  UpdateRoom();
}

void GameObject::Translate(const ni::NiPoint3& delta) { SetTranslate(GetTranslate() + delta); }

void GameObject::SetRotate(const ni::NiMatrix3& m) {
  Node->local.rotation = m;
  Node->UpdateDownward(Age, true);
}

void GameObject::SetFrozen(bool frozen) { Frozen = frozen; }

void GameObject::HoldHidden(std::uint8_t holds, bool hidden) {
  HiddenHolds = static_cast<std::uint8_t>(hidden ? HiddenHolds | holds : HiddenHolds & ~holds);
  if (!Node) return;
  Node->flags = static_cast<std::uint16_t>(HiddenHolds != 0 ? Node->flags | ni::NiAVObject::kAppCulled
                                                            : Node->flags & ~ni::NiAVObject::kAppCulled);
}

void GameObject::SetDropList(const char*) {}

ni::NiPoint3 GameObject::GetTranslate() { return Node->world.translation; }

ni::NiMatrix3 GameObject::GetRotate() { return Node->world.rotation; }

void GameObject::OnAttach() {}

void GameObject::OnDetach() {}

void GameObject::CreateLight() {
  Light = ni::NiNew<ni::NiAmbientLight>();
  Light->ambient = Light->diffuse = Light->specular = ni::NiColor{1.0f, 1.0f, 1.0f};
  Light->on = 1;
  Light->AddAffectedNode(Node.Get());
  Node->AttachChild(Light.Get());
  Node->UpdateProperties();
  Node->UpdateEffects();
}

void GameObject::ResetLight() {
  if (!Light) return;
  Light->ambient = Light->diffuse = Light->specular = ni::NiColor{1.0f, 1.0f, 1.0f};
  ni::NiPoint3 origin = Node->world.translation;
  origin.y += 2.0f;
  float distance = 30.0f;
  ni::NiBsp::RayHit hit = ni::NiBsp::RayCast(origin, ni::NiPoint3{0.0f, -1.0f, 0.0f}, distance, 0,
                                             ni::NiBsp::kRayStatic | ni::NiBsp::kRayMeshes);
  if (hit.IsHit()) {
    Light->dimmer = 1.0f;
    Light->UpdateDownward(Age, true);
  }
}

void GameObject::UpdateLight() {}

ni::NiPoint3 GameObject::GetTargetPoint() { return GetTranslate(); }

bool GameObject::ReadPickupFacts(PickupFacts&) const { return false; }
void GameObject::StorePickupDistance(float) {}
void GameObject::SetIdNumbers(std::uint32_t, std::uint32_t) {}
bool GameObject::GetId(std::string&) const { return false; }
void GameObject::SetId(const char*) {}
void GameObject::StoreState(std::uint8_t) {}
void GameObject::Place(Owner* owner, const char* name, const ni::NiPoint3& position, const ni::NiMatrix3& rotation) {
  SetOwner(owner);
  SetName(name);
  SetTranslate(position);
  SetRotate(rotation);
}

bool GameObject::IsWeapon() const { return DefRef->IsKind(DefKind::Weapon); }
bool GameObject::TakeOut() { return false; }
bool GameObject::PutAway() { return false; }
void GameObject::ResetMotion() {}

void GameObject::SetName(const char* name) {
  InstanceName.reset();
  if (name == nullptr) return;
  InstanceName = name;
  char text[256];
  std::snprintf(text, sizeof text, "%s::%s(%s)", DefRef->GetCategory(), DefRef->Name.c_str(), name);
  Node->name = text;
  if (InstanceId != 0 && Level != nullptr && Level->TriggerManagerRef) Level->TriggerManagerRef->BindObject(this);
}

void GameObject::SetTrigger(Trigger* entry) {
  Trigger* old = TriggerEntry;
  TriggerEntry = entry;
  if (old != nullptr && old != entry) old->Unbind();
}

bool GameObject::UpdateRoom() {
  ni::NiPoint3 point = GetTranslate();
  if (DefRef->IsKind(2)) return false;
  if (DefRef->IsKind(1)) {
    point = GetTargetPoint();
  } else {
    point.y += 0.1f;
  }
  if (Level == nullptr || !Level->Rooms) return false;
  ni::NiRoom* room = Level->Rooms->FindRoom(point);
  if (room == nullptr) return false;
  if (Node->GetParent() == room) return false;
  // Objects come and go in a room all level long: take a free slot so slots stay within the
  // children.
  room->AttachChild(Node.Get(), true);
  if (OwnerRef != nullptr && OwnerRef->IsKind(2)) {
    for (const std::shared_ptr<Stage>& stage : Level->Stages) {
      if (stage && stage->HasRoom(room)) {
        if (stage.get() != static_cast<Stage*>(OwnerRef)) {
          SetOwner(stage.get());
          // The new stage hangs the node under its own node: it stands in the room.
          if (Node->GetParent() != room) room->AttachChild(Node.Get(), true);
        }
        break;
      }
    }
  }
  return true;
}

}  // namespace zov::game
