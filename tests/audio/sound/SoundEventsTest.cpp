#include "characters/SoundEvents.h"

#include <gtest/gtest.h>

#include "audio/sound/SoundEventTable.h"
#include "audio/sound/SoundSample.h"
#include "audio/sound/SoundVoice.h"
#include "audio/sound/XboxSound.h"
#include "base/Random.h"
#include "characters/CharacterDef.h"
#include "scene/NiNode.h"
#include "scene/NiSequence.h"
#include "scene/NiTimeController.h"
#include "tests/audio/sound/RecordingBackend.h"
#include "tests/fixtures/WavBuilder.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

class TestController : public ni::NiTimeController {
 public:
  TestController() = default;
};

ni::NiPointer<ni::NiVKTFileObject> SoundEventFile(const std::string& text) {
  ni::NiPointer<ni::NiVKTFileObject> file = ni::NiNew<ni::NiVKTFileObject>();
  file->file.assign(text.begin(), text.end());
  return file;
}

// The character Def the events read; only its animation entries matter here.
class TestCharacterDef : public CharacterDef {
 public:
  TestCharacterDef() : CharacterDef("test") {}
  std::string_view GetTypeName() const override { return "TestCharacterDef"; }
  bool OnStreamStep(stream::Request&) override { return false; }
};

class SoundEventsTest : public ::testing::Test {
 protected:
  SoundEventsTest()
      : sound(&backend, [](const std::string&, std::vector<std::uint8_t>& out) {
          out = fixtures::WavBuilder::Pcm16(1, 22050, std::vector<std::int16_t>(100));
          return true;
        }) {
    level.Sound = &sound;
    level.SoundEvents = std::make_shared<SoundEventTable>();
    level.SoundEvents->SetSource(SoundEventFile("Step \"PlaySound a.wav\"\n"
                                           "step \"PLAYSOUND b.wav, 0.8\"\n"
                                           "Thud \"PlaySound3D thud.wav 1 0.7\"\n"
                                           "Walk \"PlayFootstepSound\"\n")
                                     .Get());
    lookup = [this](const std::string& file, std::uint32_t) { return sound.LoadSound(file, false); };
    sequence = ni::NiNew<ni::NiSequence>();
    controller = ni::NiNew<TestController>();
    controller->beginTime = 0.0f;
    controller->endTime = 1.0f;
    controller->frequency = 1.0f;
    sequence->entries.resize(1);
    sequence->entries[0].controller = controller;
    def.animations.push_back(std::make_unique<CharacterAnimation>());
    def.animations[0]->sequence = sequence;
    // The level's sound lookup: what a footstep asks for by file name.
    level.LoadSound = [this](const std::string& file, std::uint32_t) {
      loaded.push_back(file);
      return sound.LoadSound(file, false);
    };
  }

  void AddKey(const char* event, float time) {
    AnimationEvent key;
    key.text = event;
    key.time = time;
    key.eventId = level.SoundEvents->ResolveEvent(event, lookup);
    entry().events.push_back(key);
  }

  sound::RecordingBackend backend;
  sound::XboxSound sound;
  LevelData level;
  SoundEventTable::SoundLookup lookup;
  ni::NiPointer<ni::NiSequence> sequence;
  ni::NiPointer<TestController> controller;
  TestCharacterDef def;
  std::vector<std::string> loaded;  // through the level's lookup

  CharacterAnimation& entry() { return *def.animations[0]; }
};

