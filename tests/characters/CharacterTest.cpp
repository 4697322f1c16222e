#include <gtest/gtest.h>

#include <cmath>

#include "characters/GenericNPCDef.h"
#include "characters/PlayerDef.h"
#include "gamedata/TextDatabase.h"
#include "scene/NiKeyframeManager.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/IngameEventFile.h"
#include "world/Physic.h"

namespace zov::game {
namespace {

using test::Anim;
using test::CharacterArchiveBuilder;
using test::Seq;
using test::TestCharacter;

struct CharacterFixture : ::testing::Test {
  void SetUp() override {
    test::LoadAnimationNames();
    archive.Add(Seq(Anim(0), 2.0f)).Add(Seq(Anim(13))).Add(Seq(Anim(14)));
  }
  CharacterArchiveBuilder archive;
  LevelData level;
};

TEST_F(CharacterFixture, OnlyTheFirstCharacterOfADefGetsTheFaceAndTheEvents) {
  GenericNPCDef def("grunt");
  test::Deliver(def, archive.Build());
  def.lipSyncData = ni::NiNew<ni::NiVKTFileObject>();
  fixtures::IngameEventContent events;
  events.events.resize(1);
  def.ingameEventFile = ni::NiNew<ni::NiVKTFileObject>();
  def.ingameEventFile->file = fixtures::WriteIngameEventFile(events);
  app::TextDatabase text;
  level.Text = &text;

  TestCharacter first(&level, &def);
  TestCharacter second(&level, &def);
  EXPECT_EQ(level.Characters, (std::vector<Character*>{&first, &second}));
  first.Init();
  EXPECT_TRUE(first.model);  // made for its face
  EXPECT_FALSE(def.lipSyncData);
  EXPECT_FALSE(def.ingameEventFile);
  EXPECT_EQ(def.ingameEvents.events.size(), 1u);
  second.Init();
  EXPECT_FALSE(second.model);  // an NPC's model comes with the visibility pass
  EXPECT_EQ(def.ingameEvents.events.size(), 1u);
  EXPECT_TRUE(second.keyframeManager);
  EXPECT_EQ(first.Node->GetParent(), level.DynamicNode.Get());
}

// The definition as its archive delivers it, its events loaded by the first character's
// Init and nothing switched on by hand: a hit fires the victim's hurt and the attacker's
// hit event, each naming the other.
TEST_F(CharacterFixture, ADefinitionsEventsFireFromItsArchive) {
  fixtures::IngameEventContent events;
  events.events.resize(3);
  events.events[1].id = 2;
  events.events[2].id = 1;
  archive.files.push_back({"IngameEvent", fixtures::WriteIngameEventFile(events)});
  GenericNPCDef def("grunt");
  test::Deliver(def, archive.Build());
  app::TextDatabase text;
  level.Text = &text;
  TestCharacter victim(&level, &def);
  TestCharacter attacker(&level, &def);
  victim.Init();
  attacker.Init();
  ASSERT_EQ(def.ingameEvents.events.size(), 3u);
  victim.health = 10.0f;

  victim.TakeDamage(4.0f, &attacker);
  EXPECT_EQ(def.ingameEvents.events[0]->target.other, &attacker) << "hurt";
  EXPECT_EQ(def.ingameEvents.events[1]->target.other, &victim) << "hit";
  EXPECT_EQ(def.ingameEvents.events[2]->target.other, nullptr) << "not died";
}

TEST_F(CharacterFixture, InitTakesTheTypeFromTheRootBone) {
  struct Case {
    const char* bone;
    std::int32_t control;
    std::uint32_t type;
  };
  const Case cases[] = {
      {"Vek_ROOTBONE:Animation (Translational)", 9, 1},
      {"K_ROOTBONE:Animation (Translational)", 0, 3},
      {"rootbone_plumgart:Animation (Translational)", 0, 4},
      {"Bip01", 9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bone);
    archive.rootBone = c.bone;
    PlayerDef def("hero");
    test::Deliver(def, archive.Build());
    def.control = c.control;
    TestCharacter hero(&level, &def);
    hero.Init();
    EXPECT_EQ(hero.characterType, c.type);
    ASSERT_TRUE(hero.physicController);
    // The rodent pins its "parent" node, which this model lacks.
    const bool pinned = c.type >= 1 && c.type <= 3;
    EXPECT_EQ(hero.physicController->rootNode != nullptr, pinned);
  }
}

TEST_F(CharacterFixture, SequencesAreListedOnceAndMappedByTheTable) {
  PlayerDef def("vek");
  test::Deliver(def, archive.Build());
  TestCharacter vek(&level, &def);
  vek.Init();
  ASSERT_EQ(vek.sequences.size(), 3u);
  // The first model plays the definition's own sequences.
  EXPECT_EQ(vek.sequences[1], def.animations[1]->sequence.Get());
  vek.AddSequence(def.animations[1]->sequence.Get());
  EXPECT_EQ(vek.sequences.size(), 3u);
  EXPECT_EQ(vek.animationTable[13], vek.sequences[1]);
  EXPECT_EQ(vek.animationTable[14], vek.sequences[2]);
  EXPECT_EQ(vek.animationTable[15], nullptr);

  // A second model plays copies.
  TestCharacter other(&level, &def);
  other.Init();
  ASSERT_EQ(other.sequences.size(), 3u);
  EXPECT_NE(other.sequences[1], vek.sequences[1]);
  EXPECT_EQ(other.sequences[1]->name, "Walk");
}

TEST_F(CharacterFixture, AReCreatedModelResumesItsAnimation) {
  PlayerDef def("vek");
  test::Deliver(def, archive.Build());
  TestCharacter vek(&level, &def);
  vek.Init();
  vek.clock = 3.0f;
  vek.PlayAnimation(vek.FindSequence("Walk"), false, true, false, 0.25f);
  const float offset = vek.currentSequence->timeOffset;
  ni::NiAVObject* model = vek.model.Get();
  vek.ReleaseModel();
  EXPECT_FALSE(vek.model);
  EXPECT_EQ(vek.currentSequence, nullptr);
  EXPECT_EQ(vek.savedAnimationName, "Walk");
  EXPECT_EQ(model->GetParent(), def.Model.Get());  // back in the pool
  vek.CreateModel();
  EXPECT_EQ(vek.model.Get(), model);
  ASSERT_NE(vek.currentSequence, nullptr);
  EXPECT_EQ(vek.currentSequence->name, "Walk");
  EXPECT_FLOAT_EQ(vek.currentSequence->timeOffset, offset);
  EXPECT_EQ(vek.tipNodes.size(), 1u);
}

TEST_F(CharacterFixture, TransformsAndScale) {
  GenericNPCDef def("grunt");
  def.boundCenter = 4.0f;
  TestCharacter grunt(&level, &def);
  for (std::uint32_t type : {0u, 5u}) {
    grunt.characterType = type;
    grunt.boundCenter = 2.0f;
    grunt.SetTranslate({1, 2, 3});
    EXPECT_EQ(grunt.GetTranslate(), (ni::NiPoint3{1, 2, 3}));
    EXPECT_FLOAT_EQ(grunt.storedPosition.y, type == 5 ? 6.0f : 4.0f);
  }
  grunt.characterType = 0;
  grunt.SetTranslate({1, 2, 3});
  grunt.boundHeight = 1.0f;
  EXPECT_EQ(grunt.GetTargetPoint(), (ni::NiPoint3{1, 4, 3}));
  EXPECT_EQ(grunt.GetTopPoint(), (ni::NiPoint3{1, 5, 3}));

  struct Case {
    float nodeScale, scale, expectedCenter, expectedNodeScale;
  };
  const Case cases[] = {{1.0f, 2.0f, 4.0f, 2.0f}, {1.0f, -1.0f, -2.0f, 1.0f}, {0.0f, 0.5f, 2.0f, 0.5f}};
  for (const Case& c : cases) {
    grunt.Node->local.scale = c.nodeScale;
    grunt.boundCenter = 2.0f;
    grunt.SetScale(c.scale);
    EXPECT_FLOAT_EQ(grunt.boundCenter, c.expectedCenter);
    EXPECT_FLOAT_EQ(grunt.Node->local.scale, c.expectedNodeScale);
  }

  // With a body the position is the body's; Translate covers the delta in one tick.
  phys::Physic world;
  grunt.body = std::make_unique<phys::CharBody>(1.0f, 1.0f, 1.0f, &world);
  grunt.Node->local.scale = 1.0f;
  grunt.boundCenter = 2.0f;
  grunt.SetTranslate({0, 0, 0});
  EXPECT_EQ(grunt.body->position, (ni::NiPoint3{0, 2, 0}));
  grunt.Translate({TickLength, 0, 0});
  EXPECT_FLOAT_EQ(grunt.body->velocity.x, 1.0f);
}

TEST_F(CharacterFixture, StateAnswersByType) {
  GenericNPCDef def("grunt");
  TestCharacter c(&level, &def);
  struct Case {
    std::uint32_t type;
    float health;
    bool targetable, hittable;
  };
  const Case cases[] = {{1, 100, false, true}, {3, 100, false, true}, {4, 100, true, true},
                        {7, 100, true, false}, {9, 0, false, false}};
  for (const Case& k : cases) {
    c.characterType = k.type;
    c.health = k.health;
    EXPECT_EQ(c.IsTargetable(), k.targetable) << k.type;
    EXPECT_EQ(c.CanBeHit(), k.hittable) << k.type;
  }
}

class TestItem : public GameObject {
 public:
  using GameObject::GameObject;
  void Init() override {}
};

class PickingCharacter : public TestCharacter {
 public:
  using TestCharacter::TestCharacter;
  void OnItemPickedUp(GameObject* object) override { picked.push_back(object); }
  std::vector<GameObject*> picked;
};

class KindDef : public Def {
 public:
  KindDef(const char* name, int mask) : Def(name), mask(mask) {}
  std::string_view GetTypeName() const override { return "KindDef"; }
  bool IsKind(int flags) const override { return MaskHolds(mask, flags); }
  int mask;
};

TEST_F(CharacterFixture, TheInventoryReactsToPickupsOnly) {
  GenericNPCDef def("grunt");
  KindDef pickupDef("medkit", DefKind::Pickup);
  KindDef rockDef("rock", DefKind::Static);
  KindDef impactDef("dart", DefKind::Impact);
  PickingCharacter c(&level, &def);
  auto* medkit = new TestItem(&level, &pickupDef);
  medkit->Node->local.translation = {1, 2, 3};
  auto* rock = new TestItem(&level, &rockDef);
  rock->Node->local.translation = {1, 2, 3};
  medkit->SetOwner(&c.inventory);
  rock->SetOwner(&c.inventory);
  new TestItem(&level, &impactDef);
  EXPECT_EQ(c.picked, (std::vector<GameObject*>{medkit}));
  EXPECT_EQ(medkit->Node->local.translation, ni::NiPoint3());
  EXPECT_EQ(rock->Node->local.translation, (ni::NiPoint3{1, 2, 3}));
  EXPECT_TRUE(c.inventory.IsKind(0));
  EXPECT_TRUE(c.inventory.IsKind(4));
  EXPECT_FALSE(c.inventory.IsKind(5));

  auto* dart = impactDef.FirstInstance;
  dart->SetOwner(&c.inventory);
  c.RemoveImpactEffects();
  EXPECT_EQ(impactDef.FirstInstance, nullptr);
  EXPECT_EQ(c.inventory.NextObject(nullptr), medkit);
}

TEST(CharacterMathTest, InvertMatrix3) {
  ni::NiMatrix3 m;
  m.m[0][0] = 2.0f;
  m.m[1][2] = 3.0f;
  ni::NiMatrix3 inverse;
  ASSERT_TRUE(InvertMatrix3(m, inverse));
  const ni::NiMatrix3 product = m * inverse;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-6f);
  }
  ni::NiMatrix3 singular;
  singular.m[2][2] = 0.0f;
  EXPECT_FALSE(InvertMatrix3(singular, inverse));
}

}  // namespace
}  // namespace zov::game
