// The rules the enemy kinds share: root bones, model release, the reduced movement step, the
// kind damage path with its blasts, and the fixed-damage hit.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "base/GameGlobals.h"
#include "characters/PhysicController.h"
#include "effects/Destructable.h"
#include "tests/npcs/NpcTestKit.h"
#include "world/Camera.h"
#include "world/DestructableDef.h"

namespace zov::game {
namespace {

using test::KindArchive;
using test::NpcWorld;
using test::StandardAnimations;

// Records where its effects are spawned and spawns nothing.
class KindRulesEffectDef : public Def {
 public:
  using Def::Def;
  std::string_view GetTypeName() const override { return "KindRulesEffectDef"; }
  GameObject* SpawnEffect(LevelData&, const ni::NiPoint3& position, const ni::NiPoint3& direction) override {
    spawned.push_back(position);
    directions.push_back(direction);
    return nullptr;
  }
  std::vector<ni::NiPoint3> spawned;
  std::vector<ni::NiPoint3> directions;
};

struct KindRulesTest : ::testing::Test {
  NpcWorld world;

  GenericNpc& Make(const char* defName, const char* instance = nullptr, const ni::NiPoint3& at = {}) {
    GenericNPCDef& def = world.Def(defName, StandardAnimations(), KindArchive("Npc_ROOTBONE:Animation (Translational)", StandardAnimations()));
    def.AddSoundEvent(7u, 0);  // death
    def.AddSoundEvent(8u, 2);  // hurt
    return world.Spawn(def, instance, at);
  }
  std::vector<std::string> Plays() const {
    std::vector<std::string> plays;
    for (const std::string& line : world.sound.log) {
      if (line.rfind("play", 0) == 0) plays.push_back(line);
    }
    return plays;
  }
};

TEST_F(KindRulesTest, KindsPinTheirOwnRootBone) {
  struct Case {
    const char* def;
    const char* instance;
    const char* root;
  };
  const Case cases[] = {
      {"junkbot", nullptr, "junkbot_root"},
      {"junkbot", "j:2", "junkbot_root"},
      {"rockmonster", nullptr, "TM_Bones:Animation (Translational)"},
      {"turdman", nullptr, "TM_Bones:Animation (Translational)"},
      {"turdman", "t:2", "TM_Bones:Animation (Translational)"},
      {"warthog", nullptr, "WartHog_Root:Animation (Translational)"},
      {"weasel", nullptr, "Weasel_01:Animation (Translational)"},
      {"weasel", "w:2", "Weasel_01:Animation (Translational)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.def) + (c.instance != nullptr ? c.instance : ""));
    GenericNPCDef& def = world.Def(c.def, StandardAnimations(), KindArchive(c.root, StandardAnimations()));
    def.rootMotionA = true;
    GenericNpc& npc = world.Spawn(def, c.instance);
    ASSERT_TRUE(npc.physicController);
    ASSERT_NE(npc.physicController->rootNode, nullptr);
    EXPECT_EQ(npc.physicController->rootNode->name, c.root);
  }
}

TEST_F(KindRulesTest, ReleasingTheModelStopsTheKindsOwnSound) {
  struct Case {
    const char* def;
    const char* instance;
    bool cleared;
    bool modelStays;
  };
  const Case cases[] = {
      {"skel_ranged", "k:2", true, false},  // the kamikaze's fuse
      {"weasel", "w:2", true, false},       // the roll
      {"lavaman", nullptr, true, false},
      {"quibbet_2", nullptr, true, false},
      {"spinbot", nullptr, false, false},  // stopped, its handle kept
      {"tentacle_dude", nullptr, true, true},
  };
  world.sound.playing = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.def);
    GenericNpc& npc = Make(c.def, c.instance);
    npc.kindVoice = 77;
    world.sound.log.clear();
    npc.ReleaseModel();
    EXPECT_EQ(world.sound.log, std::vector<std::string>{"stop 77"});
    EXPECT_EQ(npc.kindVoice, c.cleared ? 0u : 77u);
    EXPECT_EQ(static_cast<bool>(npc.model), c.modelStays);
    if (c.modelStays) {
      EXPECT_EQ(npc.model->GetParent(), npc.Node.Get()) << "still in the scene";
    }
  }
  auto& big = static_cast<TurdManBig&>(Make("turdman", "t:2"));
  big.shakeVoice = 78;  // the handle the sound engine gave its shake
  big.ReleaseModel();
  EXPECT_EQ(big.shakeVoice, 0u);
  world.sound.playing = false;
}

TEST_F(KindRulesTest, ReducedStepSpeedsByKind) {
  struct Case {
    const char* name;
    const char* def;
    const char* instance;
    float input;  // forward
    float speed;
    void (*arm)(GenericNpc&);
  };
  auto none = [](GenericNpc&) {};
  const Case cases[] = {
      {"trooper sneaks", "stormtrooper", nullptr, 0.25f, 5.0f, none},
      {"trooper walks", "stormtrooper", nullptr, 0.5f, 10.0f, none},
      {"trooper runs", "stormtrooper", nullptr, 0.75f, 20.0f, none},
      {"toxic warrior walks", "toxicwarrior", "t:3", 0.7f, 10.0f, none},
      {"toxic warrior runs at 28", "toxicwarrior", "t:3", 0.75f, 28.0f, none},
      {"skeleton guard 10", "skel_hth", "s:2", 0.5f, 10.0f, none},
      {"skeleton guard 20", "skel_hth", "s:2", 1.0f, 20.0f, none},
      {"kamikaze walks", "skel_ranged", "k:2", 1.0f, 10.0f, none},
      {"lit kamikaze runs without input", "skel_ranged", "k:2", 0.0f, 27.5f,
       [](GenericNpc& n) { static_cast<SkeletonKamikaze&>(n).fuseLit = true; }},
      {"rolling weasel", "weasel", "w:2", 0.0f, 35.0f,
       [](GenericNpc& n) { static_cast<WeaselRoll&>(n).rolling = true; }},
      {"warthog walks", "warthog", nullptr, 1.0f, 10.0f, none},
      {"charging warthog", "warthog", nullptr, 0.0f, 22.0f, [](GenericNpc& n) { static_cast<Warthog&>(n).charging = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GenericNpc& npc = Make(c.def, c.instance);
    c.arm(npc);
    npc.moveInput = {0.0f, c.input, 0.0f};
    npc.UpdateMovement(TickLength);
    EXPECT_NEAR(npc.body->velocity.x, c.speed, 1e-4f);
    EXPECT_NEAR(npc.body->velocity.z, 0.0f, 1e-4f);
  }
}

// The kinds of the reduced step think and move within their activity range of the player,
// wherever the camera stands.
TEST_F(KindRulesTest, TheReducedStepMeasuresItsRangeToThePlayer) {
  struct Case {
    const char* name;
    float player, camera;  // x of each; the trooper stands at the origin
    bool moves;
  };
  auto camera = std::make_shared<Camera>(&world.level);
  world.level.CameraRef = camera;
  Player& player = world.AddPlayer();
  GenericNPCDef& def = world.Def("stormtrooper");
  def.alertRadius = 100.0f;
  for (const Case& c : {Case{"player near, camera beyond the range", 10.0f, 150.0f, true},
                        Case{"player beyond the range, camera near", 150.0f, 10.0f, false},
                        Case{"both at the range", 100.0f, 100.0f, true}}) {
    SCOPED_TRACE(c.name);
    GenericNpc& trooper = world.Spawn(def);
    player.SetTranslate({c.player, 0.0f, 0.0f});
    camera->PlaceAt({c.camera, 0.0f, 0.0f});
    trooper.moveInput = {0.0f, 1.0f, 0.0f};  // what the agent asks
    trooper.Update(TickLength, 0);
    EXPECT_EQ(trooper.body->velocity.x > 0.0f, c.moves);
  }
}

TEST_F(KindRulesTest, TheTrooperStepWritesItsBodyAndADeadTrooperFalls) {
  GenericNpc& trooper = Make("stormtrooper");
  trooper.steeringWord = 3.0f;
  trooper.moveInput = {0.0f, 1.0f, 0.0f};
  trooper.UpdateMovement(TickLength);
  EXPECT_EQ(trooper.body->gravity, (ni::NiPoint3{}));
  EXPECT_FLOAT_EQ(trooper.body->velocity.y, 3.0f) << "the height to the steering goal";
  trooper.health = 0.0f;
  trooper.UpdateMovement(TickLength);
  EXPECT_EQ(trooper.body->gravity, (ni::NiPoint3{0.0f, -100.0f, 0.0f}));
}

TEST_F(KindRulesTest, AKillingBlowBlastsOnceAndADeadKindIgnoresHits) {
  auto* scrap = static_cast<KindRulesEffectDef*>(world.library.Add(std::make_unique<KindRulesEffectDef>("effect_scrap")));
  struct Case {
    const char* def;
    const char* instance;
    bool scrap;
  };
  const Case cases[] = {{"goonskinny", "g1", true}, {"goonsneak", "g2", true}, {"stormtrooper", "t1", false},
                        {"stormtrooper_mk2", "t2", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.def);
    test::ExplosionPlaces& explosions = world.RecordExplosions();
    scrap->spawned.clear();
    GenericNpc& npc = Make(c.def, c.instance, {4.0f, 0.0f, 0.0f});
    npc.sweepTarget = {99.0f, 99.0f, 99.0f};
    world.sound.log.clear();
    npc.TakeDamage(npc.health, nullptr);  // exactly the health left
    EXPECT_LE(npc.health, 0.0f);
    EXPECT_EQ(explosions.asked, (std::map<std::string, int>{{c.instance, 1}}));
    EXPECT_EQ(npc.sweepTarget, (ni::NiPoint3{4.0f, npc.boundCenter, 0.0f})) << "swept from the centre";
    EXPECT_EQ(scrap->spawned, (c.scrap ? std::vector<ni::NiPoint3>{{4.0f, 5.0f, 0.0f}} : std::vector<ni::NiPoint3>{}));
    EXPECT_EQ(Plays(), std::vector<std::string>{"play at 7"});
    world.sound.log.clear();
    npc.TakeDamage(10.0f, nullptr);
    EXPECT_EQ(explosions.Total(), 1);
    EXPECT_TRUE(Plays().empty());
  }
}

TEST_F(KindRulesTest, AnUnnamedTrooperSweepsButNothingExplodes) {
  test::ExplosionPlaces& explosions = world.RecordExplosions();
  GenericNpc& trooper = Make("stormtrooper");
  trooper.sweepTarget = {99.0f, 99.0f, 99.0f};
  trooper.TakeDamage(1000.0f, nullptr);
  EXPECT_EQ(explosions.Total(), 0);
  EXPECT_EQ(trooper.sweepTarget, (ni::NiPoint3{0.0f, trooper.boundCenter, 0.0f}));
}

TEST_F(KindRulesTest, TheKamikazeBlastsOnlyOnceDead) {
  test::ExplosionPlaces& explosions = world.RecordExplosions();
  GenericNpc& kamikaze = Make("skel_ranged", "k1:2");
  kamikaze.health = 50.0f;
  world.sound.log.clear();
  kamikaze.TakeDamage(20.0f, nullptr);
  EXPECT_EQ(explosions.Total(), 0);
  EXPECT_EQ(Plays(), std::vector<std::string>{"play at 8"}) << "the hurt sound only";
  kamikaze.TakeDamage(30.0f, nullptr);
  EXPECT_EQ(explosions.asked, (std::map<std::string, int>{{"k1:2", 1}}));
  EXPECT_EQ(Plays(), (std::vector<std::string>{"play at 8", "play at 7"}));
}

// Each blast sweeps from the centre: a body within the radius is pushed away, one beyond is
// not touched.
TEST_F(KindRulesTest, BlastSweepsReachTheirRadius) {
  world.AddPhysics();
  struct Case {
    const char* def;
    const char* instance;
    float radius;
  };
  const Case cases[] = {
      {"goonskinny", "g", 5.0f}, {"stormtrooper", "t", 7.5f}, {"skel_ranged", "k:2", 10.0f}, {"warthog", "w", 10.0f}};
  for (const Case& c : cases) {
    for (const bool inside : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.def << (inside ? " inside" : " outside"));
      world.npcs.clear();
      GenericNpc& npc = Make(c.def, c.instance);
      GenericNPCDef& victimDef = world.Def("grunt");
      const float reach = c.radius + victimDef.boundWidth;
      GenericNpc& victim = world.Spawn(victimDef, nullptr, {reach + (inside ? -0.25f : 0.25f), 0.0f, 0.0f});
      victim.body->velocity = {};
      npc.TakeDamage(1000.0f, nullptr);
      EXPECT_NEAR(victim.body->velocity.x, inside ? 150.0f : 0.0f, 1e-3f);
    }
  }
}

TEST_F(KindRulesTest, FixedDamageHits) {
  world.AddPhysics();
  struct Case {
    const char* def;
    const char* instance;
    float damage;
    float push;
  };
  const Case cases[] = {
      {"skel_hth", "s:2", 15.0f, 75.0f}, {"skel_ranged", "k:2", 40.0f, 200.0f}, {"warthog", nullptr, 35.0f, 175.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.def);
    world.npcs.clear();
    world.player.reset();
    GenericNpc& npc = Make(c.def, c.instance);
    Player& player = world.AddPlayer({3.0f, 0.0f, 0.0f});
    player.body->velocity = {};
    const float before = player.health;
    // The push keeps its upward part; bit 0 deals the damage.
    npc.ApplyHit(&player, {0.0f, 1.0f, 0.0f}, 1);
    EXPECT_NEAR(player.body->velocity.y, c.push, 1e-4f);
    EXPECT_FLOAT_EQ(player.health, before - c.damage);
    EXPECT_TRUE(npc.attackConnected);
    player.body->velocity = {};
    npc.ApplyHit(&player, {0.0f, 1.0f, 0.0f}, 2);  // a strong push, no damage
    EXPECT_NEAR(player.body->velocity.y, 150.0f, 1e-4f);
    EXPECT_FLOAT_EQ(player.health, before - c.damage);
    npc.ApplyHit(nullptr, {1.0f, 0.0f, 0.0f}, 3);
  }
}

TEST_F(KindRulesTest, AWarthogHitOnADestructableDamagesWithoutAPush) {
  // A crate as the level spawns it: a whole and a broken child, 100 health from its Def.
  DestructableDef crateDef("crate");
  crateDef.Health = 100.0f;
  crateDef.Model = ni::NiNew<ni::NiSwitchNode>();
  crateDef.Model->AttachChild(ni::NiNew<ni::NiNode>().Get());
  crateDef.Model->AttachChild(ni::NiNew<ni::NiNode>().Get());
  Destructable* crate =
      SpawnDestructable(crateDef, world.level, nullptr, {}, ni::NiMatrix3::Identity(), "crate");
  ASSERT_TRUE(crate->model);
  GenericNpc& warthog = Make("warthog");
  warthog.ApplyHit(crate, {1.0f, 0.0f, 0.0f}, 0);
  EXPECT_FLOAT_EQ(crate->health, 65.0f);
  EXPECT_FALSE(crate->exploded);
  EXPECT_FALSE(warthog.attackConnected);
}

}  // namespace
}  // namespace zov::game
