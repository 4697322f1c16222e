/*
 * Exercises an NPC's agent mostly by calling its steps directly instead of through whole updates,
 * then reads its mode, noise slots, target and current command. A test that skips Update has to
 * supply what Update would: the eye and forward, the elapsed time of a think, and fresh squares
 * after a range changes. The level's target list and AiActive switch are shared with the agents,
 * so changing them affects every later step of that test. Table-driven tests reuse one agent and
 * reset the state that would leak from one case into the next.
 */
#include "npcs/AiAgent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "script/MemoryManager.h"
#include "tests/fixtures/StandInPlayer.h"
#include "tests/npcs/NpcTestKit.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

using test::NpcWorld;

// An NPC's agent at the origin facing +x (side +z), with a stand-in Player as the level's
// one target.
struct AiAgentTest : ::testing::Test {
  AiAgentTest() {
    // The level stores plain pointers to a member of this fixture, so they have to be withdrawn
    // before that member dies.
    world.level.Player = &player;
    world.level.AiTargets.push_back(&player);
  }
  // This body runs before the members are destroyed, and player goes before world because it is
  // declared after it. Without the two resets the level would still point at a dead Player while
  // world tears down its NPCs.
  ~AiAgentTest() override {
    world.level.AiTargets.clear();
    world.level.Player = nullptr;
  }
  AiAgent& Agent(GenericNpc& npc) { return *npc.aiAgent; }
  // The Player's feet so that its raised centre is `centre`.
  void PlacePlayerCentre(const ni::NiPoint3& centre) {
    // Passing the eye's own height as the centre's y gives a level line of sight, so the distance
    // from eye to centre is just x: 20 lies inside the sight range of 35 and 40 outside it.
    player.SetTranslate(ni::NiPoint3{centre.x, centre.y - player.characterDef->boundCenter, centre.z});
  }

  NpcWorld world{true};
  fixtures::StandInPlayer player;
};

TEST_F(AiAgentTest, ConstructionJoinsTheLevelNewestFirstAndDestructionLeaves) {
  GenericNPCDef& def = world.Def("grunt");
  GenericNpc& a = world.Spawn(def);
  GenericNpc& b = world.Spawn(def);
  ASSERT_EQ(world.level.AiAgents.size(), 2u);
  // b was spawned last, so its agent is at index 0 and a's is at index 1.
  EXPECT_EQ(world.level.AiAgents[0], b.aiAgent.get());
  EXPECT_EQ(Agent(a).npcOwner, &a);
  EXPECT_EQ(Agent(a).playerOwner, nullptr);
  EXPECT_EQ(Agent(a).mode, AiMode::Calm);
  // Lists 0 and 2 start over at their end; list 1 runs once.
  EXPECT_TRUE(Agent(a).lists[0].loop && !Agent(a).lists[1].loop && Agent(a).lists[2].loop);
  // Destroying b must also take its agent out of the level's list, which holds plain pointers and
  // would otherwise keep a dangling one. a's agent then moves up to index 0.
  world.npcs.pop_back();
  ASSERT_EQ(world.level.AiAgents.size(), 1u);
  EXPECT_EQ(world.level.AiAgents[0], a.aiAgent.get());
}

TEST_F(AiAgentTest, NothingAccumulatesWhileTheLevelsAiIsOff) {
  GenericNpc& npc = world.Spawn(world.Def("grunt"));
  AiAgent& agent = Agent(npc);
  agent.profile.autoTarget = 0;
  AiCommand wait;
  wait.kind = AiCommandKind::Wait;
  wait.value = 1.0f;
  agent.lists[0].Append(wait);
  world.level.AiActive = false;
  // These updates add up to 1.2 seconds, more than the whole Wait of 1. Had any of that time been
  // saved up, the first update after switching on would leave less than 1 - 0.25 = 0.75.
  for (int i = 0; i < 3; ++i) agent.Update(0.4f);
  EXPECT_EQ(agent.current.kind, AiCommandKind::Done);
  world.level.AiActive = true;
  agent.Update(0.25f);
  EXPECT_EQ(agent.current.kind, AiCommandKind::Wait);
  EXPECT_FLOAT_EQ(agent.current.value, 0.75f);
  // An inactive agent or a frozen owner stops the same way.
  agent.active = false;
  agent.Update(0.25f);
  agent.active = true;
  npc.Frozen = true;
  agent.Update(0.25f);
  npc.Frozen = false;
  EXPECT_FLOAT_EQ(agent.current.value, 0.75f);
}

