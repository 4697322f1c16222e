// The player's movement as the level sees it: the effects its landings, footsteps and
// Yssel's wind start, the noises the AI hears, the face's lines, the HUD after the spawn
// and Krosso's props.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/GameGlobals.h"
#include "base/Random.h"
#include "characters/CharacterAnimation.h"
#include "characters/Player.h"
#include "characters/PlayerDef.h"
#include "effects/EffectDefFactory.h"
#include "effects/EffectDefs.h"
#include "effects/EmitterDef.h"
#include "effects/Impact.h"
#include "effects/SpriteEmitter.h"
#include "hud/DialogueDisplay.h"
#include "hud/Hud.h"
#include "hud/HudElement.h"
#include "hud/HudIcons.h"
#include "npcs/AiAgent.h"
#include "scene/NiCamera.h"
#include "scene/NiNode.h"
#include "scene/NiStream.h"
#include "script/TriggerManager.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/EffectsScene.h"
#include "tests/fixtures/HudTestLevel.h"
#include "tests/fixtures/LipSyncFiles.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "world/Camera.h"
#include "world/DefScene.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

struct Noise {
  ni::NiPoint3 point;
  float strength;
};

// A level with the synthetic effects scene, the effect Defs asked for, a camera, one pad
// and the player of `defName` standing at `foot` facing +x; the AI's hearing is read from
// the player's own agent, which the level's alerts reach like any other.
// With `animations`, the player's model carries those animation indices.
struct MovementRig {
  explicit MovementRig(const std::string& defName, std::initializer_list<const char*> effects = {},
                       std::initializer_list<unsigned> animations = {}, const char* rootBone = nullptr,
                       ni::NiPoint3 foot = {0.0f, 0.0f, 0.0f})
      : def(defName), pad(&pads, 0) {
    test::LoadAnimationNames();
    SeedRandom(1);
    effectScene = fixtures::WriteEffectsScene({});
    stream.Load(effectScene.data(), effectScene.size());
    level.ScanEffectScene(stream);
    level.Name = "TestLv";
    level.Sound = &sound;
    level.Defs = &library;
    for (const char* name : effects) CreateEffectDef(name, &level, library.Defs);
    sceneCamera = ni::NiNew<ni::NiCamera>();
    sceneCamera->UpdateWorldTransform();
    level.CameraRef = std::make_shared<Camera>(&level);
    level.CameraRef->SetNiCamera(sceneCamera.Get());
    pad.present = true;
    pads.pads[0] = &pad;
    pads.active = &pad;
    level.Pads = &pads;
    def.runSpeed = 15.0f;
    def.walkSpeed = 10.0f;
    def.sneakSpeed = 5.0f;
    player = static_cast<Player*>(def.SpawnPlayer(level, &level, foot, ni::NiMatrix3(), nullptr));
    if (animations.size() != 0) {
      fixtures::CharacterArchiveBuilder archive;
      archive.rootBone = rootBone;
      for (unsigned index : animations) archive.Add(test::Seq(test::Anim(index), 0.25f));
      test::Deliver(def, archive.Build());
      def.ComputeVariantCounts();
      player->Init();
    }
  }

  template <class T>
  T* Find(const char* name) {
    return dynamic_cast<T*>(library.Find(name));
  }
  template <class T = GameObject>
  T* Spawned(const char* defName) {
    Def* found = library.Find(defName);
    return found != nullptr ? dynamic_cast<T*>(found->FirstInstance) : nullptr;
  }
  // The body stands on a triangle of the level's material `material`.
  void StandOn(std::uint32_t material) {
    player->body->grounded = true;
    player->body->contactFlagBytes[0] = 1;
    level.MaterialIds[1] = material;
  }

  fixtures::RecordingGameSound sound;
  DefLibrary library;
  LevelData level;
  PlayerDef def;
  input::PadSet pads;
  input::Pad pad;
  std::vector<std::uint8_t> effectScene;
  ni::NiStream stream;
  ni::NiPointer<ni::NiCamera> sceneCamera;
  Player* player = nullptr;

  // The noises the player's agent heard, each with the strength it was made with: the agent
  // hears a noise weaker by the square of its distance from the agent's eye.
  std::vector<Noise> Noises() const {
    const AiAgent& ear = *player->aiAgent;
    std::vector<Noise> heard;
    for (int i = 0; i < ear.noiseCount; ++i) {
      const AiAgent::NoiseSlot& slot = ear.noises[static_cast<std::size_t>(i)];
      const ni::NiPoint3 d = ear.eye - slot.position;
      heard.push_back({slot.position, slot.strength / (1.0f - d.Dot(d) / ear.profile.hearingRangeSq)});
    }
    return heard;
  }
};

