/*
 * Drives the wasp by hand, without a session loop: a test spawns one through the level's spawn
 * functions, then calls its tick, damage or frame methods directly and reads its fields back. The
 * shared fixture supplies a world with a trigger table, a sound loader, the wasp definition and
 * the launcher the spawn starts from. Effects that leave no field behind are read from two
 * records, the fake sound's log and the trigger table's count of names asked for. Tests clear
 * these records before the step they measure. Wasps a test leaves alive are deleted by the fixture
 * before its world goes.
 */
#include "npcs/SimpleNpc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "base/GameGlobals.h"
#include "base/Random.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/npcs/NpcTestKit.h"
#include "world/Camera.h"
#include "world/DefScene.h"
#include "world/LevelServices.h"

namespace zov::game {
namespace {

using test::NpcAnimation;

// Named places with a kind, a position, a rotation and a box size; every GetOrCreate is
// counted by name.
class WaspPlaces : public TriggerManager {
 public:
  // The getters take a Trigger and look its place up again by name, so entry.name has to stay
  // equal to the key in the map.
  struct Place {
    Trigger entry;
    ni::NiPoint3 position;
    ni::NiMatrix3 rotation;
    ni::NiPoint3 size;
  };
  // Adding a name twice overwrites the same Place. A Trigger pointer handed out earlier stays
  // valid and sees the new kind.
  void Add(const std::string& name, std::uint32_t kind, const ni::NiPoint3& position, const ni::NiPoint3& size,
           const ni::NiMatrix3& rotation = {}) {
    Place& place = places[name];
    place.entry.name = name;
    place.entry.kind = kind;
    place.position = position;
    place.size = size;
    place.rotation = rotation;
  }
  Trigger* FindByObject(GameObject*) override { return nullptr; }
  void BindObject(GameObject*) override {}
  void RebindAll() override {}
  // Neither creates nor counts: an unknown name gives null, which is how the box "Nowhere" is
  // missing. The pointer may be kept, since a std::map does not move its elements when others are
  // added.
  Trigger* Find(const char* name) override { return places.count(name) != 0 ? &places[name].entry : nullptr; }
  // The count goes up on each call, whether or not the place exists already. The damage tests name
  // a wasp and read asked under that name to see whether it burst.
  Trigger* GetOrCreate(const char* name) override {
    ++asked[name];
    Place& place = places[name];
    place.entry.name = name;
    return &place.entry;
  }
  ni::NiPoint3 GetPosition(Trigger* entry) override { return places[entry->name].position; }
  ni::NiMatrix3 GetRotation(Trigger* entry) override { return places[entry->name].rotation; }
  // The 4 is the value of kWaspBoxKind, so the two must change together. An entry of another kind
  // reports a zero size even when its Place holds one.
  ni::NiPoint3 GetBoxSize(Trigger* entry) override { return entry->kind == 4 ? places[entry->name].size : ni::NiPoint3{}; }
  const std::vector<Trigger*>& GetMagnets() override { return magnets; }

  std::map<std::string, Place> places;
  std::map<std::string, int> asked;
  std::vector<Trigger*> magnets;
};

constexpr std::uint32_t kWaspBoxKind = 4;

// The wasp's model: the whole body "kamikaze", its broken pieces "kamikaze_parts", and the
// hover (105), dive (47) and death (77) animations.
std::vector<std::uint8_t> WaspModelArchive() {
  test::LoadAnimationNames();
  fixtures::CharacterArchiveBuilder archive;
  archive.rootBone = "Wasp_ROOTBONE:Animation (Translational)";
  archive.namedNodes = {"kamikaze", "kamikaze_parts"};
  // The death animation lasts half a second and the others one second.
  for (unsigned index : {0u, 47u, 77u, 105u}) archive.Add(test::Seq(test::Anim(index), index == 77 ? 0.5f : 1.0f));
  return archive.Build();
}

// Members are destroyed in reverse order, so the pads, services and places go before the world.
// Wasps must therefore be gone by the end of the destructor's body, while all of these still
// exist.
struct SimpleNpcTest : ::testing::Test {
  SimpleNpcTest() {
    world.level.TriggerManagerRef = places;
    // Homes keep 10 clear of each face, so a side of 30 leaves 30 / 2 - 10 = 5 either way from the
    // centre. The tests' tolerance of 5 around a box's x comes from this.
    places->Add("Kami_Bound", kWaspBoxKind, {0.0f, 20.0f, 0.0f}, {30.0f, 30.0f, 30.0f});
    // Loads go through the world's fake sound, so they appear in its log. This has to be set
    // before MakeWaspDef, which hands the services to the kind tuning.
    services.loadSound = [this](const std::string& path, unsigned) { return world.sound.LoadSound(path, false); };
    waspDef = MakeWaspDef("kamikaze");
    // The launcher: an NPC named "Destructor" whose model holds "booom".
    std::vector<NpcAnimation> animations = test::StandardAnimations();
    fixtures::CharacterArchiveBuilder archive = test::KindArchive("Npc_ROOTBONE:Animation (Translational)", animations);
    archive.namedNodes.push_back("booom");
    world.Spawn(world.Def("destructor", animations, archive), "Destructor");
  }
  ~SimpleNpcTest() override {
    while (!world.level.SimpleNpcs.empty()) delete world.level.SimpleNpcs.back();
  }