TEST_F(AiAgentTest, NoiseSlotsMergeFillReplaceAndDrop) {
  GenericNpc& npc = world.Spawn(world.Def("grunt"));
  struct Noise {
    float x, strength;
  };
  struct Slot {
    float x, strength;
  };
  struct Case {
    const char* name;
    std::vector<Noise> heard;
    std::vector<Slot> slots;
  } cases[] = {
      {"15 units or less merge, the position moves", {{0, 0.5f}, {15, 0.25f}}, {{15, 0.75f}}},
      {"over 15 units apart fill a new slot", {{0, 0.5f}, {15.5f, 0.25f}}, {{0, 0.5f}, {15.5f, 0.25f}}},
      {"the nearer of two slots takes the merge (later on ties)",
       {{0, 0.1f}, {20, 0.1f}, {10, 0.3f}},
       {{0, 0.1f}, {10, 0.4f}}},
      {"a sixth weaker than all is dropped",
       {{0, 0.5f}, {100, 0.4f}, {200, 0.6f}, {300, 0.7f}, {400, 0.8f}, {500, 0.3f}},
       {{0, 0.5f}, {100, 0.4f}, {200, 0.6f}, {300, 0.7f}, {400, 0.8f}}},
      {"a sixth equal to the weakest replaces it (the later of equals)",
       {{0, 0.4f}, {100, 0.4f}, {200, 0.6f}, {300, 0.7f}, {400, 0.8f}, {500, 0.4f}},
       {{0, 0.4f}, {500, 0.4f}, {200, 0.6f}, {300, 0.7f}, {400, 0.8f}}},
  };
  // A merge adds the strengths and takes the newer position: 0.5 at 0 and 0.25 at 15 become 0.75
  // at 15. In the tie, the noise at 10 is 10 units from both slots, so the later one, at 20, moves
  // to 10 and holds 0.1 + 0.3 = 0.4. There are five slots; a sixth noise of 0.3 is under the
  // weakest, 0.4, and is lost, while one of 0.4 takes the later of the two slots holding 0.4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AiAgent& agent = Agent(npc);
    agent.ClearNoises();
    for (const Noise& n : c.heard) agent.HearNoise(ni::NiPoint3{n.x, 0, 0}, n.strength);
    ASSERT_EQ(agent.noiseCount, static_cast<int>(c.slots.size()));
    for (std::size_t i = 0; i < c.slots.size(); ++i) {
      EXPECT_FLOAT_EQ(agent.noises[i].position.x, c.slots[i].x) << i;
      EXPECT_FLOAT_EQ(agent.noises[i].strength, c.slots[i].strength) << i;
    }
  }
}

