// The Quibbet: touched only by the player, its burst and reaction, waiting for the player,
// counted once, and its teleport to the end.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/GameGlobals.h"
#include "scene/NiLight.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "tests/npcs/NpcTestKit.h"
#include "world/DefScene.h"

namespace zov::game {
namespace {

using test::KindArchive;
using test::NpcAnimation;
using test::NpcWorld;

constexpr std::uint32_t kCageSample = 30;      // event 0
constexpr std::uint32_t kFreedLoopSample = 32;  // event 22
constexpr std::uint32_t kPlingSample = 41;      // event 121
constexpr float kTeleportSeconds = 2.0f;

std::vector<NpcAnimation> QuibbetAnimations() { return {{0}, {71, 0.5f}, {77}, {78}}; }

// Records the bursts spawned.
class QuibbetBoomDef : public Def {
 public:
  using Def::Def;
  std::string_view GetTypeName() const override { return "QuibbetBoomDef"; }
  GameObject* Spawn(LevelData&, Owner*, const ni::NiPoint3&, const ni::NiMatrix3&, const char*) override {
    ++spawned;
    return nullptr;
  }
  int spawned = 0;
};

struct QuibbetTest : ::testing::Test {
  QuibbetTest() {
    boom = static_cast<QuibbetBoomDef*>(world.library.Add(std::make_unique<QuibbetBoomDef>("Quibbet_Boom")));
  }

  // With meshIsGeometry, "Quibbet_MESH" is the model's mesh itself rather than a node.
  Quibbet& Make(const char* defName, const ni::NiPoint3& at = {}, bool meshIsGeometry = false) {
    return Make(MakeDef(defName, meshIsGeometry), at);
  }
  GenericNPCDef& MakeDef(const char* defName, bool meshIsGeometry = false) {
    test::CharacterArchiveBuilder archive = KindArchive("Npc_ROOTBONE:Animation (Translational)", QuibbetAnimations());
    if (meshIsGeometry) archive.meshName = "Quibbet_MESH";
    else archive.namedNodes.push_back("Quibbet_MESH");
    archive.namedNodes.push_back("Plinth");
    archive.Add(test::Seq("teleport", kTeleportSeconds));
    GenericNPCDef& def = world.Def(defName, QuibbetAnimations(), archive);
    def.AddSoundEvent(kCageSample, 0);
    def.AddSoundEvent(kFreedLoopSample, 22);
    def.AddSoundEvent(kPlingSample, 121);
    return def;
  }
  // Each Quibbet made here is an instance of its own, from id 7 on.
  Quibbet& Make(GenericNPCDef& def, const ni::NiPoint3& at = {}) {
    auto& quibbet = static_cast<Quibbet&>(world.Spawn(def, nullptr, at));
    quibbet.clock = 1.0f;  // the level has been running a while
    quibbet.SetInstanceId(nextId++);
    return quibbet;
  }
  void Tick(GenericNpc& npc) {
    npc.animationUpdated = true;
    npc.UpdateAnimation(TickLength);
    npc.clock += TickLength;
  }
  // Through the burst (71) into the reaction loop.
  void Release(Quibbet& quibbet) {
    Tick(quibbet);
    ASSERT_TRUE(quibbet.IsAnimationPlaying(71));
    test::FinishAnimation(quibbet);
    Tick(quibbet);
    ASSERT_TRUE(quibbet.IsAnimationPlaying(77) || quibbet.IsAnimationPlaying(78));
  }
  int Count(const std::string& line) const { return static_cast<int>(std::count(world.sound.log.begin(), world.sound.log.end(), line)); }

