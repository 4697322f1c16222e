// The AI natives run by a level script on the synthetic level. The agents belong to players
// that the level does not tick, so what the natives wrote stays for the test to read.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "npcs/AiAgent.h"
#include "npcs/AiGroup.h"
#include "script/natives/NativeContext.h"
#include "tests/fixtures/AiNetWriter.h"
#include "tests/script/LevelScriptHarness.h"
#include "world/Stage.h"
#include "world/StageRecords.h"

namespace zov::script::test {
namespace {

using fixtures::AiNetWriter;
using fixtures::ScriptImageBuilder;
using game::AiAgent;
using game::AiCommand;
using S = std::string;
namespace Kind = game::AiCommandKind;

// The synthetic level with the script, an agent for "grunt" and one for "PLAYER".
struct AiLevel {
  // When the harness fails to load, the constructor returns with both agents null, so a test must
  // assert h.Ok() before it touches grunt or player.
  explicit AiLevel(const ScriptImageBuilder& b) : h(b) {
    if (!h.Ok()) return;
    grunt = std::make_unique<AiAgent>(h.level(), *h.AddPlayer("grunt", {0, 0, 0}));
    player = std::make_unique<AiAgent>(h.level(), *h.AddPlayer("PLAYER", {5, 0, 0}));
  }
  // The agents were built on the level and on players that belong to the harness, so both go
  // before h does.
  ~AiLevel() {
    grunt.reset();
    player.reset();
  }
  // The lookup's result is dereferenced unchecked: the level must hold a waypoint named "Start"
  // and be loaded.
  ni::NiPoint3 Start() const { return FindWaypointInStages(h.natives(), "Start")->Position; }
  // Declared ahead of the agents so that it is built first and destroyed last; their constructors
  // take the level from it.
  LevelScriptHarness h;
  std::unique_ptr<AiAgent> grunt;
  std::unique_ptr<AiAgent> player;
};

// Lets the script go on in the next tick.
void NextTick(ScriptImageBuilder& b) {
  // A wait of zero seconds still ends the script's run for this tick. The test can then change the
  // level between two calls of h.Tick(), and the script resumes after the wait.
  b.PushFloat(0.0f);
  b.Wait();
}

// Copies the profile's bytes into 26 words of 4 bytes, 104 in all, so a float crosses as its bit
// pattern and is not converted to an integer. The profile must be at least that long, or the copy
// would read past it.
std::vector<Arg> ProfileCells(const game::AiProfile& p) {
  std::uint32_t words[26];
  std::memcpy(words, &p, sizeof words);
  return std::vector<Arg>(std::begin(words), std::end(words));
}

// One native call and the command it should leave in the list. Rows with kind -1 still run, but
// are left out when the list is compared.
struct CommandRow {
  std::uint32_t index;
  std::vector<Arg> args;
  std::int32_t kind;  // -1: nothing appended
  ni::NiPoint3 point;
  float value;
  std::uint8_t flag;
};

// The table makes twenty calls. Two name a missing waypoint and two come after the list is full,
// which leaves exactly sixteen commands.
TEST(AiNativesTest, TheCommandNativesFillTheSelectedListUpToSixteen) {
  // The table is written before the level exists, so the real position is not known yet. The
  // comparison further down swaps in l.Start() for a point whose x equals this mark.
  constexpr float kStart = 1e9f;  // stands for the position of the waypoint "Start"
  // Some rows pin defaults and misses: a Goto without a distance gets 5, a Look at an unknown name
  // is still appended with the point at the origin, while a Goto or Warp to an unknown waypoint
  // appends nothing. Guard's argument 0x101 must come out as flag 1.
  const std::vector<CommandRow> rows = {
      {346, {1.5f}, Kind::Wait, {}, 1.5f, 0},
      {347, {2.0f}, Kind::Precision, {}, 2.0f, 0},
      {348, {0x101u}, Kind::Guard, {}, 0.0f, 1},
      {349, {S("Start")}, Kind::Goto, {kStart, 0, 0}, 5.0f, 0},
      {349, {S("NoSuchPoint")}, -1, {}, 0.0f, 0},
      {350, {1.0f, 2.0f, 3.0f}, Kind::Goto, {1, 2, 3}, 5.0f, 0},
      {351, {S("Start"), 2.5f}, Kind::Goto, {kStart, 0, 0}, 2.5f, 0},
      {352, {4.0f, 5.0f, 6.0f, 0.5f}, Kind::Goto, {4, 5, 6}, 0.5f, 0},
      {353, {S("BoxDoor")}, Kind::Look, {0, 0, 10}, 0.0f, 0},
      {353, {S("NoSuchThing")}, Kind::Look, {0, 0, 0}, 0.0f, 0},
      {354, {7.0f, 8.0f, 9.0f}, Kind::Look, {7, 8, 9}, 0.0f, 0},
      {355, {3.0f}, Kind::LookTarget, {}, 3.0f, 0},
      {356, {}, Kind::LookTarget, {}, 0.0f, 0},
      {357, {S("wave")}, Kind::Animate, {}, 0.0f, 0},
      {358, {S("Start")}, Kind::Warp, {kStart, 0, 0}, 0.0f, 0},
      {358, {S("Nowhere")}, -1, {}, 0.0f, 0},
      {359, {1.0f, 1.0f, 1.0f}, Kind::Warp, {1, 1, 1}, 0.0f, 0},
      {360, {1u}, Kind::PlayerRun, {}, 0.0f, 1},
      {361, {}, -1, {}, 0.0f, 0},  // the seventeenth: the list is full
      {346, {9.0f}, -1, {}, 0.0f, 0},
  };
  ScriptImageBuilder b;
  b.GlobalsSize(4);
  CallNative(b, 336, {S("grunt")}, 0, 4);
  CallNative(b, 337, {2u});
  CallNative(b, 337, {4u});  // not a list: list 2 stays selected
  // The calls are emitted in table order, so the commands must stand in the list in that order
  // too.
  for (const CommandRow& row : rows) CallNative(b, row.index, row.args);
  b.End();
  AiLevel l(b);
  ASSERT_TRUE(l.h.Ok()) << l.h.Error();
  // The script has no wait, so this one tick runs all of its calls.
  l.h.Tick();
  EXPECT_EQ(l.h.Global(0), 1u);
  const game::AiCommandList& list = l.grunt->List(2);
  ASSERT_EQ(list.count, 16);
  // The other lists must stay empty, which shows that the rejected selection of list 4 did not
  // divert any command.
  EXPECT_EQ(l.grunt->List(1).count + l.grunt->List(3).count, 0);
  int at = 0;
  for (const CommandRow& row : rows) {
    // A row that appends nothing takes no place in the list, so at falls behind the row number:
    // the fifth row misses its waypoint, and the sixth is checked against command 4.
    if (row.kind < 0) continue;
    ASSERT_LT(at, 16);
    const AiCommand& c = list.commands[static_cast<std::size_t>(at++)];
    SCOPED_TRACE("native " + std::to_string(row.index) + ", command " + std::to_string(at - 1));
    EXPECT_EQ(c.kind, row.kind);
    EXPECT_EQ(c.point, row.point.x == kStart ? l.Start() : row.point);
    EXPECT_FLOAT_EQ(c.value, row.value);
    EXPECT_EQ(c.flag, row.flag);
    if (row.kind == Kind::Animate) {
      ASSERT_NE(c.name, 0u);
      // The command holds the address of the string in the script's memory, not a copy, so it can
      // be read only while the harness keeps the script loaded.
      EXPECT_STREQ(static_cast<const char*>(FromVmAddr(c.name)), "wave") << "the script's own string, read later";
    } else {
      EXPECT_EQ(c.name, 0u);
    }
  }
  EXPECT_EQ(at, 16);
}

// AISelect with a miss leaves nothing selected; AIIsPlayerFrozen clears the list selection;
// an agent destroyed between two ticks reads as no selection.
TEST(AiNativesTest, SelectionsMissClearAndForgetDestroyedAgents) {
  ScriptImageBuilder b;
  b.GlobalsSize(40);
  CallNative(b, 335, {S("GRUNT")}, 0, 4);       // AIQuery ignores case
  CallNative(b, 335, {S("nobody")}, 4, 4);
  CallNative(b, 336, {S("nobody")}, 8, 4);      // AISelect miss
  CallNative(b, 337, {1u});
  CallNative(b, 346, {1.0f});                   // nothing selected: nothing appended
  CallNative(b, 343, {}, 12, 4);                // AIGetState without an agent
  CallNative(b, 336, {S("Grunt")}, 16, 4);
  CallNative(b, 337, {1u});
  CallNative(b, 378, {}, 20, 4);                // AIIsPlayerFrozen: the list selection goes
  CallNative(b, 346, {2.0f});                   // ... so this Wait goes nowhere
  CallNative(b, 343, {}, 24, 4);                // ... while the agent stays selected
  CallNative(b, 337, {3u});
  CallNative(b, 346, {3.0f});                   // list 3 selected again: appended
  NextTick(b);
  CallNative(b, 346, {4.0f});                   // the agent is gone by now
  CallNative(b, 343, {}, 28, 4);
  CallNative(b, 375, {}, 32, 4);
  b.End();
  AiLevel l(b);
  ASSERT_TRUE(l.h.Ok()) << l.h.Error();
  // Set by hand before the tick, since nothing here runs the player's agent to make the command
  // current.
  l.player->current.kind = Kind::PlayerFreeze;
  l.h.Tick();
  EXPECT_EQ(l.h.Global(0), 1u);
  EXPECT_EQ(l.h.Global(4), 0u);
  EXPECT_EQ(l.h.Global(8), 0u);
  EXPECT_EQ(l.h.Global(12), 0u);
  EXPECT_EQ(l.h.Global(16), 1u);
  EXPECT_EQ(l.h.Global(20), 1u) << "the PLAYER's agent runs a PlayerFreeze";
  EXPECT_EQ(l.h.Global(24), static_cast<std::uint32_t>(game::AiMode::Calm));
  // Both Waits meant for list 1 are lost: the first had no agent selected, the second came after
  // the list selection was cleared.
  EXPECT_EQ(l.grunt->List(1).count, 0);
  ASSERT_EQ(l.grunt->List(3).count, 1);
  EXPECT_FLOAT_EQ(l.grunt->List(3).commands[0].value, 3.0f);
  // The script is halted in its wait with grunt and list 3 selected. Destroying the agent now
  // makes the next tick's calls meet a selection whose agent no longer exists.
  l.grunt.reset();
  l.h.Tick();
  EXPECT_EQ(l.h.Global(28), 0u);
  EXPECT_EQ(l.h.Global(32), 0u);
  EXPECT_EQ(l.h.natives().selectedAgent, nullptr);
}

// The answer is 1 only when the player has an agent and that agent's current command is
// PlayerFreeze. The three cases take away one condition at a time.
TEST(AiNativesTest, IsPlayerFrozenReadsThePlayersCurrentCommand) {
  struct Case {
    std::int32_t current;
    bool playerHasAgent;
    std::uint32_t expected;
  };
  for (const Case& c : {Case{Kind::PlayerFreeze, true, 1}, Case{Kind::Wait, true, 0}, Case{Kind::PlayerFreeze, false, 0}}) {
    ScriptImageBuilder b;
    b.GlobalsSize(4);
    CallNative(b, 378, {}, 0, 4);
    b.End();
    AiLevel l(b);
    ASSERT_TRUE(l.h.Ok()) << l.h.Error();
    l.player->current.kind = c.current;
    // Dropped only after its command was set, as the line above needs the agent. In this case the
    // missing agent alone accounts for the 0.
    if (!c.playerHasAgent) l.player.reset();
    l.h.Tick();
    EXPECT_EQ(l.h.Global(0), c.expected) << "current " << c.current << ", agent " << c.playerHasAgent;
  }
}

// Three ticks, split by the script's waits: the first builds two groups and joins one, the second
// detaches the agent, and the third uses the selection after the test has erased the group.
TEST(AiNativesTest, GroupsAreSelectedByExactNameAndForgottenWhenGone) {
  ScriptImageBuilder b;
  b.GlobalsSize(32);
  CallNative(b, 363, {S("Pack")}, 0, 4);
  CallNative(b, 364, {1.0f, 2.0f, 3.0f, 4.0f}, 4, 4);  // no agent selected: false
  CallNative(b, 336, {S("grunt")});
  CallNative(b, 363, {S("pack")});                      // another group: names keep their case
  CallNative(b, 363, {S("Pack")});                      // the first one again
  CallNative(b, 364, {1.0f, 2.0f, 3.0f, 4.0f}, 8, 4);
  CallNative(b, 366, {5.0f, 6.0f});
  CallNative(b, 367, {1u});
  NextTick(b);
  CallNative(b, 365, {}, 12, 4);                        // AIGroupDetach
  NextTick(b);
  CallNative(b, 367, {0u});                             // the group is gone by now
  CallNative(b, 364, {1.0f, 1.0f, 1.0f, 1.0f}, 16, 4);
  b.End();
  AiLevel l(b);
  ASSERT_TRUE(l.h.Ok()) << l.h.Error();
  // The level may have groups of its own, so the new ones are counted and indexed from here.
  const std::size_t before = l.h.level().AiGroups.size();
  l.h.Tick();
  EXPECT_EQ(l.h.Global(0), 1u);
  EXPECT_EQ(l.h.Global(4), 0u);
  EXPECT_EQ(l.h.Global(8), 1u);
  auto& groups = l.h.level().AiGroups;
  // Three different selections make two groups: "Pack" and "pack" are distinct, and naming "Pack"
  // again finds the existing one.
  ASSERT_EQ(groups.size(), before + 2);
  // This reference is good only until the group is erased below; nothing may use it after that.
  game::AiGroup& pack = *groups[before];
  EXPECT_EQ(pack.name.value_or(""), "Pack");
  EXPECT_EQ(groups[before + 1]->name.value_or(""), "pack");
  EXPECT_NE(pack.heapMirror, 0u);
  EXPECT_NE(pack.heapName, 0u);
  game::AiGroupMember* member = pack.MemberOf(l.grunt.get());
  ASSERT_NE(member, nullptr);
  // The four arguments 1 to 4 all differ, so a weight stored in the wrong field would show. The
  // capacities 5 and 6 work the same way.
  EXPECT_FLOAT_EQ(member->attackerWeight, 1.0f);
  EXPECT_FLOAT_EQ(member->shooterWeight, 2.0f);
  EXPECT_FLOAT_EQ(member->followerWeight, 3.0f);
  EXPECT_FLOAT_EQ(member->leaderCapacity, 4.0f);
  EXPECT_FLOAT_EQ(pack.attackerCapacity, 5.0f);
  EXPECT_FLOAT_EQ(pack.shooterCapacity, 6.0f);
  EXPECT_TRUE(pack.active);
  pack.active = false;  // the group's tick stays out of the way
  l.h.Tick();
  EXPECT_EQ(l.h.Global(12), 1u);
  EXPECT_EQ(pack.MemberOf(l.grunt.get()), nullptr);
  pack.active = true;
  // Erasing the entry takes the group out of the level while the script still has it selected.
  groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(before));
  l.h.Tick();
  EXPECT_EQ(l.h.Global(16), 0u) << "a destroyed group reads as none";
}

// The profile crosses as 26 words; the squares are computed afresh on the way in and out.
TEST(AiNativesTest, ProfilesCrossAsWordsWithTheirSquaresRecomputed) {
  game::AiProfile given;
  given.sightRange = 10.0f;
  // Deliberately not the square of 10: reading 100 back proves the native computed it and did not
  // keep the 7.
  given.sightRangeSq = 7.0f;
  given.meleeRange = 3.0f;
  given.canMove = 0;
  ScriptImageBuilder b;
  // Three profiles of 104 bytes side by side: at 0 the one read with no agent selected, at 104 the
  // one read back from grunt, at 208 the result of native 370.
  b.GlobalsSize(3 * 104);
  CallNative(b, 371, {}, 0, 104);  // no agent selected: the default profile
  CallNative(b, 336, {S("grunt")});
  CallNative(b, 372, ProfileCells(given));
  CallNative(b, 371, {}, 104, 104);
  CallNative(b, 370, {}, 208, 104);
  b.End();
  AiLevel l(b);
  ASSERT_TRUE(l.h.Ok()) << l.h.Error();
  l.h.Tick();
  // Copies a profile out of the script's globals at a byte offset; the values are there only once
  // the tick has run.
  auto read = [&l](std::uint32_t at) {
    game::AiProfile p;
    std::memcpy(&p, FromVmAddr(l.h.level().Script->globals + at), sizeof p);
    return p;
  };
  const game::AiProfile defaults;
  const game::AiProfile unselected = read(0);
  const game::AiProfile defaultRow = read(208);
  EXPECT_EQ(std::memcmp(&unselected, &defaults, sizeof defaults), 0);
  // Native 370 ran after grunt was given its own profile, so this also shows that setting an
  // agent's profile leaves the default one alone.
  EXPECT_EQ(std::memcmp(&defaultRow, &defaults, sizeof defaults), 0);
  const game::AiProfile back = read(104);
  EXPECT_FLOAT_EQ(back.sightRange, 10.0f);
  EXPECT_FLOAT_EQ(back.sightRangeSq, 100.0f) << "word 4 is the square of word 2";
  EXPECT_FLOAT_EQ(back.meleeRangeSq, 9.0f);
  EXPECT_EQ(back.canMove, 0);
  // The agent's own copy holds the square too, so it is computed when the profile is set and not
  // just when it is read.
  EXPECT_FLOAT_EQ(l.grunt->profile.sightRangeSq, 100.0f);
}

// The mode is read into two separate globals because the script changes it twice within a single
// tick; the test sees only the end state of everything else.
TEST(AiNativesTest, TheAgentsFlagsModesAndNet) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  CallNative(b, 336, {S("grunt")});
  CallNative(b, 344, {2.5f});
  CallNative(b, 374, {1u});
  CallNative(b, 373, {S("YARD")});
  CallNative(b, 337, {1u});
  CallNative(b, 346, {1.0f});
  CallNative(b, 338, {0u});
  CallNative(b, 345, {});       // AIResetSequence
  CallNative(b, 340, {});       // AIInstantAttack on the character "PLAYER"
  CallNative(b, 343, {}, 0, 4);
  CallNative(b, 342, {});
  CallNative(b, 343, {}, 4, 4);
  CallNative(b, 376, {0u});
  CallNative(b, 375, {}, 8, 4);
  CallNative(b, 377, {0x100u});  // only the low byte counts
  b.End();
  AiLevel l(b);
  ASSERT_TRUE(l.h.Ok()) << l.h.Error();
  // The net has to be in the level before the tick, when the script asks for it. It is named
  // "yard" and the script says "YARD", so the lookup must ignore case.
  l.h.level().AiNets.push_back(std::make_shared<game::AiNet>(AiNetWriter::Chain(3, 5.0f).ToNet("yard")));
  // A list under way, filled and run by the list's own calls, as the command natives and the agent do.
  game::AiCommandList& running = l.grunt->List(1);
  ASSERT_TRUE(running.Append(game::AiCommand{}));
  // Starts the first command, moving index to 0. Without this, the index of -1 expected after the
  // reset could simply be the value the list began with.
  running.Advance();
  ASSERT_EQ(running.index, 0);
  l.h.Tick();
  AiAgent& a = *l.grunt;
  EXPECT_FLOAT_EQ(a.nodePrecision, 2.5f);
  EXPECT_TRUE(a.debug);
  EXPECT_EQ(a.Net(), l.h.level().FindAiNet("yard"));
  const game::AiCommandList& list = a.List(1);
  EXPECT_FALSE(list.loop);
  EXPECT_EQ(list.step, 1);
  EXPECT_EQ(list.index, -1);
  // The command appended here and the Wait the script added are both gone after the reset.
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(l.h.Global(0), static_cast<std::uint32_t>(game::AiMode::Attack));
  EXPECT_EQ(l.h.Global(4), static_cast<std::uint32_t>(game::AiMode::Calm));
  EXPECT_EQ(l.h.Global(8), 0u);
  EXPECT_FALSE(a.active);
  EXPECT_TRUE(a.owner->Frozen) << "an inactive agent's owner stands frozen";
  // The argument 0x100 is not zero as a whole, but its low byte is, so the level's AI is switched
  // off.
  EXPECT_FALSE(l.h.level().AiActive);
}

