/*
 * Builds and tears down the running level and answers lookups over its stages, rooms, nets,
 * textures and characters. The constructor makes the scene root with the node for the level's own
 * objects below it, then the services, some of which receive the level itself. The destructor
 * takes these apart step by step, so that objects go before the libraries and sounds. The lookups
 * walk their lists from the front, so the first match wins, and they return plain pointers that
 * give the caller no ownership.
 */
#include "world/LevelData.h"

#include <algorithm>
#include <cstdio>

#include "audio/GameSound.h"
#include "base/CaseInsensitiveCompare.h"
#include "characters/Character.h"
#include "hud/DialogueDisplay.h"
#include "hud/Hud.h"
#include "npcs/AiAgent.h"
#include "scene/NiCamera.h"
#include "scene/NiNode.h"
#include "scene/NiPixelData.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTextureEffect.h"
#include "scene/NiVKTObjects.h"
#include "script/MemoryManager.h"
#include "script/natives/NativeContext.h"
#include "script/LevelTriggerManager.h"
#include "script/Program.h"
#include "script/TriggerManager.h"
#include "world/Camera.h"
#include "world/CollisionBox.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/GameObject.h"
#include "world/HudTimer.h"
#include "world/LevelAnimations.h"
#include "world/LightManager.h"
#include "world/Stage.h"

