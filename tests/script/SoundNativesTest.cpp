// The sound natives run by a level script on the synthetic level, against a sound layer that
// writes down every call it gets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/fixtures/RecordingGameSound.h"
#include "tests/script/LevelScriptHarness.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using S = std::string;

// Writes each call as "<what> <arguments>", loops as "loop" or "once", and keeps the last
// 3D target and owner functions with the target pointer they came with.
class SoundCallLog : public fixtures::RecordingGameSound {
 public:
  static std::string Loop(bool loop) { return loop ? " loop" : " once"; }
  VoiceId PlaySound(SampleHandle h, bool loop) override { return Voice("play " + std::to_string(h) + Loop(loop)); }
  VoiceId PlayMusic(SampleHandle h, bool loop) override { return Voice("music " + std::to_string(h) + Loop(loop)); }
  VoiceId PlaySpeech(SampleHandle h, bool loop) override { return Voice("speech " + std::to_string(h) + Loop(loop)); }
  // The target comes in as an untyped pointer, and the tests rely on its being the script's own
  // string, so it is read as text here. The pointer is kept without a copy, which lets a test
  // overwrite the string behind it later.
  VoiceId PlaySoundOnTarget(SampleHandle h, const void* target, bool loop, TargetFunction f) override {
    targetName = static_cast<const char*>(target);
    targetFunction = std::move(f);
    return Voice("3d " + std::to_string(h) + " " + (targetName ? targetName : "null") + Loop(loop));
  }
  // Sample 7 counts as playing whatever was started, and no other does, so asking about 7 and then
  // 8 shows that both the handle and the answer get through.
  bool IsSamplePlaying(SampleHandle h) override { return h == 7; }
  bool IsPlaying(VoiceId v) override { return v == 1; }
  void PlayResume(VoiceId v, bool loop) override { calls.push_back("resume " + std::to_string(v) + Loop(loop)); }
  void StopSound(VoiceId v) override { calls.push_back("stop " + std::to_string(v)); }
  void StopSample(SampleHandle h) override { calls.push_back("stop sample " + std::to_string(h)); }
  void StopAllSounds() override { calls.push_back("stop all"); }
  void SetVolume(VoiceId v, float x) override { calls.push_back("volume " + Pair(v, x)); }
  void SetPitch(VoiceId v, float x) override { calls.push_back("pitch " + Pair(v, x)); }
  void SetPan(VoiceId v, float x) override { calls.push_back("pan " + Pair(v, x)); }
  void SetRadius(VoiceId v, float x) override { calls.push_back("radius " + Pair(v, x)); }
  void SetMinRadius(VoiceId v, float x) override { calls.push_back("min radius " + Pair(v, x)); }
  void SetReverb(const char* name) override { calls.push_back(S("reverb ") + (name ? name : "null")); }
  // The owner function is kept and not called, so a test can ask it afterwards which object the
  // name led to.
  void StopAllOnTarget(const void* target, OwnerFunction f) override {
    calls.push_back(S("stop on ") + (target ? static_cast<const char*>(target) : "null"));
    ownerFunction = std::move(f);
  }

  std::vector<std::string> calls;
  const char* targetName = nullptr;
  TargetFunction targetFunction;
  OwnerFunction ownerFunction;

 private:
  // Values are written in tenths, cut to a whole number, so that float formatting stays out of the
  // comparison: 0.5 becomes 5, 1.5 becomes 15 and -1.0 becomes -10.
  static std::string Pair(VoiceId v, float x) { return std::to_string(v) + " " + std::to_string(static_cast<int>(x * 10)); }
  // A voice's id is the length of the log once its call is in it, so the first voice is 1 and 0 is
  // never handed out. Other logged calls move the count too: a play after one play and one stop
  // would get 3.
  VoiceId Voice(std::string call) {
    calls.push_back(std::move(call));
    return static_cast<VoiceId>(calls.size());
  }
};

