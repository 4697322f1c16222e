#include "world/Stage.h"

#include "base/CaseInsensitiveCompare.h"
#include "scene/NiBsp.h"
#include "scene/NiNode.h"
#include "scene/NiRenderer.h"
#include "scene/NiRoom.h"
#include "scene/NiSequence.h"
#include "scene/NiStream.h"
#include "scene/NiTimeController.h"
#include "scene/StreamRequest.h"
#include "scene/StreamService.h"
#include "script/TriggerManager.h"
#include "world/GameObject.h"
#include "world/DefScene.h"
#include "world/LevelAnimations.h"
#include "world/LevelData.h"
#include "world/PhysObject.h"

namespace zov::game {

Stage::Stage(LevelData* level, const std::string& name) : Level(level), Name(name) {
  Node = ni::NiNew<ni::NiNode>();
  Level->SceneRoot->AttachChild(Node.Get(), true);
  Node->name = "Stage::m_spNode(" + Name + ")";
  Node->UpdateDownward(Time, true);
  if (Level->Renderer != nullptr) GeometryGroup = Level->Renderer->CreateGeometryGroup(0);
}

Stage::~Stage() {
  Unload();
  if (Node) {
    if (ni::NiNode* parent = Node->GetParent()) parent->DetachChild(Node.Get());
    Node = nullptr;
  }
  if (GeometryGroup != nullptr && Level->Renderer != nullptr) Level->Renderer->ReleaseGeometryGroup(GeometryGroup);
  GeometryGroup = nullptr;
  if (Level->TriggerManagerRef) Level->TriggerManagerRef->RebindAll();
}

void Stage::Detach(GameObject* obj) {
  if (obj->Node && obj->Node->GetParent() == Node.Get()) Node->DetachChild(obj->Node.Get());
  std::erase(MarkerEffects, obj);
}

bool Stage::IsKind(int flags) const { return (flags & 2) == flags; }

ni::NiNode* Stage::GetAttachNode(GameObject*) { return Node.Get(); }

void Stage::Request() {
  if (PendingRequest) return;
  stream::Service* service = stream::CurrentService();
  if (service == nullptr) return;
  Missing = false;
  PendingRequest = service->Enqueue(this, "Stage", Name);
}

bool Stage::OnStreamStep(stream::Request& request) {
  if (request.GetState() == stream::Request::kNew) {
    request.SetPath("Levels\\" + Level->Name + "\\" + Name + ".nif");
    return true;
  }
  ni::NiStream* stream = request.GetStream();
  if (stream != nullptr && Level->Animations != nullptr) SetupScene(*stream, Level->Animations);
  PendingRequest.reset();
  return false;
}

void Stage::Unload() {
  // A loop a script placed on a waypoint or trigger node would play on where the stage was,
  // each load adding another; read while the entries are still bound.
  StopVoicesOnPlaces();
  // No trigger entry may keep pointing at the waypoints and trigger nodes going away.
  if (Level->TriggerManagerRef) Level->TriggerManagerRef->UnbindStage(this);
  PendingRequest.reset();
  Loaded = false;
  if (Level->Animations != nullptr) Level->Animations->UnbindStage(this);
  DeleteAll();
  Waypoints.clear();
  Instances.clear();
  // The collision trees on the list now; those only this list holds once the stage's file
  // is dropped went with the stage, and no body may keep naming them.
  std::vector<ni::NiPointer<ni::NiBsp>> trees;
  for (ni::NiBsp* tree = ni::NiBsp::GetListHead(); tree != nullptr; tree = tree->next) trees.emplace_back(tree);
  Bsp = nullptr;
  HeldStream.reset();
  for (ni::NiPointer<ni::NiAVObject>& object : RoomObjects) {
    if (object) {
      if (auto* room = dynamic_cast<ni::NiRoom*>(object->GetParent())) room->RemoveObject(object.Get());
    }
    object = nullptr;
  }
  RoomObjects.clear();
  // The rooms keep what others hung in them: the stage takes its lamps down itself.
  for (ni::NiPointer<ni::NiAVObject>& lamp : Lamps) {
    if (ni::NiNode* parent = lamp->GetParent()) parent->DetachChild(lamp.Get());
  }
  Lamps.clear();
  FilledRooms.clear();
  OccluderFades.clear();
  for (const ni::NiPointer<ni::NiBsp>& tree : trees) {
    if (tree->GetRefCount() == 1) phys::PhysObject::ForgetTreeInEveryBody(tree.Get());
  }
}

void Stage::BindSequence(ni::NiSequence* sequence, LevelAnimations* animations) {
  if (sequence == nullptr || animations == nullptr || sequence->entries.empty()) return;
  const std::string& key = sequence->entries.front().targetName;
  LevelAnimation* animation = animations->Find(key);
  if (animation == nullptr) return;
  if (!animation->Target) {
    for (const ni::NiPointer<ni::NiRoom>& room : FilledRooms) {
      if (ni::NiAVObject* found = FindObjectByName(room.Get(), key.c_str())) {
        animation->Bind(this, found);
        break;
      }
    }
    if (!animation->Target && Level->SceneRoot) {
      ni::NiAVObject* found = FindObjectByName(Level->SceneRoot.Get(), key.c_str());
      bool inRoom = false;
      for (ni::NiNode* up = found != nullptr ? found->GetParent() : nullptr; up != nullptr; up = up->GetParent()) {
        if (dynamic_cast<ni::NiRoom*>(up) != nullptr) inRoom = true;
      }
      if (found != nullptr && !inRoom) animation->Bind(this, found);
    }
  }
  LevelAnimation::SequenceEntry* entry = animation->FindSequence(sequence->name.c_str());
  if (entry == nullptr) {
    // A reference controller without a frequency gives the sequence no length.
    float length = 0.0f;
    if (ni::NiTimeController* reference = sequence->GetReferenceController()) {
      if (reference->frequency != 0.0f) length = (reference->endTime - reference->beginTime) / reference->frequency;
    }
    entry = animation->AddSequence(sequence->name, length);
  }
  animation->SetSequence(entry, sequence);
}

bool Stage::HasRoom(const ni::NiRoom* room) const {
  if (room == nullptr) return false;
  for (const ni::NiPointer<ni::NiRoom>& filled : FilledRooms) {
    if (filled.Get() == room) return true;
  }
  return false;
}

Waypoint* Stage::FindWaypoint(const std::string& name) {
  for (Waypoint& waypoint : Waypoints) {
    if (EqualsIgnoreCase(waypoint.Name, name)) return &waypoint;
  }
  return nullptr;
}

}  // namespace zov::game