constexpr const char* kKrossoBone = "K_ROOTBONE:Animation (Translational)";
constexpr const char* kVekBone = "Vek_ROOTBONE:Animation (Translational)";
constexpr const char* kRodentBone = "rootbone_plumgart:Animation (Translational)";

TEST(PlayerMovementTest, SlamLandingRaisesSmokeOfTheMaterialParticlesAndAShockwave) {
  struct Case {
    std::uint32_t material;
    bool smoke;
    ni::NiColorA colour;
  };
  for (const Case& c : {Case{5, true, {0.3f, 0.12f, 0.9f, 1.0f}}, Case{10, true, {0.65f, 0.52f, 0.266f, 1.0f}},
                        Case{6, false, {}}}) {
    SCOPED_TRACE(c.material);
    MovementRig rig("krosso", {"effect_smoke", "Punch_Particles", "Krosso_Shockwave"}, {0, 209, 211}, kKrossoBone,
                    {3.0f, 0.0f, 0.0f});
    Player& p = *rig.player;
    ASSERT_EQ(p.characterType, 3u);
    rig.StandOn(c.material);
    p.PlayAnimation(p.animationTable[209], true, true, true, p.clock);
    p.Land(25.0f, 0.0f, 7.5f, 0.0f, 0.0f, {3.0f, 0.0f, 0.0f});
    auto* smoke = rig.Spawned<SpriteEmitter>("effect_smoke");
    EXPECT_EQ(smoke != nullptr, c.smoke);
    if (smoke != nullptr) {
      EXPECT_EQ(smoke->GetTranslate(), (ni::NiPoint3{3.0f, 0.5f, 0.0f}));
      EXPECT_EQ(smoke->FirstColor.r, c.colour.r);
      EXPECT_EQ(smoke->FirstColor.b, c.colour.b);
      EXPECT_EQ(smoke->SecondColor.g, c.colour.g);
      EXPECT_EQ(smoke->Direction, (ni::NiPoint3{1.0f, 0.0f, 0.0f})) << "along the player's forward axis";
      EXPECT_EQ(rig.Find<SpriteEmitterDef>("effect_smoke")->LiveSprite.firstColor.r, 1.0f)
          << "the definition's own colours are back for the next spawn";
    }
    auto* particles = rig.Spawned<EmitterInstance>("Punch_Particles");
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->Direction, (ni::NiPoint3{0.0f, 1.0f, 0.0f}));
    auto* wave = rig.Spawned<Impact>("Krosso_Shockwave");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->InstanceName, "kroswave");
    EXPECT_EQ(wave->Node->local.scale, 2.0f);
    EXPECT_EQ(wave->Node->local.translation, (ni::NiPoint3{3.0f, 0.5f, 0.0f}));
    EXPECT_TRUE(p.IsAnimationPlaying(211));
    EXPECT_EQ(p.health, 75.0f) << "deeper than 21";
    const std::vector<Noise> noises = rig.Noises();
    ASSERT_EQ(noises.size(), 1u);
    EXPECT_FLOAT_EQ(noises[0].strength, 1.0f);
  }
}

TEST(PlayerMovementTest, LandingsAlertTheAiAtThePlayerUnlessTheLandingStillPlays) {
  struct Case {
    const char* name;
    float depth;
    bool landingPlays;
    std::size_t noises;
  };
  for (const Case& c : {Case{"fatal", 40.5f, false, 1}, Case{"hard", 30.0f, false, 1}, Case{"soft", 5.0f, false, 1},
                        Case{"still landing", 5.0f, true, 0}}) {
    SCOPED_TRACE(c.name);
    MovementRig rig("vek", {}, {0, 29}, kVekBone, {2.0f, 0.0f, -1.0f});
    Player& p = *rig.player;
    if (c.landingPlays) p.PlayAnimation(p.animationTable[29], true, true, true, p.clock);
    p.Land(c.depth, 0.0f, 7.5f, 0.0f, 0.0f, p.GetTranslate());
    const std::vector<Noise> noises = rig.Noises();
    ASSERT_EQ(noises.size(), c.noises);
    if (c.noises != 0) {
      EXPECT_EQ(noises[0].point, (ni::NiPoint3{2.0f, 0.0f, -1.0f}));
      EXPECT_FLOAT_EQ(noises[0].strength, 1.0f);
    }
  }
}

