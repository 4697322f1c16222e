// Sequences played by the keyframe manager.
#include "scene/NiKeyframeManager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/NiAnimationData.h"
#include "scene/NiExtraData.h"
#include "scene/NiNode.h"
#include "scene/NiSequence.h"
#include "scene/NiSingleDataController.h"
#include "scene/Quaternion.h"

namespace zov::ni {
namespace {

// A keyframe controller that moves its target along x from `from` to `to` over [0, 1].
NiPointer<NiKeyframeController> MoveX(float from, float to) {
  NiPointer<NiKeyframeData> data = NiNew<NiKeyframeData>();
  data->positions.type = 1;
  data->positions.keys.resize(2);
  data->positions.keys[0].value = {from, 0, 0};
  data->positions.keys[1].time = 1;
  data->positions.keys[1].value = {to, 0, 0};
  NiPointer<NiKeyframeController> c = NiNew<NiKeyframeController>();
  c->flags = NiTimeController::kClamp << 1;
  c->endTime = 1;
  c->data = data;
  return c;
}

NiPointer<NiSequence> MakeSequence(const char* name,
                                   std::vector<std::pair<const char*, NiTimeController*>> entries) {
  NiPointer<NiSequence> s = NiNew<NiSequence>(name, static_cast<std::uint32_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    s->entries[i].targetName = entries[i].first;
    s->entries[i].controller = entries[i].second;
  }
  return s;
}

// root -> bone -> tip, with a manager on the root.
struct Rig {
  NiPointer<NiNode> root = NiNew<NiNode>();
  NiPointer<NiNode> bone = NiNew<NiNode>();
  NiPointer<NiNode> tip = NiNew<NiNode>();
  NiPointer<NiKeyframeManager> manager;

