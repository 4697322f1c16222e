#include "audio/sound/XboxSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/sound/SoundSample.h"
#include "audio/sound/SoundVoice.h"
#include "scene/NiNode.h"
#include "scene/NiVKTObjects.h"
#include "tests/audio/sound/RecordingBackend.h"
#include "tests/fixtures/WavBuilder.h"

namespace zov::sound {
namespace {

using fixtures::WavBuilder;

class XboxSoundTest : public ::testing::Test {
 protected:
  XboxSoundTest()
      : sound(&backend, [this](const std::string& name, std::vector<std::uint8_t>& out) {
          reads.push_back(name);
          if (name.find("missing") != std::string::npos) return false;
          out = WavBuilder::Pcm16(1, 22050, std::vector<std::int16_t>(100, 500));
          return true;
        }) {}

  SoundVoice* Voice(std::uint32_t id) { return sound.Engine().FindVoice(id); }

  RecordingBackend backend;
  std::vector<std::string> reads;
  XboxSound sound;
};

TEST_F(XboxSoundTest, NamesDifferingOnlyInTheExtensionShareOneSample) {
  const auto a = sound.LoadSound("sounds/a.wav", false);
  EXPECT_NE(a, 0u);
  EXPECT_EQ(sound.LoadSound("SOUNDS/A.WAX", false), a);
  EXPECT_EQ(reads, std::vector<std::string>{"sounds/a.wav"});
  EXPECT_EQ(sound.LoadSound("a.w", false), 0u);
  EXPECT_EQ(sound.LoadSound("missing.wav", false), 0u);
  EXPECT_EQ(reads.size(), 2u);

  ni::NiPointer<ni::NiVKTFileObject> file = ni::NiNew<ni::NiVKTFileObject>();
  file->name = "embedded.wav";
  file->file = WavBuilder::Pcm16(1, 22050, std::vector<std::int16_t>(10));
  const auto first = sound.LoadSoundFromFileObject(*file);
  const auto second = sound.LoadSoundFromFileObject(*file);
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, first);
}

TEST_F(XboxSoundTest, HandlesOnlyGrow) {
  const auto a = sound.LoadSound("a.wav", false);
  const auto b = sound.LoadSound("b.wav", false);
  sound.UnloadSound(a);
  EXPECT_EQ(sound.PlaySound(a, false), 0u);
  sound.UnloadAll();
  EXPECT_EQ(sound.PlaySound(b, false), 0u);
  EXPECT_GT(sound.LoadSound("a.wav", false), b);
}

TEST_F(XboxSoundTest, FixedPointVoicesAreLimitedToEightPerSample) {
  const auto a = sound.LoadSound("a.wav", false);
  for (int i = 0; i < 8; ++i) EXPECT_NE(sound.PlaySoundAt(a, {1, 2, 3}, false), 0u);
  EXPECT_EQ(sound.PlaySoundAt(a, {1, 2, 3}, false), 0u);
  ni::NiPointer<ni::NiNode> node = ni::NiNew<ni::NiNode>();
  EXPECT_NE(sound.PlaySoundOn(a, node.Get(), false), 0u);
  EXPECT_TRUE(sound.IsSamplePlaying(a));
}

TEST_F(XboxSoundTest, SettersClampAndIgnoreNonNumbers) {
  const auto a = sound.LoadSound("a.wav", false);
  const auto id = sound.PlaySound(a, false);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  sound.SetVolume(id, 1.5f);
  EXPECT_EQ(sound.GetVolume(id), 1.0f);
  sound.SetVolume(id, nan);
  EXPECT_EQ(sound.GetVolume(id), 1.0f);
  sound.SetPitch(id, -1.0f);
  EXPECT_EQ(Voice(id)->pitch, 0.0f);
  sound.SetPitch(id, nan);
  EXPECT_EQ(Voice(id)->pitch, 0.0f);
  sound.SetPan(id, nan);
  sound.SetPan(id, std::numeric_limits<float>::infinity());
  EXPECT_EQ(Voice(id)->pan, 0.0f);
  sound.SetRadius(id, 2.0f);
  EXPECT_EQ(Voice(id)->maxDistance, 5.0f);
  sound.SetRadius(id, nan);
  sound.SetMinRadius(id, nan);
  EXPECT_EQ(Voice(id)->maxDistance, 5.0f);
  EXPECT_EQ(Voice(id)->minDistance, 5.0f);
  sound.SetRadius(id, 50.0f);
  sound.SetMinRadius(id, 70.0f);
  EXPECT_EQ(Voice(id)->minDistance, 50.0f);
  // No number reaches the backend as an integer it cannot be.
  sound.Update(nullptr, nullptr);
  EXPECT_EQ(backend.volume[Voice(id)->bufferVoice], 0);
  EXPECT_EQ(sound.GetVolume(12345), 0.0f);
}

TEST_F(XboxSoundTest, ReverbNamesAndCategories) {
  struct Case {
    const char* name;
    int preset;  // -1: nothing
  };
  const Case cases[] = {{"large hall", 3}, {"LARGE", -1}, {"Padded Room", 0}, {"opera", 4}, {"", -1}};
  for (const Case& c : cases) {
    backend.log.clear();
    sound.SetReverb(c.name);
    if (c.preset < 0) {
      EXPECT_TRUE(backend.log.empty()) << c.name;
    } else {
      EXPECT_EQ(backend.log, std::vector<std::string>{"SetEnvironment " + std::to_string(c.preset) + " deferred"})
          << c.name;
    }
  }
  EXPECT_EQ(sound.GetCategoryVolume(7), 1.0f);
  sound.SetCategoryVolume(3, 0.5f);
  EXPECT_EQ(sound.GetCategoryVolume(3), 1.0f);
  sound.SetCategoryVolume(2, 0.25f);
  EXPECT_EQ(sound.GetCategoryVolume(2), 0.25f);
}

TEST_F(XboxSoundTest, TargetsAndOwners) {
  const auto a = sound.LoadSound("a.wav", false);
  int owner = 0;
  const auto id = sound.PlaySoundOnTarget(a, nullptr, false, [&](SoundTarget& target) {
    EXPECT_EQ(target.owner, nullptr);
    target.owner = &owner;
    target.position = {1, 1, 1};
    return true;
  });
  ASSERT_NE(id, 0u);
  EXPECT_EQ(Voice(id)->owner, &owner);
  EXPECT_EQ(sound.PlaySoundOnTarget(a, nullptr, false, [](SoundTarget&) { return false; }), 0u);
  // An empty function plays or stops nothing instead of ending the game.
  EXPECT_EQ(sound.PlaySoundOnTarget(a, nullptr, false, nullptr), 0u);
  sound.StopAllOnTarget(nullptr, nullptr);
  EXPECT_EQ(Voice(id)->finished, 0);
  sound.StopAllOnTarget(nullptr, [&]() -> const void* { return &owner; });
  EXPECT_EQ(Voice(id)->finished, 1);
  sound.Update(nullptr, nullptr);
  EXPECT_FALSE(sound.IsPlaying(id));

  XboxSound noReader(&backend, nullptr);
  EXPECT_EQ(noReader.LoadSound("a.wav", false), 0u);
}

TEST_F(XboxSoundTest, SoundLength) {
  const auto a = sound.LoadSound("a.wav", false);  // 100 16-bit mono samples at 22050 Hz
  EXPECT_FLOAT_EQ(sound.GetSoundLength(a), 100.0f / 22050.0f);
  EXPECT_EQ(sound.GetSoundLength(999), 0.0f);

  XboxSound other(&backend, [](const std::string& name, std::vector<std::uint8_t>& out) {
    if (name == "adpcm.wav") {
      out = WavBuilder::XboxAdpcm(1, 22050, std::vector<std::uint8_t>(36 * 10));
    } else {
      // A zero rate gives no length rather than a division by zero.
      out = WavBuilder().Format(1, 1, 0, 0, 2, 16).Data(std::vector<std::uint8_t>(64)).Build();
    }
    return true;
  });
  EXPECT_FLOAT_EQ(other.GetSoundLength(other.LoadSound("adpcm.wav", false)), 360.0f / (22050.0f * 4 * 0.125f));
  EXPECT_EQ(other.GetSoundLength(other.LoadSound("zero.wav", false)), 0.0f);
}

TEST_F(XboxSoundTest, PauseAndResume) {
  const auto a = sound.LoadSound("a.wav", false);
  const auto id = sound.PlaySound(a, true);
  sound.Update(nullptr, nullptr);
  const auto voice = Voice(id)->bufferVoice;
  sound.PauseSound(id);
  EXPECT_EQ(Voice(id)->paused, 1);
  sound.Update(nullptr, nullptr);
  EXPECT_TRUE(sound.IsPlaying(id));  // paused voices are kept
  backend.log.clear();
  sound.PlayResume(id, false);
  EXPECT_EQ(backend.log, std::vector<std::string>{"Play " + std::to_string(voice) + " loop"});
  sound.StopSample(a);
  sound.Update(nullptr, nullptr);
  EXPECT_FALSE(sound.IsPlaying(id));
}

}  // namespace
}  // namespace zov::sound