TEST_F(AiAgentTest, HearingFallsOffWithDistanceAndSkipsBusyAgents) {
  GenericNpc& npc = world.Spawn(world.Def("grunt"));
  AiAgent& agent = Agent(npc);
  agent.eye = {0, 0, 0};
  struct Case {
    float hearingRange;
    float distance;
    AiMode mode;
    int slots;
    float strength;
  } cases[] = {
      {75, 0, AiMode::Calm, 1, 1.0f},
      {75, 37.5f, AiMode::Calm, 1, 0.75f},
      {75, 75, AiMode::Calm, 1, 0.0f},  // exactly at the range: heard, with strength 0
      {75, 75.1f, AiMode::Calm, 0, 0},
      {0, 0, AiMode::Calm, 1, 0.0f},  // range 0: strength 0, never 0/0
      {75, 10, AiMode::Engage, 0, 0},
      {75, 10, AiMode::Attack, 0, 0},
  };
  // The loss grows with the square of the distance: at 37.5 of 75 the ratio is 0.5, so 1 - 0.25 =
  // 0.75 is left, and at 75 nothing is. A strength of 0 still takes a slot, which is why the slot
  // count and the strength are checked separately.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    agent.ClearNoises();
    agent.mode = c.mode;
    agent.profile.hearingRange = c.hearingRange;
    // The squares are stored beside the ranges, so a range written straight into the profile has
    // no full effect until they are computed again.
    agent.profile.ComputeSquares();
    AiAgent::AlertAgents(world.level, ni::NiPoint3{c.distance, 0, 0}, 1.0f);
    ASSERT_EQ(agent.noiseCount, c.slots);
    if (c.slots > 0) {
      EXPECT_NEAR(agent.noises[0].strength, c.strength, 1e-6f);
    }
  }
  agent.mode = AiMode::Calm;
  agent.ClearNoises();
  // The noise is at the eye with full strength and the agent is calm, so the switch alone can be
  // what keeps it from being heard.
  world.level.AiActive = false;
  AiAgent::AlertAgents(world.level, ni::NiPoint3{}, 1.0f);
  EXPECT_EQ(agent.noiseCount, 0);
}

TEST_F(AiAgentTest, NoisesFadeAndOnlyThoseAboveTheThresholdAreFollowed) {
  GenericNpc& npc = world.Spawn(world.Def("grunt"));
  AiAgent& agent = Agent(npc);
  agent.guard = true;  // turn toward the noise, do not walk
  agent.eye = {0, 0, 0};
  // One think of the agent's update: the time since the last one is a tick.
  auto think = [&agent] {
    // Set before each think because the fades are scaled by the elapsed time, and no Update runs
    // here to supply it.
    agent.elapsed = TickLength;
    return agent.InvestigateNoise();
  };
  const float fade = 0.05f * TickLength;  // the slow fade of one tick
  // 0.4 lies under the threshold of 0.5: held until it fades, never followed.
  agent.HearNoise(ni::NiPoint3{100, 0, 0}, 0.4f);
  int followed = 0;
  for (int tick = 0; tick < 60; ++tick) followed += think() ? 1 : 0;
  // Sixty ticks take off 60 x 0.05 / 60 = 0.05, leaving 0.35.
  EXPECT_NEAR(agent.noises[0].strength, 0.35f, 1e-5f) << "a second";
  // The remaining 0.35 lasts seven seconds at 0.05 a second; the one extra tick absorbs rounding
  // in the repeated subtraction.
  for (int tick = 0; tick < 7 * 60 + 1; ++tick) followed += think() ? 1 : 0;
  EXPECT_EQ(followed, 0);
  EXPECT_EQ(agent.noiseCount, 0) << "gone seven seconds later";

  // A followed slot skips the slow fade; standing within 15 units fades 0.5 a second more.
  agent.HearNoise(ni::NiPoint3{100, 0, 0}, 1.0f);
  agent.HearNoise(ni::NiPoint3{10, 0, 0}, 0.6f);
  // Both noises are above the threshold, and the stronger one, in slot 0, is taken although the
  // other is nearer. It has already faded once in this think, before being chosen.
  EXPECT_TRUE(think());
  EXPECT_TRUE(agent.noises[0].taken);
  for (int tick = 0; tick < 60; ++tick) EXPECT_TRUE(think());
  EXPECT_NEAR(agent.noises[0].strength, 1.0f - fade, 1e-6f) << "faded only before it was followed";
  // This slot is 10 units from the eye, so it loses 0.05 + 0.5 = 0.55 a second, eleven times the
  // slow fade. Over 61 thinks, the first one and the loop's 60, that is about 0.56, leaving about
  // 0.04, so the slot still exists to be read.
  EXPECT_NEAR(agent.noises[1].strength, 0.6f - 61.0f * 11.0f * fade, 1e-5f);

  // A removed slot's successor moves into its place undecayed this tick.
  agent.ClearNoises();
  // The half step keeps rounding from deciding the tick: after twelve fades half a fade is left,
  // and the thirteenth takes it below zero.
  agent.HearNoise(ni::NiPoint3{100, 0, 0}, 12.5f * fade);  // gone in the thirteenth tick
  agent.HearNoise(ni::NiPoint3{200, 0, 0}, 0.4f);  // under the threshold: it fades every tick
  int ticks = 0;
  // The cap on ticks turns a noise that never fades into a failed check instead of an endless
  // loop.
  while (agent.noiseCount == 2 && ticks < 100) {
    think();
    ++ticks;
  }
  EXPECT_EQ(ticks, 13);
  ASSERT_EQ(agent.noiseCount, 1);
  // The second noise fades in ticks 1 to 12. In the thirteenth it slides from slot 1 into slot 0,
  // which the pass has already handled, so it misses that fade.
  EXPECT_NEAR(agent.noises[0].strength, 0.4f - 12.0f * fade, 1e-6f) << "not in the thirteenth";
}