TEST_F(SoundEventsTest, EachCrossingPlaysOneSoundPickedAtRandom) {
  AddKey("Step", 0.5f);
  const std::uint32_t a = sound.LoadSound("a.wav", false);
  const std::uint32_t b = sound.LoadSound("b.wav", false);
  for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    SeedRandom(seed);
    const std::uint32_t expected = (Random() % 2) == 0 ? a : b;
    SeedRandom(seed);
    SoundEvents::Play(&def, 3, {1, 2, 3}, sequence.Get(), 0.49f, true, &level);
    const std::uint32_t id = entry().events[0].lastInstanceId;
    ASSERT_NE(id, 0u);
    sound::SoundVoice* voice = sound.Engine().FindVoice(id);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->is3D, 0);
    EXPECT_EQ(voice->sample->name, expected == a ? "a.wav" : "b.wav");
  }
  // Outside the key's tick nothing plays.
  const std::size_t voices = sound.Engine().Voices().size();
  SoundEvents::Play(&def, 3, {1, 2, 3}, sequence.Get(), 0.2f, true, &level);
  EXPECT_EQ(sound.Engine().Voices().size(), voices);
}

TEST_F(SoundEventsTest, ThreeDimensionalEventsPlayAtTheCharacter) {
  AddKey("Thud", 0.25f);
  SoundEvents::Play(&def, 3, {4, 5, 6}, sequence.Get(), 0.245f, true, &level);
  sound::SoundVoice* voice = sound.Engine().FindVoice(entry().events[0].lastInstanceId);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->is3D, 1);
  EXPECT_EQ(voice->position, (ni::NiPoint3{4, 5, 6}));
}

TEST_F(SoundEventsTest, FootstepsPlayOnlyWhenAllowed) {
  AddKey("Walk", 0.0f);
  const std::size_t voices = sound.Engine().Voices().size();
  SoundEvents::Play(&def, 7, {1, 0, 0}, sequence.Get(), 0.0f, false, &level);
  EXPECT_TRUE(loaded.empty());
  EXPECT_EQ(sound.Engine().Voices().size(), voices);
  SoundEvents::Play(&def, 7, {1, 0, 0}, sequence.Get(), 0.0f, true, &level);
  // Surface 7 is the first wet footstep, played in 3D at the character.
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].rfind("sounds/footsteps/wet1_", 0), 0u) << loaded[0];
  ASSERT_EQ(sound.Engine().Voices().size(), voices + 1);
  const sound::SoundVoice* voice = sound.Engine().Voices().back();
  EXPECT_EQ(voice->is3D, 1);
  EXPECT_EQ(voice->position, (ni::NiPoint3{1, 0, 0}));
  EXPECT_EQ(entry().events[0].lastInstanceId, 0u);
}

TEST_F(SoundEventsTest, LoopingAnimationsFireAKeyAtZeroOnEveryPass) {
  AddKey("Step", 0.0f);
  const auto& voices = sound.Engine().Voices();
  for (int tick = 0; tick < 180; ++tick) {
    SoundEvents::Play(&def, 0, {}, sequence.Get(), static_cast<float>(tick) / 60.0f, true, &level);
  }
  EXPECT_EQ(voices.size(), 3u);

  // A clamped (non-looping) sequence fires once.
  controller->flags = 2 << 1;
  for (int tick = 0; tick < 180; ++tick) {
    SoundEvents::Play(&def, 0, {}, sequence.Get(), static_cast<float>(tick) / 60.0f, true, &level);
  }
  EXPECT_EQ(voices.size(), 4u);
}

TEST_F(SoundEventsTest, NothingToPlay) {
  AddKey("Unknown", 0.0f);
  AddKey("Step", 0.0f);
  entry().events[1].eventId = 99;  // past the table
  SoundEvents::Play(&def, 0, {}, sequence.Get(), 0.0f, true, &level);
  EXPECT_EQ(entry().events[0].lastInstanceId, 0u);
  EXPECT_EQ(entry().events[1].lastInstanceId, 0u);
  SoundEvents::Play(&def, 0, {}, nullptr, 0.0f, true, &level);
  LevelData empty;
  entry().events[1].eventId = 0;
  SoundEvents::Play(&def, 0, {}, sequence.Get(), 0.0f, true, &empty);
  EXPECT_EQ(entry().events[1].lastInstanceId, 0u);
}

}  // namespace
}  // namespace zov::game
