#include "effects/EffectSceneCamera.h"

#include "scene/NiCamera.h"
#include "world/Camera.h"
#include "world/LevelData.h"

namespace zov::game {

ni::NiAVObject* EffectSceneCamera(LevelData& level) {
  if (level.CameraRef && level.CameraRef->GetNiCamera() != nullptr) return level.CameraRef->GetNiCamera();
  return level.SceneCamera.Get();
}

}  // namespace zov::game