TEST_F(AiAgentTest, SightRangeConeAndTheEyeItself) {
  GenericNpc& npc = world.Spawn(world.Def("grunt"));
  AiAgent& agent = Agent(npc);
  agent.eye = {0, 0, 0};
  agent.forward = {1, 0, 0};
  struct Case {
    ni::NiPoint3 point;
    AiMode mode;
    bool seen;
  } cases[] = {
      {{10, 0, 0}, AiMode::Calm, true},     {{0, 0, 10}, AiMode::Calm, true},  // 90 degrees: inside
      {{-10, 0, 1}, AiMode::Calm, false},   {{-10, 0, 1}, AiMode::Attack, true},
      {{35, 0, 0}, AiMode::Calm, true},     {{35.01f, 0, 0}, AiMode::Calm, false},
      {{0, 0, 0}, AiMode::Calm, true},  // the eye sees its own point
  };
  // Both limits are inclusive: a point at exactly 90 degrees from forward or at exactly 35 units
  // is seen, and 35.01 is not. The point behind the agent is hidden when calm but seen in Attack,
  // where the cone does not apply.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.z << " mode " << static_cast<int>(c.mode));
    agent.mode = c.mode;
    agent.seenValid = false;  // the memo keeps the answer for one point and eye whatever the mode: ask afresh
    EXPECT_EQ(agent.CanSee(c.point), c.seen);
  }
  // The cache answers a repeated question without looking again.
  agent.mode = AiMode::Calm;
  agent.seenValid = false;
  EXPECT_TRUE(agent.CanSee(ni::NiPoint3{10, 0, 0}));
  // A fresh look would now fail, since 10 units squared is 100 and the limit is 1. The answer
  // stays true only because point and eye are those of the last question.
  agent.profile.sightRangeSq = 1.0f;
  EXPECT_TRUE(agent.CanSee(ni::NiPoint3{10, 0, 0}));
  // Moving the eye makes the stored answer void, so the shrunken range finally counts.
  agent.eye.y = 0.5f;
  EXPECT_FALSE(agent.CanSee(ni::NiPoint3{10, 0, 0}));
}