struct SoundRow {
  std::uint32_t index;
  std::vector<Arg> args;
  // 4 when the native leaves a result word, 0 when it leaves none; with 0 the expected word is not
  // looked at.
  std::uint32_t retBytes;
  const char* call;         // what the sound layer gets; "" for nothing
  std::uint32_t expected;   // the result word, for rows with a result
};

// The rows run in one script within a single tick and the log is compared as a whole, so a
// missing, extra or misplaced call fails the test just as a wrong argument does.
TEST(SoundNativesTest, EachNativeReachesTheSoundLayerAsTheScriptSaysIt) {
  // The order of the rows matters. The queries at the top log nothing, so the five play rows after
  // them get voices 1 to 5; a logging row put among them would shift the ids expected after it.
  const std::vector<SoundRow> rows = {
      {85, {S("boom.wav"), 1u}, 4, "", 0},  // the level has no sound-load function
      {86, {7u}, 4, "", 1},
      {86, {8u}, 4, "", 0},
      {87, {1u}, 4, "", 1},
      {88, {7u, 1u}, 4, "play 7 loop", 1},
      {90, {7u, 1u}, 4, "play 7 loop", 2},  // the same as ZsPlaySound
      {92, {9u}, 4, "music 9 loop", 3},     // music always loops
      {93, {3u, 0u}, 4, "speech 3 once", 4},
      {91, {7u, S("NoSuchThing"), 0u}, 4, "3d 7 NoSuchThing once", 5},
      {89, {4u, 1u}, 0, "resume 4 loop", 0},
      {95, {4u}, 0, "stop 4", 0},
      {96, {7u}, 0, "stop sample 7", 0},
      {97, {4u, 0.5f}, 0, "volume 4 5", 0},
      {98, {4u, 1.5f}, 0, "pitch 4 15", 0},
      {99, {4u, -1.0f}, 0, "pan 4 -10", 0},
      {100, {4u, 20.0f}, 0, "radius 4 200", 0},
      {101, {4u, 2.0f}, 0, "min radius 4 20", 0},
      {102, {S("cave")}, 0, "reverb cave", 0},
      {102, {0u}, 0, "reverb null", 0},
      {103, {S("BoxDoor")}, 0, "stop on BoxDoor", 0},
      {94, {}, 0, "stop all", 0},
  };
  ScriptImageBuilder b;
  // Row i owns the global word at 4 * i even when it has no result, which keeps the offsets in
  // step with the table: the first play is row 4 and is read back from offset 16.
  b.GlobalsSize(4 * static_cast<std::uint32_t>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    CallNative(b, rows[i].index, rows[i].args, 4 * static_cast<std::uint32_t>(i), rows[i].retBytes);
  }
  b.End();
  SoundCallLog sound;
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.level().Sound = &sound;
  h.level().LoadSound = nullptr;
  h.Tick();
  std::vector<std::string> expected;
  for (const SoundRow& row : rows) {
    if (*row.call != '\0') expected.emplace_back(row.call);
  }
  EXPECT_EQ(sound.calls, expected);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].retBytes != 4) continue;
    EXPECT_EQ(h.Global(4 * static_cast<std::uint32_t>(i)), rows[i].expected) << "native " << rows[i].index;
  }
  EXPECT_TRUE(sound.log.empty()) << "nothing was loaded";
  h.level().Sound = nullptr;
}

// A null name from the script must reach the function as an empty string, and the second argument
// must pass through as the streamed flag.
TEST(SoundNativesTest, LoadSoundGoesThroughTheLevelsFunction) {
  ScriptImageBuilder b;
  b.GlobalsSize(8);
  CallNative(b, 85, {S("music\\theme.wav"), 1u}, 0, 4);
  CallNative(b, 85, {0u, 0u}, 4, 4);
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  std::vector<std::pair<std::string, unsigned>> loads;
  h.level().LoadSound = [&loads](const std::string& name, unsigned streamed) {
    loads.emplace_back(name, streamed);
    // The name is stored before the count is taken, so the first load yields 41 and the second 42;
    // distinct values show that each result lands in its own global.
    return static_cast<unsigned>(40 + loads.size());
  };
  h.Tick();
  EXPECT_EQ(h.Global(0), 41u);
  EXPECT_EQ(h.Global(4), 42u);
  const std::vector<std::pair<std::string, unsigned>> expected = {{"music\\theme.wav", 1u}, {"", 0u}};
  EXPECT_EQ(loads, expected);
  // The function refers to loads, which is declared after the harness and so destroyed before it.
  // Clearing it here keeps the level from holding a dangling reference during teardown.
  h.level().LoadSound = nullptr;
}