TEST(PlayerMovementTest, FootstepsOfKrossoSmokeByMaterialAndTheRodentSplashesOrRumbles) {
  struct Case {
    const char* def;
    std::uint32_t material;
    bool grounded;
    bool smoke;
    ni::NiColorA colour;
  };
  const Case cases[] = {
      {"krosso", 5, true, true, {0.3f, 0.12f, 0.9f, 1.0f}},   {"krosso", 6, true, true, {0.3f, 0.12f, 0.12f, 1.0f}},
      {"krosso", 8, true, true, {0.3f, 0.12f, 0.12f, 1.0f}},  {"krosso", 9, true, true, {0.5f, 0.4f, 0.12f, 1.0f}},
      {"krosso", 10, true, true, {0.65f, 0.52f, 0.266f, 1.0f}}, {"krosso", 1, true, false, {}},
      {"krosso", 3, true, false, {}},                          {"krosso", 2, true, false, {}},
      {"krosso", 5, false, false, {}},                         {"vek", 5, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.def) + " " + std::to_string(c.material) + (c.grounded ? "" : " in the air"));
    MovementRig rig(c.def, {"effect_smoke"}, {}, nullptr, {1.0f, 0.0f, 0.0f});
    rig.StandOn(c.material);
    rig.player->body->grounded = c.grounded;
    rig.player->SpawnFootstepSmoke(static_cast<int>(c.material), true);
    auto* smoke = rig.Spawned<SpriteEmitter>("effect_smoke");
    ASSERT_EQ(smoke != nullptr, c.smoke);
    if (smoke == nullptr) continue;
    // The left foot: one unit against the third axis (+z), raised by 0.2.
    EXPECT_EQ(smoke->GetTranslate(), (ni::NiPoint3{1.0f, 0.2f, -1.0f}));
    EXPECT_EQ(smoke->FirstColor.r, c.colour.r);
    EXPECT_EQ(smoke->FirstColor.g, c.colour.g);
    EXPECT_EQ(smoke->FirstColor.b, c.colour.b);
    EXPECT_EQ(smoke->FirstColor.a, 1.0f);
  }

  MovementRig water("rodent", {"Water_Splash"}, {}, nullptr, {1.0f, 0.0f, 0.0f});
  water.level.CurrentStage = water.level.CreateStage("StageA");
  water.player->SpawnFootstepSmoke(7, false);
  GameObject* splash = water.Spawned("Water_Splash");
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->InstanceName, "Splashive");
  EXPECT_EQ(splash->Node->local.scale, 2.0f);
  EXPECT_EQ(water.player->rumble.remaining[0], 0.0f) << "a splash, no rumble";

  MovementRig dry("rodent", {"Water_Splash"});
  dry.player->SpawnFootstepSmoke(2, false);
  EXPECT_EQ(dry.Spawned("Water_Splash"), nullptr);
  EXPECT_EQ(dry.player->rumble.remaining[0], 0.15f);
  EXPECT_EQ(dry.player->rumble.shape[0], 3);

  // The foot's text key takes the material under the first contact.
  MovementRig keyed("krosso", {"effect_smoke"}, {}, nullptr, {1.0f, 0.0f, 0.0f});
  keyed.StandOn(5);
  keyed.player->OnAnimationEvent(0.0f, "morph:rfdown");
  auto* smoke = keyed.Spawned<SpriteEmitter>("effect_smoke");
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(smoke->GetTranslate(), (ni::NiPoint3{1.0f, 0.2f, 1.0f})) << "the right foot";
  EXPECT_EQ(smoke->FirstColor.b, 0.9f);
}