  Rig() {
    root->name = "root";
    bone->name = "bone";
    tip->name = "tip";
    root->AttachChild(bone.Get());
    bone->AttachChild(tip.Get());
    manager = NiNew<NiKeyframeManager>(root.Get());
  }
  void Update(float time) { root->UpdateDownward(time, true); }
};

TEST(NiKeyframeManagerTest, TableBuckets) {
  EXPECT_EQ(NiKeyframeManager::GetBucket("ab"), 6u);  // 97 * 33 + 98 = 3299
  EXPECT_EQ(NiKeyframeManager::GetBucket(""), 0u);
  // Bytes count as signed: 0xFF folds as -1, which wraps to 0xFFFFFFFF.
  EXPECT_EQ(NiKeyframeManager::GetBucket("\xFF"), 4294967295u % 37u);
}

TEST(NiKeyframeManagerTest, AddFindReplaceAndBind) {
  Rig rig;
  EXPECT_EQ(rig.root->controllers.Get(), rig.manager.Get());
  EXPECT_EQ(rig.manager->flags, 12);

  NiPointer<NiSequence> walk = MakeSequence("walk", {{"bone", MoveX(0, 1).Get()}, {"tip", MoveX(0, 1).Get()}});
  EXPECT_TRUE(rig.manager->AddSequence(walk.Get(), true));
  EXPECT_EQ(walk->boundTargets, (std::vector<NiAVObject*>{rig.bone.Get(), rig.tip.Get()}));
  EXPECT_EQ(rig.manager->FindSequence("walk"), walk.Get());
  EXPECT_EQ(rig.manager->FindSequence("Walk"), nullptr);
  EXPECT_FALSE(rig.manager->AddSequence(walk.Get(), true));  // already has a manager

  // Another sequence of the same name replaces it; the count stays.
  NiPointer<NiSequence> again = MakeSequence("walk", {{"bone", MoveX(0, 1).Get()}});
  EXPECT_TRUE(rig.manager->AddSequence(again.Get(), true));
  EXPECT_EQ(rig.manager->FindSequence("walk"), again.Get());
  EXPECT_EQ(rig.manager->GetSequenceCount(), 1);
  EXPECT_EQ(walk->manager, rig.manager.Get());

  // Binding fails without entries and for entries out of depth-first order.
  NiPointer<NiSequence> none = MakeSequence("none", {});
  EXPECT_FALSE(rig.manager->AddSequence(none.Get(), true));
  NiPointer<NiSequence> reversed =
      MakeSequence("reversed", {{"tip", MoveX(0, 1).Get()}, {"bone", MoveX(0, 1).Get()}});
  EXPECT_FALSE(rig.manager->AddSequence(reversed.Get(), true));
  EXPECT_EQ(rig.manager->GetSequenceCount(), 1);

  EXPECT_TRUE(rig.manager->RemoveSequence(again.Get()));
  EXPECT_EQ(again->manager, nullptr);
  EXPECT_FALSE(rig.manager->RemoveSequence(again.Get()));
  EXPECT_FALSE(rig.manager->RemoveSequence(nullptr));
  EXPECT_EQ(rig.manager->GetSequenceCount(), 0);
}

TEST(NiKeyframeManagerTest, PlayingAndPriorities) {
  struct Case {
    std::int8_t priorityA, priorityB;
    float expectedX;
  };
  // "a" (bucket 23) is driven before "b" (bucket 24); with equal priorities the later wins.
  for (const Case& c : {Case{0, 0, 20}, Case{1, 0, 10}, Case{0, 1, 20}}) {
    Rig rig;
    NiPointer<NiSequence> a = MakeSequence("a", {{"bone", MoveX(10, 10).Get()}});
    NiPointer<NiSequence> b = MakeSequence("b", {{"bone", MoveX(20, 20).Get()}});
    ASSERT_TRUE(rig.manager->AddSequence(a.Get(), true));
    ASSERT_TRUE(rig.manager->AddSequence(b.Get(), true));
    EXPECT_TRUE(NiSequence::Activate(rig.manager.Get(), a.Get(), c.priorityA));
    EXPECT_TRUE(NiSequence::Activate(rig.manager.Get(), b.Get(), c.priorityB));
    EXPECT_FALSE(NiSequence::Activate(rig.manager.Get(), a.Get(), 5));
    EXPECT_EQ(a->state, NiSequence::kPlaying);
    // Controllers bound to the manager's target would sit right after the manager.
    EXPECT_EQ(rig.root->controllers.Get(), rig.manager.Get());
    rig.Update(0.5f);
    EXPECT_EQ(rig.bone->local.translation.x, c.expectedX) << int{c.priorityA} << int{c.priorityB};
  }

  // A sequence plays at its own time: update time plus offset.
  Rig rig;
  NiPointer<NiSequence> walk = MakeSequence("walk", {{"bone", MoveX(0, 10).Get()}});
  ASSERT_TRUE(rig.manager->AddSequence(walk.Get(), true));
  walk->timeOffset = -5.0f;
  NiSequence::Activate(rig.manager.Get(), walk.Get(), 0);
  rig.Update(5.25f);
  EXPECT_EQ(rig.bone->local.translation.x, 2.5f);
  // A controller of the manager's own target goes right after the manager.
  NiPointer<NiKeyframeController> other = MoveX(0, 0);
  other->SetTarget(rig.root.Get());
  NiPointer<NiKeyframeController> rootMove = MoveX(7, 7);
  NiPointer<NiSequence> slide = MakeSequence("slide", {{"root", rootMove.Get()}});
  ASSERT_TRUE(rig.manager->AddSequence(slide.Get(), true));
  ASSERT_TRUE(NiSequence::Activate(rig.manager.Get(), slide.Get(), 0));
  EXPECT_EQ(rig.root->controllers.Get(), other.Get());
  EXPECT_EQ(other->next.Get(), rig.manager.Get());
  EXPECT_EQ(rig.manager->next.Get(), rootMove.Get());
  rig.Update(6.0f);
  EXPECT_EQ(rig.root->local.translation.x, 7.0f);

  EXPECT_TRUE(NiSequence::Deactivate(rig.manager.Get(), walk.Get()));
  EXPECT_FALSE(NiSequence::Deactivate(rig.manager.Get(), walk.Get()));
  EXPECT_EQ(rig.bone->controllers, nullptr);
  EXPECT_EQ(walk->GetController(0)->target, nullptr);
}

TEST(NiKeyframeManagerTest, BlendFromTheCurrentPose) {
  Rig rig;
  NiPointer<NiKeyframeController> move = MoveX(0, 10);
  NiKeyframeData* data = move->GetData();
  data->rotations.type = 4;
  data->rotations.eulerKeys.resize(1);
  data->rotations.eulerKeys[0].angles[2].type = 1;
  data->rotations.eulerKeys[0].angles[2].keys = {{0, 0, 0, 0}};
  NiPointer<NiSequence> walk = MakeSequence("walk", {{"bone", move.Get()}});
  ASSERT_TRUE(rig.manager->AddSequence(walk.Get(), true));
  rig.bone->local.translation = {100, 0, 0};
  const float h = std::sqrt(0.5f);
  rig.bone->local.rotation = Quaternion{h, 0, 0, h}.ToRotation();  // a quarter turn about z

  EXPECT_TRUE(rig.manager->StartBlend(nullptr, walk.Get(), nullptr, 0.0f, 2.0f, 0));
  EXPECT_EQ(walk->timeOffset, -2.0f);
  struct Step {
    float time, x, turnDegrees;
  };
  // The first update freezes the pose; the end shows the destination at sequence time 0.
  for (const Step& s : {Step{0, 100, 90}, Step{1, 50, 45}, Step{2, 0, 0}, Step{3, 10, 0}}) {
    rig.Update(s.time);
    EXPECT_NEAR(rig.bone->local.translation.x, s.x, 1e-4f) << s.time;
    const float degrees =
        std::atan2(rig.bone->local.rotation.m[1][0], rig.bone->local.rotation.m[0][0]) * 180.0f /
        3.14159265f;
    EXPECT_NEAR(degrees, s.turnDegrees, 0.05f) << s.time;
  }
  NiSequence* temporary = rig.manager->FindSequence("TempBlendSource");
  ASSERT_NE(temporary, nullptr);
  EXPECT_EQ(temporary->state, NiSequence::kBlendSource);
  EXPECT_EQ(walk->partner, temporary);

  EXPECT_FALSE(rig.manager->EndBlend(walk.Get(), walk.Get()));
  EXPECT_TRUE(rig.manager->EndBlend(nullptr, walk.Get()));
  EXPECT_EQ(rig.manager->FindSequence("TempBlendSource"), nullptr);
  EXPECT_EQ(walk->state, NiSequence::kIdle);
  EXPECT_EQ(rig.manager->GetSequenceCount(), 1);
}

TEST(NiKeyframeManagerTest, BlendBetweenSequencesStartsAtTheTextKey) {
  Rig rig;
  NiPointer<NiSequence> run = MakeSequence("run", {{"bone", MoveX(40, 40).Get()}});
  NiPointer<NiSequence> walk = MakeSequence("walk", {{"bone", MoveX(0, 10).Get()}});
  walk->textKeys = NiNew<NiTextKeyExtraData>();
  walk->textKeys->keys = {{0.0f, "start"}, {0.5f, "step"}};
  ASSERT_TRUE(rig.manager->AddSequence(run.Get(), true));
  ASSERT_TRUE(rig.manager->AddSequence(walk.Get(), true));

  EXPECT_TRUE(rig.manager->StartBlend(run.Get(), walk.Get(), "step", 1.0f, 3.0f, 0));
  EXPECT_EQ(walk->timeOffset, 0.5f - 3.0f);
  EXPECT_FALSE(rig.manager->StartBlend(run.Get(), walk.Get(), "step", 1.0f, 3.0f, 0));
  rig.Update(0.5f);  // before the start: the source plays
  EXPECT_EQ(rig.bone->local.translation.x, 40.0f);
  rig.Update(2.0f);  // half-way from run at 40 to walk at sequence time 0.5 (5)
  EXPECT_NEAR(rig.bone->local.translation.x, 22.5f, 1e-5f);
  EXPECT_TRUE(rig.manager->EndBlend(run.Get(), walk.Get()));
  EXPECT_EQ(run->state, NiSequence::kIdle);

  // A key the destination lacks starts it at sequence time 0 at the end time.
  EXPECT_TRUE(rig.manager->StartBlend(run.Get(), walk.Get(), "missing", 1.0f, 3.0f, 0));
  EXPECT_EQ(walk->timeOffset, -3.0f);
}

TEST(NiKeyframeManagerTest, BlendBetweenDifferentTargetsMergesThePoses) {
  // The destination moves the tip; the source moves the bone, and in the second case
  // the tip too. Each object blends from the source's pose to the destination's, where
  // an object one of them does not animate keeps its transform at the blend's start.
  struct Case {
    bool sourceMovesTip;
    float tipHalfway;
  };
  for (const Case& c : {Case{false, 3.5f}, Case{true, 30.0f}}) {
    Rig rig;
    rig.tip->local.translation = {7, 0, 0};
    NiPointer<NiKeyframeController> runBone = MoveX(40, 40);
    NiPointer<NiKeyframeController> runTip = MoveX(60, 60);
    std::vector<std::pair<const char*, NiTimeController*>> runEntries = {{"bone", runBone.Get()}};
    if (c.sourceMovesTip) runEntries.push_back({"tip", runTip.Get()});
    NiPointer<NiSequence> run = MakeSequence("run", runEntries);
    NiPointer<NiSequence> walk = MakeSequence("walk", {{"tip", MoveX(0, 10).Get()}});
    ASSERT_TRUE(rig.manager->AddSequence(run.Get(), true));
    ASSERT_TRUE(rig.manager->AddSequence(walk.Get(), true));
    ASSERT_TRUE(rig.manager->StartBlend(run.Get(), walk.Get(), nullptr, 1.0f, 3.0f, 0));
    EXPECT_TRUE(walk->targetsDiffer);
    rig.Update(0.5f);
    EXPECT_EQ(rig.bone->local.translation.x, 40.0f);
    rig.bone->local.translation.x = 100.0f;
    rig.Update(2.0f);
    EXPECT_FALSE(walk->targetsDiffer);
    EXPECT_NEAR(rig.bone->local.translation.x, 70.0f, 1e-4f) << c.sourceMovesTip;
    EXPECT_NEAR(rig.tip->local.translation.x, c.tipHalfway, 1e-4f) << c.sourceMovesTip;
    ASSERT_EQ(walk->poses.size(), run->poses.size());
  }
}

TEST(NiKeyframeManagerTest, UnbindingCarriesTheSequenceTimeOver) {
  Rig rig;
  NiPointer<NiKeyframeController> move = MoveX(0, 10);
  move->flags |= NiTimeController::kStartAtFirstUpdate;
  move->frequency = 2.0f;
  NiPointer<NiSequence> walk = MakeSequence("walk", {{"bone", move.Get()}});
  ASSERT_TRUE(rig.manager->AddSequence(walk.Get(), true));
  // Never updated: the offset stays.
  ASSERT_TRUE(NiSequence::Activate(rig.manager.Get(), walk.Get(), 0));
  ASSERT_TRUE(NiSequence::Deactivate(rig.manager.Get(), walk.Get()));
  EXPECT_EQ(walk->timeOffset, 0.0f);
  // First update at 1 counts no time, the second 0.5 at twice the speed: the controller
  // stands at 1 while the update time is 1.5.
  ASSERT_TRUE(NiSequence::Activate(rig.manager.Get(), walk.Get(), 0));
  rig.Update(1.0f);
  rig.Update(1.5f);
  ASSERT_TRUE(NiSequence::Deactivate(rig.manager.Get(), walk.Get()));
  EXPECT_EQ(walk->timeOffset, 1.0f / 2.0f - 1.5f);
}

// Two blends from the current pose on one manager, and two linked mixes whose fade-ins
// overlap, each make a temporary of the same name; the later takes the table's node.
TEST(NiKeyframeManagerTest, TemporariesOfOverlappingTransitionsStayWithTheirOwners) {
  {
    Rig rig;
    NiPointer<NiSequence> lift = MakeSequence("lift", {{"bone", MoveX(10, 10).Get()}});
    NiPointer<NiSequence> wave = MakeSequence("wave", {{"tip", MoveX(20, 20).Get()}});
    ASSERT_TRUE(rig.manager->AddSequence(lift.Get(), true));
    ASSERT_TRUE(rig.manager->AddSequence(wave.Get(), true));
    ASSERT_TRUE(rig.manager->StartBlend(nullptr, lift.Get(), nullptr, 0.0f, 2.0f, 0));
    ASSERT_TRUE(rig.manager->StartBlend(nullptr, wave.Get(), nullptr, 0.0f, 2.0f, 0));
    rig.Update(0.0f);
    rig.Update(1.0f);
    EXPECT_NEAR(rig.bone->local.translation.x, 5.0f, 1e-4f);
    EXPECT_NEAR(rig.tip->local.translation.x, 10.0f, 1e-4f);
    // Each end removes only its own temporary from the table.
    NiSequence* inTable = rig.manager->FindSequence("TempBlendSource");
    NiSequence* other = inTable == lift->partner ? wave.Get() : lift.Get();
    EXPECT_TRUE(rig.manager->EndBlend(nullptr, other));
    EXPECT_EQ(rig.manager->FindSequence("TempBlendSource"), inTable);
    EXPECT_TRUE(rig.manager->EndBlend(nullptr, other == lift.Get() ? wave.Get() : lift.Get()));
    EXPECT_EQ(rig.manager->FindSequence("TempBlendSource"), nullptr);
  }
  {
    Rig rig;
    NiPointer<NiSequence> p1 = MakeSequence("p1", {{"bone", MoveX(10, 10).Get()}});
    NiPointer<NiSequence> q1 = MakeSequence("q1", {{"bone", MoveX(20, 20).Get()}});
    NiPointer<NiSequence> p2 = MakeSequence("p2", {{"tip", MoveX(30, 30).Get()}});
    NiPointer<NiSequence> q2 = MakeSequence("q2", {{"tip", MoveX(40, 40).Get()}});
    for (NiSequence* sequence : {p1.Get(), q1.Get(), p2.Get(), q2.Get()})
      ASSERT_TRUE(rig.manager->AddSequence(sequence, true));
    ASSERT_TRUE(rig.manager->StartLinkedMix(p1.Get(), q1.Get(), 0.5f, 2.0f));
    rig.Update(1.0f);
    ASSERT_TRUE(rig.manager->StartLinkedMix(p2.Get(), q2.Get(), 0.5f, 3.0f));
    rig.Update(1.5f);
    rig.Update(2.25f);
    EXPECT_EQ(rig.bone->local.translation.x, 15.0f);
    EXPECT_NEAR(rig.tip->local.translation.x, 35.0f * 0.5f, 1e-4f);
    // The first fade-in's end leaves the second's temporary in the table.
    EXPECT_NE(rig.manager->FindSequence("TempMixSource"), nullptr);
    rig.Update(2.5f);
    EXPECT_NEAR(rig.tip->local.translation.x, 35.0f * 2.0f / 3.0f, 1e-4f);
    rig.Update(3.5f);
    EXPECT_EQ(rig.tip->local.translation.x, 35.0f);
    EXPECT_EQ(rig.manager->FindSequence("TempMixSource"), nullptr);
  }
}

NiPointer<NiSequence> MorphSequence(const char* name, float first, float second) {
  NiPointer<NiKeyframeController> reference = MoveX(0, 1);
  reference->flags = NiTimeController::kLoop << 1;
  NiPointer<NiSequence> s = MakeSequence(name, {{"bone", reference.Get()}});
  s->textKeys = NiNew<NiTextKeyExtraData>();
  s->textKeys->keys = {{first, "morph:left"}, {first + 0.01f, "foot"}, {second, "morph:right"}};
  return s;
}

TEST(NiKeyframeManagerTest, MorphTimeMapping) {
  struct Case {
    float time, expected;
  };
  // Exactly on the first morph key the interval runs from the last key, one key range
  // earlier, so the answer lies one range later too.
  for (const Case& c : {Case{0.25f, 0.55f}, Case{0.75f, 1.05f}, Case{0.0f, 1.2f}}) {
    NiPointer<NiSequence> first = MorphSequence("first", 0.0f, 0.5f);
    NiPointer<NiSequence> second = MorphSequence("second", 0.2f, 0.9f);
    EXPECT_NEAR(NiKeyframeManager::FindMorphTime(second.Get(), first.Get(), c.time), c.expected,
                1e-6f)
        << c.time;
  }
  NiPointer<NiSequence> plain = MakeSequence("plain", {{"bone", MoveX(0, 1).Get()}});
  NiPointer<NiSequence> second = MorphSequence("second", 0.2f, 0.9f);
  EXPECT_EQ(NiKeyframeManager::FindMorphTime(second.Get(), plain.Get(), 0.5f), 0.0f);
}

TEST(NiKeyframeManagerTest, MorphCrossesMatchedTimes) {
  Rig rig;
  NiPointer<NiSequence> first = MorphSequence("first", 0.0f, 0.5f);
  NiPointer<NiSequence> second = MorphSequence("second", 0.2f, 0.9f);
  ASSERT_TRUE(rig.manager->AddSequence(first.Get(), true));
  ASSERT_TRUE(rig.manager->AddSequence(second.Get(), true));
  // At the start the first sequence stands at 0.25, which is 0.55 in the second.
  first->timeOffset = 0.25f;
  EXPECT_TRUE(rig.manager->StartMorph(first.Get(), second.Get(), 0.0f, 1.0f));
  EXPECT_NEAR(second->timeOffset, 0.55f, 1e-6f);
  EXPECT_EQ(first->state, NiSequence::kMorphSource);
  EXPECT_EQ(second->state, NiSequence::kMorphDestination);
  rig.Update(2.0f);  // past the end: the destination plays at 2.55, looped to 0.55
  EXPECT_NEAR(rig.bone->local.translation.x, 0.55f, 1e-5f);
  EXPECT_FALSE(rig.manager->EndMorph(second.Get(), first.Get()));
  EXPECT_TRUE(rig.manager->EndMorph(first.Get(), second.Get()));
}

TEST(NiKeyframeManagerTest, MixesWeighTwoSequences) {
  Rig rig;
  NiPointer<NiSequence> p = MakeSequence("p", {{"bone", MoveX(10, 10).Get()}});
  NiPointer<NiSequence> q = MakeSequence("q", {{"bone", MoveX(20, 20).Get()}});
  NiPointer<NiSequence> r = MakeSequence("r", {{"bone", MoveX(30, 30).Get()}});
  NiPointer<NiSequence> s = MakeSequence("s", {{"bone", MoveX(40, 40).Get()}});
  NiPointer<NiSequence> other = MakeSequence("other", {{"tip", MoveX(0, 0).Get()}});
  for (NiSequence* sequence : {p.Get(), q.Get(), r.Get(), s.Get(), other.Get()})
    ASSERT_TRUE(rig.manager->AddSequence(sequence, true));

  // Sequences that animate different objects cannot mix, and stay unbound.
  EXPECT_FALSE(rig.manager->StartMix(p.Get(), other.Get(), 0.5f));
  EXPECT_EQ(rig.bone->controllers, nullptr);
  EXPECT_EQ(rig.tip->controllers, nullptr);

  EXPECT_TRUE(rig.manager->StartMix(p.Get(), q.Get(), 0.5f));
  rig.Update(0.5f);
  EXPECT_EQ(rig.bone->local.translation.x, 15.0f);
  rig.manager->SetMixWeight(1.5f);
  rig.manager->SetMixWeight(std::nanf(""));
  EXPECT_EQ(rig.manager->GetMixWeight(), 0.5f);
  rig.manager->SetMixWeight(0.25f);
  rig.Update(0.75f);
  EXPECT_EQ(rig.bone->local.translation.x, 12.5f);

  EXPECT_FALSE(rig.manager->StartMix(r.Get(), s.Get(), 0.5f));
  EXPECT_TRUE(rig.manager->StartLinkedMix(r.Get(), s.Get(), 0.5f, 2.0f));
  EXPECT_TRUE(rig.manager->EndMix(p.Get(), q.Get()));
  EXPECT_FALSE(rig.manager->IsMixRunning());

  // The linked mix fades in from the pose before it (x 12.5) to the mix of 30 and 40.
  rig.Update(1.0f);
  EXPECT_EQ(rig.bone->local.translation.x, 12.5f);
  ASSERT_NE(rig.manager->FindSequence("TempMixSource"), nullptr);
  rig.Update(1.5f);
  EXPECT_NEAR(rig.bone->local.translation.x, (12.5f + 35.0f) / 2, 1e-4f);
  rig.Update(2.5f);
  EXPECT_EQ(rig.bone->local.translation.x, 35.0f);
  EXPECT_EQ(rig.manager->FindSequence("TempMixSource"), nullptr);
  EXPECT_TRUE(rig.manager->DeactivateAll());
  EXPECT_EQ(r->state, NiSequence::kIdle);
  EXPECT_EQ(rig.bone->controllers, nullptr);
}

inline bool g_probeAlive = false;

class ProbeSequence : public NiSequence {
 public:
  ProbeSequence() : NiSequence("probe", 0) { g_probeAlive = true; }

