// The attack logic and the behaviours run before the modes: the think/pause cycle, the
// command-driven boss kinds, casters' warps and resurrections, direct walking, and aiming.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/Random.h"
#include "npcs/AiAgent.h"
#include "tests/fixtures/StandInPlayer.h"
#include "tests/npcs/NpcTestKit.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

using test::NpcWorld;

struct AiCombatTest : ::testing::Test {
  AiCombatTest() {
    world.level.Player = &player;
    world.level.AiTargets.push_back(&player);
    SeedRandom(1);
  }
  // Members are destroyed in reverse order, so the Player goes before the world. Both pointers to
  // it are dropped here, or the level would hold them while it is torn down.
  ~AiCombatTest() override {
    world.level.AiTargets.clear();
    world.level.Player = nullptr;
  }
  // An NPC's agent with its pose taken at `at` (eye 5.5 above the feet), facing +x.
  AiAgent& AgentAt(GenericNPCDef& d, const ni::NiPoint3& at, const char* name = nullptr) {
    GenericNpc& npc = world.Spawn(d, name, at);
    AiAgent& agent = *npc.aiAgent;
    // The eye is written by hand because most tests call a single step of the agent and then
    // compute directions and distances from this exact point.
    agent.eye = at + ni::NiPoint3{0, d.boundCenter + 1.0f, 0};
    agent.elapsed = TickLength;
    return agent;
  }
  void PlacePlayer(const ni::NiPoint3& feet) { player.SetTranslate(feet); }
  // A seed whose first draw modulo n is r.
  static void SeedForDraw(int n, int r) {
    // Tries seeds in turn until the first draw fits, so r must lie in 0 to n - 1 or the search
    // finds nothing. n must not be zero, because it is a divisor.
    for (std::uint32_t seed = 1;; ++seed) {
      SeedRandom(seed);
      if (Random() % n == r) {
        // The trial consumed the draw. Seeding again with the same value hands that draw to the
        // code under test.
        SeedRandom(seed);
        return;
      }
    }
  }

  NpcWorld world{true};
  // A reference into world, so world has to be declared first.
  GenericNPCDef& def = world.Def("grunt");
  fixtures::StandInPlayer player;
};

TEST_F(AiCombatTest, FragileKindsThinkThenPause) {
  def.fragile = true;
  AiAgent& agent = AgentAt(def, {});
  GenericNpc& npc = *agent.npcOwner;
  // Unalerted at first, it waits a whole cycle: 0.5 s thinking, then 1.0 s pausing; then it
  // runs while it thinks and pauses again. One think a tick, as the agent's update gives.
  std::vector<int> starts, stops;
  bool ran = false;
  // 240 ticks hold two runs and no more: at 60 ticks a second the runs start near 90 and 180 and
  // stop near 120 and 210, and a third would start near 270.
  for (int tick = 0; tick < 240; ++tick) {
    agent.elapsed = TickLength;
    const bool runs = agent.PreUpdate();
    EXPECT_EQ(npc.unalerted, !runs) << "tick " << tick;
    // Records the edges. ran begins false, so the first edge noted is a start and the two lists
    // pair up by index.
    if (runs != ran) (runs ? starts : stops).push_back(tick);
    ran = runs;
  }
  ASSERT_EQ(starts.size(), 2u);
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_NEAR(starts[0], 90, 1) << "a whole cycle first";
  EXPECT_NEAR(stops[0] - starts[0], 30, 1) << "runs while it thinks";
  EXPECT_NEAR(starts[1] - stops[0], 60, 1) << "then pauses";
  // Engage restarts the cycle.
  agent.Engage(&player);
  // The loop ended inside the pause that began near tick 210, so running at once proves the
  // restart. The old cycle would have kept the agent waiting for about 30 more ticks.
  EXPECT_FALSE(npc.unalerted);
  EXPECT_EQ(agent.thinkTime, 0.0f);
  EXPECT_TRUE(agent.PreUpdate());
}