namespace zov::game {

namespace {

// The bucket of a "SoundDir" name in the table the sounds are unloaded from.
std::uint32_t SoundDirBucket(const std::string& name) {
  // "ab" gives 97 * 33 + 98 = 3299, and 3299 % 37 = 6. The signed char cast makes bytes above 127
  // count as negative on every platform, whatever the sign of plain char there.
  std::uint32_t hash = 0;
  for (char c : name) hash = hash * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  return hash % 37u;
}

}  // namespace

// Members are initialised in the order of their declaration, so those declared after Natives, such
// as Stages and Defs, do not exist yet when the context receives the pointer.
LevelData::LevelData() : Natives(std::make_unique<script::NativeContext>(this)) {
  EffectTemplates = ni::NiNew<ni::NiNode>();
  SceneRoot = ni::NiNew<ni::NiNode>();
  SceneRoot->name = "Session::m_spScene";
  ni::NiPointer<ni::NiZBufferProperty> zbuffer = ni::NiNew<ni::NiZBufferProperty>();
  zbuffer->flags = 3;  // test and write
  zbuffer->testFunction = 3;
  SceneRoot->AttachProperty(zbuffer.Get());
  SceneRoot->UpdateProperties();
  DynamicNode = ni::NiNew<ni::NiNode>();
  DynamicNode->name = "Session:m_spDynamicNode";
  SceneRoot->AttachChild(DynamicNode.Get());
  SceneRoot->UpdateDownward(0.0f, true);
  LightManagerRef = std::make_shared<LightManager>();
  TriggerManagerRef = std::make_shared<LevelTriggerManager>(this);
  DialogueRef = std::make_shared<DialogueDisplay>();
}

LevelData::~LevelData() {
  LightManagerRef.reset();
  if (DialogueRef) DialogueRef->Reset();
  QuickSaveText.reset();
  HasQuickSave = false;
  // The slot may be the host's and outlive the level. If a replay is due, the text last applied
  // becomes the pending one before it is cleared.
  if (ProgressText != nullptr) {
    ProgressTextSlot& slot = *ProgressText;
    if (slot.replay) slot.pending = slot.applied;
    slot.applied.reset();
    slot.replay = false;
  }
  if (Animations != nullptr) Animations->Clear();
  MarkEffect.reset();
  if (Defs != nullptr) {
    Defs->Remove(Defs->Cached[1]);
    Defs->Remove(Defs->Cached[2]);
  }
  // Starts again from the front each round, since deleting a character changes the list and would
  // invalidate an iterator.
  while (!Characters.empty()) {
    Character* character = Characters.front();
    delete static_cast<GameObject*>(character);
    // A character removes itself; one that did not must not be deleted twice.
    if (!Characters.empty() && Characters.front() == character) Characters.erase(Characters.begin());
  }
  HudRef.reset();
  while (!Stages.empty()) {
    Stage* first = Stages.front().get();
    std::size_t before = Stages.size();
    RemoveStage(first);
    // Keeps the loop moving when RemoveStage has left the list at the same length.
    if (Stages.size() == before) Stages.erase(Stages.begin());
  }
  DeleteAll();
  if (Defs != nullptr) Defs->Clear();
  if (Script != nullptr) {
    // The exit code runs while the level goes: what it asks of the host (a replay, a context,
    // the level's end) reaches no one, and the progress slot, settled above, stays settled.
    PendingLevelCallback = [](const char*) {};
    SwitchContextCallback = [](const char*) {};
    LevelFinishedCallback = [](const char*, int) {};
    ProgressText = &OwnProgressText;
    // Stop needs Natives, which lives until the members go after this body. The program lies in a
    // MemoryManager block, so its destructor is called by hand and the block is given back there;
    // delete would use the wrong heap.
    Script->Stop(Natives.get());
    Script->~Program();
    script::MemoryManager::Free(Script);
    Script = nullptr;
  }
  ScriptTriggersRef.reset();
  if (ShadeEffect) {
    if (ni::NiNode* parent = ShadeEffect->GetParent()) parent->DetachChild(ShadeEffect.Get());
    ShadeEffect = nullptr;
  }
  if (Sound != nullptr) {
    // Unloads bucket by bucket, from the back of SoundDirNames within each. SoundDirIds is sorted
    // by name and could not give this order; it only supplies the id.
    for (std::uint32_t bucket = 0; bucket < 37; ++bucket) {
      for (auto it = SoundDirNames.rbegin(); it != SoundDirNames.rend(); ++it) {
        if (SoundDirBucket(*it) != bucket) continue;
        auto id = SoundDirIds.find(*it);
        if (id != SoundDirIds.end()) Sound->UnloadSound(id->second);
      }
    }
  }
  SoundDirIds.clear();
  SoundDirNames.clear();
  EdgeSets.clear();
  // Switching sharing off empties both registries of shared textures and pixel data.
  ni::NiSourceTexture::SetSharingEnabled(false);
  // The switch belongs to the class, not to this level, so it must be on again for whatever loads
  // next.
  ni::NiSourceTexture::SetSharingEnabled(true);
  ni::NiPixelData::SetSharingEnabled(false);
  ni::NiPixelData::SetSharingEnabled(true);
  if (DialogueRef) DialogueRef->Reset();
}

void LevelData::Detach(GameObject* obj) {
  if (ni::NiNode* parent = obj->Node ? obj->Node->GetParent() : nullptr) parent->DetachChild(obj->Node.Get());
}

// True when flags holds no bit besides bit 0: 1 passes, while 3 fails because 3 & 1 is 1.
bool LevelData::IsKind(int flags) const { return (flags & 1) == flags; }

ni::NiNode* LevelData::GetAttachNode(GameObject*) { return DynamicNode.Get(); }

Stage* LevelData::CreateStage(const std::string& name) {
  Stages.push_back(std::make_shared<Stage>(this, name));
  Stage* stage = Stages.back().get();
  // The first stage becomes the current one, as does the next one created after the current stage
  // was removed. The returned pointer survives growth of the vector, which holds only shared
  // pointers.
  if (CurrentStage == nullptr) CurrentStage = stage;
  return stage;
}

void LevelData::RemoveStage(Stage* stage) {
  // The search compares addresses before anything is read through the pointer, so an unlisted
  // stage is left alone. Unload then runs while the stage is still in the list.
  auto it = std::find_if(Stages.begin(), Stages.end(),
                         [stage](const std::shared_ptr<Stage>& s) { return s.get() == stage; });
  if (it == Stages.end()) return;
  stage->Unload();
  if (CurrentStage == stage) CurrentStage = nullptr;
  // Moved out first, so that if this is the last reference the stage is destroyed after the erase
  // is complete, and its destructor sees a list without it.
  std::shared_ptr<Stage> held = std::move(*it);
  Stages.erase(it);
  held.reset();
}

bool LevelData::HasStage(const Stage* stage) const {
  // Compares addresses only and reads nothing through the argument, so it can be asked about a
  // stage that may already be gone.
  return std::any_of(Stages.begin(), Stages.end(), [stage](const std::shared_ptr<Stage>& s) { return s.get() == stage; });
}

Stage* LevelData::FindStage(const std::string& name) const {
  for (const std::shared_ptr<Stage>& stage : Stages) {
    if (stage && !stage->Name.empty() && EqualsIgnoreCase(stage->Name, name)) return stage.get();
  }
  return nullptr;
}

Stage* LevelData::StageHoldingRoom(const ni::NiRoom* room) const {
  if (room == nullptr) return nullptr;
  for (const std::shared_ptr<Stage>& stage : Stages) {
    if (stage && stage->HasRoom(room)) return stage.get();
  }
  return nullptr;
}

bool LevelData::StageHasRespawnPoint(Stage* stage) const {
  if (stage == nullptr || !Rooms || !TriggerManagerRef) return false;
  for (Trigger* point : RespawnPoints) {
    if (point == nullptr || point->bound == nullptr) continue;
    ni::NiPoint3 position = TriggerManagerRef->GetPosition(point);
    ni::NiRoom* room = Rooms->FindRoom(position);
    // A point at (4, 0, 7) that lies in no room is tried again at (4, 2, 7).
    if (room == nullptr) room = Rooms->FindRoom(position + ni::NiPoint3{0.0f, 2.0f, 0.0f});
    for (const std::shared_ptr<Stage>& candidate : Stages) {
      if (candidate && candidate->HasRoom(room)) {
        if (candidate.get() == stage) return true;
        // The first stage holding the room settles this point, as in StageHoldingRoom: a room
        // listed by two stages counts for the earlier one only.
        break;
      }
    }
  }
  return false;
}

AiNet* LevelData::FindAiNet(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const std::shared_ptr<AiNet>& net : AiNets) {
    if (net && EqualsIgnoreCase(net->Name, name)) return net.get();
  }
  return nullptr;
}