TEST_F(AiAgentTest, ProfilesComeInWithFreshSquaresAndCrocodilesWalkDirectly) {
  GenericNPCDef& def = world.Def("grunt");
  Def* junkbot = world.library.Add(std::make_unique<GenericNPCDef>("junkbot"));
  // The mixed case shows that the name is matched without regard to case.
  GenericNpc& npc = world.Spawn(def, "CroCoDile");
  GenericNpc& other = world.Spawn(def, "Guard");
  AiProfile p;
  p.sightRange = 3, p.hearingRange = 4, p.meleeRange = 6, p.rangedRange = 7;
  // Deliberately wrong squares: SetProfile and Assign have to derive them from the ranges, giving
  // 3 x 3 = 9 and so on, and not carry over the -1.
  p.sightRangeSq = p.hearingRangeSq = p.meleeRangeSq = p.rangedRangeSq = -1;
  p.reloadTime = 2.5f;
  for (GenericNpc* n : {&npc, &other}) {
    AiAgent& agent = Agent(*n);
    agent.SetProfile(p);
    EXPECT_EQ(agent.profile.sightRangeSq, 9);
    EXPECT_EQ(agent.profile.hearingRangeSq, 16);
    EXPECT_EQ(agent.profile.meleeRangeSq, 36);
    EXPECT_EQ(agent.profile.rangedRangeSq, 49);
    // A new profile starts the reload timer at its full reload time.
    EXPECT_EQ(agent.reloadTimer, 2.5f);
  }
  EXPECT_EQ(Agent(npc).profile.directWalk, 1);
  EXPECT_EQ(Agent(other).profile.directWalk, 0);
  EXPECT_EQ(world.level.JunkbotDef, junkbot);

  AiProfile out;
  AiProfile::Assign(out, p);
  EXPECT_EQ(out.sightRangeSq, 9);
  EXPECT_EQ(out.reserved22, 3.0f);
}

TEST_F(AiAgentTest, TargetSearchPromotesTheModes) {
  GenericNpc& npc = world.Spawn(world.Def("grunt"));
  AiAgent& agent = Agent(npc);
  agent.profile.autoTarget = 0;
  // Run with autoTarget off so that this update sets the eye and forward without already finding
  // the Player, which would raise the mode before the first check.
  agent.Update(TickLength);  // takes the pose: eye at 5.5, facing +x
  agent.profile.autoTarget = 1;
  PlacePlayerCentre({20, agent.eye.y, 0});
  // Each successful search raises the mode by one step, Calm to Engage and Engage to Attack, and
  // Attack stays as it is. The Player is therefore engaged for one search before being attacked.
  EXPECT_EQ(agent.FindTarget(), &player);
  EXPECT_EQ(agent.mode, AiMode::Engage);
  EXPECT_FALSE(npc.unalerted);
  EXPECT_EQ(agent.FindTarget(), &player);
  EXPECT_EQ(agent.mode, AiMode::Attack);
  EXPECT_EQ(agent.FindTarget(), &player);
  EXPECT_EQ(agent.mode, AiMode::Attack);

  agent.Calm();
  EXPECT_EQ(agent.Target(), nullptr);
  struct Case {
    const char* name;
    bool hidden;
    int autoTarget;
    float health;
    float x;
  } misses[] = {{"hidden Player", true, 1, 100, 20},
                {"no auto target", false, 0, 100, 20},
                {"dead", false, 1, 0, 20},
                {"out of sight range", false, 1, 100, 40}};
  // Each case spoils one condition of the successful search above and leaves the others good, so a
  // miss points to that condition. All four values are written each time, since the previous case
  // changed them.
  for (const Case& c : misses) {
    SCOPED_TRACE(c.name);
    world.level.PlayerHidden = c.hidden;
    agent.profile.autoTarget = c.autoTarget;
    player.health = c.health;
    PlacePlayerCentre({c.x, agent.eye.y, 0});
    EXPECT_EQ(agent.FindTarget(), nullptr);
    EXPECT_EQ(agent.mode, AiMode::Calm);
  }
}

