// Enemy kinds in the synthetic level, run by the session's ticks: a GoonSneak that throws a
// grenade at the player and a SkeletonKamikaze that runs at the player and blows up.
#include <gtest/gtest.h>

#include <cmath>

#include "characters/CharacterDefFactory.h"
#include "characters/Player.h"
#include "effects/EffectDefFactory.h"
#include "effects/PickupHooks.h"
#include "effects/Projectile.h"
#include "effects/ProjectileDef.h"
#include "npcs/NpcKinds.h"
#include "gamedata/XbeImage.h"
#include "scene/NiStream.h"
#include "tests/fixtures/CharacterArchiveBuilder.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/world/LevelLoadTestKit.h"
#include "world/Session.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

// A sequence per animation index with its length and text keys.
struct KindLevelAnimation {
  unsigned index;
  float duration = 1.0f;
  std::vector<fixtures::CharacterArchiveBuilder::TextKey> keys = {};
};

// The animation names of the process's default.xbe, unless another test loaded them.
void LoadKindLevelAnimationNames() {
  static const bool names = [] {
    std::string error;
    return platform::LoadXbeImage(fixtures::XbeBuilder().PlaceAnimationNames().Build(), &error);
  }();
  (void)names;
}

// An archive with the attack node "tip" and the given sequences, indexed and named.
std::vector<std::uint8_t> KindLevelArchive(const std::vector<KindLevelAnimation>& animations,
                                           const std::vector<std::string>& named) {
  fixtures::CharacterArchiveBuilder archive;
  archive.rootBone = "Kind_ROOTBONE:Animation (Translational)";
  archive.namedNodes = {"Head", "R_Hand", "tip"};
  archive.models = 2;  // the kamikaze is the second variant
  for (const KindLevelAnimation& a : animations) {
    fixtures::CharacterArchiveBuilder::Sequence sequence;
    sequence.name = fixtures::XbeBuilder::AnimationName(a.index);
    sequence.duration = a.duration;
    sequence.textKeys = a.keys;
    archive.Add(sequence);
  }
  for (const std::string& name : named) {
    fixtures::CharacterArchiveBuilder::Sequence sequence;
    sequence.name = name;
    archive.Add(sequence);
  }
  return archive.Build();
}

struct NpcKindsLevel {
  NpcKindsLevel() {
    LoadKindLevelAnimationNames();
    InstallEffectHooks();
    InstallPickupHooks();
    InstallCharacterHooks();
    InstallNpcHooks();
    fixtures::TestLevelOptions options;
    options.npcs = true;
    level = std::make_unique<test::HostlessTestLevel>(options);
    loaded = level->Load();
    // These synthetic kinds carry no AI profile: the test makes the requests their agents
    // would, and the agents stand aside.
    if (loaded) level->Level().AiActive = false;
  }

  // A kind of the given def name, made by the factory into the stage, facing +x.
  GenericNpc& Spawn(const char* defName, const char* instance, const std::vector<KindLevelAnimation>& animations,
                    const std::vector<std::string>& namedSequences, const ni::NiPoint3& at) {
    LevelData& data = level->Level();
    auto def = std::make_unique<GenericNPCDef>(defName);
    const std::vector<std::uint8_t> bytes = KindLevelArchive(animations, namedSequences);
    ni::NiStream stream;
    stream.Load(bytes.data(), bytes.size());
    def->OnArchiveLoaded(stream, {});
    def->ComputeVariantCounts();
    def->sneakSpeed = 5.0f, def->walkSpeed = 10.0f, def->runSpeed = 20.0f, def->rotSpeed = 2.0f;
    def->alertRadius = 200.0f;
    if (shell == nullptr) shell = static_cast<ProjectileDef*>(data.Defs->Add(std::make_unique<ProjectileDef>("grenade shell")));
    def->primaryWeaponDef = shell;
    GenericNPCDef& kept = *static_cast<GenericNPCDef*>(data.Defs->Add(std::move(def)));
    // The stage owns it: its frames make the model, and it goes with the stage.
    Stage* stage = data.FindStage("StageA");
    return *static_cast<GenericNpc*>(kept.Spawn(data, stage, at, ni::NiMatrix3(), instance));
  }
  // One tick and one drawn frame.
  void Step() {
    level->TheSession().Update();
    level->TheSession().UpdateFrameObjects(TickLength);
  }

  std::unique_ptr<test::HostlessTestLevel> level;
  bool loaded = false;
  ProjectileDef* shell = nullptr;  // no scene: its shots keep what the thrower sets
};

// What the AI asks once it sees the player: a shot toward the player's target point.
void AskForAShotAtThePlayer(GenericNpc& npc, Player& player) {
  ni::NiPoint3 d = player.GetTargetPoint() - npc.GetTargetPoint();
  ni::NiPoint3::Normalize(d);
  npc.RequestShotToward(0, d);
}