 protected:
  ~ProbeSequence() override { g_probeAlive = false; }
};

// Removes a sequence from its manager while the manager updates.
class RemovingController : public NiKeyframeController {
 public:
  NiKeyframeManager* manager = nullptr;
  NiSequence* victim = nullptr;
  bool aliveAfterRemoval = false;
  void Update(float time) override {
    if (victim) {
      EXPECT_TRUE(manager->RemoveSequence(victim));
      aliveAfterRemoval = g_probeAlive;
      victim = nullptr;
    }
    NiKeyframeController::Update(time);
  }

 protected:
  ~RemovingController() override = default;
};

TEST(NiKeyframeManagerTest, RemovalDuringUpdateIsDeferred) {
  Rig rig;
  NiPointer<RemovingController> remover = NiNew<RemovingController>();
  remover->data = NiNew<NiKeyframeData>();
  NiPointer<NiSequence> driver = MakeSequence("driver", {{"bone", remover.Get()}});
  ASSERT_TRUE(rig.manager->AddSequence(driver.Get(), true));
  NiSequence* probe = nullptr;
  {
    NiPointer<ProbeSequence> held = NiNew<ProbeSequence>();
    probe = held.Get();
    ASSERT_TRUE(rig.manager->AddSequence(probe, false));
  }
  remover->manager = rig.manager.Get();
  remover->victim = probe;
  NiSequence::Activate(rig.manager.Get(), driver.Get(), 0);
  rig.Update(0.0f);
  EXPECT_TRUE(remover->aliveAfterRemoval);
  EXPECT_FALSE(g_probeAlive);
  EXPECT_EQ(rig.manager->GetSequenceCount(), 1);
}

TEST(NiKeyframeManagerTest, RemovalDuringUpdateKeepsTheRestOfTheBucket) {
  // "ah", "bl" and "cp" share a bucket; added in reverse, they are visited in that order.
  ASSERT_EQ(NiKeyframeManager::GetBucket("ah"), NiKeyframeManager::GetBucket("bl"));
  ASSERT_EQ(NiKeyframeManager::GetBucket("ah"), NiKeyframeManager::GetBucket("cp"));
  Rig rig;
  NiPointer<NiSequence> last = MakeSequence("cp", {{"tip", MoveX(5, 5).Get()}});
  NiPointer<NiSequence> victim = MakeSequence("bl", {{"tip", MoveX(9, 9).Get()}});
  NiPointer<RemovingController> remover = NiNew<RemovingController>();
  remover->data = NiNew<NiKeyframeData>();
  NiPointer<NiSequence> first = MakeSequence("ah", {{"bone", remover.Get()}});
  ASSERT_TRUE(rig.manager->AddSequence(last.Get(), true));
  ASSERT_TRUE(rig.manager->AddSequence(victim.Get(), false));
  ASSERT_TRUE(rig.manager->AddSequence(first.Get(), true));
  remover->manager = rig.manager.Get();
  remover->victim = victim.Get();
  ASSERT_TRUE(NiSequence::Activate(rig.manager.Get(), first.Get(), 0));
  ASSERT_TRUE(NiSequence::Activate(rig.manager.Get(), last.Get(), 0));
  rig.Update(0.5f);
  EXPECT_EQ(rig.tip->local.translation.x, 5.0f);
  EXPECT_EQ(rig.manager->GetSequenceCount(), 2);
}

}  // namespace
}  // namespace zov::ni
