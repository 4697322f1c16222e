// The game sound's listener follows the level camera.
#include "world/SoundListener.h"

#include <gtest/gtest.h>

#include "audio/GameSound.h"
#include "tests/world/WorldTestLevel.h"

namespace zov::game {
namespace {

class ListenerSound : public sound::GameSound {
 public:
  SampleHandle LoadSound(const std::string&, bool) override { return 0; }
  SampleHandle LoadSoundFromFileObject(const ni::NiVKTFileObject&) override { return 0; }
  void UnloadSound(SampleHandle) override {}
  bool IsSamplePlaying(SampleHandle) override { return false; }
  float GetSoundLength(SampleHandle) override { return 0.0f; }
  VoiceId PlaySound(SampleHandle, bool) override { return 0; }
  VoiceId PlayMusic(SampleHandle, bool) override { return 0; }
  VoiceId PlaySpeech(SampleHandle, bool) override { return 0; }
  VoiceId PlaySoundAt(SampleHandle, const ni::NiPoint3&, bool) override { return 0; }
  VoiceId PlaySoundOn(SampleHandle, ni::NiAVObject*, bool) override { return 0; }
  VoiceId PlaySoundOnTarget(SampleHandle, const void*, bool, TargetFunction) override { return 0; }
  bool IsPlaying(VoiceId) override { return false; }
  void PlayResume(VoiceId, bool) override {}
  void StopSound(VoiceId) override {}
  void PauseSound(VoiceId) override {}
  void SetPitch(VoiceId, float) override {}
  void SetPan(VoiceId, float) override {}
  float GetVolume(VoiceId) override { return 0.0f; }
  void SetVolume(VoiceId, float) override {}
  void SetRadius(VoiceId, float) override {}
  void SetMinRadius(VoiceId, float) override {}
  void SetFade(VoiceId, float) override {}
  void StopAllSounds() override {}
  void StopSample(SampleHandle) override {}
  void StopAllOfOwner(const void*) override {}
  void StopAllOnTarget(const void*, OwnerFunction) override {}
  void PauseAll() override {}
  void ResumeAll() override {}
  void SetReverb(const char*) override {}
  void UnloadAll() override {}
  void SetListenerNode(ni::NiAVObject*) override {}
  float GetCategoryVolume(std::uint32_t) override { return 0.0f; }
  void SetCategoryVolume(std::uint32_t, float) override {}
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