TEST(NpcKindsLevelTest, AGoonSneakDrawsAndThrowsAGrenadeAtThePlayer) {
  NpcKindsLevel world;
  ASSERT_TRUE(world.loaded) << world.level->loaded.error;
  LevelData& data = world.level->Level();
  ASSERT_NE(data.Player, nullptr);
  Player& player = *data.Player;
  // Along z = 15, clear of the stage's crate, ladder and door.
  player.SetTranslate({15.0f, 0.0f, 15.0f});
  const std::vector<KindLevelAnimation> animations = {{0},
                                                {13},
                                                {47},
                                                {77},
                                                {226, 0.3f},
                                                {227, 0.3f},
                                                {228, 1.0f},
                                                {230, 0.4f, {{0.2f, "morph:throw_grenade"}}}};
  auto& sneak = static_cast<GoonSneak&>(world.Spawn("goonsneak", "sneak1", animations, {}, {-15.0f, 0.0f, 15.0f}));
  world.Step();
  ASSERT_TRUE(sneak.model);

  bool drew = false, threw = false;
  Projectile* grenade = nullptr;
  for (int tick = 0; tick < 240 && grenade == nullptr; ++tick) {
    AskForAShotAtThePlayer(sneak, player);
    world.Step();
    drew = drew || sneak.IsAnimationPlaying(227);
    threw = threw || sneak.IsAnimationPlaying(230);
    for (GameObject* o = data.NextObject(nullptr); o != nullptr; o = data.NextObject(o)) {
      if (auto* shot = dynamic_cast<Projectile*>(o); shot != nullptr && shot->DefRef == world.shell) {
        EXPECT_EQ(grenade, nullptr) << "one grenade";
        grenade = shot;
      }
    }
  }
  EXPECT_TRUE(drew);
  EXPECT_TRUE(threw);
  ASSERT_NE(grenade, nullptr);
  EXPECT_EQ(grenade->InstanceName.value_or(""), "Enemy-Laser");
  EXPECT_EQ(grenade->shooter, &sneak);
  EXPECT_EQ(grenade->blastMode, Projectile::kGroundBlast);
  // About 30 units away: speed 40 and a climb of 30 x 0.0125 toward the player.
  EXPECT_FLOAT_EQ(grenade->speed, 40.0f);
  const ni::NiPoint3 flight = grenade->GetRotate().GetColumn(0);
  EXPECT_GT(flight.x, 0.9f);
  EXPECT_NEAR(flight.y / flight.x, 0.375f, 0.02f);

  // No more requests: the throw ends and the goon is back to its idle.
  for (int tick = 0; tick < 120 && sneak.throwing; ++tick) world.Step();
  EXPECT_FALSE(sneak.throwing);
}

TEST(NpcKindsLevelTest, ASkeletonKamikazeRunsAtThePlayerAndBlowsUp) {
  NpcKindsLevel world;
  ASSERT_TRUE(world.loaded) << world.level->loaded.error;
  LevelData& data = world.level->Level();
  ASSERT_NE(data.Player, nullptr);
  Player& player = *data.Player;
  player.SetTranslate({5.0f, 0.0f, 15.0f});
  const std::vector<KindLevelAnimation> animations = {{0}, {13}, {47}, {77, 0.5f}};
  auto& kamikaze =
      static_cast<SkeletonKamikaze&>(world.Spawn("skel_ranged", "kami:2", animations, {"kamikazerun"}, {-15.0f, 0.0f, 15.0f}));
  world.Step();
  ASSERT_TRUE(kamikaze.model);
  ASSERT_NE(kamikaze.animationTable[47], nullptr) << "the shot request needs the attack";

  AskForAShotAtThePlayer(kamikaze, player);
  world.Step();
  EXPECT_TRUE(kamikaze.fuseLit) << "lit at the AI's request";
  const float before = player.health;
  const float start = kamikaze.GetTranslate().x;
  int ticks = 0;
  for (; ticks < 600 && kamikaze.health > 0.0f; ++ticks) world.Step();
  EXPECT_LE(kamikaze.health, 0.0f);
  EXPECT_LT(ticks * TickLength, 7.5f) << "set off by touching the player, not by the fuse";
  EXPECT_GT(kamikaze.GetTranslate().x - start, 10.0f) << "it ran at the player";
  EXPECT_LT(player.health, before) << "the radius-10 blast hurts the player";
  for (int tick = 0; tick < 10; ++tick) world.Step();
  EXPECT_TRUE(kamikaze.IsAnimationPlaying(77));
}

}  // namespace
}  // namespace zov::game
