#include "effects/Impact.h"

#include <cmath>

#include "base/GameGlobals.h"
#include "characters/CharacterDef.h"
#include "effects/EffectDefs.h"
#include "effects/EffectSceneCamera.h"
#include "hud/HudScreenPieces.h"
#include "scene/NiDynamicEffect.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::game {

namespace {

// The stage whose room holds the point a unit above the place, or null.
Stage* StageHolding(const LevelData& level, const ni::NiPoint3& place) {
  const ni::NiPoint3 point = place + ni::NiPoint3{0.0f, 1.0f, 0.0f};
  return level.StageHoldingRoom(level.Rooms ? level.Rooms->FindRoom(point) : nullptr);
}

}  // namespace

Impact::~Impact() {
  KeptLight = nullptr;
  Follow = nullptr;
  EffectScene = nullptr;
}

void Impact::Init() {
  auto& def = static_cast<ImpactDef&>(*DefRef);
  ni::NiPointer<ni::NiObject> clone = ni::NiObject::CreateClone(def.Scene.Get());
  if (auto* scene = dynamic_cast<ni::NiNode*>(clone.Get())) {
    EffectScene = scene;
    Node->AttachChild(scene);
    scene->flags &= static_cast<std::uint16_t>(~ni::NiAVObject::kAppCulled);
  }
  Node->UpdateProperties();
  Node->UpdateEffects();
  Node->local.scale = 1.0f;

  // An impact belongs to the stage whose room holds it, so it goes when the stage unloads.
  OwningStage = StageHolding(*Level, GetTranslate());
  if (OwningStage != nullptr) SetOwner(OwningStage);

  Speed = def.Speed;
  Duration = def.Duration;
  Node->UpdateDownward(Speed * Age, true);
}

bool Impact::Update() {
  if (Ended) return false;
  Age += TickLength;
  if (Speed * Age > Duration) {
    if (Hold == 0) return false;
    Age = Duration / Speed;
  }
  return true;
}

bool Impact::PostUpdate() {
  if (KeptLight) KeptLight->on = 1;
  if (Follow) {
    Node->local.translation = Follow->world.translation;
    Node->local.rotation = Follow->world.rotation;
  }
  if (Roll != 0) {
    if (const ni::NiAVObject* camera = EffectSceneCamera(*Level)) {
      const ni::NiMatrix3 facing = FacingCamera(camera->world.rotation);
      ni::NiMatrix3 roll;
      const float c = std::cos(RollAngle);
      const float s = std::sin(RollAngle);
      roll.m[0][0] = c;
      roll.m[0][1] = s;
      roll.m[1][0] = -s;
      roll.m[1][1] = c;
      Node->local.rotation = facing * roll;
    }
  }
  Node->UpdateDownward(Speed * Age, true);
  return true;
}

void Impact::SetTranslate(const ni::NiPoint3& p) {
  if (Follow) {
    if (EffectScene) EffectScene->local.translation = p;
  } else {
    Node->local.translation = p;
  }
}

void Impact::FollowNode(ni::NiAVObject* node) {
  Node->local.translation = {};
  Follow = node;
}

void Impact::MoveToStageAt(const ni::NiPoint3& place) {
  if (OwningStage == nullptr || OwnerRef != OwningStage) return;
  Stage* stage = StageHolding(*Level, place);
  if (stage == nullptr || stage == OwningStage) return;
  OwningStage = stage;
  SetOwner(stage);
}

void Impact::End() {
  Ended = true;
  Node->flags |= ni::NiAVObject::kAppCulled;
}

ni::NiNode* Impact::SetScale(float s) {
  if (!Node) return nullptr;
  Node->local.scale = std::fabs(s);
  return Node.Get();
}

void Impact::SetAmbientLight(ni::NiDynamicEffect* light) {
  if (light == nullptr) return;
  KeptLight = light;
  // The scene gives up its own lighting set-up: the kept light and a grey ambient light it,
  // its materials' ambient colour taken from their diffuse one.
  SetVertexColorTree(EffectScene.Get());
  SetUnlitNodeProperties(EffectScene.Get());
  ni::NiPointer<ni::NiAmbientLight> ambient = ni::NiNew<ni::NiAmbientLight>();
  ambient->ambient = {0.7f, 0.7f, 0.7f};
  ambient->on = 1;
  ambient->AddAffectedNode(Node.Get());
  Node->AttachChild(ambient.Get());
  if (EffectScene) {
    light->AddAffectedNode(EffectScene.Get());
    light->UpdateProperties();
    light->UpdateEffects();
    light->UpdateDownward(0.0f, true);
  }
  SetAmbientToDiffuse(EffectScene.Get());
  Node->UpdateProperties();
  Node->UpdateEffects();
  Node->UpdateDownward(0.0f, true);
}

}  // namespace zov::game