ni::NiAVObject* LevelData::FindEffectNode(const char* name) const { return FindObjectByName(EffectTemplates.Get(), name); }

std::unique_ptr<phys::CollisionBox> LevelData::CreateCollisionBox(float hx, float hy, float hz, float mass) {
  return std::make_unique<phys::CollisionBox>(hx, hy, hz, mass, PhysicRef.get());
}

ni::NiSourceTexture* LevelData::FindTexture(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const ni::NiPointer<ni::NiSourceTexture>& texture : Textures) {
    // Unnamed textures are passed over, so an empty name finds nothing.
    if (texture && !texture->name.empty() && EqualsIgnoreCase(texture->name, name)) return texture.Get();
  }
  return nullptr;
}

GameObject* LevelData::FindStageCharacter(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const std::shared_ptr<Stage>& stage : Stages) {
    if (!stage) continue;
    for (GameObject* object = stage->NextObject(nullptr); object != nullptr; object = stage->NextObject(object)) {
      if (object->InstanceName && *object->InstanceName == name && object->DefRef->IsKind(DefKind::Character)) {
        return object;
      }
    }
  }
  return nullptr;
}

GameObject* LevelData::FindObjectByNode(ni::NiAVObject* node) const {
  // Climbs from the node towards the root and tries every character at each step, so the nearest
  // one wins: for a character whose node hangs below another's, the inner one is returned.
  // Characters without a node never match, as object is not null here.
  for (ni::NiAVObject* object = node; object != nullptr; object = object->GetParent()) {
    for (Character* character : Characters) {
      if (character != nullptr && character->Node.Get() == object) return character;
    }
  }
  return nullptr;
}

void LevelData::AlertAiAgents(const ni::NiPoint3& point, float strength) {
  AiAgent::AlertAgents(*this, point, strength);
}

}  // namespace zov::game