TEST_F(AiAgentTest, DamageEngagesListedAttackersAndOthersOnlyWhenRetaliating) {
  GenericNPCDef& def = world.Def("grunt");
  GenericNpc& npc = world.Spawn(def);
  GenericNpc& other = world.Spawn(def);
  struct Case {
    const char* name;
    bool fromPlayer;
    int retaliates;
    AiMode mode;
  } cases[] = {{"the Player engages", true, 0, AiMode::Engage},
               {"another NPC is ignored", false, 0, AiMode::Calm},
               {"another NPC is attacked when retaliating", false, 1, AiMode::Attack}};
  // The Player is in the level's AiTargets and engages the agent even with retaliates at 0. The
  // other NPC is not listed, so retaliates decides, and then the agent goes straight to Attack.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AiAgent& agent = Agent(npc);
    agent.Calm();
    agent.damageTaken = 0;
    agent.profile.retaliates = c.retaliates;
    Character* attacker = c.fromPlayer ? static_cast<Character*>(&player) : &other;
    agent.OnDamaged(3.0f, attacker);
    EXPECT_EQ(agent.mode, c.mode);
    // Damage is counted even when the attacker is ignored.
    EXPECT_EQ(agent.damageTaken, 3.0f);
    if (c.mode != AiMode::Calm) {
      EXPECT_EQ(agent.Target(), attacker);
    }
  }
}

TEST_F(AiAgentTest, ADestroyedTargetIsDropped) {
  GenericNPCDef& def = world.Def("grunt");
  GenericNpc& npc = world.Spawn(def);
  AiAgent& agent = Agent(npc);
  {
    GenericNpc& victim = world.Spawn(def);
    agent.Attack(&victim);
    EXPECT_EQ(agent.Target(), &victim);
    // Destroys victim, the NPC spawned last, while the agent still has it as its target. Target()
    // must then give null and not the old address.
    world.npcs.pop_back();
  }
  EXPECT_EQ(agent.Target(), nullptr);
  // With the Player still listed, the next update could find a new target and hide the return to
  // Calm.
  world.level.AiTargets.clear();
  // With no time allowed for a lost target, a single update is enough to give up the attack.
  agent.profile.loseTargetTime = 0.0f;
  agent.Attack(nullptr);
  agent.Update(TickLength);
  EXPECT_EQ(agent.mode, AiMode::Calm);
}

AiCommand Command(std::int32_t kind, float value = 0.0f) {
  AiCommand c;
  c.kind = kind;
  c.value = value;
  return c;
}