TEST(PlayerMovementTest, KrossosGroundPunchPuffsParticlesOnHardFloorsElseSmokeOfTheSurface) {
  struct Case {
    std::uint32_t material;
    bool particles;
    ni::NiColorA colour;  // of the smoke, when there are no particles
  };
  const Case cases[] = {
      {1, true, {}},
      {2, true, {}},
      {3, true, {}},
      {5, false, {0.3f, 0.12f, 0.9f, 1.0f}},
      {9, false, {0.5f, 0.4f, 0.12f, 1.0f}},
      {10, false, {0.65f, 0.52f, 0.266f, 1.0f}},
      {8, false, {0.3f, 0.12f, 0.12f, 1.0f}},
      {0, false, {0.3f, 0.12f, 0.12f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.material);
    MovementRig rig("krosso", {"effect_smoke", "Punch_Particles"}, {0, 184}, kKrossoBone, {2.0f, 0.0f, 1.0f});
    Player& p = *rig.player;
    rig.StandOn(c.material);
    p.PlayAnimation(p.animationTable[184], true, true, true, 0.0f);
    p.SpawnHitEffect(1);
    auto* particles = rig.Spawned<EmitterInstance>("Punch_Particles");
    auto* smoke = rig.Spawned<SpriteEmitter>("effect_smoke");
    ASSERT_EQ(particles != nullptr, c.particles);
    ASSERT_EQ(smoke != nullptr, !c.particles);
    EmitterInstance* puff = particles != nullptr ? particles : smoke;
    EXPECT_EQ(puff->GetTranslate(), (ni::NiPoint3{2.0f, 0.25f, 1.0f}));
    EXPECT_EQ(puff->Direction, (ni::NiPoint3{1.0f, 0.0f, 0.0f})) << "along Krosso's forward axis";
    if (smoke != nullptr) {
      EXPECT_EQ(smoke->FirstColor.r, c.colour.r);
      EXPECT_EQ(smoke->FirstColor.g, c.colour.g);
      EXPECT_EQ(smoke->SecondColor.b, c.colour.b);
    }
  }
  // In the air the punch raises nothing.
  MovementRig air("krosso", {"effect_smoke", "Punch_Particles"}, {0, 184}, kKrossoBone);
  air.StandOn(1);
  air.player->body->grounded = false;
  air.player->PlayAnimation(air.player->animationTable[184], true, true, true, 0.0f);
  air.player->SpawnHitEffect(1);
  EXPECT_EQ(air.Spawned("Punch_Particles"), nullptr);
}

TEST(PlayerMovementTest, ABlowsBreathIsASmallPuffFromTheSmokeNode) {
  MovementRig rig("vek", {"effect_smoke"}, {0}, kVekBone);
  Player& p = *rig.player;
  p.OnAnimationEvent(0.0f, "morph:blowstart");
  EXPECT_EQ(rig.Spawned("effect_smoke"), nullptr) << "no smoke node: no puff";
  auto node = ni::NiNew<ni::NiNode>();
  node->name = "smokenull_X";
  node->local.translation = {0.0f, 1.5f, 0.5f};
  p.Node->AttachChild(node.Get());
  p.Node->UpdateWorldTransform();
  node->UpdateWorldTransform();
  auto* def = rig.Find<SpriteEmitterDef>("effect_smoke");
  const ni::NiColorA own = def->LiveSprite.firstColor;
  p.OnAnimationEvent(0.0f, "MORPH:BlowStart");
  auto* smoke = rig.Spawned<SpriteEmitter>("effect_smoke");
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(smoke->GetTranslate(), node->world.translation);
  EXPECT_EQ(smoke->FirstColor.r, own.r) << "the definition's own colour";
  EXPECT_EQ(smoke->Amount, 3u) << "a small puff";
}

TEST(PlayerMovementTest, YsselsWindBlowsFromAboveHerHeadAndFollowsHer) {
  MovementRig rig("yssel", {"Yssel_wind"});  // the effects list's spelling
  Player& p = *rig.player;
  p.body->grounded = true;
  rig.pad.buttons[input::kButtonA].value = 1.0f;
  rig.pad.buttons[input::kButtonX].value = 1.0f;
  ni::NiPoint3 move;
  ni::NiMatrix3 facing = p.rotation;
  // Half a charge is not enough: a charge never goes negative.
  p.chargeLevel = 0.5f;
  p.UpdatePadControls(move, facing);
  EXPECT_EQ(p.chargeAttackRequest, 0);
  EXPECT_EQ(p.chargeLevel, 0.5f);
  EXPECT_EQ(rig.Spawned<Impact>("Yssel_Wind"), nullptr);
  p.chargeLevel = 1.0f;
  p.UpdatePadControls(move, facing);
  ASSERT_EQ(p.chargeAttackRequest, 1);
  EXPECT_EQ(p.chargeLevel, 0.0f);
  auto* wind = rig.Spawned<Impact>("Yssel_Wind");
  ASSERT_NE(wind, nullptr);
  EXPECT_EQ(wind->InstanceName, "RHOUSE");
  EXPECT_EQ(wind->OwnerRef, &p.inventory);
  EXPECT_EQ(wind->Follow.Get(), p.Node.Get());
  EXPECT_EQ(wind->Node->local.scale, 1.0f);
  ASSERT_TRUE(wind->EffectScene);
  EXPECT_EQ(wind->EffectScene->local.translation, (ni::NiPoint3{0.0f, 6.0f, 0.0f}));
}

// The bytes of a key file with one key half a second in.
std::vector<std::uint8_t> OneKeyFile() {
  fixtures::KeyFileContent content;
  content.keys.push_back({'a', 0.5f, 1.0f});
  return fixtures::WriteLipSyncKeyFile(content);
}

TEST(PlayerMovementTest, IdleLinesPlayOnTheFaceInTheFifthSecond) {
  struct Case {
    float idle;
    bool lipSyncPlays;
    bool line;
  };
  for (const Case& c : {Case{4.9f, false, false}, Case{5.0f, false, true}, Case{5.9f, false, true},
                        Case{6.0f, false, false}, Case{10.2f, false, true}, Case{5.5f, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.idle << (c.lipSyncPlays ? " speaking" : ""));
    MovementRig rig("vek", {}, {0}, kVekBone);
    Player& p = *rig.player;
    ni::NiPointer<LipSyncKeyFile> blink = ni::NiNew<LipSyncKeyFile>();
    ASSERT_TRUE(blink->Load(OneKeyFile()));
    rig.def.keyFiles[0] = blink;
    auto display = std::make_shared<DialogueDisplay>();
    rig.level.DialogueRef = display;
    p.PlayAnimation(p.animationTable[0], false, true, true, p.clock);
    if (c.lipSyncPlays) p.lipSync.state = LipSyncController::kPlaying;
    p.idleTime = c.idle;
    p.animationUpdated = true;
    p.UpdateAnimation(TickLength);
    ASSERT_EQ(display->Current() != nullptr, c.line);
    if (c.line) {
      EXPECT_EQ(display->Current()->priority, 4);
    }
    rig.level.DialogueRef = nullptr;
  }
  // Without key file 2 the surface-hurt key plays nothing.
  MovementRig rig("vek");
  auto display = std::make_shared<DialogueDisplay>();
  rig.level.DialogueRef = display;
  rig.player->PlayFaceKey(2);
  EXPECT_EQ(display->Current(), nullptr);
  rig.level.DialogueRef = nullptr;
}

// One animation tick of the player with `index` playing from now (none: as it is).
void AnimationTick(Player& p, int index = -1, bool once = false) {
  if (index >= 0) p.PlayAnimation(p.animationTable[index], once, true, true, p.clock);
  p.animationUpdated = true;
  p.UpdateAnimation(TickLength);
}

// The surface-hurt voice belongs to animation 83: still sounding when 83 ends, it is stopped
// and forgotten; a voice that ended by itself does not keep the next hurt silent.
TEST(PlayerMovementTest, TheSurfaceHurtVoiceLastsAsLongAsItsAnimation) {
  MovementRig rig("vek", {}, {0, 83}, kVekBone);
  Player& p = *rig.player;
  rig.def.AddSoundEvent(7u, 77);
  const auto hurt = [&] {
    p.surfaceHurtRequest = 1;
    AnimationTick(p);
    EXPECT_EQ(p.surfaceHurtRequest, 0);
    EXPECT_TRUE(p.IsAnimationPlaying(83));
  };
  const auto stops = [&] {
    int n = 0;
    for (const std::string& line : rig.sound.log) n += line.rfind("stop ", 0) == 0 ? 1 : 0;
    return n;
  };
  hurt();
  const std::uint32_t first = p.surfaceHurtSound;
  ASSERT_NE(first, 0u);
  rig.sound.playing = true;
  AnimationTick(p, 0);
  EXPECT_EQ(stops(), 1);
  EXPECT_EQ(rig.sound.log.back(), "stop " + std::to_string(first));
  EXPECT_EQ(p.surfaceHurtSound, 0u);

  hurt();
  const std::uint32_t second = p.surfaceHurtSound;
  ASSERT_NE(second, 0u);
  rig.sound.playing = false;  // over before the animation
  AnimationTick(p, 0);
  EXPECT_EQ(stops(), 1);
  hurt();
  EXPECT_NE(p.surfaceHurtSound, second) << "a new voice";
  EXPECT_NE(p.surfaceHurtSound, 0u);
}

// A push knocks the player down (217 from one side, 218 from the other); the standing choice
// that follows in the same and the next ticks leaves the knock-down until it has run.
TEST(PlayerMovementTest, APushKnocksThePlayerDownUntilTheAnimationHasRun) {
  for (int request : {1, 2}) {
    SCOPED_TRACE(request);
    MovementRig rig("vek", {}, {0, 217, 218}, kVekBone);
    Player& p = *rig.player;
    const int knockDown = request == 1 ? 217 : 218;
    p.pushedRequest = static_cast<decltype(p.pushedRequest)>(request);
    AnimationTick(p, 0);
    EXPECT_TRUE(p.IsAnimationPlaying(knockDown));
    EXPECT_EQ(p.pushedRequest, 0);
    AnimationTick(p);
    EXPECT_TRUE(p.IsAnimationPlaying(knockDown)) << "the next tick";
    p.finished = p.interruptible = true;
    AnimationTick(p);
    EXPECT_TRUE(p.IsAnimationPlaying(0)) << "over: the idle again";
  }
}

// A fall after a jump takes the fast loop (34 without a weapon) whatever the model holds; only
// a fall that starts without a jump falls back to the slow loop 28 when the model has no 34.
TEST(PlayerMovementTest, TheFastFallLoopAfterAJumpIsNotAskedForFirst) {
  struct Case {
    const char* name;
    bool afterJump, has34;
    int plays;
  };
  for (const Case& c : {Case{"after a jump", true, true, 34}, Case{"after a jump, no 34", true, false, 27},
                        Case{"off an edge", false, true, 34}, Case{"off an edge, no 34", false, false, 28}}) {
    SCOPED_TRACE(c.name);
    MovementRig rig("vek", {}, c.has34 ? std::initializer_list<unsigned>{0, 27, 28, 34}
                                       : std::initializer_list<unsigned>{0, 27, 28},
                    kVekBone);
    Player& p = *rig.player;
    p.body->velocity = {20.0f, c.afterJump ? 0.0f : -60.0f, 0.0f};
    p.PlayAnimation(p.animationTable[c.afterJump ? 27 : 0], c.afterJump, true, true, p.clock);
    p.finished = true;
    AnimationTick(p);
    EXPECT_TRUE(p.IsAnimationPlaying(c.plays));
    if (c.afterJump) {
      EXPECT_EQ(p.lastVelocity.y, -30.0f);
      EXPECT_EQ(p.body->velocity.y, -30.0f);
    }
  }
}

// The chase camera holds (no snap behind after a jump of 100 units) on what the Player's
// state says this tick: a jump above the start, an idling animation with the look stick
// idle for more than a second (a ride's too), any ladder or ledge state, the water splash.
TEST(PlayerMovementTest, TheChaseHoldsOnThePlayersOwnState) {
  struct Case {
    const char* name;
    const char* def;
    int plays;  // the animation the Player shows
    std::function<void(Player&)> set;
    bool holds;
  };
  const Case cases[] = {
      {"standing", "vek", 0, nullptr, false},
      {"walking", "vek", 13, nullptr, false},
      // The foot above the ground it left, as the jump takes it.
      {"jumping above the start", "vek", 28, [](Player& p) { p.SetTranslate({0.0f, 2.0f, 0.0f}); }, true},
      {"falling below the start", "vek", 28, [](Player& p) { p.SetTranslate({0.0f, -2.0f, 0.0f}); }, false},
      {"idling", "vek", 94, nullptr, true},
      {"a ride idling", "rodent", 94, nullptr, true},
      // The flags the ladder and ledge steps and the liquid step keep.
      {"climbing down a ladder", "vek", 0, [](Player& p) { p.climbingDown = 1; }, true},
      {"catching a ledge", "vek", 0, [](Player& p) { p.ledgeCatch = 1; }, true},
      {"in water", "vek", 0, [](Player& p) { p.splashSpawned = true; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool ride = std::string(c.def) == "rodent";
    MovementRig rig(c.def, {}, {0, 13, 28, 94}, ride ? kRodentBone : kVekBone);
    Player& p = *rig.player;
    Camera& camera = *rig.level.CameraRef;
    camera.SetChaseTarget(&p);
    p.PlayAnimation(p.animationTable[c.plays], false, true, true, p.clock);
    if (c.set) c.set(p);
    for (int i = 0; i < 70; ++i) camera.Update(TickLength);  // the look stick idle for over a second
    p.SetTranslate(p.GetTranslate() + ni::NiPoint3{100.0f, 0.0f, 0.0f});
    camera.Update(TickLength);
    ni::NiPoint3 away = camera.GetPosition() - p.GetTranslate();
    away.y = 0.0f;
    EXPECT_EQ(std::sqrt(away.Dot(away)) > 50.0f, c.holds);
  }
}

// While the Player jumps above its start the chase keeps its look height; on the ground the
// look point rises with the Player.
TEST(PlayerMovementTest, AJumpKeepsTheChasesLookHeight) {
  for (const bool jumping : {false, true}) {
    SCOPED_TRACE(jumping ? "jumping" : "standing");
    MovementRig rig("vek", {}, {0, 28}, kVekBone);
    Player& p = *rig.player;
    Camera& camera = *rig.level.CameraRef;
    camera.SetChaseTarget(&p);
    for (int i = 0; i < 10; ++i) camera.Update(TickLength);
    const float before = camera.GetLookAt().y;
    p.PlayAnimation(p.animationTable[jumping ? 28 : 0], false, true, true, p.clock);
    p.SetTranslate({0.0f, 3.0f, 0.0f});  // the jump's height
    for (int i = 0; i < 30; ++i) camera.Update(TickLength);
    if (jumping) {
      EXPECT_NEAR(camera.GetLookAt().y, before, 1e-3f);
    } else {
      EXPECT_GT(camera.GetLookAt().y, before + 1.0f);
    }
  }
}

// The fixed-vector camera keeps its height while the Player jumps above its start, and
// follows the Player's height otherwise.
TEST(PlayerMovementTest, AJumpHoldsTheFixedVectorCamerasHeight) {
  // The trigger entry the script names the camera's object by.
  class OneHandle : public TriggerManager {
   public:
    Trigger* FindByObject(GameObject*) override { return nullptr; }
    void BindObject(GameObject*) override {}
    void RebindAll() override {}
    ni::NiPoint3 GetPosition(Trigger*) override { return {}; }
    Trigger* Find(const char*) override { return &entry; }
    Trigger* GetOrCreate(const char*) override { return &entry; }
    const std::vector<Trigger*>& GetMagnets() override { return none; }
    Trigger entry;
    std::vector<Trigger*> none;
  };
  for (const bool jumping : {false, true}) {
    SCOPED_TRACE(jumping ? "jumping" : "standing");
    MovementRig rig("vek", {}, {0, 28}, kVekBone);
    Player& p = *rig.player;
    auto handle = std::make_shared<OneHandle>();
    handle->entry.kind = 1;
    handle->entry.bound = &p;
    rig.level.TriggerManagerRef = handle;
    Camera& camera = *rig.level.CameraRef;
    camera.SetChaseTarget(&p);
    camera.SetFixedVector("hero", {10.0f, -5.89f, 0.0f});  // the chase height kept
    const float before = camera.GetPosition().y;
    p.PlayAnimation(p.animationTable[jumping ? 28 : 0], false, true, true, p.clock);
    p.SetTranslate({0.0f, 3.0f, 0.0f});  // the jump's height
    // The blend weight falls to the height blend over the first 1.2 s; then the camera moves.
    for (int i = 0; i < 150; ++i) camera.Update(TickLength);
    if (jumping) {
      EXPECT_NEAR(camera.GetPosition().y, before, 1e-3f);
    } else {
      EXPECT_GT(camera.GetPosition().y, before + 1.0f);
    }
  }
}

// What the script natives read as the Player's velocity is the body's, after its tick.
TEST(PlayerMovementTest, TheVelocityTheNativesReadIsTheBodysAfterTheTick) {
  MovementRig rig("vek", {}, {0, 13}, kVekBone);
  Player& p = *rig.player;
  rig.StandOn(0);
  p.body->velocity = {12.0f, -3.0f, 4.0f};
  p.UpdateMovement(TickLength);
  p.UpdateAnimation(TickLength);
  EXPECT_EQ(p.velocity, p.body->velocity);
  EXPECT_NE(p.velocity, ni::NiPoint3());
}

TEST(PlayerMovementTest, TheRodentsOwnChoice) {
  struct Case {
    const char* name;
    float speed, v, side;
    int plays;
    bool idles;
    std::function<void(Player&)> set = nullptr;
  };
  const Case cases[] = {
      {"standing", 0.0f, 0.0f, 0.0f, 0, true},
      {"attacking", 0.0f, 0.0f, 0.0f, 111, false, [](Player& p) { p.attackRequest0 = true; }},
      {"ahead", 5.0f, 0.0f, 0.0f, 21, false},
      {"right", 5.0f, 0.0f, 0.5f, 110, false},
      {"left", 5.0f, 0.0f, -0.5f, 109, false},
      {"falling", 5.0f, -60.0f, 0.0f, 28, false},
      {"jumping", 5.0f, 0.0f, 0.0f, 33, false, [](Player& p) { p.jumpRequest = true; }},
      {"crushed", 0.0f, 0.0f, 0.0f, 79, false, [](Player& p) { p.health = 0.0f, p.deathKind = 17; }},
      {"dead", 0.0f, 0.0f, 0.0f, 77, false, [](Player& p) { p.health = 0.0f, p.deathKind = 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovementRig rig("rodent", {}, {0, 21, 28, 33, 77, 79, 109, 110, 111}, kRodentBone);
    Player& p = *rig.player;
    p.PlayAnimation(p.animationTable[21], false, true, true, p.clock);
    if (c.set) c.set(p);
    EXPECT_EQ(p.ChooseRodentAnimation(c.speed, c.v, c.side), c.idles);
    EXPECT_TRUE(p.IsAnimationPlaying(c.plays));
  }
}

// Standing still, the rodent's idle clock runs and brings its idle lines; jumping, its own
// choice is not overridden by the locomotion.
TEST(PlayerMovementTest, TheRodentIdlesLikeTheOthersButKeepsItsJump) {
  MovementRig rig("rodent", {}, {0, 21, 33}, kRodentBone);
  Player& p = *rig.player;
  ASSERT_EQ(p.characterType, 4u);
  ni::NiPointer<LipSyncKeyFile> blink = ni::NiNew<LipSyncKeyFile>();
  ASSERT_TRUE(blink->Load(OneKeyFile()));
  rig.def.keyFiles[0] = blink;
  auto display = std::make_shared<DialogueDisplay>();
  rig.level.DialogueRef = display;
  p.idleTime = 4.99f;
  AnimationTick(p, 0);
  EXPECT_GE(p.idleTime, 5.0f);
  EXPECT_NE(display->Current(), nullptr) << "the line of the fifth second";
  rig.level.DialogueRef = nullptr;


  MovementRig jumper("rodent", {}, {0, 21, 33}, kRodentBone);
  Player& q = *jumper.player;
  AnimationTick(q, 0);
  q.moveVelocity = {10.0f, 0.0f, 0.0f};
  q.jumpRequest = true;
  AnimationTick(q);
  EXPECT_TRUE(q.IsAnimationPlaying(33)) << (q.currentSequence ? q.currentSequence->name : "none");
}

TEST(PlayerMovementTest, TheHudAfterTheSpawnShowsEachTypesElements) {
  struct Case {
    const char* level;
    const char* def;
    bool weapons, charge, timer;
  };
  for (const Case& c : {Case{"Level1-1", "vek", true, false, false}, Case{"Level3-1", "yssel", false, true, false},
                        Case{"Level2-1", "krosso", false, true, false}, Case{"Level2-1", "rodent", false, false, true}}) {
    SCOPED_TRACE(c.def);
    const fixtures::HudTestLevel::Files files = fixtures::HudTestLevel::AllFiles();
    auto reader = [&files](const std::string& path, std::vector<std::uint8_t>& out) {
      auto found = files.find(path);
      if (found == files.end()) return false;
      out = found->second;
      return true;
    };
    LevelData level;
    level.Name = c.level;
    ni::NiPointer<ni::NiCamera> sceneCamera = ni::NiNew<ni::NiCamera>();
    level.CameraRef = std::make_shared<Camera>(&level);
    level.CameraRef->SetNiCamera(sceneCamera.Get());
    auto hud = std::make_shared<Hud>(&level, reader);
    hud->CreateElements(c.level);
    level.HudRef = hud;
    hud->SendNumber("weapons", "ammo", 12.0f);  // left from before
    PlayerDef def(c.def);
    def.SpawnPlayer(level, &level, {}, ni::NiMatrix3(), nullptr);
    auto shown = [&](const char* name) {
      HudElement* element = hud->FindElement(name);
      return element != nullptr && element->visible;
    };
    EXPECT_EQ(shown("weapons"), c.weapons);
    EXPECT_EQ(shown("charge"), c.charge);
    EXPECT_EQ(shown("timer"), c.timer);
    if (auto* weapons = dynamic_cast<HudWeapons*>(hud->FindElement("weapons"))) {
      EXPECT_EQ(weapons->ammo, -1) << "no count";
    }
    level.HudRef = nullptr;
  }
}

TEST(PlayerMovementTest, KrossoHidesHisPropsAndHisFlameLoopDealsFifty) {
  for (const char* name : {"Krosso", "krosso"}) {
    SCOPED_TRACE(name);
    MovementRig rig("krosso");
    rig.player->modelName = name;  // the name the Player is made with; the rig makes it from the definition
    fixtures::CharacterArchiveBuilder archive;
    archive.rootBone = kKrossoBone;
    archive.Add(test::Seq(test::Anim(0))).Add(test::Seq(test::Anim(188)));
    test::Deliver(rig.def, archive.Build());
    rig.player->CreateModel();
    auto* model = dynamic_cast<ni::NiNode*>(rig.player->model.Get());
    ASSERT_NE(model, nullptr);
    for (const char* prop : {"Ciggar_null", "Beer_Bottle", "Other_prop"}) {
      ni::NiPointer<ni::NiNode> node = ni::NiNew<ni::NiNode>();
      node->name = prop;
      model->AttachChild(node.Get(), true);
    }
    // The visibility pass sets the model up every frame.
    rig.player->CreateModel();
    const bool hides = std::string(name) == "Krosso";
    for (const char* prop : {"Ciggar_null", "Beer_Bottle"}) {
      ni::NiAVObject* node = FindObjectByName(rig.player->model.Get(), prop);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ((node->flags & ni::NiAVObject::kAppCulled) != 0, hides) << prop;
    }
    EXPECT_EQ(FindObjectByName(rig.player->model.Get(), "Other_prop")->flags & ni::NiAVObject::kAppCulled, 0);
    CharacterAnimation* flame = rig.def.FindAnimationByIndex(188);
    ASSERT_NE(flame, nullptr);
    EXPECT_EQ(flame->hasDamage, hides);
    EXPECT_EQ(flame->damage == 50.0f, hides);
  }
}

}  // namespace
}  // namespace zov::game
