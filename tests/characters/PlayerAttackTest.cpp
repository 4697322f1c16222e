// The player's attacks: Yssel's combos end to end, their windows, Krosso's slam, spin and
// flame, and the hit sweeps that carry the blows.
#include <gtest/gtest.h>

#include <functional>

#include "base/Random.h"
#include "characters/CharacterAnimation.h"
#include "characters/CharacterDefFactory.h"
#include "effects/Destructable.h"
#include "effects/EffectDefFactory.h"
#include "effects/Impact.h"
#include "scene/NiStream.h"
#include "shell/Pad.h"
#include "tests/fixtures/CharacterArchiveBuilder.h"
#include "tests/fixtures/ScriptImageBuilder.h"
#include "tests/fixtures/EffectsScene.h"
#include "tests/characters/HeroLevelKit.h"
#include "tests/characters/PlayerCombatKit.h"
#include "tests/fixtures/HeroCombatArchives.h"
#include "tests/fixtures/TestLevel.h"
#include "scene/StreamService.h"
#include "world/DefLibrary.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"
#include "world/Stage.h"
#include "npcs/GenericNpc.h"
#include "tests/fixtures/PhysicsScene.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "tests/world/PhysicsTestScene.h"
#include "tests/world/PlayedLevel.h"

namespace zov::game {
namespace {

using test::Anim;
using test::CombatRig;
using test::Seq;

phys::testing::PhysicsTestScene AttackFloor() {
  fixtures::PhysicsSceneBuilder builder;
  builder.AddFloor(-50.0f, 50.0f, -50.0f, 50.0f, 0.0f, 100.0f);
  return phys::testing::LoadPhysicsScene(builder);
}

// Yssel's kicks of 0.5 s that sweep between 0.05 s and 0.45 s; every kick deals 12.
CombatRig YsselKicker() {
  std::vector<fixtures::CharacterArchiveBuilder::Sequence> sequences{Seq(Anim(0))};
  fixtures::CharConfigWriter cfg;
  cfg.Anim(Anim(0), 1);  // with a char.cfg only its anim lines make entries
  for (unsigned kick : {169u, 170u, 171u, 172u, 179u}) {
    sequences.push_back(Seq(Anim(kick), 0.5f, {{0.05f, "morph:hitstart"}, {0.45f, "morph:hitend"}}));
    cfg.Anim(Anim(kick), static_cast<unsigned>(sequences.size()))  // the model comes first
        .Open()
        .Value("damage", "12")
        .Close();
  }
  return CombatRig("yssel", std::move(sequences), cfg.Text());
}

TEST(PlayerAttackTest, YsselKickHitsOncePerAttackAndAPromptPressContinuesTheCombo) {
  phys::testing::QueryStateGuard guard;
  auto scene = AttackFloor();
  CombatRig rig = YsselKicker();
  Player& yssel = *rig.player;
  ASSERT_EQ(yssel.characterType, 2u);
  test::Target* enemy = rig.AddTarget({2.5f, 0.0f, 0.0f});
  rig.Ticks(10);
  ASSERT_TRUE(yssel.body->grounded);

  auto kick = [&] {
    enemy->SetTranslate({2.5f, 0.0f, 0.0f});
    enemy->body->velocity = {};
    rig.PressControl(test::kAttack0);
    rig.Tick();
    rig.PressControl(test::kAttack0, 0.0f);
    for (int i = 0; i < 60 && yssel.IsAttacking(); ++i) {
      enemy->body->velocity = {};
      rig.Tick();
    }
  };
  SeedRandom(3);
  kick();
  EXPECT_FLOAT_EQ(enemy->health, 88.0f) << "one hit for the whole sweep";
  EXPECT_EQ(yssel.kickHits, 1);
  EXPECT_EQ(yssel.kickComboStep, 0);
  EXPECT_EQ(yssel.kickComboCount, 1);
  // Within a quarter second of the kick's end the combo goes on.
  kick();
  EXPECT_FLOAT_EQ(enemy->health, 76.0f);
  EXPECT_EQ(yssel.kickComboStep, 1);
  EXPECT_EQ(yssel.kickHits, 2);
  EXPECT_EQ(yssel.kickComboCount, 2);
}

TEST(PlayerAttackTest, YsselKicksATargetOnTheSyntheticLevel) {
  // The level loaded for real, Yssel in Vek's place at its start, a target in reach, and
  // the Session ticking both character phases around the physics step.
  test::LoadAnimationNames();
  fixtures::TestLevelOptions options;
  options.combatMoves = true;
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  LevelLoadOptions load;
  load.readFile = files.MakeReader();
  LoadedLevel loaded;
  ASSERT_TRUE(LoadLevel("TestLv", load, loaded)) << loaded.error;
  LevelData& level = *loaded.level;
  level.PhysicRef->enabled = true;
  ASSERT_NE(level.Player, nullptr);
  const ni::NiPoint3 start = level.Player->GetTranslate();
  delete level.Player;
  ASSERT_EQ(level.Player, nullptr);
  // Her archive comes through the level's own file queue, as the start's player's does.
  auto* ysselDef = static_cast<CharacterDef*>(level.Defs->Add(CreateCharacterDef("yssel")));
  stream::Service* previous = stream::CurrentService();
  stream::CurrentService() = loaded.ownService.get();
  RequestCharacterLoad(*ysselDef, level.Services);
  for (int i = 0; i < 100 && !loaded.ownService->IsIdle(); ++i) loaded.ownService->Pump();
  stream::CurrentService() = previous;
  ASSERT_TRUE(ysselDef->archiveDelivered);
  auto* yssel = dynamic_cast<Player*>(ysselDef->Spawn(level, &level, start, ni::NiMatrix3(), "PLAYER"));
  ASSERT_NE(yssel, nullptr);
  ASSERT_EQ(level.Player, yssel);
  ASSERT_EQ(yssel->characterType, 2u);
  level.CameraRef->SetChaseTarget(yssel);

  GenericNPCDef npcDef("grunt");
  npcDef.maxHealth = 100.0f;
  test::Deliver(npcDef, fixtures::CharacterArchiveBuilder().Add(Seq(Anim(0))).Build());
  test::Target enemy(&level, &npcDef);
  enemy.Init();
  enemy.CreateModel();
  enemy.health = enemy.maxHealth = 100.0f;
  enemy.boundCenter = 2.0f;
  enemy.body = std::make_unique<phys::CharBody>(1.0f, 2.0f, 1.0f, level.PhysicRef.get());
  enemy.body->owner = &enemy;
  const ni::NiPoint3 enemyAt{start.x + 2.5f, 0.0f, start.z};
  enemy.SetTranslate(enemyAt);

  input::Pad& pad = *level.Pads->pads[0];
  pad.present = true;
  const std::uint8_t button = yssel->controlMap.current[test::kAttack0];
  for (int i = 0; i < 60; ++i) loaded.session->Update();
  ASSERT_TRUE(yssel->body->grounded) << "settled at the start";
  ASSERT_NE(yssel->animationTable[169], nullptr) << "the archive's kicks";
  auto kick = [&] {
    enemy.SetTranslate(enemyAt);
    enemy.body->velocity = {};
    pad.buttons[button].value = 1.0f;
    loaded.session->Update();
    pad.buttons[button].value = 0.0f;
    for (int i = 0; i < 60 && yssel->IsAttacking(); ++i) {
      enemy.body->velocity = {};
      loaded.session->Update();
    }
  };
  SeedRandom(3);
  kick();
  EXPECT_FLOAT_EQ(enemy.health, 100.0f - fixtures::kKickDamage) << "the char.cfg damage, once for the whole sweep";
  EXPECT_EQ(yssel->kickHits, 1);
  EXPECT_EQ(yssel->kickComboCount, 1);
  kick();
  EXPECT_FLOAT_EQ(enemy.health, 100.0f - 2.0f * fixtures::kKickDamage);
  EXPECT_EQ(yssel->kickComboStep, 1) << "pressed within a quarter second of the end: the combo goes on";
  EXPECT_EQ(yssel->kickHits, 2);
}

TEST(PlayerAttackTest, YsselComboWindowsAndMissedBlows) {
  struct Case {
    const char* what;
    bool punch;
    float pressedAfterEnd;
    int stepBefore;
    int hits;
    int stepAfter;
  };
  const Case cases[] = {
      {"kick 0.24 s after", false, 0.24f, 0, 1, 1},
      {"kick 0.26 s after", false, 0.26f, 0, 1, 0},
      {"second kick missed", false, 0.1f, 1, 1, 0},
      {"row completed", false, 0.1f, 4, 5, 0},
      {"punch 0.49 s after", true, 0.49f, 0, 1, 1},
      {"punch 0.51 s after", true, 0.51f, 0, 1, 0},
      {"second punch missed", true, 0.1f, 1, 1, 0},
  };
  for (const Case& c : cases) {
    CombatRig rig("yssel");
    Player& p = *rig.player;
    p.body->grounded = true;
    p.clock = 10.0f;
    (c.punch ? p.attackEndTime1 : p.attackEndTime0) = p.clock - c.pressedAfterEnd;
    (c.punch ? p.punchComboStep : p.kickComboStep) = c.stepBefore;
    (c.punch ? p.punchHits : p.kickHits) = c.hits;
    c.punch ? p.StartYsselPunch(1.0f) : p.StartYsselKick(1.0f);
    EXPECT_EQ(c.punch ? p.punchComboStep : p.kickComboStep, c.stepAfter) << c.what;
    EXPECT_TRUE(c.punch ? p.attackRequest1 : p.attackRequest0) << c.what;
    if (c.stepAfter == 0) {
      EXPECT_EQ(c.punch ? p.punchComboCount : p.kickComboCount, 1) << c.what;
    }
    // Holding the control does not press again.
    const int count = c.punch ? p.punchComboCount : p.kickComboCount;
    c.punch ? p.attackRequest1 = false : p.attackRequest0 = false;
    c.punch ? p.StartYsselPunch(1.0f) : p.StartYsselKick(1.0f);
    EXPECT_EQ(c.punch ? p.punchComboCount : p.kickComboCount, count) << c.what;
  }
}

// Krosso punches between two mines on the synthetic level, the Session ticking it: the blow
// breaks the one it reaches first, whose blast breaks the other in a chain; the punch's
// sweep, which gathered both, hits no broken mine again. Each mine drops its ammo once.
TEST(PlayerAttackTest, KrossosPunchBreaksEachMineOfAChainOnce) {
  test::LoadAnimationNames();
  fixtures::TestLevelOptions options;
  options.combatMoves = true;
  options.breakables = true;
  options.hero = "krosso";
  options.crate = false;  // the plain crate near the start would take a hit of its own
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  test::HeroLevel rig;
  ASSERT_TRUE(rig.Load(files, 3));
  ASSERT_TRUE(rig.Settle(60));
  LevelData& level = rig.Level();
  Player* krosso = rig.hero;
  input::Pad& pad = rig.Pad();
  ASSERT_NE(krosso->animationTable[184], nullptr) << "the archive's punch";

  // The mines stand 2 either side of him: both within the punch's reach of 4 and 4 apart,
  // well inside the chain's ring of 100. They arm as they come and would go off half a
  // second later; the punch lands 0.2 s after the press, and the wait ends before then.
  Def* mineDef = level.Defs->Find("TestMine");
  ASSERT_NE(mineDef, nullptr);
  const ni::NiPoint3 foot = krosso->GetTranslate();
  std::vector<Destructable*> mines;
  for (const float side : {-2.0f, 2.0f}) {
    GameObject* made = mineDef->Spawn(level, &level, foot + ni::NiPoint3{0.0f, 0.0f, side}, ni::NiMatrix3(), nullptr);
    auto* mine = dynamic_cast<Destructable*>(made);
    ASSERT_NE(mine, nullptr);
    mine->SetDropList("{mode_all;Ammo:_ammo_pistol()}");
    mines.push_back(mine);
  }
  auto ammoDrops = [&] {
    int n = 0;
    for (GameObject* o = level.NextObject(nullptr); o != nullptr; o = level.NextObject(o)) {
      if (o->DefRef != nullptr && o->DefRef->Name == "ammo_pistol") ++n;
    }
    return n;
  };
  const int dropsBefore = ammoDrops();
  const std::uint8_t button = krosso->controlMap.current[test::kAttack0];
  pad.buttons[button].value = 1.0f;
  rig.Ticks(1);
  pad.buttons[button].value = 0.0f;
  for (int i = 0; i < 20 && !(mines[0]->exploded && mines[1]->exploded); ++i) rig.Ticks(1);
  ASSERT_TRUE(mines[0]->exploded && mines[1]->exploded) << "the punch and the chain broke both";
  EXPECT_EQ(ammoDrops() - dropsBefore, 2) << "one drop a mine";
  EXPECT_EQ(krosso->specialHitCount, 1) << "the punch hit one mine; the chain broke the other";
}

TEST(PlayerAttackTest, KrossoSlamsOnlyWithinTheJumpStartWindow) {
  struct Case {
    float into;
    bool slams;
  };
  for (const Case& c : {Case{0.2f, false}, Case{0.3f, true}, Case{0.59f, true}, Case{0.7f, false}}) {
    CombatRig rig("krosso", {Seq(Anim(0)), Seq(Anim(27), 1.0f), Seq(Anim(209), 0.4f), Seq(Anim(184), 0.3f)}, "");
    Player& p = *rig.player;
    p.clock = 5.0f;
    p.PlayAnimation(p.animationTable[27], true, true, true, 0.0f);
    p.clock += c.into;
    p.attackHeld0 = 1;  // the slam needs no new press
    p.StartKrossoPunch(1.0f);
    EXPECT_EQ(p.slamRequest, c.slams ? 1 : 0) << c.into;
    EXPECT_FALSE(p.attackRequest0) << "no punch once the jump has started: " << c.into;
    if (c.slams) {
      EXPECT_FLOAT_EQ(p.attackEndTime0, p.clock + 0.4f);
    }
  }
}

TEST(PlayerAttackTest, KrossoSpinWaitsForThePunchRequest) {
  CombatRig rig("krosso", {Seq(Anim(0)), Seq(Anim(185), 0.6f)}, "");
  Player& p = *rig.player;
  p.attackRequest0 = true;
  p.StartKrossoSpin(1.0f);
  EXPECT_FALSE(p.attackRequest1);
  p.attackRequest0 = false;
  p.StartKrossoSpin(1.0f);
  EXPECT_TRUE(p.attackRequest1);
  EXPECT_FLOAT_EQ(p.attackEndTime1, p.clock + 0.6f);
}

// The spin's impact follows Krosso and ends with the spin; in the air it sits higher up.
TEST(PlayerAttackTest, KrossoSpinImpactFollowsHimAndEndsWithTheSpin) {
  const std::vector<std::uint8_t> effects = fixtures::WriteEffectsScene({});
  ni::NiStream stream;
  ASSERT_TRUE(stream.Load(effects.data(), effects.size()));
  for (const bool air : {false, true}) {
    SCOPED_TRACE(air ? "air spin" : "ground spin");
    DefLibrary library;  // outlives the rig, whose Player holds the impact
    CombatRig rig("krosso", {Seq(Anim(0)), Seq(Anim(28), 2.0f), Seq(Anim(185), 0.6f), Seq(Anim(186), 0.5f)}, "");
    rig.level.ScanEffectScene(stream);
    rig.level.Defs = &library;
    const char* name = air ? "Krosso_SpinAir" : "Krosso_Spin";
    ASSERT_EQ(CreateEffectDef(name, &rig.level, library.Defs), 0);
    Player& p = *rig.player;
    p.SetTranslate({3.0f, 0.0f, -2.0f});
    if (air) p.PlayAnimation(p.animationTable[28], true, true, true, 0.0f);  // a jump
    p.StartKrossoSpin(1.0f);
    Impact* impact = nullptr;
    for (GameObject* o = p.inventory.NextObject(nullptr); o != nullptr; o = p.inventory.NextObject(o)) {
      if (auto* found = dynamic_cast<Impact*>(o); found != nullptr && o->DefRef->Name == name) impact = found;
    }
    ASSERT_NE(impact, nullptr);
    EXPECT_EQ(*impact->InstanceName, "SPIN!!!");
    EXPECT_EQ(impact->Follow.Get(), p.Node.Get());
    EXPECT_EQ(impact->Node->local.scale, 1.0f);
    ASSERT_TRUE(impact->EffectScene);
    EXPECT_EQ(impact->EffectScene->local.translation, (ni::NiPoint3{0.0f, air ? 5.7f : 0.0f, 0.0f}));
    // Wherever Krosso goes, the impact goes with him.
    p.SetTranslate({-4.0f, 1.0f, 6.0f});
    p.UpdateNodeTransform();
    p.Node->UpdateDownward(0.0f, false);
    impact->PostUpdate();
    EXPECT_EQ(impact->Node->local.translation, p.Node->world.translation);
    // Its scene runs at the pace that ends it with the spin.
    const float length = air ? 0.5f : 0.6f;
    int ticks = 0;
    while (impact->Update()) ASSERT_LT(++ticks, 1000);
    EXPECT_NEAR((ticks + 1) * TickLength, length, TickLength);
    delete impact;
  }
}

TEST(PlayerAttackTest, KrossoFlameSweepsEveryFrameForFiveSecondsAndEndsItsSoundOnceAtFour) {
  fixtures::RecordingGameSound sound;
  CombatRig rig("krosso", {Seq(Anim(0)), Seq(Anim(188), 1.0f), Seq(Anim(189), 0.5f), Seq(Anim(190), 0.5f)}, "");
  rig.level.Sound = &sound;
  rig.def.soundEvents = {{63, 63}, {64, 64}, {65, 65}};
  Player& p = *rig.player;
  p.clock = 2.0f;
  p.PlayOverlay(p.animationTable[188], true);
  ASSERT_EQ(p.overlaySequence, p.animationTable[188]);
  ASSERT_FLOAT_EQ(p.overlayStart, 2.0f);
  sound.log.clear();
  int sweeping = 0;
  for (int i = 1; i <= 6 * 60; ++i) {
    p.clock = 2.0f + static_cast<float>(i) * TickLength;
    p.attackSweeping = false;
    bool mayChoose = true;
    p.StepAttackAnimation(mayChoose, false, false);
    if (p.attackSweeping) ++sweeping;
  }
  EXPECT_NEAR(sweeping, 300, 1) << "every frame of the five seconds";
  EXPECT_EQ(std::count(sound.log.begin(), sound.log.end(), "play on 64"), 1);
  EXPECT_EQ(std::count(sound.log.begin(), sound.log.end(), "play on 65"), 1);
  EXPECT_EQ(p.overlaySequence, nullptr);
  EXPECT_TRUE(p.IsAnimationPlaying(189) || p.IsAnimationPlaying(190));
}

// The spin flame's loop plays from the flame's start until its own end. A death, a grab or a
// respawn (a quick load) takes the flame away before then: its loop ends with it.
TEST(PlayerAttackTest, WhatCutsTheFlameShortEndsItsLoop) {
  phys::testing::QueryStateGuard guard;
  fixtures::PhysicsSceneBuilder builder;
  builder.AddFloor(-50.0f, 50.0f, -50.0f, 50.0f, 0.0f, 100.0f);
  auto scene = phys::testing::LoadPhysicsScene(builder);
  struct Case {
    const char* cut;
    void (*apply)(Player&, Character& grabber);
  };
  const Case cases[] = {
      {"a blast kills him", [](Player& p, Character&) { p.TakeDamage(200.0f, nullptr); }},
      {"an enemy grabs him", [](Player& p, Character& by) { p.AttachToGrabber(&by, by.Node.Get()); }},
      {"a quick load respawns him", [](Player& p, Character&) { p.RespawnAt(p.GetTranslate(), p.GetRotate()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    test::LiveVoices voices;
    CombatRig rig("krosso",
                  {Seq(Anim(0)), Seq(Anim(187), 0.25f), Seq(Anim(188), 1.0f), Seq(Anim(189), 0.5f), Seq(Anim(190), 0.5f)},
                  "");
    rig.level.Sound = &voices;
    rig.def.soundEvents = {{63, 63}, {64, 64}, {65, 65}};
    Player& p = *rig.player;
    Character& grabber = *rig.AddTarget({3.0f, 0.0f, 0.0f});
    rig.CharacterTicks(5);
    p.PlayAnimation(p.animationTable[187], true, false, true, 0.0f);  // the wind-up, as the charge control starts it
    for (int tick = 0; tick < 60 && voices.Playing(63) == 0; ++tick) rig.CharacterTick();
    ASSERT_EQ(voices.Playing(63), 1) << "the flame burns";
    rig.CharacterTicks(30);
    ASSERT_EQ(voices.Playing(63), 1) << "for five seconds";
    c.apply(p, grabber);
    rig.CharacterTicks(30);
    EXPECT_EQ(voices.Playing(63), 0);
    rig.level.Sound = nullptr;
  }
}

// Krosso's archive for the flame: the wind-up, the flame and its two ends, besides standing
// and walking.
std::vector<std::uint8_t> KrossoFlameArchive() {
  test::LoadAnimationNames();
  fixtures::CharacterArchiveBuilder flame;
  flame.rootBone = test::kKrossoBone;
  flame.namedNodes = {"K_ChestFrame"};  // the bone the flame's push follows
  for (const auto& [index, length] : {std::pair{0u, 2.0f}, {13u, 1.0f}, {21u, 1.0f}, {187u, 0.25f}, {188u, 1.0f},
                                      {189u, 0.5f}, {190u, 0.5f}}) {
    flame.Add(Seq(Anim(index), length));
  }
  return flame.Build();
}

// The sound Krosso's definition gives his sound event `eventId` (63 the flame's loop, 64 its
// tail); 0 when none.
std::uint32_t EventSound(const Player& krosso, std::int32_t eventId) {
  std::uint32_t sound = 0;
  for (const CharacterDef::SoundEvent& event : krosso.characterDef->soundEvents) {
    if (event.eventId == eventId) sound = event.sound;
  }
  return sound;
}

// The objects of the Def in play.
int Instances(const Def& def) {
  int n = 0;
  for (GameObject* o = def.FirstInstance; o != nullptr; o = o->NextInstance) ++n;
  return n;
}

// Krosso lights the flame: both attack buttons held for one `step`, then steps until its loop
// voice plays (60 at most). The flame takes a charge: the rig gives him one, as a charge orb
// picked up would.
void LightTheFlame(Player& krosso, input::Pad& pad, const test::LiveVoices& voices, std::uint32_t loop,
                   const std::function<void()>& step) {
  krosso.chargeLevel = 1.0f;
  const std::uint8_t punch = krosso.controlMap.current[test::kAttack0];
  const std::uint8_t spin = krosso.controlMap.current[test::kAttack1];
  pad.buttons[punch].value = pad.buttons[spin].value = 1.0f;
  step();
  pad.buttons[punch].value = pad.buttons[spin].value = 0.0f;
  for (int i = 0; i < 60 && voices.Playing(loop) == 0; ++i) step();
}

// Krosso's flame on the synthetic level, the Session ticking it. The flame starts its loop
// voice and its fire, an impact that follows him and that the stage of his room holds (not
// his inventory). What cuts the flame short ends both; what leaves it burning keeps both.
TEST(PlayerAttackTest, WhatCutsTheFlameShortPutsOutItsFireWithItsVoice) {
  fixtures::TestLevelOptions options;
  options.hero = "krosso";
  options.fullEffects = true;  // the level's "Krosso_SpinFlame"
  options.npcs = true;         // goon1, who grabs him
  options.replaceFiles["Chars\\krosso.ucf"] = KrossoFlameArchive();
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);

  struct Case {
    const char* what;
    bool cutsTheFlame;
    void (*apply)(LevelData&, Player&, Character& goon);
  };
  const Case cases[] = {
      {"a blast kills him", true, [](LevelData&, Player& p, Character&) { p.TakeDamage(200.0f, nullptr); }},
      {"an enemy grabs him", true, [](LevelData&, Player& p, Character& goon) { p.AttachToGrabber(&goon, goon.Node.Get()); }},
      {"a quick load without a checkpoint", true, [](LevelData& level, Player&, Character&) { level.QuickLoad(); }},
      {"a blast he lives through", false, [](LevelData&, Player& p, Character&) { p.TakeDamage(5.0f, nullptr); }},
      {"a script takes control", false,  // what ZsCharacterControllable does
       [](LevelData& level, Player& p, Character&) {
         p.HoldControl(Character::kControlOffByLevel, true);
         level.PlayerLocked = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::LiveVoices voices;
    test::HeroLevel rig;
    ASSERT_TRUE(rig.Load(files, 3, &voices));
    LevelData& level = rig.Level();
    Player* krosso = rig.hero;
    // The goon comes as a level script would ask for it, its agent aside, out of the flame's reach.
    level.AiActive = false;
    level.FindStage("StageA")->SpawnNamedInstance("goon1", true);
    ASSERT_EQ(level.GenericNpcs.size(), 1u);
    Character* goon = level.GenericNpcs.front();
    goon->SetTranslate({-15.0f, 0.0f, 15.0f});
    const std::uint32_t loop = EventSound(*krosso, 63);
    ASSERT_NE(loop, 0u);
    Def* fireDef = level.Defs->Find("Krosso_SpinFlame");
    ASSERT_NE(fireDef, nullptr);
    ASSERT_TRUE(rig.Settle(30));

    LightTheFlame(*krosso, rig.Pad(), voices, loop, [&rig] { rig.Ticks(1); });
    ASSERT_EQ(voices.Playing(loop), 1) << "the flame burns";
    ASSERT_EQ(Instances(*fireDef), 1);
    GameObject* fire = fireDef->FirstInstance;
    EXPECT_NE(fire->OwnerRef, &krosso->inventory) << "the stage of his room holds the fire";
    rig.Ticks(30);
    ASSERT_EQ(voices.Playing(loop), 1) << "for five seconds";
    ASSERT_EQ(Instances(*fireDef), 1);

    c.apply(level, *krosso, *goon);
    rig.Ticks(30);
    EXPECT_EQ(voices.Playing(loop), c.cutsTheFlame ? 0 : 1);
    EXPECT_EQ(Instances(*fireDef), c.cutsTheFlame ? 0 : 1);
  }
}

// The flame's fire follows Krosso; the stage whose room holds it owns it, so that it goes when
// that stage goes. On the level of three stages side by side (StageA's room below x 20, then
// StageB's, each a floor of its own), one tick and one drawn frame at a time, Krosso lights
// the flame on StageA's floor, and two seconds into the level its script either carries him
// into StageB's room (the camera follows him there, and StageA, behind, streams out) or
// respawns StageA under him. Neither cuts the flame short: as long as its voice plays, its
// fire burns with him, and both end at the flame's own end.
TEST(PlayerAttackTest, TheFlamesFireStaysWithHimWhileTheStageItWasLitInLetsGo) {
  struct Case {
    const char* what;
    bool carried;  // else StageA respawns
  };
  const Case cases[] = {{"he is carried into the next stage's room", true},
                        {"a script respawns the stage he stands in", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::ScriptImageBuilder b;
    b.GlobalsSize(16);
    test::WaitSeconds(b, 2.0f);
    if (c.carried) {
      test::CarryThePlayerIntoStageB(b);
    } else {
      b.PushString("StageA");
      b.Native(0, 321);  // ZsRespawnStage
      b.PopBlock(fixtures::ScriptImageBuilder::kGlobals, 4, 4);
    }
    test::SetScriptGlobal(b, 0, 1);  // done
    b.End();
    fixtures::TestLevelOptions options;
    options.hero = "krosso";
    options.fullEffects = true;  // the level's "Krosso_SpinFlame"
    options.chainedStages = {"StageB", "StageC"};
    options.stageRooms = true;
    options.chainedStageContent = true;  // StageB's floor
    options.replaceFiles["Chars\\krosso.ucf"] = KrossoFlameArchive();
    options.replaceFiles["scripts\\TestLv.Zul"] = b.File();
    const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);

    test::LiveVoices voices;
    test::PlayedLevel played(files, voices);
    ASSERT_TRUE(played.Ok());
    LevelData& level = played.Level();
    auto frame = [&played] { played.Frame(); };
    Player* krosso = level.Player;
    ASSERT_NE(krosso, nullptr);
    ASSERT_EQ(krosso->characterType, 3u);
    auto scriptDone = [&played] { return played.ScriptGlobal(0) == 1; };
    const std::uint32_t loop = EventSound(*krosso, 63), tail = EventSound(*krosso, 64);
    ASSERT_NE(loop, 0u);
    auto burning = [&] { return voices.Playing(loop) + voices.Playing(tail) > 0; };
    Def* fireDef = level.Defs->Find("Krosso_SpinFlame");
    ASSERT_NE(fireDef, nullptr);
    auto fires = [&] { return Instances(*fireDef); };
    input::Pad& pad = *level.Pads->pads[0];
    pad.present = true;
    for (int i = 0; i < 30; ++i) frame();
    ASSERT_TRUE(krosso->body->grounded) << "settled on StageA's floor";

    LightTheFlame(*krosso, pad, voices, loop, frame);
    ASSERT_EQ(voices.Playing(loop), 1) << "the flame burns";
    ASSERT_EQ(fires(), 1);
    ASSERT_EQ(fireDef->FirstInstance->OwnerRef, level.FindStage("StageA")) << "the stage of his room holds the fire";
    ASSERT_FALSE(scriptDone()) << "the flame was lit before the script acts";

    bool actedWhileBurning = false, stageAWentWhileBurning = false;
    std::string fireOut;  // where the fire first went while the voice played on
    for (int n = 0; n < 8 * 60 && burning(); ++n) {
      frame();
      actedWhileBurning = actedWhileBurning || (scriptDone() && burning());
      stageAWentWhileBurning = stageAWentWhileBurning || (level.FindStage("StageA") == nullptr && burning());
      if (burning() && fires() != 1 && fireOut.empty()) {
        fireOut = "frame " + std::to_string(n) + (scriptDone() ? ", after the script acted" : "") +
                  (level.FindStage("StageA") == nullptr ? ", StageA streamed out" : "");
      }
    }
    EXPECT_EQ(fireOut, "") << "the fire went while the flame's voice played on";
    ASSERT_FALSE(burning()) << "the flame ends";
    EXPECT_TRUE(actedWhileBurning);
    if (c.carried) {
      EXPECT_TRUE(stageAWentWhileBurning) << "StageA streamed out behind him";
      EXPECT_GT(krosso->GetTranslate().x, fixtures::kStageRoomSplits[0]);
    }
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(fires(), 0) << "the fire ends with the flame";
  }
}

TEST(PlayerAttackTest, AttackTestsByType) {
  CombatRig rig("yssel", {Seq(Anim(0)), Seq(Anim(181)), Seq(Anim(170)), Seq(Anim(173))}, "");
  Player& p = *rig.player;
  EXPECT_FALSE(p.IsAttacking());
  p.PlayAnimation(p.animationTable[181], true, true, true, 0.0f);
  EXPECT_TRUE(p.IsAttacking()) << "the wind";
  const CharacterAnimation* kick = rig.def.FindAnimationByIndex(170);
  const CharacterAnimation* punch = rig.def.FindAnimationByIndex(173);
  EXPECT_TRUE(p.IsKickAnimation(kick));
  EXPECT_FALSE(p.IsKickAnimation(punch));
  EXPECT_TRUE(p.IsContactAttackAnimation(punch));
  EXPECT_FALSE(p.IsContactAttackAnimation(nullptr));
  p.characterType = 5;
  EXPECT_FALSE(p.IsAttacking()) << "other types never attack in this sense";
}

}  // namespace
}  // namespace zov::game