// The 3D voice's functions find the target by name whenever asked, from a copy of the name:
// what the script later does with its string no longer matters.
TEST(SoundNativesTest, ThreeDVoicesFollowTheirTargetByTheirOwnCopyOfTheName) {
  ScriptImageBuilder b;
  b.GlobalsSize(4);
  CallNative(b, 91, {5u, S("BoxDoor"), 1u}, 0, 4);
  b.End();
  SoundCallLog sound;
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.level().Sound = &sound;
  h.Tick();
  ASSERT_TRUE(sound.targetFunction);
  ASSERT_NE(sound.targetName, nullptr);
  // The script's string is overwritten: the function still asks for "BoxDoor".
  std::memset(const_cast<char*>(sound.targetName), 'x', std::strlen(sound.targetName));
  sound::SoundTarget target;
  ASSERT_TRUE(sound.targetFunction(target));
  EXPECT_EQ(target.owner, h.triggers().Find("BoxDoor"));
  EXPECT_EQ(target.position, (ni::NiPoint3{0.0f, 0.0f, 10.0f}));
  EXPECT_TRUE(target.node);
  // This is how "BoxDoor" reads once its seven letters are overwritten. An unknown name that a 3D
  // voice asks for gets an entry, as the next test shows, so finding none here means the
  // overwritten text was not looked up.
  EXPECT_EQ(h.triggers().Find("xxxxxxx"), nullptr);
  h.level().Sound = nullptr;
}

TEST(SoundNativesTest, AnUnknownThreeDTargetIsAnUnboundEntryAtTheOrigin) {
  ScriptImageBuilder b;
  b.GlobalsSize(4);
  CallNative(b, 91, {5u, S("Nowhere"), 0u}, 0, 4);
  CallNative(b, 103, {S("Nowhere")});
  b.End();
  SoundCallLog sound;
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.level().Sound = &sound;
  h.Tick();
  ASSERT_TRUE(sound.targetFunction);
  sound::SoundTarget target;
  // Start away from the origin, so that the zero position checked below must have been written by
  // the function.
  target.position = {1, 2, 3};
  ASSERT_TRUE(sound.targetFunction(target));
  game::Trigger* entry = h.triggers().Find("Nowhere");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->kind, 0u);
  EXPECT_EQ(target.owner, entry);
  EXPECT_FALSE(target.node);
  EXPECT_EQ(target.position, (ni::NiPoint3{}));
  // Stopping by the name meets the same entry.
  ASSERT_TRUE(sound.ownerFunction);
  // The same entry pointer must come back for stopping as for playing, since the owner is what
  // ties a voice to its target.
  EXPECT_EQ(sound.ownerFunction(), entry);
  h.level().Sound = nullptr;
}

TEST(SoundNativesTest, WithoutASoundLayerTheNativesAnswerZero) {
  ScriptImageBuilder b;
  b.GlobalsSize(12);
  CallNative(b, 88, {7u, 1u}, 0, 4);
  CallNative(b, 91, {7u, S("BoxDoor"), 1u}, 4, 4);
  CallNative(b, 86, {7u}, 8, 4);
  CallNative(b, 94, {});
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.level().Sound = nullptr;
  h.Tick();
  EXPECT_EQ(h.Global(0), 0u);
  EXPECT_EQ(h.Global(4), 0u);
  EXPECT_EQ(h.Global(8), 0u);
}

}  // namespace
}  // namespace zov::script::test
