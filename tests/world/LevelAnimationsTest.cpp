// Level animation sets: declaration, binding, play control, the tick, the camera cull and
// the morph key counts.
#include "world/LevelAnimations.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/NiExtraData.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiKeyframeManager.h"
#include "scene/NiNode.h"
#include "scene/NiSequence.h"
#include "scene/NiSingleDataController.h"
#include "world/Stage.h"
#include "tests/world/WorldTestLevel.h"

namespace zov::game {
namespace {

ni::NiPointer<ni::NiStringExtraData> Text(const char* text) {
  ni::NiPointer<ni::NiStringExtraData> data = ni::NiNew<ni::NiStringExtraData>();
  data->text = text;
  return data;
}

// A defs.nif declaration: the mode text first, then "name,length" entries.
ni::NiPointer<ni::NiNode> Declaration(const char* name, std::initializer_list<const char*> texts) {
  ni::NiPointer<ni::NiNode> node = ni::NiNew<ni::NiNode>();
  node->name = name;
  ni::NiExtraData* last = nullptr;
  for (const char* text : texts) {
    // The texts form a linked list headed by the node's extraData. The last pointer is a plain
    // cursor: once linked, a record is kept alive by the node or by the record before it, not by
    // this local.
    ni::NiPointer<ni::NiStringExtraData> data = Text(text);
    if (last == nullptr) node->extraData = data;
    else last->next = data;
    last = data.Get();
  }
  return node;
}

// A sequence of one keyframe controller on `target`, running from 0 to `end` at `frequency`.
ni::NiPointer<ni::NiSequence> Sequence(const char* name, const char* target, float end, float frequency = 1.0f) {
  ni::NiPointer<ni::NiSequence> sequence = ni::NiNew<ni::NiSequence>();
  sequence->name = name;
  ni::NiPointer<ni::NiKeyframeController> controller = ni::NiNew<ni::NiKeyframeController>();
  controller->beginTime = 0.0f;
  controller->endTime = end;
  controller->frequency = frequency;
  // The entry carries its target by name and no link id, so binding has to find the node through
  // that name.
  sequence->entries.push_back({target, ni::kNoLinkId, controller});
  return sequence;
}

TEST(LevelAnimationsTest, DeclarationsReadTheirModeAndEntries) {
  LevelAnimations animations;
  // The text without a comma makes no entry, so "Close" lands at index 1 and not 2.
  auto door = Declaration("Door01", {"Manual", "Open,2.5", "no comma", "Close,1"});
  LevelAnimation* a = animations.Add(door.Get());
  EXPECT_EQ(a->Name, "Door01");
  EXPECT_FALSE(a->Auto);
  ASSERT_EQ(a->Sequences.size(), 2u);
  EXPECT_EQ(a->Sequences[1]->Name, "Close");
  EXPECT_EQ(a->Sequences[0]->Length, 2.5f);
  EXPECT_EQ(animations.Find("DOOR01"), a);
  EXPECT_EQ(animations.Find("Door02"), nullptr);

  // The mode word is matched without regard to case, here "auto" and elsewhere "Auto". Such an
  // animation needs no Play call: it starts on its first entry, looping.
  auto fan = Declaration("Fan", {"auto", "Spin,2"});
  LevelAnimation* b = animations.Add(fan.Get());
  EXPECT_TRUE(b->Auto);
  EXPECT_TRUE(b->Playing);
  EXPECT_TRUE(b->Loop);
  EXPECT_EQ(b->GetSequenceName(), std::string("Spin"));
}

TEST(LevelAnimationsTest, PlayControl) {
  LevelAnimations animations;
  auto door = Declaration("Door", {"Manual", "Open,2", "Snap,0"});
  LevelAnimation& a = *animations.Add(door.Get());
  a.Play("Open", false, false);
  ASSERT_TRUE(a.Playing);
  // An unknown name only stops what played.
  a.Play("Shut", false, false);
  EXPECT_FALSE(a.Playing);
  // The failed Play leaves the current entry alone, so the name still reads "Open" although
  // nothing is playing.
  EXPECT_EQ(a.GetSequenceName(), std::string("Open"));
  // A zero-length entry: looped, nothing; once, it plays and ends at once.
  a.Play("Open", false, true);
  // Playing in reverse starts from the entry's length, 2, and not from 0.
  EXPECT_EQ(a.Time, 2.0f);
  a.Play("snap", true, false);
  EXPECT_FALSE(a.Playing);
  a.Play("snap", false, false);
  EXPECT_TRUE(a.Playing);
  // A tick takes two calls: Update moves the time on, and UpdateVisibility then settles it against
  // the entry's length. A null view means there is no camera to cull against.
  animations.Update(0.1f);
  animations.UpdateVisibility(nullptr);
  EXPECT_FALSE(a.Playing);
  EXPECT_EQ(a.Time, 0.0f);
  // After a rewind nothing is current: no length, and resume waits for a play.
  a.Play("Open", false, false);
  a.Rewind();
  // A length of -1 stands for no current entry, which keeps it apart from a real entry of length 0
  // such as "Snap".
  EXPECT_EQ(a.GetLength(), -1.0f);
  a.Resume(false);
  EXPECT_FALSE(a.Playing);
  // A null name picks the first entry: the time of 2 reached below is the length of "Open", while
  // "Snap" would give 0.
  a.Play(nullptr, false, false);
  a.Pause();
  a.Resume(true);
  EXPECT_TRUE(a.Playing);
  // Resume takes a new direction, so an animation started forwards can go on backwards.
  EXPECT_TRUE(a.Reverse);
  // Skipping goes to the full length even though the animation was set to run in reverse, and it
  // leaves no entry current.
  a.SkipToEnd();
  EXPECT_EQ(a.Time, 2.0f);
  EXPECT_FALSE(a.Playing);
  EXPECT_EQ(a.Current, -1);
}

TEST(LevelAnimationsTest, TimeWrapsAndClamps) {
  LevelAnimations animations;
  auto spin = Declaration("Spin", {"Manual", "Turn,2", "Tiny,1e-30"});
  LevelAnimation& a = *animations.Add(spin.Get());
  struct Case {
    const char* entry;
    bool loop, reverse;
    float time, shown;
    bool playing;
  };
  // With a length of 2, looping turns 4.5 into 0.5 and -0.5 into 1.5, while a single play clamps
  // 2.5 to 2 and -1 to 0 and stops. The tiny entry fits about 1e36 times into 1e6; taking off one
  // length at a time would never change the float, so the wrap has to use a remainder.
  for (const Case& c : {Case{"Turn", true, false, 4.5f, 0.5f, true}, Case{"Turn", true, true, -0.5f, 1.5f, true},
                        Case{"Turn", false, false, 2.5f, 2.0f, false}, Case{"Turn", false, true, -1.0f, 0.0f, false},
                        Case{"Tiny", true, false, 1.0e6f, std::fmod(1.0e6f, 1e-30f), true}}) {
    a.Play(c.entry, c.loop, c.reverse);
    // Setting the time and the Advanced flag by hand stands in for Update, so that
    // UpdateVisibility alone is seen to wrap or clamp.
    a.Time = c.time;
    a.Advanced = true;
    animations.UpdateVisibility(nullptr);
    EXPECT_FLOAT_EQ(a.Time, c.shown) << c.time;
    EXPECT_EQ(a.Playing, c.playing) << c.time;
  }
}

TEST(LevelAnimationsTest, SelfRunningAnimationsAreCulledFarAway) {
  LevelAnimations animations;  // outlives the level, which clears it
  testing::WorldTestLevel rig;
  rig.level.Animations = &animations;
  auto fan = Declaration("Fan", {"Auto", "Spin,2"});
  LevelAnimation& a = *animations.Add(fan.Get());
  ni::NiPointer<ni::NiNode> node = ni::NiNew<ni::NiNode>();
  node->name = "Fan";
  // A blade of radius 1 gives the node its bound.
  ni::NiPointer<ni::NiTriShape> blade = ni::NiNew<ni::NiTriShape>();
  blade->data = ni::NiNew<ni::NiTriShapeData>();
  blade->data->modelBound = {{0.0f, 0.0f, 0.0f}, 1.0f};
  node->AttachChild(blade.Get());
  rig.level.SceneRoot->AttachChild(node.Get());
  Stage* stage = rig.level.CreateStage("Hall");
  auto spin = Sequence("Spin", "Fan", 2.0f);
  // Binding fills the declared "Spin" entry and looks the target up by name. The node hangs under
  // the scene root and not under the stage, so the search has to reach beyond the stage's own
  // node.
  stage->BindSequence(spin.Get(), &animations);
  ASSERT_EQ(a.Target.Get(), node.Get());
  ASSERT_EQ(a.Sequences[0]->Sequence.Get(), spin.Get());

  const LevelAnimations::View view{{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
  // The centre lies at 82.5 and the bound has radius 1, so its near edge is 81.5 from the view's
  // position. Measuring to the centre or to the edge makes a difference here.
  node->local.translation = {81.0f + 1.0f + 0.5f, 0.0f, 0.0f};
  // The cull works from world positions, so the new local translation must be carried down the
  // tree before the visibility check.
  node->UpdateDownward(0.0f, true);
  animations.Update(0.1f);
  EXPECT_TRUE(a.Manager);
  animations.UpdateVisibility(&view);
  EXPECT_TRUE(a.Culled);
  const float time = a.Time;
  for (int i = 0; i < 5; ++i) {
    animations.Update(0.1f);
    animations.UpdateVisibility(&view);
  }
  EXPECT_EQ(a.Time, time);  // culled: no time passes
  // From 70 the node's centre is only 12.5 away, which is enough to lift the cull. Time then goes
  // on from where it stood, without catching up on the skipped ticks.
  const LevelAnimations::View near{{70.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
  animations.UpdateVisibility(&near);
  EXPECT_FALSE(a.Culled);
  animations.Update(0.1f);
  EXPECT_FLOAT_EQ(a.Time, time + 0.1f);

  // The stage going drops the binding, not the entries.
  stage->Unload();
  EXPECT_FALSE(a.Target);
  EXPECT_FALSE(a.Manager);
  EXPECT_EQ(a.Sequences.size(), 1u);
  EXPECT_EQ(a.Sequences[0]->Sequence.Get(), nullptr);
  // Play state belongs to the declaration, so it survives the loss of the bound node.
  EXPECT_TRUE(a.Playing);
}

TEST(LevelAnimationsTest, NewEntriesTakeTheirLengthFromTheSequence) {
  testing::WorldTestLevel rig;
  LevelAnimations animations;
  // With the mode text alone the declaration has no entries, so each sequence bound below adds
  // one. "Lift" occurs in those sequences only as their target, and that is what leads them to
  // this animation.
  auto lift = Declaration("Lift", {"Manual"});
  LevelAnimation& a = *animations.Add(lift.Get());
  Stage* stage = rig.level.CreateStage("Shaft");
  // The length is the key range divided by the frequency, 3 / 2 = 1.5. The second sequence has
  // frequency 0, where that division must not be made.
  auto up = Sequence("Up", "Lift", 3.0f, 2.0f);
  auto still = Sequence("Still", "Lift", 3.0f, 0.0f);
  stage->BindSequence(up.Get(), &animations);
  stage->BindSequence(still.Get(), &animations);
  ASSERT_EQ(a.Sequences.size(), 2u);
  EXPECT_EQ(a.Sequences[0]->Length, 1.5f);
  EXPECT_EQ(a.Sequences[1]->Length, 0.0f);  // no frequency: no length
  EXPECT_FALSE(a.Target);                   // no node of that name anywhere
}

TEST(LevelAnimationsTest, MorphKeysCountOnTheNewEndOnly) {
  struct Case {
    float from, to;
    std::uint32_t barrels;
  };
  // A step counts keys after its start and up to its end: 0.5 to 1 takes the key at 1, and 1 to
  // 1.5 does not take it again. A backward step counts nothing. With a length of 2, the step from
  // 1.8 to 2.3 wraps to 0.3 and so passes the beams key at 0.25 but not the barrel key at 1.
  for (const Case& c : {Case{0.5f, 1.0f, 1}, Case{1.0f, 1.5f, 0}, Case{1.5f, 1.0f, 0}, Case{1.8f, 2.3f, 0},
                        Case{0.1f, 0.2f, 0}}) {
    auto sequence = Sequence("Roll", "Barrel", 2.0f);
    sequence->textKeys = ni::NiNew<ni::NiTextKeyExtraData>();
    // The prefix is written in both cases and the keys are out of time order; counting must cope
    // with both.
    sequence->textKeys->keys = {{1.0f, "Morph:Barrel"}, {0.25f, "morph:beams"}};
    MorphKeyCounters counters;
    LevelAnimation::CountMorphKeys(sequence.Get(), c.from, c.to, counters);
    EXPECT_EQ(counters.barrel, c.barrels) << c.from << ".." << c.to;
    EXPECT_EQ(counters.beams, (c.from == 1.8f) ? 1u : 0u) << c.from << ".." << c.to;
  }
}

}  // namespace
}  // namespace zov::game
