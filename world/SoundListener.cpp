#include "world/SoundListener.h"

#include "audio/GameSound.h"
#include "scene/NiCamera.h"
#include "world/Camera.h"
#include "world/LevelData.h"

namespace zov::game {

void UpdateLevelSoundListener(sound::GameSound* sound, LevelData* levelData) {
  if (sound == nullptr) return;
  Camera* camera = levelData != nullptr ? levelData->CameraRef.get() : nullptr;
  ni::NiCamera* sceneCamera = camera != nullptr ? camera->GetNiCamera() : nullptr;
  if (sceneCamera == nullptr) {
    sound->Update(nullptr, nullptr);
    return;
  }
  const ni::NiPoint3 position = camera->GetPosition();
  const ni::NiMatrix3 rotation = sceneCamera->world.rotation;
  sound->Update(&position, &rotation);
}

}  // namespace zov::game