  // The kind is set before the tuning, which picks range and sounds by it. The library owns the
  // definition, and the returned pointer only borrows it.
  SimpleNPCDef* MakeWaspDef(const char* name, std::int32_t kind = 0) {
    auto made = std::make_unique<SimpleNPCDef>(name);
    made->kind = kind;
    SimpleNPCDef::ApplyKindTuning(*made, &services);
    test::Deliver(*made, WaspModelArchive());
    made->boundWidth = made->boundHeight = made->boundDepth = 1.0f;
    made->boundCenter = 1.0f;
    return static_cast<SimpleNPCDef*>(world.library.Add(std::move(made)));
  }
  // A wasp from the launcher with its model made.
  SimpleNpc& Wasp() {
    SimpleNpc* wasp = ZsLevel5SpawnWasp(world.level);
    EXPECT_NE(wasp, nullptr);
    // The model is made here because these tests call UpdateAi directly and no session step makes
    // one. Animations and the visibility of the two bodies can then be checked at once.
    wasp->CreateModel();
    return *wasp;
  }
  // The level's Player as the dive's target: type 1 with a pad.
  Player& Target(const ni::NiPoint3& at) {
    Player& player = world.AddPlayer(at);
    player.characterType = 1;
    player.pad = &pad;
    return player;
  }
  // False can also mean that the model has no such node, so it shows the node is visible only
  // where the node is known to exist.
  bool Hidden(SimpleNpc& wasp, const char* node) {
    ni::NiAVObject* object = FindObjectByName(wasp.model.Get(), node);
    return object != nullptr && (object->flags & ni::NiAVObject::kAppCulled) != 0;
  }
  // Counts log entries that match in full, from the last time the log was cleared. Sample 4 is
  // therefore not confused with sample 40.
  int Heard(std::uint32_t sample) {
    return static_cast<int>(std::count(world.sound.log.begin(), world.sound.log.end(),
                                       "play on " + std::to_string(sample)));
  }

