/*
 * Plays sequences on one character and checks how it switches, blends, mixes, fires text keys,
 * seeks and holds its root bone. The fixture builds an archive of nine sequences with a char.cfg,
 * delivers it to a definition and makes a character from that, so each test starts with the
 * character's clock at its beginning. All timing hangs on that clock: Tick moves it on, poses the
 * nodes and then lets AdvanceAnimation react. Some tests set the clock or a sequence's timeOffset
 * by hand to reach an exact moment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "characters/GenericNPCDef.h"
#include "characters/PlayerDef.h"
#include "scene/NiKeyframeManager.h"
#include "tests/characters/CharacterTestKit.h"

namespace zov::game {
namespace {

using test::Anim;
using test::CharacterArchiveBuilder;
using test::CharConfigWriter;
using test::Seq;
using test::TestCharacter;

// Vek with nine sequences, transitions from char.cfg, and a character of it.
class AnimationFixture : public ::testing::Test {
 protected:
  void SetUp() override { Make(std::make_unique<PlayerDef>("vek")); }

  // Also called from within a test to start over with another kind of definition; everything made
  // by SetUp is then replaced.
  void Make(std::unique_ptr<CharacterDef> made) {
    test::LoadAnimationNames();
    CharacterArchiveBuilder archive;
    archive.Add(Seq(Anim(0), 2.0f, {{0.0f, "sound:tick"}}));
    CharacterArchiveBuilder::Sequence walk = Seq(Anim(13), 1.0f, {{0.5f, "hit"}});
    // Moves the root from x 0 to x 10 in one second at y 3, which the root motion test needs to
    // tell a pinned bone from a moving one.
    walk.rootKeys = {{0.0f, 0.0f, 3.0f, 0.0f}, {1.0f, 10.0f, 3.0f, 0.0f}};
    archive.Add(walk).Add(Seq(Anim(14))).Add(Seq(Anim(77))).Add(Seq(Anim(82), 3.0f)).Add(Seq(Anim(215)));
    CharacterArchiveBuilder::Sequence odd = Seq("Odd");
    // Leaves this sequence with fewer controllers than the others, which rules out a blend with
    // "Walk".
    odd.withHand = false;
    archive.Add(odd).Add(Seq("Zero", 1.0f, {{0.5f, "zkey"}})).Add(Seq("Morphy"));
    CharConfigWriter cfg;
    // Every sequence gets a plain anim line first. "Walk" and "Idle" then get a second one that
    // opens a block with their transitions; pairs not named there keep the default of 0.0625 s.
    for (unsigned i = 0; i < archive.sequences.size(); ++i) cfg.Anim(archive.sequences[i].name, archive.SequencePosition(i));
    cfg.Anim("Walk", 2).Open();
    cfg.Transition("immed", "Run", "x", 0.1f).Transition("blend", "Idle", "none", 0.2f).Transition("morph", "Morphy", "m", 0.1f);
    cfg.Close();
    cfg.Anim("Idle", 1).Open().Transition("blend", "Walk", "step", 0.3f).Close();
    archive.AddFile("char.cfg", cfg.Text());
    character.reset();  // a Def deletes its live characters
    def = std::move(made);
    test::Deliver(*def, archive.Build());
    character = std::make_unique<TestCharacter>(&level, def.get());
    character->Init();
    character->CreateModel();
  }
  void TearDown() override { character.reset(); }

  ni::NiSequence* S(const char* name) { return character->FindSequence(name); }
  // Passes force as true, so a play is not refused by an animation that is not interruptible.
  void Play(const char* name, bool clamp = true) { character->PlayAnimation(S(name), clamp, true, true, 0.0f); }
  // The nodes are posed at the new clock before AdvanceAnimation runs, so that it works on the
  // pose of this tick.
  void Tick() {
    character->clock += TickLength;
    character->Node->UpdateDownward(character->clock, true);
    character->AdvanceAnimation();
  }
  // Runs whole ticks, so the clock may pass the end by less than one tick; zero seconds run none.
  void RunFor(float seconds) {
    const float end = character->clock + seconds;
    while (character->clock < end) Tick();
  }

  LevelData level;
  std::unique_ptr<CharacterDef> def;
  std::unique_ptr<TestCharacter> character;
};

TEST_F(AnimationFixture, TransitionsFollowTheDefinition) {
  struct Case {
    const char* from;
    const char* to;
    bool blends;
    float time;
  };
  const Case cases[] = {
      {"Idle", "Walk", true, 0.3f},    // configured blend
      {"Walk", "Idle", true, 0.2f},    // sync key "none": a blend without synchronisation
      {"Run", "Walk", true, 0.0625f},  // the default
      {"Walk", "Run", false, 0.1f},    // "immed:"
      {"Walk", "Odd", false, 0.0625f}, // unequal controller counts
      {"Shove", "Walk", false, 0.0625f},  // from animation 215
      {"Walk", "Morphy", false, 0.1f},    // morphs are played as switches
      {"Walk", "Morphy", false, 0.1f},
  };
  ::testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    // Clears what the case before left playing, so that `from` starts without a transition of its
    // own.
    character->StopAnimation();
    Play(c.from);
    Play(c.to);
    EXPECT_EQ(character->currentSequence, S(c.to));
    EXPECT_EQ(character->previousSequence, S(c.from));
    EXPECT_EQ(character->blendPending, c.blends);
    EXPECT_FLOAT_EQ(character->transitionTime, c.time);
  }
  const std::string errors = ::testing::internal::GetCapturedStderr();
  // "Morphy" is played twice but reported once. The whole of stderr is compared, so any other
  // message fails the test too.
  const std::string report = "NOT PORTED reached: Character::PlayAnimation: morph transitions (0x000365F0)\n";
  EXPECT_EQ(errors, report);

  // A blend ends once its time has passed.
  character->StopAnimation();
  Play("Run");
  Play("Walk");
  // 0.05 s is short of the default 0.0625 s, and the second 0.05 s goes past it.
  RunFor(0.05f);
  EXPECT_TRUE(character->blendPending);
  RunFor(0.05f);
  EXPECT_FALSE(character->blendPending);
}

TEST_F(AnimationFixture, OtherCharactersAlwaysSwitchAtOnce) {
  Make(std::make_unique<GenericNPCDef>("vek_npc"));
  // "Run" to "Walk" blends for the player definition in the test above, so the switch here comes
  // from the kind of character alone.
  character->characterType = 9;
  Play("Run");
  Play("Walk");
  EXPECT_FALSE(character->blendPending);
  EXPECT_EQ(character->currentSequence, S("Walk"));
}

TEST_F(AnimationFixture, PlayingAgainWaitsForTheEnd) {
  Play("Walk");
  RunFor(0.5f);
  // Half way through the one-second "Walk" a second play changes nothing, even with force. At 1.1
  // s the sequence has finished, and the same call starts it anew at the current clock.
  Play("Walk");
  EXPECT_FLOAT_EQ(character->animationStart, 0.0f);
  RunFor(0.6f);
  EXPECT_TRUE(character->finished);
  Play("Walk");
  EXPECT_FLOAT_EQ(character->animationStart, character->clock);
  EXPECT_FALSE(character->finished);
}

TEST_F(AnimationFixture, AStartedAnimationRefusesPlaysWithoutForce) {
  struct Case {
    bool force;
    float played;  // seconds of Walk before the play
    const char* expected;
  };
  // "Walk" lasts 1 s, so after 1.1 s it has finished and gives way even without force.
  const Case cases[] = {{false, 0.0f, "Walk"}, {true, 0.0f, "Run"}, {false, 1.1f, "Run"}};
  for (const Case& c : cases) {
    character->StopAnimation();
    character->StartAnimation(S("Walk"), false);
    EXPECT_FALSE(character->interruptible);
    RunFor(c.played);
    character->PlayAnimation(S("Run"), true, true, c.force, 0.0f);
    EXPECT_EQ(character->currentSequence, S(c.expected)) << c.force << " " << c.played;
  }
}

TEST_F(AnimationFixture, TextKeysFireOnTheTickThatReachesThem) {
  // A key at 0 of a looping 2 s sequence fires at every multiple of 2 s of the clock.
  Play("Idle", false);
  for (int n = 0; n <= 370; ++n) {
    // Computed from n instead of summed up, so that the multiples of 2 s are hit exactly: 120 / 60
    // is 2. The 370 steps reach about 6.17 s, enough for four firings.
    character->clock = static_cast<float>(n) / 60.0f;
    character->AdvanceAnimation();
  }
  std::vector<float> clocks;
  for (const auto& event : character->events) clocks.push_back(event.clock);
  EXPECT_EQ(clocks, (std::vector<float>{0.0f, 2.0f, 4.0f, 6.0f}));

  // A clamped sequence's key fires once, at its start plus the key time.
  character->events.clear();
  character->StopAnimation();
  character->clock = 1.0f;
  Play("Walk");
  RunFor(2.0f);
  ASSERT_EQ(character->events.size(), 1u);
  EXPECT_EQ(character->events[0].text, "hit");
  // `time` is the clock value at which the key is due, 1.0 + 0.5, and `clock` is when the tick
  // noticed it, at most one tick away.
  EXPECT_FLOAT_EQ(character->events[0].time, 1.5f);
  EXPECT_NEAR(character->events[0].clock, 1.5f, TickLength);
}

TEST_F(AnimationFixture, SeekingHoldsOrMovesToAKey) {
  Play("Walk");
  RunFor(0.2f);
  ni::NiSequence* walk = S("Walk");
  // A sequence's local time is the clock plus its timeOffset. A null key holds that time: with the
  // clock one tick further, the offset drops by a tick and the start moves up by one.
  const float local = character->clock + walk->timeOffset;
  const float start = character->animationStart;
  character->clock += TickLength;
  character->SeekAnimationToKey(nullptr, 0.0f);
  EXPECT_FLOAT_EQ(character->clock + walk->timeOffset, local);
  EXPECT_FLOAT_EQ(character->animationStart, start + TickLength);
  EXPECT_TRUE(character->animationAdvanced);
  character->AdvanceAnimation();  // held: this step does nothing
  EXPECT_FALSE(character->animationAdvanced);

  // Key names match regardless of case. "hit" lies at 0.5 s and the extra 0.1 s is added, giving a
  // local time of 0.6 s.
  character->SeekAnimationToKey("HIT", 0.1f);
  EXPECT_FLOAT_EQ(character->clock + walk->timeOffset, 0.6f);
  EXPECT_FLOAT_EQ(character->animationStart, character->clock - 0.6f);
}

TEST_F(AnimationFixture, APlayersMixRestartsOnlyOnALargeWeightChange) {
  ni::NiSequence* walk = S("Walk");
  ni::NiSequence* run = S("Run");
  character->CrossFadeAnimation(walk, run, 0.2f);
  EXPECT_TRUE(character->mixActive);
  EXPECT_EQ(character->currentSequence, walk);
  EXPECT_EQ(character->mixSequence, run);
  RunFor(0.5f);
  // A marker value: a restart would overwrite it with minus the clock. Going from 0.2 to 0.6
  // leaves it alone, while the step of 0.55 down to 0.05 replaces it.
  walk->timeOffset = 7.0f;
  character->CrossFadeAnimation(walk, run, 0.6f);
  EXPECT_FLOAT_EQ(walk->timeOffset, 7.0f);  // only the weight changed
  EXPECT_FLOAT_EQ(character->keyframeManager->GetMixWeight(), 0.6f);
  character->CrossFadeAnimation(walk, run, 0.05f);
  EXPECT_FLOAT_EQ(walk->timeOffset, -character->clock);  // restarted
  EXPECT_TRUE(character->mixActive);
  EXPECT_EQ(character->mixSequence, run);
}

TEST_F(AnimationFixture, OutOfAction) {
  struct Case {
    const char* animation;
    float played;
    std::uint32_t type;
    float health;
    bool expected;
  };
  // "Death" and "Stunned" count only after enough time has been played. With health at 0 the type
  // decides: 11 is out during "Walk", 9 is not.
  const Case cases[] = {
      {"Death", 0.5f, 1, 100, false}, {"Death", 1.1f, 1, 100, true}, {"Stunned", 1.0f, 1, 100, false},
      {"Stunned", 1.6f, 1, 100, true}, {"Walk", 0.1f, 11, 0, true},  {"Walk", 0.1f, 9, 0, false},
  };
  for (const Case& c : cases) {
    character->StopAnimation();
    character->characterType = c.type;
    character->health = c.health;
    Play(c.animation);
    RunFor(c.played);
    EXPECT_EQ(character->IsOutOfAction(), c.expected) << c.animation << " " << c.played;
  }
  character->characterType = 1;
  Play("Idle", false);
  EXPECT_TRUE(character->IsIdle());
  EXPECT_TRUE(character->IsAnimationPlaying(0));
  // 256 would equal 0, the index of "Idle", if the number were cut to eight bits.
  EXPECT_FALSE(character->IsAnimationPlaying(256));
  EXPECT_TRUE(character->IsSequencePlaying("Idle"));
  EXPECT_FALSE(character->IsSequencePlaying("idle"));
}

TEST_F(AnimationFixture, TheRootBoneStaysPinnedWhileRootMotionIsOn) {
  ni::NiAVObject* root = character->physicController->rootNode;
  ASSERT_NE(root, nullptr);
  // Taken before "Walk" plays, as its root keys would otherwise move the bone away from rest.
  const ni::NiPoint3 rest = root->local.translation;
  Play("Walk");
  character->BeginRootMotion();
  EXPECT_TRUE(character->rootMotionJustBegun);
  for (int i = 0; i < 20; ++i) {
    Tick();
    EXPECT_EQ(root->local.translation, rest);
  }
  // Any animation change ends root motion and switches at once.
  Play("Idle");
  EXPECT_FALSE(character->physicController->IsActive());
  // char.cfg gives "Walk" to "Idle" a blend of 0.2 s, which leaving root motion overrides.
  EXPECT_FALSE(character->blendPending);
  Play("Walk");
  RunFor(0.8f);
  EXPECT_GT(root->local.translation.x, 1.0f);
}

TEST_F(AnimationFixture, ASequenceWithoutLengthFinishesAtOnce) {
  ni::NiSequence* zero = S("Zero");
  // A frequency of 0 gives a duration of 0. The play is looping, so finishing can't be put down to
  // a clamped end.
  zero->GetReferenceController()->frequency = 0.0f;
  EXPECT_EQ(GetSequenceDuration(zero), 0.0f);
  Play("Zero", false);
  character->AdvanceAnimation();
  EXPECT_TRUE(character->finished);
  ni::NiTimeController* reference = S("Run")->GetReferenceController();
  // The second way to have no length: begin and end at the same time.
  reference->endTime = reference->beginTime;
  Play("Run");
  character->AdvanceAnimation();
  EXPECT_TRUE(character->finished);

  struct Case {
    float key, now, offset, duration;
    bool looping, expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // A key counts slightly ahead of its time: 4.49 is taken for the key due at 2 * 2 + 0.5 = 4.5.
  // Without looping it is due once, at 1.0 + 0.5, so 1.49 hits and 1.6 is too late. The extreme
  // rows cover a loop count beyond the range of float and durations of infinity and zero, where a
  // plain division would give no usable number.
  const Case cases[] = {
      {0.0f, 4.0f, 0.0f, 2.0f, true, true},   {0.5f, 4.49f, 0.0f, 2.0f, true, true},
      {0.0f, 3.0e38f, 0.0f, 1e-30f, true, false}, {0.0f, 0.0f, 0.0f, inf, true, true},
      {0.0f, 0.0f, 0.0f, 0.0f, true, true},   {0.5f, 1.49f, 1.0f, 2.0f, false, true},
      {0.5f, 1.6f, 1.0f, 2.0f, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsKeyTimeCrossed(c.key, c.now, c.offset, c.duration, c.looping), c.expected)
        << c.key << " " << c.now << " " << c.duration;
  }
}

}  // namespace
}  // namespace zov::game