  NpcWorld world;
  std::uint32_t nextId = 7;
  QuibbetBoomDef* boom = nullptr;
};

TEST_F(QuibbetTest, OnlyThePlayersAttackTouchesIt) {
  Player& player = world.AddPlayer({50.0f, 0.0f, 0.0f});
  Quibbet& quibbet = Make("quibbet_2");
  GenericNpc& other = world.Spawn(world.Def("skel_ranged"));
  const float health = quibbet.health;
  quibbet.TakeDamage(10.0f, nullptr);
  quibbet.TakeDamage(10.0f, &other);
  EXPECT_FALSE(quibbet.touched);
  EXPECT_TRUE(quibbet.IsTargetable());
  quibbet.TakeDamage(10.0f, &player);
  EXPECT_TRUE(quibbet.touched);
  EXPECT_FALSE(quibbet.IsTargetable());
  EXPECT_FLOAT_EQ(quibbet.health, health) << "it takes no damage";
}

TEST_F(QuibbetTest, TouchedItBurstsWaitsForThePlayerAndIsCountedOnce) {
  Player& player = world.AddPlayer({50.0f, 0.0f, 0.0f});
  Quibbet& quibbet = Make("quibbet_2");
  ASSERT_EQ(quibbet.mode, 0);
  quibbet.TakeDamage(1.0f, &player);
  world.sound.log.clear();
  Release(quibbet);
  EXPECT_EQ(boom->spawned, 1);
  EXPECT_EQ(Count("play on " + std::to_string(kCageSample)), 1);
  EXPECT_EQ(Count("play on " + std::to_string(kFreedLoopSample)), 1) << "the freed loop";
  EXPECT_NE(quibbet.kindVoice, 0u);
  // It waits in its loop until the player comes within 9.
  for (const float distance : {20.0f, 9.0f}) {
    player.SetTranslate({distance, 0.0f, 0.0f});
    for (int i = 0; i < 30; ++i) Tick(quibbet);
    EXPECT_EQ(world.level.QuibbetsFound, 0) << distance;
    EXPECT_FLOAT_EQ(quibbet.teleportTime, -1.0f);
  }
  player.SetTranslate({8.9f, 0.0f, 0.0f});
  world.sound.playing = true;
  const std::uint32_t freedLoop = quibbet.kindVoice;
  Tick(quibbet);
  world.sound.playing = false;
  EXPECT_EQ(world.level.QuibbetsFound, 1);
  EXPECT_EQ(world.level.CollectedQuibbets, std::vector<std::uint32_t>{7});
  EXPECT_EQ(quibbet.kindVoice, 0u);
  EXPECT_EQ(Count("stop " + std::to_string(freedLoop)), 1) << "the freed loop stops";
  EXPECT_EQ(Count("play " + std::to_string(kPlingSample)), 1);
  EXPECT_TRUE(quibbet.IsSequencePlaying("teleport"));
  ni::NiPoint3 centre;
  quibbet.body->GetPosition(centre);
  quibbet.ApplyMovement({}, ni::NiMatrix3());
  ni::NiPoint3 unmoved;
  quibbet.body->GetPosition(unmoved);
  EXPECT_EQ(unmoved, centre) << "not lowered before a second of teleport";
  // The teleport runs to its end: counted once, the light fading, then the mesh hidden.
  ni::NiAVObject* mesh = FindObjectByName(quibbet.model.Get(), "Quibbet_MESH");
  ASSERT_NE(mesh, nullptr);
  const int ticks = static_cast<int>(kTeleportSeconds / TickLength) + 2;
  for (int i = 0; i < ticks; ++i) {
    Tick(quibbet);
    if (i == 0) {
      auto* light = dynamic_cast<ni::NiLight*>(FindObjectByName(mesh, "QUIBBETLIGHT"));
      ASSERT_NE(light, nullptr);
      EXPECT_NEAR(light->dimmer, (2.0f - TickLength) / kTeleportSeconds, 1e-5f) << "(2 - t) / D";
    }
  }
  EXPECT_EQ(world.level.QuibbetsFound, 1);
  EXPECT_EQ(world.level.CollectedQuibbets.size(), 1u);
  EXPECT_FLOAT_EQ(quibbet.teleportTime, kTeleportSeconds);
  EXPECT_NE(mesh->flags & ni::NiAVObject::kAppCulled, 0) << "hidden, with no \"Quibbet_Teleport\" in the level";
  auto* light = dynamic_cast<ni::NiLight*>(FindObjectByName(mesh, "QUIBBETLIGHT"));
  EXPECT_LT(light->dimmer, 0.05f);
  // Later, its body settles 2 lower, once, and the model stands 2 up in it.
  quibbet.ApplyMovement({}, ni::NiMatrix3());
  quibbet.ApplyMovement({}, ni::NiMatrix3());
  ni::NiPoint3 settled;
  quibbet.body->GetPosition(settled);
  EXPECT_FLOAT_EQ(centre.y - settled.y, 2.0f);
  EXPECT_EQ(quibbet.model->local.translation, (ni::NiPoint3{0.0f, 2.0f, 0.0f}));
}

// A geometry mesh holds no children: its light goes beside it, and is found there on every
// later tick of the teleport, so there is one light that fades.
TEST_F(QuibbetTest, TheLightOfAGeometryMeshIsMadeOnce) {
  Player& player = world.AddPlayer({50.0f, 0.0f, 0.0f});
  Quibbet& quibbet = Make("quibbet_2", {}, true);
  ni::NiAVObject* mesh = FindObjectByName(quibbet.model.Get(), "Quibbet_MESH");
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(dynamic_cast<ni::NiNode*>(mesh), nullptr);
  ni::NiNode* parent = mesh->GetParent();
  ASSERT_NE(parent, nullptr);
  quibbet.TakeDamage(1.0f, &player);
  Release(quibbet);
  player.SetTranslate({5.0f, 0.0f, 0.0f});
  Tick(quibbet);
  ASSERT_EQ(world.level.QuibbetsFound, 1);
  for (int i = 0; i < 60; ++i) Tick(quibbet);
  int lights = 0;
  for (const ni::NiPointer<ni::NiAVObject>& child : parent->GetChildren()) {
    if (child && child->name == "QUIBBETLIGHT") ++lights;
  }
  EXPECT_EQ(lights, 1);
  auto* light = dynamic_cast<ni::NiLight*>(FindObjectByName(parent, "QUIBBETLIGHT"));
  ASSERT_NE(light, nullptr);
  EXPECT_NEAR(light->dimmer, (2.0f - 60 * TickLength) / kTeleportSeconds, 1e-4f) << "one light, fading";
}

// A definition shares its models out again: a quibbet that goes (its stage unloaded, or its
// model let go far from the camera) leaves its model to the next quibbet of the definition.
// That one stands and teleports as the first did: not lifted by the first one's settling,
// and with a light of its own that fades from full, not the first one's faded light.
TEST_F(QuibbetTest, TheNextQuibbetOnAModelTheFirstLeftStandsAndTeleportsAsTheFirstDid) {
  Player& player = world.AddPlayer({50.0f, 0.0f, 0.0f});
  GenericNPCDef& def = MakeDef("quibbet_2");
  auto teleportOnce = [&](Quibbet& quibbet) -> float {
    player.SetTranslate({50.0f, 0.0f, 0.0f});
    quibbet.TakeDamage(1.0f, &player);
    Release(quibbet);
    player.SetTranslate({5.0f, 0.0f, 0.0f});
    Tick(quibbet);  // counted; the teleport starts
    Tick(quibbet);
    ni::NiAVObject* mesh = FindObjectByName(quibbet.model.Get(), "Quibbet_MESH");
    auto* light = mesh != nullptr ? dynamic_cast<ni::NiLight*>(FindObjectByName(mesh, "QUIBBETLIGHT")) : nullptr;
    return light != nullptr ? light->dimmer : -1.0f;
  };
  Quibbet& first = Make(def);
  ni::NiAVObject* model = first.model.Get();
  const float standing = model->local.translation.y;
  EXPECT_NEAR(teleportOnce(first), (2.0f - TickLength) / kTeleportSeconds, 1e-5f);
  for (int i = 0; i < static_cast<int>(kTeleportSeconds / TickLength) + 2; ++i) Tick(first);
  first.ApplyMovement({}, ni::NiMatrix3());
  ASSERT_EQ(model->local.translation.y, 2.0f) << "settled";
  world.npcs.erase(world.npcs.begin());  // its model goes back to the definition

  Quibbet& second = Make(def);
  ASSERT_EQ(second.model.Get(), model) << "the definition hands out the model the first left";
  ni::NiAVObject* mesh = FindObjectByName(model, "Quibbet_MESH");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->flags & ni::NiAVObject::kAppCulled, 0) << "shown";
  EXPECT_EQ(model->local.translation.y, standing) << "stands where the first stood before it settled";
  EXPECT_EQ(FindObjectByName(mesh, "QUIBBETLIGHT"), nullptr) << "no light before its teleport";
  EXPECT_NEAR(teleportOnce(second), (2.0f - TickLength) / kTeleportSeconds, 1e-5f) << "its light fades from full";
  EXPECT_EQ(world.level.QuibbetsFound, 2);
}

// A model without reaction animations stays on its burst: one freed loop, and it still
// leaves when the player comes.
TEST(QuibbetWithoutReactionsTest, ItStartsOneLoopAndStillLeaves) {
  NpcWorld world;
  const std::vector<NpcAnimation> animations = {{0}, {71, 0.5f}};
  test::CharacterArchiveBuilder archive = KindArchive("Npc_ROOTBONE:Animation (Translational)", animations);
  archive.namedNodes.push_back("Quibbet_MESH");
  archive.Add(test::Seq("teleport", kTeleportSeconds));
  GenericNPCDef& def = world.Def("quibbet_2", animations, archive);
  def.AddSoundEvent(kFreedLoopSample, 22);
  ASSERT_EQ(def.deathCount, 0);
  Player& player = world.AddPlayer({50.0f, 0.0f, 0.0f});
  auto& quibbet = static_cast<Quibbet&>(world.Spawn(def, nullptr, {}));
  quibbet.clock = 1.0f;
  auto tick = [&] {
    quibbet.animationUpdated = true;
    quibbet.UpdateAnimation(TickLength);
    quibbet.clock += TickLength;
  };
  quibbet.TakeDamage(1.0f, &player);
  tick();
  ASSERT_TRUE(quibbet.IsAnimationPlaying(71));
  test::FinishAnimation(quibbet);
  for (int i = 0; i < 30; ++i) tick();
  const auto plays = std::count(world.sound.log.begin(), world.sound.log.end(),
                                "play on " + std::to_string(kFreedLoopSample));
  EXPECT_EQ(plays, 1) << "one freed loop, held by its handle";
  EXPECT_NE(quibbet.kindVoice, 0u);
  player.SetTranslate({8.0f, 0.0f, 0.0f});
  world.sound.playing = true;
  tick();
  world.sound.playing = false;
  EXPECT_EQ(world.level.QuibbetsFound, 1);
  EXPECT_EQ(quibbet.kindVoice, 0u) << "the loop stops as it leaves";
  EXPECT_TRUE(quibbet.IsSequencePlaying("teleport"));
}

TEST_F(QuibbetTest, OnAPlinthTheApproachTouchesItAndItLeavesAtOnce) {
  Player& player = world.AddPlayer({20.0f, 0.0f, 0.0f});
  Quibbet& quibbet = Make("quibbet_4", {0.0f, 10.0f, 0.0f});
  ASSERT_EQ(quibbet.mode, 1);
  const ni::NiPoint3 foot = quibbet.GetTranslate();
  EXPECT_FLOAT_EQ(foot.y, 5.5f) << "sunk by 4.5";
  // The plinth hides once it moves, and its body rests.
  quibbet.ApplyMovement({}, ni::NiMatrix3());
  EXPECT_NE(FindObjectByName(quibbet.model.Get(), "Plinth")->flags & ni::NiAVObject::kAppCulled, 0);
  EXPECT_FALSE(quibbet.body->active);
  // Within 6 of the point 3 above its feet.
  player.SetTranslate(foot + ni::NiPoint3{6.0f, 3.0f, 0.0f});
  Tick(quibbet);
  EXPECT_FALSE(quibbet.touched);
  player.SetTranslate(foot + ni::NiPoint3{5.9f, 3.0f, 0.0f});
  world.sound.log.clear();
  Tick(quibbet);
  EXPECT_TRUE(quibbet.touched);
  EXPECT_EQ(Count("play " + std::to_string(kPlingSample)), 1);
  EXPECT_EQ(boom->spawned, 2) << "the approach and the burst";
  test::FinishAnimation(quibbet);
  Tick(quibbet);
  // Far away again: in this mode the teleport does not wait.
  player.SetTranslate({100.0f, 0.0f, 0.0f});
  world.sound.log.clear();
  Tick(quibbet);
  EXPECT_EQ(world.level.QuibbetsFound, 1);
  EXPECT_EQ(Count("play " + std::to_string(kPlingSample)), 0) << "no second pling on a plinth";
}

}  // namespace
}  // namespace zov::game