// Nodes of a net placed relative to a point, with their links.
game::AiNet NetAt(const ni::NiPoint3& origin, const std::vector<std::pair<ni::NiPoint3, std::vector<int>>>& nodes) {
  // Links are indices into the same node list, so the nodes are added in the order given; only
  // their positions are shifted by the origin.
  AiNetWriter w;
  for (const auto& [p, links] : nodes) w.nodes.push_back({origin.x + p.x, origin.y + p.y, origin.z + p.z, links});
  return w.ToNet("chain");
}

// What a node's links should be afterwards. A slot of -1 marks a link that is not compared.
struct OrientedNode {
  std::uint32_t count;
  std::int32_t slot0, slot1;
};

// In the chain of five, node 1 starts with links 0 and 2 and keeps only 2, nodes 2 and 3 get their
// onward link in slot 0 and the way back in slot 1, and the last node ends with none. In the loop,
// node 2 goes from three links to two, 3 and then 1.
TEST(AiNativesTest, OrientNetFromWaypointTurnsAChainAwayFromTheWaypoint) {
  struct Case {
    const char* what;
    std::vector<std::pair<ni::NiPoint3, std::vector<int>>> nodes;
    std::vector<OrientedNode> expected;  // slot 1 only where the count is 2
  };
  const std::vector<Case> cases = {
      {"a chain of five from its end",
       {{{0, 0, 0}, {1}}, {{10, 0, 0}, {0, 2}}, {{20, 0, 0}, {1, 3}}, {{30, 0, 0}, {2, 4}}, {{40, 0, 0}, {3}}},
       {{1, 1, -1}, {1, 2, -1}, {2, 3, 1}, {2, 4, 2}, {0, -1, -1}}},
      {"a chain that runs into a loop",
       {{{0, 0, 0}, {1}}, {{10, 0, 0}, {0, 2}}, {{20, 0, 0}, {1, 3, 4}}, {{30, 0, 5}, {2, 4}}, {{30, 0, -5}, {3, 2}}},
       {{1, 1, -1}, {1, 2, -1}, {2, 3, 1}, {2, 4, 2}, {2, 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptImageBuilder b;
    // The net is called "chain", so this call also checks that case is ignored. The next one names
    // a missing waypoint and must leave the links as this one set them.
    CallNative(b, 271, {S("Chain"), S("Start")});
    CallNative(b, 271, {S("chain"), S("NoSuchPoint")});  // nothing
    b.End();
    AiLevel l(b);
    ASSERT_TRUE(l.h.Ok()) << l.h.Error();
    // Built around the waypoint, so node 0 lies exactly on it. The test shares ownership with the
    // level and reads the changed links through its own pointer after the tick.
    auto net = std::make_shared<game::AiNet>(NetAt(l.Start(), c.nodes));
    l.h.level().AiNets.push_back(net);
    l.h.Tick();
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      const game::AiNetNode& n = net->Nodes[i];
      EXPECT_EQ(n.LinkCount, c.expected[i].count) << "node " << i;
      // Slots are read only up to the node's link count.
      if (n.LinkCount >= 1) {
        EXPECT_EQ(n.Links[0].Link, c.expected[i].slot0) << "node " << i;
      }
      if (n.LinkCount == 2) {
        EXPECT_EQ(n.Links[1].Link, c.expected[i].slot1) << "node " << i;
      }
    }
  }
}

}  // namespace
}  // namespace zov::script::test