TEST_F(AiAgentTest, CommandsFinishAsTheirKindSays) {
  GenericNpc& npc = world.Spawn(world.Def("grunt"));
  AiAgent& agent = Agent(npc);
  agent.profile.autoTarget = 0;
  agent.Update(TickLength);  // the pose: facing +x
  struct Case {
    const char* name;
    AiCommand command;
    bool busy;
    std::int32_t after;
  } cases[] = {
      {"Wait(0) ends in its first tick", Command(AiCommandKind::Wait, 0), false, AiCommandKind::Done},
      {"a negative Wait too", Command(AiCommandKind::Wait, -1), false, AiCommandKind::Done},
      {"Wait runs down", Command(AiCommandKind::Wait, 0.5f), false, AiCommandKind::Wait},
      {"Warp is done at once but busy", Command(AiCommandKind::Warp), true, AiCommandKind::Done},
      {"PlayerFreeze never ends", Command(AiCommandKind::PlayerFreeze), true, AiCommandKind::PlayerFreeze},
      {"Precision", Command(AiCommandKind::Precision, 2), false, AiCommandKind::Done},
      {"kind 11 stays", Command(11), false, 11},
  };
  // Process returns whether the command keeps the agent busy, which is separate from whether it is
  // finished: a running Wait is unfinished but not busy, while Warp is finished but busy.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    agent.current = c.command;
    agent.elapsed = TickLength;  // what the update gives each think
    EXPECT_EQ(agent.Process(), c.busy);
    EXPECT_EQ(agent.current.kind, c.after);
  }
  EXPECT_EQ(agent.nodePrecision, 2.0f);

  // LookTarget(2) at a target in front keeps the agent busy for 2 seconds of thinks.
  agent.lastTargetPosition = agent.eye + ni::NiPoint3{10, 0, 0};
  agent.current = Command(AiCommandKind::LookTarget, 2.0f);
  agent.elapsed = TickLength;
  int busyTicks = 0;
  while (agent.Process() && busyTicks < 300) ++busyTicks;
  // Two seconds are 120 ticks; one tick either way is allowed for rounding.
  EXPECT_NEAR(busyTicks, 120, 1);
  EXPECT_EQ(agent.current.kind, AiCommandKind::Done);

  // Reset in the middle of list 1 empties it; what follows never runs.
  agent.lists[0].Append(Command(AiCommandKind::Wait, 0));
  agent.lists[0].Append(Command(AiCommandKind::Reset));
  agent.lists[0].Append(Command(AiCommandKind::Guard));
  agent.TakeNext(agent.lists[0]);
  // Wait(0) ends in this call, which makes room for the Reset taken next.
  agent.Process();
  agent.TakeNext(agent.lists[0]);
  agent.Process();
  EXPECT_EQ(agent.lists[0].count, 0);
  agent.TakeNext(agent.lists[0]);
  EXPECT_EQ(agent.current.kind, AiCommandKind::Done);
}

TEST_F(AiAgentTest, AnimateReadsItsNameFromScriptMemoryWhenTheCommandRuns) {
  GenericNpc& npc = world.Spawn(world.Def("grunt"));
  AiAgent& agent = Agent(npc);
  // Puts the text into the game heap with its terminating zero and returns the script address, the
  // form in which a command carries a name. The caller has to free it.
  auto scriptString = [](const std::string& text) {
    const std::uint32_t addr = script::MemoryManager::AllocAligned(static_cast<std::int32_t>(text.size() + 1), 4);
    std::memcpy(script::FromVmAddr(addr), text.c_str(), text.size() + 1);
    return addr;
  };
  const std::string present = npc.animationTable[13]->name;
  const std::uint32_t known = scriptString(present);
  const std::uint32_t unknown = scriptString("no such sequence");
  // Holds the same text as known, so the block having been freed is the only reason to refuse it.
  const std::uint32_t freed = scriptString(present);
  script::MemoryManager::Heap().Free(freed);
  struct Case {
    const char* name;
    std::uint32_t address;
    bool plays;
  } cases[] = {{"a sequence it has", known, true},
               {"one it lacks", unknown, false},
               {"a name the script has freed", freed, false},
               {"an address outside the game heap", 0xfffffff0u, false}};
  // A name that cannot be used ends the command at once without marking the agent as animating;
  // otherwise it would wait for an animation that never started. A good name turns the command
  // into WaitForAnimation.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    agent.animating = false;
    agent.current = Command(AiCommandKind::Animate);
    agent.current.name = c.address;
    EXPECT_EQ(agent.Process(), c.plays);
    EXPECT_EQ(agent.animating, c.plays);
    EXPECT_EQ(agent.current.kind, c.plays ? AiCommandKind::WaitForAnimation : AiCommandKind::Done);
  }
  // It waits for the animation, then clears the animating byte.
  agent.current.kind = AiCommandKind::WaitForAnimation;
  agent.animating = true;
  npc.finished = false;
  EXPECT_TRUE(agent.Process());
  npc.finished = true;
  EXPECT_FALSE(agent.Process());
  EXPECT_FALSE(agent.animating);
  EXPECT_EQ(agent.current.kind, AiCommandKind::Done);
  script::MemoryManager::Heap().Free(known);
  script::MemoryManager::Heap().Free(unknown);
}

}  // namespace
}  // namespace zov::game
