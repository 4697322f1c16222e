// The foot soldiers' own rules: the grenade throwers' request, throw and lob, the GoonSneak's
// throw cycle, the trooper's heavy death and the ToxicWarrior4's air-burst shot.
#include <gtest/gtest.h>

#include <cmath>

#include "base/GameGlobals.h"
#include "effects/Projectile.h"
#include "effects/ProjectileDef.h"
#include "npcs/NpcShots.h"
#include "scene/NiNode.h"
#include "tests/npcs/NpcTestKit.h"

namespace zov::game {
namespace {

using test::KindArchive;
using test::NpcAnimation;
using test::NpcWorld;

// The tests below look for these added indices: 59 and 78 are the ToxicWarrior3's strike and
// death, 79 the trooper's heavy death, and 226 to 230 belong to the GoonSneak's throw cycle.
std::vector<NpcAnimation> SoldierAnimations() {
  std::vector<NpcAnimation> list = test::StandardAnimations();
  for (int index : {59, 78, 79, 226, 227, 228, 229, 230}) list.push_back({index});
  return list;
}

struct GoonKindsTest : ::testing::Test {
  // The expected grenade speeds are 40 and 60, neither of them the shell's 50, so a grenade that
  // merely kept its definition's speed would fail.
  GoonKindsTest() { shell.Speed = 50.0f; }
  // Members go in reverse order, so shell would die before world. Deleting the level's objects
  // here lets them go while both still exist.
  ~GoonKindsTest() override { world.level.DeleteAll(); }

  // The same animation list goes to the definition and to its archive, so the two agree. Both
  // weapon slots point at the fixture's shell, which the definition does not own.
  GenericNpc& Make(const char* defName, const char* instance = nullptr, const ni::NiPoint3& at = {}) {
    GenericNPCDef& def = world.Def(defName, SoldierAnimations(), KindArchive("Npc_ROOTBONE:Animation (Translational)", SoldierAnimations()));
    def.AddSoundEvent(4u, 4);  // the throw
    def.AddSoundEvent(6u, 6);  // the air-burst shot
    def.primaryWeaponDef = def.secondaryWeaponDef = &shell;
    return world.Spawn(def, instance, at);
  }
  // The shots in flight, oldest first.
  std::vector<Projectile*> Shots() {
    std::vector<Projectile*> shots;
    // NextObject(nullptr) starts the walk, and the cast drops whatever is not a projectile. The
    // pointers are borrowed: they are no good after the next DeleteAll.
    for (GameObject* o = world.level.NextObject(nullptr); o != nullptr; o = world.level.NextObject(o)) {
      if (auto* shot = dynamic_cast<Projectile*>(o)) shots.push_back(shot);
    }
    return shots;
  }
  // One frame for this npc alone: the level is not updated, so shots in flight stay where they
  // were fired.
  void Tick(GenericNpc& npc) {
    npc.animationUpdated = true;
    npc.UpdateAnimation(TickLength);
  }

