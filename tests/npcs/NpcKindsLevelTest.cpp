// Enemy kinds in the synthetic level, run by the session's ticks with their AI agents
// thinking: a GoonSneak that throws a grenade at the player and a SkeletonKamikaze that runs
// at the player and blows up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "characters/CharacterDefFactory.h"
#include "characters/Player.h"
#include "effects/EffectDefFactory.h"
#include "effects/Projectile.h"
#include "effects/ProjectileDef.h"
#include "npcs/AiAgent.h"
#include "npcs/AiProfile.h"
#include "npcs/NpcKinds.h"
#include "gamedata/XbeImage.h"
#include "scene/NiStream.h"
#include "tests/characters/CharacterTestKit.h"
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
    test::LoadAnimationNames();
    fixtures::TestLevelOptions options;
    options.npcs = true;
    level = std::make_unique<test::HostlessTestLevel>(options);
    loaded = level->Load();
  }

  // The tuning a level script hands these kinds' agents (as its AISetProfile would): they see
  // the player 60 units off and throw or shoot from up to 40, so the goon throws from where
  // it stands.
  static AiProfile KindLevelProfile() {
    AiProfile profile;
    profile.sightRange = 60.0f;
    profile.rangedRange = 40.0f;
    profile.ComputeSquares();
    return profile;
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
    auto& npc = *static_cast<GenericNpc*>(kept.Spawn(data, stage, at, ni::NiMatrix3(), instance));
    if (npc.aiAgent) npc.aiAgent->SetProfile(KindLevelProfile());
    return npc;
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

// The shots of the given def now in the level.
std::vector<Projectile*> KindLevelShotsOf(LevelData& data, const Def* def) {
  std::vector<Projectile*> shots;
  for (GameObject* o = data.NextObject(nullptr); o != nullptr; o = data.NextObject(o)) {
    if (auto* shot = dynamic_cast<Projectile*>(o); shot != nullptr && shot->DefRef == def) shots.push_back(shot);
  }
  return shots;
}

TEST(NpcKindsLevelTest, AGoonSneakDrawsAndThrowsAGrenadeAtThePlayer) {
  NpcKindsLevel world;
  ASSERT_TRUE(world.loaded) << world.level->loaded.error;
  LevelData& data = world.level->Level();
  ASSERT_TRUE(data.AiActive);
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
  ASSERT_TRUE(sneak.aiAgent);

  // Only the agent asks: the goon sees the player, turns to it and throws.
  bool drew = false, threw = false;
  Projectile* grenade = nullptr;
  int tick = 0;
  for (; tick < 600 && grenade == nullptr; ++tick) {
    world.Step();
    drew = drew || sneak.IsAnimationPlaying(227);
    threw = threw || sneak.IsAnimationPlaying(230);
    const std::vector<Projectile*> shots = KindLevelShotsOf(data, world.shell);
    ASSERT_LE(shots.size(), 1u) << "one grenade a throw";
    if (!shots.empty()) grenade = shots.front();
  }
  EXPECT_EQ(sneak.aiAgent->mode, AiMode::Attack);
  EXPECT_TRUE(drew);
  EXPECT_TRUE(threw);
  ASSERT_NE(grenade, nullptr) << "no throw in " << tick << " ticks";
  EXPECT_EQ(grenade->InstanceName.value_or(""), "Enemy-Laser");
  EXPECT_EQ(grenade->shooter, &sneak);
  EXPECT_EQ(grenade->blastMode, Projectile::kGroundBlast);
  // It threw from where it stood, about 30 units away: speed 40 and a climb of 30 x 0.0125
  // toward the player.
  EXPECT_NEAR(sneak.GetTranslate().x, -15.0f, 0.5f);
  EXPECT_FLOAT_EQ(grenade->speed, 40.0f);
  const ni::NiPoint3 flight = grenade->GetRotate().GetColumn(0);
  EXPECT_GT(flight.x, 0.9f);
  EXPECT_NEAR(flight.y / flight.x, 0.375f, 0.02f);

  // The throw ends with that one grenade and the goon is back to its idle.
  std::vector<Projectile*> seen = {grenade};
  for (int t = 0; t < 600 && sneak.throwing; ++t) {
    world.Step();
    for (Projectile* shot : KindLevelShotsOf(data, world.shell)) {
      if (std::find(seen.begin(), seen.end(), shot) == seen.end() && sneak.throwing) {
        ADD_FAILURE() << "a second grenade in one throw";
        seen.push_back(shot);
      }
    }
  }
  EXPECT_FALSE(sneak.throwing);
}

TEST(NpcKindsLevelTest, ASkeletonKamikazeRunsAtThePlayerAndBlowsUp) {
  NpcKindsLevel world;
  ASSERT_TRUE(world.loaded) << world.level->loaded.error;
  LevelData& data = world.level->Level();
  ASSERT_TRUE(data.AiActive);
  ASSERT_NE(data.Player, nullptr);
  Player& player = *data.Player;
  player.SetTranslate({5.0f, 0.0f, 15.0f});
  const std::vector<KindLevelAnimation> animations = {{0}, {13}, {47}, {77, 0.5f}};
  auto& kamikaze =
      static_cast<SkeletonKamikaze&>(world.Spawn("skel_ranged", "kami:2", animations, {"kamikazerun"}, {-15.0f, 0.0f, 15.0f}));
  world.Step();
  ASSERT_TRUE(kamikaze.model);
  ASSERT_TRUE(kamikaze.aiAgent);
  ASSERT_NE(kamikaze.animationTable[47], nullptr) << "the shot request needs the attack";

  // The agent sees the player 20 units off and asks for a shot: that lights the fuse.
  const float start = kamikaze.GetTranslate().x;
  int lit = 0;
  for (; lit < 300 && !kamikaze.fuseLit; ++lit) world.Step();
  ASSERT_TRUE(kamikaze.fuseLit) << "lit at the AI's request";
  EXPECT_EQ(kamikaze.aiAgent->mode, AiMode::Attack);
  const float before = player.health;
  int ticks = 0;
  for (; ticks < 600 && kamikaze.health > 0.0f; ++ticks) world.Step();
  EXPECT_LE(kamikaze.health, 0.0f);
  EXPECT_LT(ticks * TickLength, 7.5f) << "set off by touching the player, not by the fuse";
  EXPECT_GT(kamikaze.GetTranslate().x - start, 10.0f) << "it ran at the player";
  EXPECT_LT(player.health, before) << "the radius-10 blast hurts the player";
  for (int tick = 0; tick < 10; ++tick) world.Step();
  EXPECT_TRUE(kamikaze.IsAnimationPlaying(77));
}

// The guard's move loop starts with its patrol and fades in over half a second in the ticks
// the session runs, where the NPC's own loop upkeep runs right after the guard's animation.
TEST(NpcKindsLevelTest, APatrolGuardsMoveLoopPlaysAndFadesInAsItPatrols) {
  NpcKindsLevel world;
  ASSERT_TRUE(world.loaded) << world.level->loaded.error;
  LevelData& data = world.level->Level();
  ASSERT_NE(data.Player, nullptr);
  data.Player->SetTranslate({15.0f, 0.0f, 15.0f});
  const std::vector<KindLevelAnimation> animations = {{0},   {13},  {47},  {77},  {194, 0.5f},
                                                      {195}, {196}, {201}, {206}, {207}};
  auto& guard = static_cast<PatrolGuard&>(world.Spawn("patrol_guard", "guard", animations, {}, {-15.0f, 0.0f, 15.0f}));
  constexpr std::uint32_t kLoopSample = 6;
  guard.NpcDef().AddSoundEvent(kLoopSample, 106);  // the large guard's move loop
  test::FakeSound& sound = world.level->sound;
  sound.playing = true;  // a voice plays until it is stopped
  const std::string started = "play on " + std::to_string(kLoopSample);
  int tick = 0;
  for (; tick < 600 && std::find(sound.log.begin(), sound.log.end(), started) == sound.log.end(); ++tick) world.Step();
  ASSERT_TRUE(guard.IsAnimationPlaying(194)) << "no patrol in " << tick << " ticks";
  ASSERT_FALSE(sound.volumes.empty());
  const std::uint32_t loop = sound.volumes.back().first;
  EXPECT_EQ(sound.volumes.back().second, 0.0f) << "it starts silent";
  const auto loudness = [&] {
    float last = -1.0f;
    for (const auto& [voice, volume] : sound.volumes)
      if (voice == loop) last = volume;
    return last;
  };
  for (int i = 0; i < 15; ++i) world.Step();
  EXPECT_NEAR(loudness(), 0.5f, 1e-4f);
  for (int i = 0; i < 20; ++i) world.Step();
  EXPECT_NEAR(loudness(), 1.0f, 1e-4f);
  EXPECT_EQ(std::count(sound.log.begin(), sound.log.end(), "stop " + std::to_string(loop)), 0);
  EXPECT_TRUE(guard.IsAnimationPlaying(195)) << "still patrolling";
  EXPECT_FALSE(guard.unalerted);
}

}  // namespace
}  // namespace zov::game
