/*
 * Runs the sound engine against the recording backend and checks which backend calls and values
 * come out. Most tests take the same path: FindOrLoad with an in-memory reader, Play2D or PlayOn
 * for an instance id, then Update, after which the voice has its backend voice and its settings
 * have gone over. Instance ids and backend voice ids are separate numbers; the tests get from one
 * to the other with FindVoice. Update also takes out voices that have ended, so FindVoice may
 * return null after it.
 */
#include "audio/sound/SoundEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "audio/sound/SoundSample.h"
#include "audio/sound/SoundVoice.h"
#include "scene/NiNode.h"
#include "tests/audio/sound/RecordingBackend.h"
#include "tests/fixtures/WavBuilder.h"

namespace zov::sound {
namespace {

using fixtures::WavBuilder;

// The reader owns a copy of the bytes and ignores the path, so file names in these tests serve
// only to tell samples apart.
SoundEngine::FileReader ReaderOf(std::vector<std::uint8_t> bytes) {
  return [bytes](const std::string&, std::vector<std::uint8_t>& out) {
    out = bytes;
    return true;
  };
}

std::vector<std::uint8_t> Mono(std::uint32_t rate, std::size_t samples = 100) {
  return WavBuilder::Pcm16(1, rate, std::vector<std::int16_t>(samples, 1000));
}

class SoundEngineTest : public ::testing::Test {
 protected:
  // Has to be declared before the engine, whose constructor already calls it. Members are built in
  // this order and destroyed in reverse, so the backend also outlives the engine.
  RecordingBackend backend;
  SoundEngine engine{&backend};
};

TEST_F(SoundEngineTest, ConstructionStartsTheBackendWithListenerDefaults) {
  const std::vector<std::string> expected = {
      "Start", "Prepare", "SetDopplerFactor 2.000000", "SetDistanceFactor 0.200000 deferred",
      "SetRolloffFactor 1.000000 deferred", "SetListenerPosition 0.000000,0.000000,0.000000",
      "SetEnvironment 0 deferred"};
  EXPECT_EQ(backend.log, expected);
  const float curve[6] = {1.0f, 0.9f, 0.8f, 0.5f, 0.25f, 0.0f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(engine.RolloffCurve()[i], curve[i]);

  // Without a backend the engine can still be built, and its rolloff curve is left at zero.
  SoundEngine silent(nullptr);
  EXPECT_EQ(silent.RolloffCurve()[0], 0.0f);
}

TEST_F(SoundEngineTest, VolumeCategoryAndPanBecomeAttenuations) {
  SoundSample* s = engine.FindOrLoad("a.wav", false, ReaderOf(Mono(22050)));
  ASSERT_NE(s, nullptr);
  struct Case {
    float volume;
    float gain;
    float pan;
    std::int32_t mB;
    std::int32_t left;
    std::int32_t right;
  };
  // The figures follow (volume * gain - 1) * 1000: 0.5 gives -500, 0.001 gives -999. Zero is a
  // case of its own and goes straight to -10000. Full pan lifts the side it points to up to 0 and
  // leaves the other at the volume's value.
  const Case cases[] = {
      {0.5f, 1.0f, 0.0f, -500, -500, -500},       {0.001f, 1.0f, 0.0f, -999, -999, -999},
      {0.0f, 1.0f, 0.0f, -10000, -10000, -10000}, {1.0f, 0.5f, 0.0f, -500, -500, -500},
      {0.5f, 1.0f, -1.0f, -500, 0, -500},         {0.5f, 1.0f, 1.0f, -500, -500, 0},
  };
  for (const Case& c : cases) {
    engine.SetCategoryGain(0, c.gain);
    const std::uint32_t id = engine.Play2D(s, false, 0);
    SoundVoice* v = engine.FindVoice(id);
    v->volume = c.volume;
    v->pan = c.pan;
    engine.Update(nullptr, nullptr);
    const std::uint32_t voice = v->bufferVoice;
    EXPECT_EQ(backend.volume[voice], c.mB) << c.volume;
    ASSERT_EQ(backend.mixbins[voice].size(), 2u);
    EXPECT_EQ(backend.mixbins[voice][0].volume, c.left) << c.volume << " pan " << c.pan;
    EXPECT_EQ(backend.mixbins[voice][1].volume, c.right) << c.volume << " pan " << c.pan;
    // Stopped and updated so that the voice is gone before the next case plays the same sample.
    engine.FindVoice(id)->Stop();
    engine.Update(nullptr, nullptr);
  }
}

TEST_F(SoundEngineTest, PitchScalesTheSampleRate) {
  SoundSample* s = engine.FindOrLoad("a.wav", false, ReaderOf(Mono(22050)));
  const std::uint32_t id = engine.Play2D(s, true, 0);
  engine.FindVoice(id)->pitch = 2.0f;
  engine.Update(nullptr, nullptr);
  EXPECT_EQ(backend.frequency[engine.FindVoice(id)->bufferVoice], 44100u);
}

TEST_F(SoundEngineTest, InstanceIdsWrapTo100) {
  SoundSample* s = engine.FindOrLoad("a.wav", false, ReaderOf(Mono(22050)));
  // The counter is static, so this sets it for every engine. After the highest value it goes on at
  // 100, not at 0 or 1, so the wrap hands out no ids below 100.
  SoundEngine::SetNextInstanceId(0xFFFFFFFF);
  EXPECT_EQ(engine.Play2D(s, false, 0), 0xFFFFFFFFu);
  EXPECT_EQ(engine.Play2D(s, false, 0), 100u);
  EXPECT_EQ(engine.Play2D(s, false, 0), 101u);
}

TEST_F(SoundEngineTest, UpdateSetsTheListenerAndRemovesFinishedVoices) {
  SoundSample* s = engine.FindOrLoad("a.wav", false, ReaderOf(Mono(22050)));
  const std::uint32_t id = engine.Play2D(s, false, 0);
  backend.log.clear();
  ni::NiMatrix3 r;
  // The listener faces along the negated first axis of this matrix, (0, 1, 0), and its top is the
  // second axis, (1, 0, 0). Negating the zeros gives the -0.000000 in the expected text.
  r.m[0][0] = 0.0f;
  r.m[1][0] = 1.0f;
  r.m[0][1] = 1.0f;
  r.m[1][1] = 0.0f;
  const ni::NiPoint3 p{1.0f, 2.0f, 3.0f};
  engine.Update(&p, &r);
  EXPECT_EQ(backend.log.front(), "SetListenerPosition 1.000000,2.000000,3.000000");
  EXPECT_EQ(backend.log[2], "SetListenerOrientation -0.000000,-1.000000,-0.000000 1.000000,0.000000,0.000000");
  // The deferred settings are committed after the listener was set, and the backend's own Update
  // closes the frame.
  EXPECT_EQ(backend.log[backend.log.size() - 2], "CommitDeferredSettings");
  EXPECT_EQ(backend.log.back(), "Update");
  ASSERT_NE(engine.FindVoice(id), nullptr);

  // The backend stops reporting the voice: the next update removes it and frees its voice.
  const std::uint32_t voice = engine.FindVoice(id)->bufferVoice;
  // Ends the voice without a Stop, as a sound does that has played out.
  backend.playing.erase(voice);
  engine.Update(nullptr, nullptr);
  EXPECT_EQ(engine.FindVoice(id), nullptr);
  EXPECT_TRUE(s->voices.empty());
  EXPECT_EQ(backend.destroyed, std::vector<std::uint32_t>{voice});
}

TEST_F(SoundEngineTest, SpatialVoicesGetTheirSetUpAndStereoOnesAreDropped) {
  SoundSample* mono = engine.FindOrLoad("mono.wav", false, ReaderOf(Mono(22050)));
  ni::NiPointer<ni::NiNode> node = ni::NiNew<ni::NiNode>();
  // The world transform is written directly, since the test runs no scene update; the engine takes
  // the voice's position from it.
  node->world.translation = {4.0f, 5.0f, 6.0f};
  const std::uint32_t id = engine.PlayOn(mono, node.Get(), false);
  engine.Update(nullptr, nullptr);
  const std::uint32_t voice = engine.FindVoice(id)->bufferVoice;
  EXPECT_EQ(backend.created[voice].first, 0x60110u);
  ASSERT_EQ(backend.mixbins[voice].size(), 6u);
  EXPECT_EQ(backend.mixbins[voice][1].mixbin, 8u);
  EXPECT_EQ(backend.rolloff[voice].size(), 6u);
  EXPECT_EQ(backend.position[voice], RecordingBackend::Xyz(4, 5, 6));
  // The test set no distances on the voice, so these are the defaults.
  EXPECT_EQ(backend.minDistance[voice], 5.0f);
  EXPECT_EQ(backend.maxDistance[voice], 80.0f);
  EXPECT_EQ(backend.i3dl2Room[voice], -600);

  SoundSample* stereo =
      engine.FindOrLoad("stereo.wav", false, ReaderOf(WavBuilder::Pcm16(2, 22050, std::vector<std::int16_t>(200))));
  // PlayAt still returns an id for a two-channel sample, and the voice is gone after the next
  // Update. Callers must expect FindVoice to return null for an id they were given.
  const std::uint32_t dropped = engine.PlayAt(stereo, {0, 0, 0}, false);
  engine.Update(nullptr, nullptr);
  EXPECT_EQ(engine.FindVoice(dropped), nullptr);
}

TEST_F(SoundEngineTest, ResumeAllRestartsPausedVoicesWhereTheyStopped) {
  SoundSample* s = engine.FindOrLoad("a.wav", false, ReaderOf(Mono(22050)));
  ni::NiPointer<ni::NiNode> node = ni::NiNew<ni::NiNode>();
  const std::uint32_t onNode = engine.PlayOn(s, node.Get(), true);
  const std::uint32_t stopped = engine.Play2D(s, false, 0);
  engine.Update(nullptr, nullptr);
  const std::uint32_t voice = engine.FindVoice(onNode)->bufferVoice;

  engine.PauseAll();
  EXPECT_EQ(engine.PausedIds(), (std::vector<std::uint32_t>{onNode, stopped}));
  // Stopped while paused, so it has to be gone from what ResumeAll starts.
  engine.FindVoice(stopped)->Stop();
  engine.Update(nullptr, nullptr);
  backend.log.clear();
  engine.ResumeAll();
  // The same backend voice plays on (no new one), with its stored loop flag.
  EXPECT_EQ(backend.log, std::vector<std::string>{"Play " + std::to_string(voice) + " loop"});
  EXPECT_EQ(engine.FindVoice(onNode)->paused, 0);
  EXPECT_TRUE(engine.PausedIds().empty());
}

// Paused twice before one resume (a movie that fails to open leaves the sound paused, the
// next one pauses it again): each voice is listed once and plays on from its own backend
// voice, a streamed one too; none is made anew or restarted.
TEST_F(SoundEngineTest, AVoicePausedTwiceResumesOnceWhereItStopped) {
  SoundSample* s = engine.FindOrLoad("a.wav", false, ReaderOf(Mono(22050)));
  SoundSample* streamed = engine.FindOrLoad("m.wav", true, ReaderOf(Mono(22050, 10000)));
  ASSERT_NE(streamed, nullptr);
  const std::uint32_t loop = engine.Play2D(s, true, 0);
  const std::uint32_t music = engine.Play2D(streamed, true, 2);
  engine.Update(nullptr, nullptr);
  const std::uint32_t loopVoice = engine.FindVoice(loop)->bufferVoice;
  // A streamed sample plays through streamVoice, the others through bufferVoice.
  const std::uint32_t musicVoice = engine.FindVoice(music)->streamVoice;

  engine.PauseAll();
  // An update between the two pauses must neither end the voices nor drop them from the list.
  engine.Update(nullptr, nullptr);
  engine.PauseAll();
  EXPECT_EQ(engine.PausedIds(), (std::vector<std::uint32_t>{loop, music}));
  backend.log.clear();
  engine.ResumeAll();
  engine.Update(nullptr, nullptr);
  EXPECT_EQ(std::count(backend.log.begin(), backend.log.end(), "Play " + std::to_string(loopVoice) + " loop"), 1);
  // Nothing destroyed and the same ids below: the voices were carried on, not made again.
  EXPECT_TRUE(backend.destroyed.empty());
  EXPECT_EQ(engine.FindVoice(loop)->bufferVoice, loopVoice);
  EXPECT_EQ(engine.FindVoice(music)->streamVoice, musicVoice);
  EXPECT_EQ(engine.FindVoice(loop)->paused, 0);
  EXPECT_EQ(engine.FindVoice(music)->paused, 0);
}

// Stopping every voice while they are paused (a level left from its pause menu) leaves
// nothing for the next resume, and a voice started afterwards is not taken for a paused one.
TEST_F(SoundEngineTest, StoppingEveryVoiceLeavesNoneToResume) {
  SoundSample* s = engine.FindOrLoad("a.wav", false, ReaderOf(Mono(22050)));
  engine.Play2D(s, true, 0);
  engine.Update(nullptr, nullptr);
  engine.PauseAll();
  engine.StopAll();
  engine.Update(nullptr, nullptr);
  EXPECT_TRUE(engine.PausedIds().empty());
  // Started after the paused voices were stopped, so ResumeAll must send nothing for it.
  const std::uint32_t later = engine.Play2D(s, false, 0);
  engine.Update(nullptr, nullptr);
  backend.log.clear();
  engine.ResumeAll();
  EXPECT_TRUE(backend.log.empty());
  EXPECT_NE(engine.FindVoice(later), nullptr);
}

// A paused voice whose sample is unloaded (one alone, or every sample) leaves the paused list;
// the other paused voice stays listed and resumes.
TEST_F(SoundEngineTest, AVoiceThatGoesWhilePausedLeavesThePausedList) {
  // Both rounds share one engine, so each ends with UnloadAll and the second loads its samples
  // anew.
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "every sample unloaded" : "one sample unloaded");
    SoundSample* gone = engine.FindOrLoad("gone.wav", false, ReaderOf(Mono(22050)));
    SoundSample* kept = engine.FindOrLoad("kept.wav", false, ReaderOf(Mono(22050)));
    engine.Play2D(gone, true, 0);
    const std::uint32_t stays = engine.Play2D(kept, true, 0);
    engine.Update(nullptr, nullptr);
    engine.PauseAll();
    ASSERT_EQ(engine.PausedIds().size(), 2u);
    if (all) {
      engine.UnloadAll();
      EXPECT_TRUE(engine.PausedIds().empty());
      continue;
    }
    // The voices go along with their sample at once, with no Update needed before PausedIds shows
    // it.
    engine.UnloadSample(gone);
    EXPECT_EQ(engine.PausedIds(), std::vector<std::uint32_t>{stays});
    engine.ResumeAll();
    engine.Update(nullptr, nullptr);
    ASSERT_NE(engine.FindVoice(stays), nullptr);
    EXPECT_FALSE(engine.FindVoice(stays)->paused);
    engine.UnloadAll();
  }
}

TEST_F(SoundEngineTest, RestartingAPlayingVoiceGivesBackItsBackendVoice) {
  SoundSample* s = engine.FindOrLoad("a.wav", false, ReaderOf(Mono(22050)));
  const std::uint32_t id = engine.Play2D(s, false, 0);
  engine.Update(nullptr, nullptr);
  const std::uint32_t first = engine.FindVoice(id)->bufferVoice;
  // Starts the voice over under the same instance id. The old backend voice has to be destroyed
  // exactly once, or one would be left behind at each restart.
  engine.FindVoice(id)->PlayResume(true);
  engine.Update(nullptr, nullptr);
  EXPECT_EQ(backend.destroyed, std::vector<std::uint32_t>{first});
  EXPECT_NE(engine.FindVoice(id)->bufferVoice, first);
}

TEST_F(SoundEngineTest, DestroyDoesNotWaitForeverForAVoiceToStop) {
  SoundSample* s = engine.FindOrLoad("a.wav", false, ReaderOf(Mono(22050)));
  const std::uint32_t id = engine.Play2D(s, false, 0);
  engine.Update(nullptr, nullptr);
  // From here Stop no longer makes the voice report stopped, so the engine's wait for it can end
  // only by its own limit. The count below bounds that wait.
  backend.stickyPlaying = true;
  engine.FindVoice(id)->Stop();
  engine.Update(nullptr, nullptr);
  EXPECT_EQ(engine.FindVoice(id), nullptr);
  EXPECT_LT(backend.isPlayingCalls, 2000);
}

TEST_F(SoundEngineTest, StreamedSampleLoopsOverItsDataWithASilentTail) {
  // 100000 data bytes at 52920-byte packets: under a second, so the data is kept whole,
  // and the packets walk it endlessly.
  std::vector<std::uint8_t> data(100000);
  // Values run from 1 to 251 and are never 0, so the silent tail can't be mistaken for data.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(1 + i % 251);
  const auto file = WavBuilder().Format(1, 2, 44100, 176400, 4, 16).Data(data).Build();
  SoundSample* s = engine.FindOrLoad("music.wav", true, ReaderOf(file));
  ASSERT_NE(s, nullptr);
  // 0.3 s at 176400 bytes a second.
  EXPECT_EQ(s->packetBytes, 52920u);
  const std::uint32_t id = engine.Play2D(s, true, 2);
  engine.Update(nullptr, nullptr);
  // Ten packets go out at the start. One pass over the data takes two: 52920 bytes, then the
  // remaining 47080 and 5840 zeros. The third starts at the beginning again.
  ASSERT_EQ(backend.packets.size(), 10u);
  const std::uint32_t voice = engine.FindVoice(id)->streamVoice;
  EXPECT_EQ(backend.created[voice].first, 0u);
  for (const auto& p : backend.packets) ASSERT_EQ(p.bytes.size(), 52920u);
  const auto& first = backend.packets[0].bytes;
  const auto& second = backend.packets[1].bytes;
  const auto& third = backend.packets[2].bytes;
  EXPECT_TRUE(std::equal(first.begin(), first.end(), data.begin()));
  EXPECT_TRUE(std::equal(second.begin(), second.begin() + 47080, data.begin() + 52920));
  EXPECT_TRUE(std::all_of(second.begin() + 47080, second.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(third.begin(), third.end(), data.begin()));
  // Pending packets are not sent again.
  engine.Update(nullptr, nullptr);
  // The recording backend leaves each packet pending, so none comes free to be filled again.
  EXPECT_EQ(backend.packets.size(), 10u);
  EXPECT_NE(engine.FindVoice(id), nullptr);
}

}  // namespace
}  // namespace zov::sound
