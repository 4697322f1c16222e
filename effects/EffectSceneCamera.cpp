#include "effects/EffectSceneCamera.h"

#include "scene/NiCamera.h"
#include "world/Camera.h"
#include "world/LevelData.h"

namespace zov::game {

ni::NiAVObject* EffectSceneCamera(LevelData& level) {
  if (level.CameraRef && level.CameraRef->GetNiCamera() != nullptr) return level.CameraRef->GetNiCamera();
  return level.SceneCamera.Get();
}

ni::NiMatrix3 FacingCamera(const ni::NiMatrix3& camera) {
  ni::NiMatrix3 facing;
  facing.SetColumn(0, camera.GetColumn(2));
  facing.SetColumn(1, camera.GetColumn(1));
  facing.SetColumn(2, -camera.GetColumn(0));
  return facing;
}

}  // namespace zov::game