  test::NpcWorld world;
  std::shared_ptr<WaspPlaces> places = std::make_shared<WaspPlaces>();
  LevelServices services;
  SimpleNPCDef* waspDef = nullptr;
  input::PadSet pads;
  input::Pad pad{&pads, 0};
};

TEST_F(SimpleNpcTest, TheKindTuningGivesOnlyTheWaspItsSoundsAndRange) {
  EXPECT_EQ(waspDef->kind, 0);
  EXPECT_FLOAT_EQ(waspDef->range, 500.0f);
  const std::uint32_t sounds[] = {waspDef->hoverLoopSound, waspDef->diveLoopSound, waspDef->warningSound,
                                  waspDef->launchSound};
  const char* paths[] = {"hoverloop", "diveloop", "warning", "launch"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(sounds[i], 0u);
    // The fake numbers its loads from 1 and logs one line for each, so sound n stands at log[n -
    // 1]. This holds because nothing but loads has been logged before these sounds.
    EXPECT_EQ(world.sound.log[sounds[i] - 1], std::string("load sounds/level5/npc/wasp/wasp-") + paths[i] + ".wav");
  }
  SimpleNPCDef* other = MakeWaspDef("rat", 2);
  EXPECT_EQ(other->kind, 2);
  EXPECT_FLOAT_EQ(other->range, 100.0f);
  EXPECT_EQ(other->hoverLoopSound + other->diveLoopSound + other->warningSound + other->launchSound, 0u);
}

TEST_F(SimpleNpcTest, TheBoxOfASpawnWithABoxNameServesThatWaspOnly) {
  places->Add("Far", kWaspBoxKind, {1000.0f, 20.0f, 0.0f}, {30.0f, 30.0f, 30.0f});
  SimpleNpc* far = ZsLevel5SpawnWaspBox(world.level, "Far");
  ASSERT_NE(far, nullptr);
  EXPECT_NEAR(far->home.x, 1000.0f, 5.0f);
  // The box name is a static, so it has to be cleared after the spawn. Left set, it would send the
  // next plain spawn to "Far" as well.
  EXPECT_EQ(SimpleNpc::waspBoxName, nullptr);
  SimpleNpc* near = ZsLevel5SpawnWasp(world.level);
  ASSERT_NE(near, nullptr);
  EXPECT_NEAR(near->home.x, 0.0f, 5.0f);
  EXPECT_EQ(world.level.SimpleNpcs, (std::vector<SimpleNpc*>{far, near}));
}

TEST_F(SimpleNpcTest, AWaspWithoutItsBoxIsNotMadeAndTheGameGoesOn) {
  struct Case {
    const char* what;
    bool table;
    std::uint32_t kind;
    const char* boxName;
  };
  // Each case breaks one condition. In the last, "Kami_Bound" is a proper box, so a null result
  // also shows that a missing named box does not fall back to it.
  const Case cases[] = {{"no trigger table", false, kWaspBoxKind, nullptr},
                        {"not a box", true, 3, nullptr},
                        {"a missing named box", true, kWaspBoxKind, "Nowhere"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world.level.TriggerManagerRef = c.table ? places : nullptr;
    // Written on every pass, so the kind 3 of the second case does not carry over into the third.
    places->places["Kami_Bound"].entry.kind = c.kind;
    SimpleNpc* wasp = c.boxName ? ZsLevel5SpawnWaspBox(world.level, c.boxName) : ZsLevel5SpawnWasp(world.level);
    EXPECT_EQ(wasp, nullptr);
    EXPECT_TRUE(world.level.SimpleNpcs.empty());
  }
  world.level.TriggerManagerRef = places;
  places->places["Kami_Bound"].entry.kind = kWaspBoxKind;
  // The failed spawn before this one asked for "Nowhere". Success here shows that its name did not
  // stay behind.
  EXPECT_NE(ZsLevel5SpawnWasp(world.level), nullptr) << "the next call with a box makes one";
}

TEST_F(SimpleNpcTest, TheHomePointLiesInsideTheTurnedBoxAndTheFirstLegsAreDrawn) {
  // A box turned a quarter about y: its long side (60) then lies along world z.
  places->Add("Turned", kWaspBoxKind, {50.0f, 20.0f, 50.0f}, {60.0f, 30.0f, 24.0f}, ni::RotationY(1.5707964f));
  // Fixed seeds make the random draws repeatable, so a failure can be traced to its seed.
  for (std::uint32_t seed : {1u, 2u, 3u, 77u, 4242u}) {
    SCOPED_TRACE(seed);
    SeedRandom(seed);
    SimpleNpc* wasp = ZsLevel5SpawnWaspBox(world.level, "Turned");
    ASSERT_NE(wasp, nullptr);
    // After the quarter turn the 24 side lies along x and the 60 side along z. Less 10 at each
    // face, that leaves 24 / 2 - 10 = 2 in x, 60 / 2 - 10 = 20 in z and 30 / 2 - 10 = 5 in y.
    EXPECT_LE(std::fabs(wasp->home.x - 50.0f), 2.0f + 1e-4f) << "the short side, less 10 each face";
    EXPECT_LE(std::fabs(wasp->home.z - 50.0f), 20.0f + 1e-4f);
    EXPECT_LE(std::fabs(wasp->home.y - 20.0f), 5.0f + 1e-4f);
    EXPECT_GE(wasp->rate, 1.0f);
    EXPECT_LE(wasp->rate, 3.0f);
    EXPECT_GE(wasp->legsLeft, 3);
    EXPECT_LE(wasp->legsLeft, 6);
    // A leg's points stray at most 10 from home on each axis, the same 10 that home keeps from the
    // faces, so they stay inside the box.
    for (const ni::NiPoint3& p : {wasp->legControl, wasp->legEnd}) {
      EXPECT_LE(std::fabs(p.x - wasp->home.x), 10.0f + 1e-4f);
      EXPECT_LE(std::fabs(p.y - wasp->home.y), 10.0f + 1e-4f);
      EXPECT_LE(std::fabs(p.z - wasp->home.z), 10.0f + 1e-4f);
    }
    EXPECT_EQ(wasp->state, 0);
    EXPECT_FLOAT_EQ(wasp->body->gravity.y, 0.0f);
  }
}

TEST_F(SimpleNpcTest, TheWaspHoversItsLegsWarnsOnTheLastAndDivesAtThePlayerWithAPad) {
  struct Case {
    const char* what;
    bool player;
    std::uint32_t type;
    bool withPad;
    bool dives;
  };
  // The first three cases each lack one thing the dive needs: a player, its type 1, or its pad.
  const Case cases[] = {{"no player", false, 1, true, false},
                        {"a player of another type", true, 2, true, false},
                        {"a player without a pad", true, 1, false, false},
                        {"the player with a pad", true, 1, true, true}};
  world.sound.playing = true;  // a loop plays until it is stopped
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world.player.reset();
    if (c.player) {
      Player& player = Target({10.0f, 0.0f, 10.0f});
      player.characterType = c.type;
      if (!c.withPad) player.pad = nullptr;
    }
    world.sound.log.clear();
    SimpleNpc& wasp = Wasp();
    const int legs = wasp.legsLeft;
    int done = 0;
    int warnedAtLeg = -1;
    // The cap of legs + 8 ends the cases that never dive, well past the legs + 3 they are checked
    // for below.
    for (int tick = 0; tick < 2000 && wasp.state != 2 && done < legs + 8; ++tick) {
      const float before = wasp.progress;
      wasp.UpdateAi(TickLength);
      // Progress climbs along a leg and drops back when the next one starts, so a fall in its
      // value counts one finished leg.
      if (wasp.progress < before) ++done;
      if (warnedAtLeg < 0 && Heard(waspDef->warningSound) > 0) warnedAtLeg = done;
    }
    EXPECT_EQ(Heard(waspDef->launchSound), 1);
    EXPECT_EQ(Heard(waspDef->hoverLoopSound), 1);
    // With 4 legs drawn, for example, the warning is first heard when 3 are done.
    EXPECT_EQ(warnedAtLeg, legs - 1) << "the warning comes with the last hover leg";
    EXPECT_FALSE(Hidden(wasp, "kamikaze"));
    EXPECT_TRUE(Hidden(wasp, "kamikaze_parts"));
    if (!c.dives) {
      EXPECT_EQ(wasp.state, 1);
      EXPECT_GE(done, legs + 3) << "it keeps hovering and tries again later";
      delete &wasp;
      continue;
    }
    ASSERT_EQ(wasp.state, 2);
    EXPECT_EQ(done, legs);
    EXPECT_TRUE(wasp.IsAnimationPlaying(47));
    EXPECT_FLOAT_EQ(wasp.rate, 1.0f);
    // Straight through the player's chest, on to the surface behind it (none here: 3000 on).
    ni::NiPoint3 aim = world.player->GetTranslate() + ni::NiPoint3{0.0f, 2.0f, 0.0f} - wasp.legStart;
    ni::NiPoint3::Normalize(aim);
    ni::NiPoint3 dive = wasp.legEnd - wasp.legStart;
    // Normalize returns the old length and leaves a unit vector behind. This line therefore checks
    // the length and also prepares dive for the dot product below, so the order matters.
    EXPECT_NEAR(ni::NiPoint3::Normalize(dive), 3000.0f, 0.1f);
    EXPECT_GT(dive.Dot(aim), 0.9999f);
    // Untouched, the dive explodes at its end, a second on.
    int ticks = 0;
    for (; ticks < 200 && wasp.health > 0.0f; ++ticks) wasp.UpdateAi(TickLength);
    // At rate 1 progress runs from 0 to 1 in one second, about 60 ticks, and two ticks of slack
    // are allowed.
    EXPECT_NEAR(ticks * TickLength, 1.0f, 2.0f * TickLength);
    EXPECT_FLOAT_EQ(wasp.health, -1.0f);
    delete &wasp;
  }
  world.sound.playing = false;
}

// The physics step after a dive tick reports the touch; the wasp's next tick reads it.
TEST_F(SimpleNpcTest, ADiveTouchingABodyDealsTwentyAndExplodesOnTheNextTick) {
  // Comes first because the crate's body is built on the level's physics.
  world.AddPhysics();
  Player& player = Target({10.0f, 0.0f, 10.0f});
  phys::CharBody crate(1.0f, 1.0f, 1.0f, world.level.PhysicRef.get());
  struct Case {
    const char* what;
    phys::PhysObject* touched;
    bool touchedExcludesItsModel;
    bool blocked;  // the wasp's last contact was a rigid box
    float damage;
    bool ends;
  };
  const Case cases[] = {{"the player", player.body.get(), false, false, 20.0f, true},
                        {"a body of no character", &crate, false, false, 0.0f, true},
                        {"a body that excludes its owner's model", player.body.get(), true, false, 20.0f, true},
                        {"a contact that is blocked", player.body.get(), false, true, 0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player.health = 100.0f;
    SimpleNpc& wasp = Wasp();
    wasp.UpdateAi(TickLength);  // the launch and the hover loop
    wasp.state = 2;  // in flight as its launch leaves it, a quarter of the way on
    wasp.progress = 0.25f;
    wasp.rate = 1.0f;
    // Kept now because the explosion sets the voice fields back to 0, and the stop entry in the
    // log carries this number.
    const std::uint32_t hover = wasp.hoverVoice;
    world.sound.playing = true;
    world.sound.log.clear();
    // No physics step runs in this test, so the contact it would report is written into the body
    // by hand for the next UpdateAi to read.
    wasp.body->contactFlags = phys::kCharTouchedBody;
    wasp.body->lastContact = c.touched;
    wasp.body->touchingBox = c.blocked;
    c.touched->excludeOwnerModel = c.touchedExcludesItsModel;
    wasp.UpdateAi(TickLength);
    // The cases share the player's body, so the flag is put back before the next one.
    c.touched->excludeOwnerModel = false;
    EXPECT_FLOAT_EQ(player.health, 100.0f - c.damage);
    EXPECT_EQ(wasp.health <= 0.0f, c.ends);
    if (c.ends) {
      EXPECT_FLOAT_EQ(wasp.health, -1.0f);
      EXPECT_TRUE(wasp.IsAnimationPlaying(77));
      EXPECT_TRUE(Hidden(wasp, "kamikaze"));
      EXPECT_FALSE(Hidden(wasp, "kamikaze_parts"));
      EXPECT_EQ(wasp.hoverVoice + wasp.diveVoice + wasp.warningVoice, 0u);
      EXPECT_NE(std::find(world.sound.log.begin(), world.sound.log.end(), "stop " + std::to_string(hover)),
                world.sound.log.end())
          << "the hover loop stops";
    } else {
      // One tick at rate 1 adds TickLength: 0.25 + 1/60 is about 0.267.
      EXPECT_NEAR(wasp.progress, 0.25f + TickLength, 1e-6f) << "the dive goes on";
    }
    world.sound.playing = false;
    delete &wasp;
  }
}

TEST_F(SimpleNpcTest, OnlyAKillingBlowAboveHalfTheMaximumBurstsAtTheWaspsPlace) {
  struct Case {
    float health;
    float amount;
    bool dies;
    bool burst;
  };
  // Half the maximum is 50. A blow of 60 at 100 leaves 40 and does not kill, 60 at 50 kills and
  // bursts, 40 at 40 kills but is too weak, and exactly 50 is not above half.
  const Case cases[] = {{100.0f, 60.0f, false, false},
                        {50.0f, 60.0f, true, true},
                        {40.0f, 40.0f, true, false},
                        {50.0f, 50.0f, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.amount << " at " << c.health);
    SimpleNpc& wasp = Wasp();
    wasp.SetName("wasp1");
    // Cleared after the naming, so only what the blow itself asks for is counted.
    places->asked.clear();
    wasp.maxHealth = 100.0f;
    wasp.health = wasp.previousHealth = c.health;
    wasp.TakeDamage(c.amount, nullptr);
    EXPECT_EQ(wasp.health <= 0.0f, c.dies);
    EXPECT_EQ(places->asked.count("wasp1"), c.burst ? 1u : 0u);
    if (c.dies) {
      EXPECT_TRUE(wasp.IsAnimationPlaying(77));
    }
    delete &wasp;
  }
}

// A wasp's corpse hit again (a mine's blast, a stray shot) takes nothing: no second burst at
// its place, no second explosion restarting its death.
TEST_F(SimpleNpcTest, ADeadWaspTakesNoMoreDamage) {
  struct Case {
    const char* what;
    float amount;
  };
  for (const Case& c : {Case{"a blow above half its strength", 60.0f}, Case{"a small one", 5.0f}}) {
    SCOPED_TRACE(c.what);
    SimpleNpc& wasp = Wasp();
    wasp.SetName("wasp1");
    wasp.maxHealth = 100.0f;
    wasp.health = wasp.previousHealth = 50.0f;
    places->asked.clear();
    wasp.TakeDamage(60.0f, nullptr);
    ASSERT_FLOAT_EQ(wasp.health, -1.0f);
    ASSERT_EQ(places->asked["wasp1"], 1);
    ASSERT_TRUE(wasp.IsAnimationPlaying(77));
    // Ends the death animation, so that finished is set. Starting the animation again would clear
    // it, which is what the last check looks for.
    test::FinishAnimation(wasp);
    wasp.TakeDamage(c.amount, nullptr);
    EXPECT_FLOAT_EQ(wasp.health, -1.0f);
    EXPECT_EQ(places->asked["wasp1"], 1) << "no second burst";
    EXPECT_TRUE(wasp.finished) << "the death is not played again";
    delete &wasp;
  }
}

TEST_F(SimpleNpcTest, DeletingTheWaspsLeavesOtherSimpleNpcs) {
  SimpleNPCDef* ratDef = MakeWaspDef("rat", 1);
  ZsLevel5SpawnWasp(world.level);
  // The rat sits between wasps in the list, with two wasps in a row after it. A deletion that
  // loses its place when an entry goes would miss one of them or take the rat.
  GameObject* rat = ratDef->Spawn(world.level, nullptr, {}, ni::NiMatrix3(), "rat1");
  ZsLevel5SpawnWasp(world.level);
  ZsLevel5SpawnWasp(world.level);
  ASSERT_EQ(world.level.SimpleNpcs.size(), 4u);
  ZsLevel5DeleteWasps(world.level);
  ASSERT_EQ(world.level.SimpleNpcs.size(), 1u);
  EXPECT_EQ(world.level.SimpleNpcs[0], rat);
}

TEST_F(SimpleNpcTest, ADeadWaspStaysUntilItsFadePassesTwenty) {
  world.level.CameraRef = std::make_shared<Camera>(&world.level);
  SimpleNpc& wasp = Wasp();
  wasp.Explode();
  wasp.finished = true;
  int frames = 0;
  // Each call raises the fade by twice the tick length, so passing 20 takes about 20 / (2 / 60) =
  // 600 frames. The cap of 2000 only stops a wasp that would never go.
  for (; frames < 2000 && wasp.PostUpdate(); ++frames) {
  }
  EXPECT_NEAR(frames * TickLength * 2.0f, 20.0f, 3.0f * TickLength);
  EXPECT_GT(wasp.fade, 20.0f);
  wasp.done = true;
  EXPECT_FALSE(wasp.PostUpdate());
  delete &wasp;
}

}  // namespace
}  // namespace zov::game
