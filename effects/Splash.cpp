/*
 * Plays a cloned scene by feeding it Speed * Age as its animation time. Init attaches the clone
 * and copies speed and duration from the definition, Update decides when the splash ends, and
 * PostUpdate places the node before passing the time down.
 */
#include "effects/Splash.h"

#include "base/GameGlobals.h"
#include "effects/EffectDefs.h"
#include "effects/EffectSceneCamera.h"
#include "world/LevelData.h"

namespace zov::game {

Splash::~Splash() {
  Follow = nullptr;
  EffectScene = nullptr;
}

void Splash::Init() {
  auto& def = static_cast<SplashDef&>(*DefRef);
  ni::NiPointer<ni::NiObject> clone = ni::NiObject::CreateClone(def.Scene.Get());
  if (auto* scene = dynamic_cast<ni::NiNode*>(clone.Get())) {
    EffectScene = scene;
    Node->AttachChild(scene);
    scene->flags &= static_cast<std::uint16_t>(~ni::NiAVObject::kAppCulled);
    scene->local.translation = {};
    scene->local.rotation = ni::NiMatrix3::Identity();
    scene->UpdateProperties();
    scene->UpdateDownward(0.0f, true);
  }
  Node->UpdateProperties();
  Node->UpdateEffects();
  Node->local.scale = 1.0f;
  Speed = def.Speed;
  Duration = def.Duration;
  Node->UpdateDownward(Speed * Age, true);
}

bool Splash::Update() {
  Age += TickLength;
  // Duration is in animation time, not seconds: at speed 2 a duration of 3 ends once Age passes
  // 1.5.
  return !(Speed * Age > Duration);
}

bool Splash::PostUpdate() {
  if (Follow) {
    Node->local.translation = Follow->world.translation;
    Node->local.rotation = Follow->world.rotation;
  }
  if (CameraFacing != 0) {
    if (const ni::NiAVObject* camera = EffectSceneCamera(*Level)) {
      // Replaces the rotation just taken from Follow, so a splash with both keeps only the
      // followed position.
      Node->local.rotation = FacingCamera(camera->world.rotation);
    }
  }
  Node->UpdateDownward(Speed * Age, true);
  return true;
}

}  // namespace zov::game
