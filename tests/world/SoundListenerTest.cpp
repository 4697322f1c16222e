// The game sound's listener follows the level camera.
#include "tests/fixtures/RecordingGameSound.h"
#include "world/SoundListener.h"

#include <gtest/gtest.h>

#include "audio/GameSound.h"
#include "tests/world/WorldTestLevel.h"

namespace zov::game {
namespace {

// Records what the listener update hands the sound layer.
class ListenerSound : public fixtures::RecordingGameSound {
 public:
  void Update(const ni::NiPoint3* position, const ni::NiMatrix3* rotation) override {
    ++updates;
    hadPosition = position != nullptr;
    hadRotation = rotation != nullptr;
    if (position != nullptr) lastPosition = *position;
    if (rotation != nullptr) lastRotation = *rotation;
  }
  int updates = 0;
  bool hadPosition = false;
  bool hadRotation = false;
  ni::NiPoint3 lastPosition;
  ni::NiMatrix3 lastRotation;
};

TEST(SoundListenerTest, TheListenerStandsAtTheCamera) {
  ListenerSound sound;
  UpdateLevelSoundListener(&sound, nullptr);
  EXPECT_EQ(sound.updates, 1);
  EXPECT_FALSE(sound.hadPosition);
  EXPECT_FALSE(sound.hadRotation);

  testing::WorldTestLevel rig;
  const ni::NiPoint3 spot{3.0f, 4.0f, 5.0f};
  rig.level.CameraRef->SetStatic(&spot, nullptr);
  rig.sceneCamera->local.rotation.m[0][0] = -1.0f;
  rig.sceneCamera->UpdateWorldTransform();
  UpdateLevelSoundListener(&sound, &rig.level);
  EXPECT_EQ(sound.updates, 2);
  ASSERT_TRUE(sound.hadPosition);
  ASSERT_TRUE(sound.hadRotation);
  EXPECT_EQ(sound.lastPosition, spot);
  EXPECT_EQ(sound.lastRotation.m[0][0], -1.0f);

  // A level whose camera has no scene camera: updated without a listener.
  rig.level.CameraRef->SetNiCamera(nullptr);
  UpdateLevelSoundListener(&sound, &rig.level);
  EXPECT_EQ(sound.updates, 3);
  EXPECT_FALSE(sound.hadPosition);
  UpdateLevelSoundListener(nullptr, &rig.level);  // no sound layer: nothing to do
}

}  // namespace
}  // namespace zov::game
