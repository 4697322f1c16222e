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
#include "effects/FireNatives.h"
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
#include "world/Camera.h"
#include "world/DefScene.h"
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
                                           const std::vector<std::string>& named,
                                           const std::vector<std::string>& extraNodes = {}) {
  fixtures::CharacterArchiveBuilder archive;
  archive.rootBone = "Kind_ROOTBONE:Animation (Translational)";
  archive.namedNodes = {"Head", "R_Hand", "tip"};
  archive.namedNodes.insert(archive.namedNodes.end(), extraNodes.begin(), extraNodes.end());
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
  explicit NpcKindsLevel(bool fullEffects = false) {
    test::LoadAnimationNames();
    fixtures::TestLevelOptions options;
    options.npcs = true;
    options.fullEffects = fullEffects;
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
    const std::vector<std::uint8_t> bytes = KindLevelArchive(animations, namedSequences, extraNodes);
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
  std::vector<std::string> extraNodes;  // more named nodes in the models Spawn makes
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

// Beyond half its range from the camera the guard's move loop stops; a guard still patrolling
// (in 195, whose start began the loop) when the camera comes back near patrols with its loop
// again, fading in as before.
TEST(NpcKindsLevelTest, APatrolGuardsMoveLoopComesBackWithTheCamera) {
  NpcKindsLevel world;
  ASSERT_TRUE(world.loaded) << world.level->loaded.error;
  LevelData& data = world.level->Level();
  ASSERT_NE(data.Player, nullptr);
  ASSERT_TRUE(data.CameraRef);
  data.Player->SetTranslate({15.0f, 0.0f, 15.0f});
  const std::vector<KindLevelAnimation> animations = {{0},   {13},  {47},  {77},  {194, 0.5f},
                                                      {195}, {196}, {201}, {206}, {207}};
  auto& guard = static_cast<PatrolGuard&>(world.Spawn("patrol_guard", "guard", animations, {}, {-15.0f, 0.0f, 15.0f}));
  constexpr std::uint32_t kLoopSample = 6;
  guard.NpcDef().AddSoundEvent(kLoopSample, 106);  // the large guard's move loop
  test::FakeSound& sound = world.level->sound;
  sound.playing = true;  // a voice plays until it is stopped
  const std::string started = "play on " + std::to_string(kLoopSample);
  auto starts = [&] { return std::count(sound.log.begin(), sound.log.end(), started); };
  // A script's static camera, the given distance from the guard along z.
  auto cameraAt = [&](float distance, int steps) {
    const ni::NiPoint3 at = guard.GetTranslate() + ni::NiPoint3{0.0f, 5.0f, distance};
    data.CameraRef->SetStatic(&at, nullptr);
    for (int i = 0; i < steps; ++i) world.Step();
  };
  const float half = guard.drawDistance * 0.5f;
  cameraAt(20.0f, 1);
  for (int tick = 0; tick < 600 && starts() == 0; ++tick) world.Step();
  cameraAt(20.0f, 40);
  ASSERT_TRUE(guard.IsAnimationPlaying(195)) << "patrolling";
  ASSERT_EQ(starts(), 1);
  const std::uint32_t loop = sound.volumes.back().first;
  cameraAt(half + 20.0f, 30);
  ASSERT_LT(guard.distanceToCamera, guard.drawDistance) << "in range: the guard's sounds run";
  EXPECT_EQ(std::count(sound.log.begin(), sound.log.end(), "stop " + std::to_string(loop)), 1);
  EXPECT_EQ(starts(), 1) << "silent while the camera is far";
  cameraAt(20.0f, 30);
  ASSERT_TRUE(guard.IsAnimationPlaying(195)) << "still patrolling";
  EXPECT_EQ(starts(), 2);
  const std::uint32_t again = sound.volumes.empty() ? 0 : sound.volumes.back().first;
  EXPECT_NE(again, loop);
  EXPECT_GT(sound.volumes.back().second, 0.0f) << "fading in";
  sound.playing = false;
}

// A character's model goes back to its definition when the camera leaves it, and the
// definition hands it to the next character of its kind: the fire a script set on the first
// one's head stays with the first, and burns on its head again when its model comes back.
TEST(NpcKindsLevelTest, AModelHandedOnCarriesNoFireOfTheCharacterThatLeftIt) {
  NpcKindsLevel world(true);  // the hair fire's Def
  ASSERT_TRUE(world.loaded) << world.level->loaded.error;
  LevelData& data = world.level->Level();
  ASSERT_TRUE(data.CameraRef);
  world.extraNodes = {"burn"};
  const ni::NiPoint3 atFirst{-15.0f, 0.0f, 15.0f};
  const ni::NiPoint3 atSecond{-15.0f, 0.0f, 615.0f};  // three draw distances apart
  auto cameraBy = [&](const ni::NiPoint3& point, int steps) {
    const ni::NiPoint3 at = point + ni::NiPoint3{0.0f, 5.0f, 20.0f};
    data.CameraRef->SetStatic(&at, nullptr);  // as a script's static camera
    for (int i = 0; i < steps; ++i) world.Step();
  };
  auto burning = [](Character& character) -> std::size_t {
    if (!character.model) return 0;
    auto* burn = dynamic_cast<ni::NiNode*>(FindObjectByName(character.model.Get(), "burn"));
    return burn != nullptr ? burn->GetChildCount() : 99;
  };
  cameraBy(atFirst, 1);
  auto& first = static_cast<Character&>(world.Spawn("pyrrik_kind", "mr_pyrrik", {{0}, {13}, {77}}, {}, atFirst));
  cameraBy(atFirst, 2);
  ASSERT_TRUE(first.model);
  ZsSetFireToPyrriksHead(data, "mr_pyrrik");
  ASSERT_EQ(burning(first), 1u);
  GameObject* fire = first.inventory.NextObject(nullptr);
  ASSERT_NE(fire, nullptr);
  ni::NiAVObject* firstModel = first.model.Get();

  cameraBy(atSecond, 2);
  ASSERT_FALSE(first.model) << "out of range, its model went back";
  Stage* stage = data.FindStage("StageA");
  auto& def = static_cast<GenericNpc&>(first).NpcDef();
  auto& second = *static_cast<Character*>(def.Spawn(data, stage, atSecond, ni::NiMatrix3(), "second"));
  cameraBy(atSecond, 2);
  ASSERT_EQ(second.model.Get(), firstModel) << "the second takes the first one's model";
  EXPECT_EQ(burning(second), 0u) << "and no fire with it";

  cameraBy(atFirst, 2);
  ASSERT_TRUE(first.model);
  EXPECT_EQ(burning(first), 1u) << "the first burns on";
  ASSERT_EQ(first.inventory.NextObject(nullptr), fire);
  auto* burn = FindObjectByName(first.model.Get(), "burn");
  EXPECT_EQ(fire->Node->GetParent(), burn);
  ZsPutOutFireInPyrriksHead(data);
  EXPECT_EQ(burning(first), 0u);
}

}  // namespace
}  // namespace zov::game