  NpcWorld world;
  ProjectileDef shell{"shell"};  // no scene: its shots keep what the thrower sets
};

TEST_F(GoonKindsTest, GrenadesClimbAndSpeedUpWithTheDistance) {
  struct Case {
    const char* name;
    ni::NiPoint3 target;
    ni::NiPoint3 flight;  // before normalizing
    float speed;
  };
  // The lifts fit distance / 80 against a horizontal part of 1: 30 / 80 = 0.375 and 60 / 80 =
  // 0.75, while the target 12 away gets 5 / 80 = 0.0625. The last case has no horizontal direction
  // at all, so it covers the division by a zero length.
  const Case cases[] = {
      {"12 away: as if 5", {12.0f, 0.0f, 0.0f}, {1.0f, 0.0625f, 0.0f}, 40.0f},
      {"30 away", {0.0f, 0.0f, 30.0f}, {0.0f, 0.375f, 1.0f}, 40.0f},
      {"60 away", {60.0f, 0.0f, 0.0f}, {1.0f, 0.75f, 0.0f}, 60.0f},
      {"straight above: straight up", {0.0f, 40.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 40.0f},
  };
  for (const char* kind : {"goonsneak", "stormtrooper_mk2"}) {
    GenericNpc& npc = Make(kind);
    const std::string name = std::string(kind) == "goonsneak" ? "Enemy-Laser" : "STMK2-GRANATE";
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << kind << ": " << c.name);
      // Takes away the shot of the case before, so that exactly one is in flight when the shots
      // are counted.
      world.level.DeleteAll();
      // The throw request stores the player's target point; each case places that point directly.
      if (auto* sneak = dynamic_cast<GoonSneak*>(&npc)) sneak->grenadeTarget = c.target;
      // The two classes each have a grenadeTarget of their own, so both casts are tried and just
      // one of them matches the kind.
      if (auto* mk2 = dynamic_cast<StormtrooperMk2*>(&npc)) mk2->grenadeTarget = c.target;
      // The muzzle is at the origin, so the target's coordinates are also the offset that the
      // expected flight is worked out from.
      npc.FireWeapon(0, {}, ni::NiMatrix3(), false, 0.0f);
      const std::vector<Projectile*> shots = Shots();
      ASSERT_EQ(shots.size(), 1u);
      const Projectile& shot = *shots[0];
      ni::NiPoint3 d = c.flight;
      ni::NiPoint3::Normalize(d);
      const ni::NiMatrix3 r = shot.Node->local.rotation;
      EXPECT_NEAR(r.GetColumn(0).x, d.x, 1e-5f);
      EXPECT_NEAR(r.GetColumn(0).y, d.y, 1e-5f);
      EXPECT_NEAR(r.GetColumn(0).z, d.z, 1e-5f);
      // Column 0 is the flight. A side axis built from the flight and the up axis would shrink to
      // zero for a vertical throw, which the unit length rules out.
      const ni::NiPoint3 side = r.GetColumn(2);
      EXPECT_NEAR(side.Dot(side), 1.0f, 1e-5f) << "a whole frame even for a vertical throw";
      EXPECT_FLOAT_EQ(shot.speed, c.speed);
      EXPECT_EQ(shot.shooter, &npc);
      EXPECT_EQ(shot.blastMode, Projectile::kGroundBlast);
      EXPECT_EQ(shot.InstanceName.value_or(""), name);
    }
  }
}

TEST_F(GoonKindsTest, GrenadeRequestsWantThePlayerWithin100HorizontalUnits) {
  struct Case {
    ni::NiPoint3 player;
    bool requested;
  };
  // 99.9 passes and exactly 100 does not, so the limit itself is out. The -100 shows that distance
  // counts and not sign, and the player 500 up but 50 across shows that height is ignored.
  const Case cases[] = {{{99.9f, 0.0f, 0.0f}, true}, {{100.0f, 0.0f, 0.0f}, false}, {{0.0f, 0.0f, -100.0f}, false},
                        {{50.0f, 500.0f, 0.0f}, true}};
  for (const char* kind : {"goonsneak", "stormtrooper_mk2"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << kind << " player at " << c.player.x << ", " << c.player.y << ", " << c.player.z);
      world.player.reset();
      Player& player = world.AddPlayer(c.player);
      GenericNpc& npc = Make(kind);
      npc.RequestShot(0, {1.0f, 2.0f, 3.0f}, ni::NiMatrix3());
      EXPECT_EQ(npc.attackRequest0, c.requested);
      const ni::NiPoint3 target = dynamic_cast<GoonSneak*>(&npc) != nullptr ? static_cast<GoonSneak&>(npc).grenadeTarget
                                                                             : static_cast<StormtrooperMk2&>(npc).grenadeTarget;
      EXPECT_EQ(target, player.GetTargetPoint()) << "stored even when refused";
      if (c.requested) {
        EXPECT_EQ(npc.shotOrigin, (ni::NiPoint3{1.0f, 2.0f, 3.0f}));
      }
    }
  }
  // A request while one is pending changes nothing, and without a player there is none.
  world.player.reset();
  world.AddPlayer({10.0f, 0.0f, 0.0f});
  GenericNpc& npc = Make("goonsneak");
  npc.RequestShot(0, {1.0f, 0.0f, 0.0f}, ni::NiMatrix3());
  npc.RequestShot(0, {2.0f, 0.0f, 0.0f}, ni::NiMatrix3());
  EXPECT_FLOAT_EQ(npc.shotOrigin.x, 1.0f);
  world.player.reset();
  // Cleared by hand, or the request still pending from above would keep the flag true and hide
  // whether the missing player refused the new one.
  npc.attackRequest0 = false;
  npc.RequestShot(0, {3.0f, 0.0f, 0.0f}, ni::NiMatrix3());
  EXPECT_FALSE(npc.attackRequest0);
}