TEST_F(AiCombatTest, CastersWarpToAnotherOfTheirWaypointsWhenHurtEnough) {
  def.caster = true;
  Stage* stage = world.level.CreateStage("S");
  for (const char* name : {"Guard_w0", "Guard_w1", "Guard_w2", "<noname>_w0"}) {
    // name[7] is a character code, not a digit value: '0' to '2' give x = 480, 490 and 500, and
    // the '>' of "<noname>" gives 620. The points only need to differ, so that a warp to the wrong
    // one shows up.
    stage->Waypoints.push_back(Waypoint{ni::NiPoint3{static_cast<float>(name[7]) * 10, 0, 20}, 0, name});
  }
  struct Case {
    const char* name;
    const char* npcName;
    // last is lastWarpIndex before the call, draw the random number modulo count, and index below
    // is lastWarpIndex afterwards. A draw equal to last steps down by one: last 2 with draw 2
    // gives 1. With a single point the index stays 0.
    int count, last, draw;
    float damage;
    bool pending;
    int index;
  } cases[] = {
      {"exactly 10 is not enough", "Guard", 3, 0, 1, 10.0f, false, 0},
      {"10.5 is", "Guard", 3, 0, 1, 10.5f, true, 1},
      {"one point: always index 0", "Guard", 1, 0, 0, 11, true, 0},
      {"two points, last 1, draw 1: index 0", "Guard", 2, 1, 1, 11, true, 0},
      {"three points, last 2, draw 2: index 1", "Guard", 3, 2, 2, 11, true, 1},
      {"no points: index 0, no draw", "Guard", 0, 1, 0, 11, true, 0},
      {"no name", nullptr, 1, 0, 0, 11, true, 0},
      {"a waypoint no stage has", "Nobody", 2, 1, 0, 11, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AiAgent& agent = AgentAt(def, {}, c.npcName);
    GenericNpc& npc = *agent.npcOwner;
    agent.profile.warpPointCount = c.count;
    agent.lastWarpIndex = c.last;
    agent.damageTaken = c.damage;
    // With no points there is nothing to take the modulo by, and the test expects no draw at all,
    // which the saved state checks below.
    if (c.count > 0) SeedForDraw(c.count, c.draw);
    const std::uint32_t before = RandomState();
    // PreUpdate stands on the left so that it runs in every case; with the operands swapped, a
    // false pending would skip it. Its result matters just for the cases where a warp is due.
    EXPECT_FALSE(agent.PreUpdate() && c.pending);
    EXPECT_EQ(npc.steering.warpPending, c.pending);
    EXPECT_EQ(agent.lastWarpIndex, c.index);
    // This holds for "Nobody" too: the damage is spent and the close attack requested although no
    // waypoint was found, while lastWarpIndex keeps its old 1.
    if (c.damage > 10.0f) {
      EXPECT_EQ(agent.damageTaken, 0.0f);
      EXPECT_TRUE(npc.gestureRequestA) << "a close attack goes with the warp";
    }
    if (c.count == 0) {
      EXPECT_EQ(RandomState(), before);
    }
    if (c.pending) {
      const Waypoint& w = *stage->FindWaypoint(std::string(c.npcName ? c.npcName : "<noname>") + "_w" +
                                               std::to_string(c.index));
      EXPECT_EQ(npc.steering.warpDestination, w.Position);
      // Facing the waypoint horizontally from the eye.
      ni::NiPoint3 d{w.Position.x - agent.eye.x, 0, w.Position.z - agent.eye.z};
      ni::NiPoint3::Normalize(d);
      EXPECT_NEAR(npc.steering.warpFacing.GetColumn(0).x, d.x, 1e-6f);
      EXPECT_NEAR(npc.steering.warpFacing.GetColumn(0).z, d.z, 1e-6f);
      // While it is pending the caster keeps attacking and does nothing else.
      npc.gestureRequestA = false;
      EXPECT_FALSE(agent.PreUpdate());
      EXPECT_TRUE(npc.gestureRequestA);
    }
    // Removes this case's NPC so that the next case does not share the world with it. agent and
    // npc must not be used after this.
    world.npcs.pop_back();
  }
}

TEST_F(AiCombatTest, CastersRaiseAtMostThreeVisibleDeadEachInterval) {
  GenericNPCDef& raisable = world.Def("skeleton");
  raisable.resurrectable = true;
  GenericNPCDef& other = world.Def("goon");
  def.caster = true;
  std::vector<GenericNpc*> dead;
  for (float x : {10.f, 12.f, 14.f, 16.f}) dead.push_back(world.Spawn(raisable, nullptr, {x, 0, 0}).aiAgent->npcOwner);
  GenericNpc& far = *world.Spawn(raisable, nullptr, {60, 0, 0}).aiAgent->npcOwner;  // out of sight
  GenericNpc& plain = *world.Spawn(other, nullptr, {11, 0, 0}).aiAgent->npcOwner;  // not resurrectable
  for (GenericNpc* n : {dead[0], dead[1], dead[2], dead[3], &far, &plain}) n->health = 0;
  AiAgent& caster = AgentAt(def, {});
  caster.mode = AiMode::Attack;  // sees all around
  EXPECT_FALSE(caster.PreUpdate());
  EXPECT_TRUE(caster.npcOwner->castRequest);
  // The agent list runs newest first: the last three spawned of the four.
  EXPECT_EQ(dead[0]->health, 0.0f);
  for (int i : {1, 2, 3}) EXPECT_GT(dead[static_cast<std::size_t>(i)]->health, 0.0f) << i;
  EXPECT_EQ(far.health, 0.0f);
  EXPECT_EQ(plain.health, 0.0f);
  EXPECT_EQ(caster.summonTimer, caster.profile.summonInterval);
  // Until the interval has passed nothing more is raised.
  caster.npcOwner->castRequest = false;
  // dead[0] is still dead and stands nearer than the three that were raised, so its staying at
  // zero health shows the timer holding the caster back.
  EXPECT_TRUE(caster.PreUpdate());
  EXPECT_EQ(dead[0]->health, 0.0f);
}

TEST_F(AiCombatTest, StrafingStartsOnlyInTheMiddleOfTheReload) {
  AiAgent& agent = AgentAt(def, {});
  agent.profile.dodges = 1;
  agent.profile.omniscient = 1;
  PlacePlayer({20, 0, 0});
  struct Case {
    float reload;
    bool decides;
  } cases[] = {{0.1f, false}, {0.2f, true}, {0.5f, true}, {0.8f, true}, {0.81f, false}, {0.95f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reload);
    agent.Attack(&player);
    // Starting from zero, the timer can reach 3 only through a fresh draw, which makes it the sign
    // that a decision was taken. Both ends of the 0.2 to 0.8 window count as inside.
    agent.strafeDecisionTimer = 0;
    agent.strafeTime = 0;
    agent.reloadTimer = c.reload;
    agent.UpdateAttack();
    // A decision draws the next one 3 to 5.5 seconds on.
    EXPECT_EQ(agent.strafeDecisionTimer >= 3.0f, c.decides);
    EXPECT_TRUE(agent.thinking);
  }
}

TEST_F(AiCombatTest, AnAgentWithoutAttacksKeepsItsTargetButNeitherClosesInNorAttacks) {
  AiAgent& agent = AgentAt(def, {});
  agent.profile.ranged = 0;
  agent.profile.melee = 0;
  agent.profile.omniscient = 1;
  PlacePlayer({30, 0, 0});
  agent.Attack(&player);
  // Several ticks, so that a target dropped or a step taken after the first update would show as
  // well.
  for (int i = 0; i < 5; ++i) {
    agent.elapsed = TickLength;
    agent.UpdateAttack();
    EXPECT_EQ(agent.Target(), &player);
    EXPECT_EQ(agent.owner->moveInput, ni::NiPoint3{});
    EXPECT_FALSE(agent.npcOwner->attackRequest0 || agent.npcOwner->gestureRequestA);
  }
}

TEST_F(AiCombatTest, AttacksByRangeFacingAndReload) {
  AiAgent& agent = AgentAt(def, {});
  struct Case {
    const char* name;
    ni::NiPoint3 player;
    float reload;
    bool moves, shoots, strikes;
  } cases[] = {
      {"ranged in range, facing", {20, 0, 0}, 0, false, true, false},
      {"melee within 5", {3, 0, 0}, 0, false, false, true},
      {"out of range: closes in", {40, 0, 0}, 0, true, false, false},
      {"reloading", {20, 0, 0}, 0.5f, false, false, false},
      {"not facing: turns first", {0, 0, 20}, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlacePlayer(c.player);
    agent.Attack(&player);
    agent.reloadTimer = c.reload;
    // gestureRequestA is not cleared here. The case after the melee one expects it to be false, so
    // the calls below must also take the request back.
    agent.npcOwner->attackRequest0 = false;
    agent.UpdateAttack();
    EXPECT_EQ(agent.owner->moveInput.y > 0.0f, c.moves);
    EXPECT_EQ(agent.npcOwner->attackRequest0, c.shoots);
    EXPECT_EQ(agent.npcOwner->gestureRequestA, c.strikes);
  }
}

TEST_F(AiCombatTest, JunkbotsRushUnlessTheirNameHasColonTwo) {
  GenericNPCDef& junkbot = world.Def("junkbot");
  world.level.JunkbotDef = &junkbot;
  struct Case {
    const char* name;
    float reload;
    bool moves, strikes;
  } cases[] = {
      {"junk1", 0, true, true},  // attacks on the move, without turning first
      {"junk1", 0.5f, false, false},
      {nullptr, 0, true, true},
      {"junk:2", 0, true, false},  // the normal rules: closes in first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "no name");
    AiAgent& agent = AgentAt(junkbot, {}, c.name);
    agent.profile.ranged = 0;
    PlacePlayer({-20, 0, 0});  // behind, out of melee reach, inside the ranged reach
    agent.Attack(&player);
    agent.reloadTimer = c.reload;
    agent.UpdateAttack();
    // Either walking (y) or turning (z) counts as moving, because a Player directly behind may
    // call for a turn before any forward step.
    EXPECT_EQ(agent.owner->moveInput.y != 0.0f || agent.owner->moveInput.z != 0.0f, c.moves);
    EXPECT_EQ(agent.npcOwner->gestureRequestA, c.strikes);
    world.npcs.pop_back();
  }
}

TEST_F(AiCombatTest, AimMatricesPointTheShot) {
  AiAgent& agent = AgentAt(def, {});
  ni::NiMatrix3 out;
  out.m[0][1] = 7;  // a marker that only a rebuild clears
  agent.BuildAimMatrix({0, 0, 0}, out);
  EXPECT_EQ(out.m[0][1], 7.0f) << "no direction keeps the rotation";
  EXPECT_TRUE(agent.npcOwner->shotRequestedThisTick);
  agent.BuildAimMatrix({2, 0, 0}, out);
  // The first column is the direction scaled to length one, so 2 becomes 1. The second points
  // down, not up.
  EXPECT_EQ(out.GetColumn(0), (ni::NiPoint3{1, 0, 0}));
  EXPECT_EQ(out.GetColumn(1), (ni::NiPoint3{0, -1, 0}));
  EXPECT_EQ(out.GetColumn(2), (ni::NiPoint3{0, 0, 1}));
  agent.BuildAimMatrix({0, 3, 0}, out);  // straight up: built about z
  EXPECT_EQ(out.GetColumn(0), (ni::NiPoint3{0, 1, 0}));

  // Only the aiming kinds aim: toward the Player's centre, or a Destructor's Look point.
  PlacePlayer({0, 0, 10});
  // The muzzle is level with the Player's centre, so the aim is purely along z: from z 0 to z 10
  // gives {0, 0, 1}.
  const ni::NiPoint3 muzzle{0, player.characterDef->boundCenter, 0};
  struct Case {
    std::uint32_t type;
    std::int32_t command;
    ni::NiPoint3 first;
  } cases[] = {{0, 0, {5, 5, 5}}, {12, 0, {0, 0, 1}}, {14, 0, {0, 0, 1}}, {14, AiCommandKind::Look, {1, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    agent.owner->characterType = c.type;
    agent.current.kind = c.command;
    // The point lies 5 below the muzzle, yet the expected aim is level. AimAt has to raise a Look
    // point by 5: {20, muzzle.y, 0} less the muzzle gives {1, 0, 0}.
    agent.current.point = ni::NiPoint3{20, muzzle.y - 5, 0};
    // No unit direction has these values, so finding them unchanged proves that type 0 left the
    // matrix alone.
    out.SetColumn(0, {5, 5, 5});
    agent.AimAt(muzzle, out);
    EXPECT_NEAR(out.GetColumn(0).x, c.first.x, 1e-6f);
    EXPECT_NEAR(out.GetColumn(0).y, c.first.y, 1e-6f);
    EXPECT_NEAR(out.GetColumn(0).z, c.first.z, 1e-6f);
  }
}

TEST_F(AiCombatTest, DirectWalkersTurnAndWalkListOne) {
  AiAgent& agent = AgentAt(def, {}, "crocodile");
  agent.SetProfile(AiProfile{});
  ASSERT_EQ(agent.profile.directWalk, 1);
  GenericNpc& npc = *agent.npcOwner;
  AiCommand go;
  go.kind = AiCommandKind::Goto;
  // At eye height, so the way there is level and the expected facing is exactly +z.
  go.point = {0, agent.eye.y, 10};
  agent.lists[0].Append(go);
  AiCommand warp;
  warp.kind = AiCommandKind::Warp;
  warp.point = {50, 0, 50};
  agent.lists[0].Append(warp);
  agent.mode = AiMode::Engage;  // the modes do not run
  EXPECT_FALSE(agent.PreUpdate());
  EXPECT_EQ(agent.current.kind, AiCommandKind::Walking);
  EXPECT_NEAR(npc.rotation.GetColumn(0).z, 1.0f, 1e-6f);
  EXPECT_EQ(npc.moveInput.y, 1.0f);
  // Within 2 units of the point (from the centre): done; the next tick warps.
  npc.SetTranslate({0, agent.eye.y - def.boundCenter, 8.5f});
  agent.PreUpdate();
  EXPECT_EQ(agent.current.kind, AiCommandKind::Done);
  agent.PreUpdate();
  EXPECT_NEAR(npc.GetTranslate().x, 50.0f, 1e-4f);
  // A Goto to where the eye already is keeps the rotation.
  const ni::NiMatrix3 kept = npc.rotation;
  go.point = agent.eye;
  // Written straight into current, so the step does not depend on what the list would supply next.
  agent.current = go;
  agent.PreUpdate();
  EXPECT_EQ(npc.rotation, kept);
}

TEST_F(AiCombatTest, DestructorsRunTheirModesListAndFaceThePlayer) {
  AiAgent& agent = AgentAt(def, {});
  agent.owner->characterType = 14;
  PlacePlayer({0, 0, 20});
  AiCommand wait;
  wait.kind = AiCommandKind::Wait;
  wait.value = 1.0f;
  // Index 2 is the list that runs once Attack has set the mode; the direct walkers and the
  // scripted Player use index 0.
  agent.lists[2].Append(wait);
  agent.Attack(&player);
  EXPECT_FALSE(agent.PreUpdate());
  EXPECT_EQ(agent.current.kind, AiCommandKind::Wait);
  // The Player stands off to the side at +z, so a zero here means the running Wait holds back the
  // turn.
  EXPECT_EQ(agent.owner->moveInput.z, 0.0f);
  agent.lists[2].Reset();
  // The one-second Wait would still be running, so it is ended by hand. With the list empty as
  // well, nothing is left to run and the agent turns.
  agent.current.kind = AiCommandKind::Done;
  EXPECT_FALSE(agent.PreUpdate());
  EXPECT_GT(agent.owner->moveInput.z, 0.0f) << "turns toward the Player at +z";
}

TEST_F(AiCombatTest, ScriptsDriveThePlayerThroughListOne) {
  ASSERT_NE(player.aiAgent, nullptr);
  AiAgent& agent = *player.aiAgent;
  // PlayerHidden is read from the level the Player's agent belongs to, not assumed to be the
  // fixture's.
  LevelData& home = *agent.level;
  AiCommand freeze;
  freeze.kind = AiCommandKind::PlayerFreeze;
  agent.lists[0].Append(freeze);
  // The freeze does not finish by itself: it is still the current command after repeated updates,
  // until the list is emptied.
  for (int tick = 0; tick < 3; ++tick) {
    agent.Update(TickLength);
    EXPECT_EQ(agent.current.kind, AiCommandKind::PlayerFreeze);
    EXPECT_TRUE(home.PlayerHidden) << "agents leave a driven Player alone";
  }
  EXPECT_FALSE(agent.lists[0].loop);
  // Emptying the list releases the Player.
  agent.lists[0].Reset();
  agent.Update(TickLength);
  EXPECT_EQ(agent.current.kind, AiCommandKind::Done);
  EXPECT_FALSE(home.PlayerHidden);
  // A Goto walks the Player by half stick values.
  AiCommand go;
  go.kind = AiCommandKind::Goto;
  // 30 units is too far to cover in one tick, so the Goto is still current when checked. The
  // offset is along +x, which shows up as the stick's y.
  go.point = player.GetTranslate() + ni::NiPoint3{30, 0, 0};
  go.value = 5.0f;
  agent.lists[0].Append(go);
  agent.Update(TickLength);
  EXPECT_EQ(agent.current.kind, AiCommandKind::Goto);
  EXPECT_FLOAT_EQ(player.moveInput.y, 0.5f);
  EXPECT_TRUE(home.PlayerHidden);
}

}  // namespace
}  // namespace zov::game