TEST_F(GoonKindsTest, TheGoonSneakDrawsThrowsAndPutsAway) {
  // The "Granate" template has to be in place before Make, because the sneak already holds its
  // grenade when Make returns.
  world.level.EffectTemplates = ni::NiNew<ni::NiNode>();
  auto grenade = ni::NiNew<ni::NiNode>();
  grenade->name = "Granate";
  world.level.EffectTemplates->AttachChild(grenade.Get());
  auto& sneak = static_cast<GoonSneak&>(Make("goonsneak"));
  ASSERT_TRUE(sneak.grenade);
  ASSERT_NE(sneak.grenade->GetParent(), nullptr);
  EXPECT_EQ(sneak.grenade->GetParent()->name, "R_Hand");
  auto hidden = [&] { return (sneak.grenade->flags & ni::NiAVObject::kAppCulled) != 0; };

  // Setting the flag directly skips RequestShot and its distance check, so this test needs no
  // player.
  sneak.attackRequest0 = true;
  Tick(sneak);
  EXPECT_TRUE(sneak.IsAnimationPlaying(227)) << "the draw";
  EXPECT_TRUE(sneak.throwing);
  EXPECT_FALSE(sneak.attackRequest0) << "consumed every frame";
  test::FinishAnimation(sneak);  // the draw is over; a second request throws
  sneak.attackRequest0 = true;
  Tick(sneak);
  EXPECT_TRUE(sneak.IsAnimationPlaying(230));
  EXPECT_FALSE(hidden());
  sneak.OnAnimationEvent(0.5f, "MORPH:Throw_Grenade");
  EXPECT_TRUE(hidden()) << "the grenade left the hand";
  EXPECT_EQ(Shots().size(), 1u);
  Tick(sneak);
  EXPECT_TRUE(hidden()) << "hidden while the throw plays";
  test::FinishAnimation(sneak);
  Tick(sneak);
  // The finished throw puts the timer at 5, the length of a cycle without a throw, so the very
  // next tick ends the cycle.
  EXPECT_FLOAT_EQ(sneak.throwTimer, 5.0f);
  Tick(sneak);
  EXPECT_FALSE(sneak.throwing);
  EXPECT_TRUE(sneak.IsAnimationPlaying(226)) << "back to idle";
  EXPECT_FALSE(hidden());

  // Without a second request the cycle ends after 5 s; a hit once the draw is over
  // flinches (229).
  sneak.attackRequest0 = true;
  Tick(sneak);
  test::FinishAnimation(sneak);
  // Health is lowered without TakeDamage, so the flinch has to come from the drop that the tick
  // itself finds.
  sneak.health -= 10.0f;
  Tick(sneak);
  EXPECT_TRUE(sneak.IsAnimationPlaying(229));
  // Five seconds at 60 ticks each. The bound turns a cycle that never ends into a failed check
  // instead of an endless loop.
  for (int tick = 0; tick < 5 * 60 && sneak.throwing; ++tick) Tick(sneak);
  EXPECT_FALSE(sneak.throwing);
  EXPECT_TRUE(sneak.IsAnimationPlaying(226));
  sneak.health = 0.0f;
  Tick(sneak);
  EXPECT_TRUE(sneak.IsAnimationPlaying(77));
}

TEST_F(GoonKindsTest, AThrowWithoutGrenadeNodeOrHandStillFires) {
  struct Case {
    const char* name;
    bool effectNode;
    bool hand;
  };
  const Case cases[] = {{"no \"Granate\"", false, true}, {"no \"R_Hand\"", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.level.DeleteAll();
    world.level.EffectTemplates = ni::NiNew<ni::NiNode>();
    if (c.effectNode) {
      auto grenade = ni::NiNew<ni::NiNode>();
      grenade->name = "Granate";
      world.level.EffectTemplates->AttachChild(grenade.Get());
    }
    auto archive = KindArchive("Npc_ROOTBONE:Animation (Translational)", SoldierAnimations());
    // Replaces the archive's node list with one that lacks "R_Hand". Make offers no way to change
    // the archive, so this test builds its definition itself.
    if (!c.hand) archive.namedNodes = {"Head", "tip"};
    GenericNPCDef& def = world.Def("goonsneak", SoldierAnimations(), archive);
    def.primaryWeaponDef = &shell;
    auto& sneak = static_cast<GoonSneak&>(world.Spawn(def));
    // Without a hand the sneak still holds its grenade; only a missing template leaves the pointer
    // empty.
    EXPECT_EQ(static_cast<bool>(sneak.grenade), c.effectNode);
    sneak.PlayOnce(230);
    // Lower case here and mixed case in the cycle test both throw, so the event's name is matched
    // without regard to case.
    sneak.OnAnimationEvent(0.5f, "morph:throw_grenade");
    sneak.animationUpdated = true;
    sneak.UpdateAnimation(TickLength);
    EXPECT_EQ(Shots().size(), 1u);
    // Nothing is checked after these two calls: letting the model go and making it again must
    // simply run through with the grenade or the hand missing.
    sneak.ReleaseModel();
    sneak.CreateModel();
  }
}

TEST_F(GoonKindsTest, AHitOfMoreThanAThirdOfTheHealthIsTheHeavyDeath) {
  struct Case {
    float blow;
    bool heavy;
  };
  // Both blows kill from 30 health. The third is taken of maxHealth, 100 / 3 = 33.3, so 40 is
  // heavy and 30 is not; a third of the current 30 would be 10 and make both heavy.
  for (const Case& c : {Case{40.0f, true}, Case{30.0f, false}}) {
    SCOPED_TRACE(c.blow);
    GenericNpc& trooper = Make("stormtrooper");
    trooper.NpcDef().deathCount = 1;  // GenericNpc's own choice is then 77
    trooper.maxHealth = 100.0f;
    // Both values start equal, so the blow is the only drop in health that the tick can see.
    trooper.health = trooper.previousHealth = 30.0f;
    trooper.TakeDamage(c.blow, nullptr);
    Tick(trooper);
    EXPECT_EQ(trooper.IsAnimationPlaying(79), c.heavy);
    EXPECT_EQ(trooper.IsAnimationPlaying(77), !c.heavy) << "GenericNpc's death choice";
  }
}

TEST_F(GoonKindsTest, TheHeavyDeathHoldsTheTrooperStill) {
  GenericNpc& trooper = Make("stormtrooper");
  trooper.PlayOnce(79);
  // A move and a turn are both asked for while 79 plays; the rotation must still be the identity
  // it was spawned with.
  trooper.ApplyMovement({5.0f, 0.0f, 0.0f}, RotationY(1.0f));
  EXPECT_EQ(trooper.rotation, ni::NiMatrix3());
}

TEST_F(GoonKindsTest, TheAirBurstShotFliesFromTheSecondWeapon) {
  // The instance name picks the class: "t:4" gives the ToxicWarrior4 and "t:3", in the last test,
  // the ToxicWarrior3, both from the definition name "toxicwarrior".
  auto& warrior = static_cast<ToxicWarrior4&>(Make("toxicwarrior", "t:4"));
  EXPECT_FLOAT_EQ(warrior.maxHealth, 75.0f);
  for (const bool silent : {true, false}) {
    SCOPED_TRACE(silent);
    world.level.DeleteAll();
    // The log and the radii grow with each shot, so they are emptied to keep one pass's sounds out
    // of the next.
    world.sound.log.clear();
    world.sound.radii.clear();
    warrior.FireWeapon(0, {1.0f, 2.0f, 3.0f}, ni::NiMatrix3(), silent, 0.0f);
    const std::vector<Projectile*> shots = Shots();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0]->blastMode, Projectile::kAirBlast);
    EXPECT_EQ(shots[0]->shooter, &warrior);
    EXPECT_FALSE(shots[0]->InstanceName.has_value());
    std::vector<std::string> sounds;  // the shell's own loop plays on its node
    for (const std::string& line : world.sound.log) {
      if (line.rfind("play at", 0) == 0) sounds.push_back(line);
    }
    EXPECT_EQ(sounds, silent ? std::vector<std::string>{} : std::vector<std::string>{"play at 6"});
    if (!silent) {
      // back() on an empty vector is undefined, so the test stops here if no radius was recorded.
      ASSERT_FALSE(world.sound.radii.empty());
      EXPECT_FLOAT_EQ(world.sound.radii.back().second, 250.0f);
    }
  }
  // It aims at the player however far away.
  world.AddPlayer({500.0f, 0.0f, 0.0f});
  // The player is 500 away, five times the distance at which the grenade throwers refuse.
  warrior.RequestShot(0, {}, ni::NiMatrix3());
  EXPECT_TRUE(warrior.attackRequest0);
  EXPECT_EQ(warrior.shotTarget, world.player->GetTargetPoint());
  Tick(warrior);
  EXPECT_TRUE(warrior.IsAnimationPlaying(47));
}

TEST_F(GoonKindsTest, TheToxicWarrior3StrikesOnTheAttackRequest) {
  GenericNpc& warrior = Make("toxicwarrior", "t:3");
  warrior.gestureRequestA = true;
  warrior.attackRequest0 = true;
  Tick(warrior);
  EXPECT_TRUE(warrior.IsAnimationPlaying(59));
  EXPECT_FALSE(warrior.attackRequest0) << "it never shoots";
  // This kind dies with 78, where the GoonSneak and the lightly hit trooper above play 77.
  warrior.health = 0.0f;
  Tick(warrior);
  EXPECT_TRUE(warrior.IsAnimationPlaying(78));
}

}  // namespace
}  // namespace zov::game
