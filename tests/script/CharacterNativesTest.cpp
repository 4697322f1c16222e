/*
 * Runs small level scripts that call the character natives and checks what the calls did to
 * characters, the Player and the script's globals. A test assembles a script image, builds a
 * harness from it, adds the characters the script names and then ticks, so a native meets its
 * character by name at the moment the call runs. Results come back in globals at byte offsets four
 * apart; other effects are read straight from the game objects. Characters have to be added before
 * the tick that reaches their call, and a script without a wait gets through its calls in the
 * first tick.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "characters/CharacterAnimation.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/script/NativeRowsKit.h"
#include "world/LevelAnimation.h"
#include "world/LevelAnimations.h"
#include "world/LevelData.h"
#include "world/StageRecords.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using S = std::string;

// One script scales four characters in one tick, so the cases cannot disturb one another. They
// cover a value below the lower limit of 0.3, one above the upper limit of 20, one inside the
// range, and a NaN, which has to leave the starting scale of 1.
TEST(CharacterNativesTest, ScaleIsHeldBetweenTheLimitsAndANaNIsIgnored) {
  struct Case {
    const char* name;
    float scale;
    float expectScale;
  };
  const Case cases[] = {{"small", 0.1f, 0.3f}, {"big", 50.0f, 20.0f}, {"even", 2.0f, 2.0f},
                        {"nan", std::numeric_limits<float>::quiet_NaN(), 1.0f}};
  ScriptImageBuilder b;
  for (const Case& c : cases) CallNative(b, 111, {S(c.name), c.scale});
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  std::vector<game::Character*> characters;
  std::uint32_t id = 1001;
  for (const Case& c : cases) {
    // The instance ids run on from 1001, so no two characters of the test share one.
    characters.push_back(AddCharacter(h, c.name, "def_scale", {}, id++));
    // A bound centre other than zero makes the scaling visible: from 2.0 it becomes 0.6, 40 and 4,
    // and stays 2.0 for the NaN case.
    characters.back()->boundCenter = 2.0f;
  }
  h.Tick();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(characters[i]->Node->local.scale, cases[i].expectScale);
    EXPECT_FLOAT_EQ(characters[i]->boundCenter, 2.0f * cases[i].expectScale) << "follows the ratio to the old scale";
  }
}

// The calls run in order within one tick, so the health query sees both changes before it: set to
// 40, less 15 damage, gives 25. The queries that follow ask about a character or a sequence that
// does not exist and have to answer zero.
TEST(CharacterNativesTest, HealthDamageAndQueries) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  CallNative(b, 109, {S("guard"), 40.0f});
  CallNative(b, 112, {S("guard"), 15.0f});
  CallNative(b, 110, {S("guard")}, 0, 4);
  CallNative(b, 110, {S("Nobody")}, 4, 4);
  // A zero word stands where the name's address would be, so this asks for the health of a null
  // name, unlike the row above, which gives a real name that nobody has.
  CallNative(b, 110, {std::uint32_t{0}}, 8, 4);
  CallNative(b, 118, {S("guard"), S("Walk")}, 12, 4);
  // The guard is built with "Walk" alone, so this query answers 0 where the one above answers 1.0.
  CallNative(b, 118, {S("guard"), S("Missing")}, 16, 4);
  CallNative(b, 119, {S("guard")}, 20, 4);
  CallNative(b, 107, {S("guard")}, 24, 4);  // an NPC never climbs
  CallNative(b, 159, {}, 28, 4);
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  AddCharacter(h, "guard", "def_guard", {"Walk"}, 1001);
  h.Tick();
  EXPECT_FLOAT_EQ(h.GlobalFloat(0), 25.0f);
  EXPECT_EQ(h.GlobalFloat(4), 0.0f);
  EXPECT_EQ(h.GlobalFloat(8), 0.0f);
  EXPECT_FLOAT_EQ(h.GlobalFloat(12), 1.0f);
  EXPECT_EQ(h.GlobalFloat(16), 0.0f);
  EXPECT_EQ(h.GlobalFloat(20), 0.0f) << "nothing plays";
  EXPECT_EQ(h.Global(24), 0u);
  EXPECT_EQ(h.Global(28), 0u) << "no Player";
}

// The frequency the sequence's reference controller runs at.
float Frequency(game::Character& c, const char* name) {
  // Both results are dereferenced unchecked, so the name must be one of the sequences the
  // character was added with.
  return c.FindSequence(name)->GetReferenceController()->frequency;
}

// Two characters with the same sequences are animated at speeds 1.0 and 2.0. Speed is a factor on
// the frequency the controller already has, so the first keeps its value and the second ends at
// twice that value.
TEST(CharacterNativesTest, AnimateAtASpeedScalesTheEntrysFrequency) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  CallNative(b, 116, {S("one"), S("Walk"), std::uint32_t{1}, 1.0f});
  CallNative(b, 116, {S("two"), S("Walk"), std::uint32_t{0}, 2.0f});
  CallNative(b, 117, {S("two"), S("Walk")}, 0, 4);
  // "Run" exists on the character but is not what plays, so this query has to answer 0 while the
  // one for "Walk" answers 1.
  CallNative(b, 117, {S("two"), S("Run")}, 4, 4);
  // This comes after "Walk" has started, so the check on the current sequence also shows that an
  // unknown name does not stop what is playing.
  CallNative(b, 114, {S("two"), S("NoSuch")});  // nothing
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Character* one = AddCharacter(h, "one", "def_one", {"Walk", "Run"}, 1001);
  game::Character* two = AddCharacter(h, "two", "def_two", {"Walk", "Run"}, 1002);
  // Read before the tick, because the script changes frequencies. It serves as the base for both
  // characters, which are built with the same sequence names.
  const float base = Frequency(*one, "Walk");
  ASSERT_NE(one->FindAnimationEntry(one->FindSequence("Walk")), nullptr);
  h.Tick();
  EXPECT_EQ(one->currentSequence, one->FindSequence("Walk"));
  EXPECT_EQ(Frequency(*one, "Walk"), base) << "speed 1.0 leaves the frequency alone";
  EXPECT_FLOAT_EQ(Frequency(*two, "Walk"), 2.0f * base);
  EXPECT_EQ(two->currentSequence, two->FindSequence("Walk"));
  EXPECT_EQ(h.Global(0), 1u);
  EXPECT_EQ(h.Global(4), 0u);
}

// A character that is present is judged by its health. For one whose stage is gone, only the
// trigger entry is left, and its instance id leads to a flags word in the level: 0x10 there reads
// as dead, 0x01 does not. An id that cannot be looked up, or a name without an entry, reads as not
// dead.
TEST(CharacterNativesTest, DeadByHealthOrByTheInstanceFlagsOfAnUnloadedStage) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  const char* names[] = {"alive", "fallen", "gone", "goneAlive", "noId", "negative", "beyond", "Nobody"};
  const std::uint32_t expected[] = {0, 1, 1, 0, 0, 0, 0, 0};
  for (std::uint32_t i = 0; i < std::size(names); ++i) CallNative(b, 157, {S(names[i])}, 4 * i, 4);
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::LevelData& level = h.level();
  // Eight words make 0 to 7 the ids that can be indexed. The id 8 of "beyond" is the first one
  // past the end, and -5 lies before the start.
  level.InstanceFlags.assign(8, 0);
  AddCharacter(h, "alive", "def_a", {}, 1);
  AddCharacter(h, "fallen", "def_b", {}, 2)->health = 0.0f;
  // Characters of a stage that went: their entries stay, unbound, with the instance ids.
  struct Unloaded {
    const char* name;
    std::int32_t id;
    std::uint32_t flags;
  };
  // The row "noId" puts 0x10 into word 0, so a lookup that took id 0 for a real instance would
  // answer dead and fail the test.
  for (const Unloaded& u : {Unloaded{"gone", 3, 0x10}, Unloaded{"goneAlive", 4, 0x01}, Unloaded{"noId", 0, 0x10},
                            Unloaded{"negative", -5, 0}, Unloaded{"beyond", 8, 0}}) {
    game::Trigger* entry = h.triggers().GetOrCreate(u.name);
    entry->kind = 5;
    entry->id = u.id;  // the instance id the stage file gave
    // The ids -5 and 8 get no flags word, since writing one would go outside the vector.
    if (u.id >= 0 && u.id < 8) level.InstanceFlags[static_cast<std::size_t>(u.id)] = u.flags;
  }
  h.Tick();
  for (std::uint32_t i = 0; i < std::size(names); ++i) EXPECT_EQ(h.Global(4 * i), expected[i]) << names[i];
}

// The two waits split the script into a part that calls native 120 and a part that calls native
// 121, with the test looking at the state between them. Seventy ticks go past a wait of one
// second, which is sixty ticks, and 140 go past both.
TEST(CharacterNativesTest, ControllableLocksThePlayersInputAndSwallowsTwoButtons) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  b.PushFloat(1.0f);
  b.Wait();
  CallNative(b, 120, {S("Hero"), std::uint32_t{0}});
  b.PushFloat(1.0f);
  b.Wait();
  CallNative(b, 121, {S("Hero"), std::uint32_t{0}, std::uint32_t{0}});
  // Runs after native 121 has left the level unlocked, so the later check that PlayerLocked is
  // false also shows that switching off an NPC does not lock the Player's input.
  CallNative(b, 120, {S("guard"), std::uint32_t{0}});
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  input::PadSet pads;
  input::Pad pad(&pads, 0);
  pads.pads[0] = &pad;
  h.level().Pads = &pads;
  game::Player* hero = AddPlayerWith(h, "Hero", {}, 1001);
  game::Character* guard = AddCharacter(h, "guard", "def_guard", {}, 1002);
  h.Tick(70);
  EXPECT_FALSE(hero->controllable);
  EXPECT_TRUE(h.level().PlayerLocked);
  for (unsigned i = 0; i < input::kPadButtonCount; ++i) {
    EXPECT_EQ(pad.buttons[i].consumed != 0, i == 10 || i == 7) << i;
    // Clearing the marks here means that those seen after the second wait were made by the second
    // part of the script.
    pad.buttons[i].consumed = 0;
  }
  h.Tick(70);
  EXPECT_FALSE(hero->controllable);
  EXPECT_FALSE(h.level().PlayerLocked) << "the third argument false leaves input unlocked";
  EXPECT_TRUE(pad.buttons[10].consumed != 0 && pad.buttons[7].consumed != 0);
  EXPECT_FALSE(guard->controllable);
  // The pads are locals declared after the harness and are destroyed before it, so the level must
  // let go of the pointer first.
  h.level().Pads = nullptr;
}

// A script's switch and a grab both take the Player's controls; each gives back only what it
// took. The script switches when the test raises its globals (0: off, 4: on), where a
// cutscene would; the grab and the spit are the calls a grabbing kind makes at its text keys,
// which the rig's character has none of.
TEST(CharacterNativesTest, AScriptsSwitchAndAGrabEachGiveTheControlsBackOnlyForThemselves) {
  // The values of kOff and kOn are also indexes into the script's globals: 4 * 0 and 4 * 1 give
  // the two offsets the script polls. Reordering the enumerators would break that.
  enum Event { kOff, kOn, kGrab, kSpit };
  const struct {
    const char* what;
    std::vector<std::pair<int, Event>> events;
  } cases[] = {
      {"grabbed, taken, spat out, given", {{0, kGrab}, {10, kOff}, {20, kSpit}, {30, kOn}}},
      {"taken, grabbed, spat out, given", {{0, kOff}, {10, kGrab}, {20, kSpit}, {30, kOn}}},
      {"grabbed, taken and given in the hold, spat out", {{0, kGrab}, {10, kOff}, {20, kOn}, {30, kSpit}}},
  };
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  // The script loops without end and gives up control once a pass, so a global raised before a
  // tick can be acted on in that tick.
  auto loop = b.Here();
  WaitForNextTick(b);
  for (std::uint32_t signal : {0u, 4u}) {
    auto skip = b.NewLabel();
    b.Push(ScriptImageBuilder::kGlobals, signal);
    b.JumpIfZero(skip);
    // The signal is cleared before the call, so one raise leads to one switch and not to a switch
    // on every later pass.
    SetGlobal(b, signal, 0);
    CallNative(b, 120, {S("PLAYER"), std::uint32_t{signal == 4 ? 1u : 0u}});
    b.Bind(skip);
  }
  b.Jump(loop);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The script image is built once, but each case starts a new level, so no hold or switch is
    // carried from one case to the next.
    LevelScriptHarness h(b);
    ASSERT_TRUE(h.Ok()) << h.Error();
    game::Player& player = *h.level().Player;
    game::Character* grabber = AddCharacter(h, "grabber", "def_grabber", {}, 1001);
    h.Tick(10);  // the Player lands at "Start"
    bool taken = false;
    bool held = false;
    std::string wrong;
    for (int tick = 0; tick <= 40; ++tick) {
      for (const auto& [at, event] : c.events) {
        if (at != tick) continue;
        const std::uint32_t one = 1;
        if (event == kOff || event == kOn) std::memcpy(FromVmAddr(h.level().Script->globals + 4 * event), &one, 4);
        if (event == kGrab) player.AttachToGrabber(grabber, grabber->Node.Get());
        if (event == kSpit) player.ReleaseGrab(false);
        // The test keeps its own model of the two claims: a switch changes only "taken", and a
        // grab or a spit changes only "held".
        taken = event == kOff ? true : event == kOn ? false : taken;
        held = event == kGrab ? true : event == kSpit ? false : held;
      }
      h.Tick();
      ASSERT_EQ(player.GetGrabber() != nullptr, held) << tick;
      // The controls must be off while at least one claim stands. In the third case the script
      // gives them back at tick 20, but the grab lasts until tick 30, so they stay off for those
      // ten ticks. Wrong ticks are collected and not asserted one by one, so a failure shows the
      // whole span.
      if (player.controllable == (taken || held)) wrong += " " + std::to_string(tick);
    }
    EXPECT_EQ(wrong, "") << "the ticks whose controls are not what the two ask for";
  }
}

// A script locks the Player (no damage while it holds the controls) and brings an enemy on
// (a cutscene's): the enemy's making leaves the lock, which only a Player's making, or the
// script, lifts.
TEST(CharacterNativesTest, AnEnemyMadeUnderTheScriptsLockLeavesThePlayerUnhurt) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  CallNative(b, 120, {S("PLAYER"), std::uint32_t{0}});
  CallNative(b, 72, {S("goon9"), S("goonskinny"), S("BoxDoor")});  // ZsCreateInstance
  CallNative(b, 112, {S("PLAYER"), 10.0f});
  // The wait puts the two damage calls into separate ticks, so the health can be checked once
  // under the lock and once after it.
  WaitForNextTick(b);
  CallNative(b, 120, {S("PLAYER"), std::uint32_t{1}});
  CallNative(b, 112, {S("PLAYER"), 10.0f});
  EndScript(b);
  fixtures::TestLevelOptions options;
  options.npcs = true;
  options.placeNpcsAndBreakables = false;
  LevelScriptHarness h(b, options);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Player& player = *h.level().Player;
  // Both values are taken before the first tick, in which the script already creates the enemy and
  // deals the first damage.
  const std::size_t characters = h.level().Characters.size();
  const float full = player.health;
  h.Tick();
  // Without a new character, the lock check below would prove nothing about the making of an
  // enemy.
  ASSERT_EQ(h.level().Characters.size(), characters + 1) << "the enemy came";
  EXPECT_TRUE(h.level().PlayerLocked);
  EXPECT_EQ(player.health, full) << "locked: unhurt";
  h.Tick();
  EXPECT_EQ(player.health, full - 10.0f) << "unlocked by the script: hurt";
}

TEST(CharacterNativesTest, ClimbingAndReleaseFromHoldAreThePlayersOnly) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  // Query, release and query again run in one script pass: the first answer has to be 1 and the
  // last 0, with nothing but native 106 between them.
  CallNative(b, 107, {S("Hero")}, 0, 4);
  CallNative(b, 106, {S("Hero")});
  CallNative(b, 107, {S("Hero")}, 4, 4);
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Player* hero = AddPlayerWith(h, "Hero", {}, 1001);
  hero->ledgeHang = 1;  // the Player's own update would let go at once
  RunScriptOnly(h);
  EXPECT_EQ(h.Global(0), 1u);
  EXPECT_EQ(hero->ledgeHang, 0);
  EXPECT_EQ(h.Global(4), 0u);
}

// A script letting the Player go from a ledge is a let-go like the Player's own: still pushing
// at the wall, it does not catch the same ledge on the next tick but a second later.
TEST(CharacterNativesTest, ReleaseFromHoldPausesTheLedgeSearchForASecond) {
  ScriptImageBuilder b;
  CallNative(b, 106, {S("Hero")});
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Player* hero = AddPlayerWith(h, "Hero", {}, 1001, "vek");  // Vek hangs a unit out from the wall
  // Sets how far and how high the ledge search reaches for this hero, who stands two units from an
  // edge that lies at height 10.
  hero->characterDef->ledgeGrabDistance = 1.0f;
  hero->characterDef->ledgeGrabHeight = 9.0f;
  game::Edge edge;
  edge.P0 = {-10.0f, 10.0f, 0.0f};
  edge.P1 = {10.0f, 10.0f, 0.0f};
  edge.MinX = -10.0f;
  edge.MaxX = 10.0f;
  edge.Valid = true;
  h.level().EdgeSets.push_back(game::EdgeSet{{edge}});
  hero->SetTranslate({0.0f, 0.0f, -2.0f});
  // Sets up the same fall towards the wall before each search: down at 5, pushing along +z to the
  // edge at z = 0. The move and the facing are new locals on each call, so changes made to them do
  // not reach the next one.
  auto pushAtTheWall = [&] {
    hero->moveDirection = {0.0f, 0.0f, 1.0f};
    hero->body->velocity.y = -5.0f;
    ni::NiPoint3 move{1.0f, 0.0f, 0.0f};
    ni::NiMatrix3 facing = hero->rotation;
    hero->UpdateLedge(move, facing);
  };
  // The ledge has to be caught once in the ordinary way, or the release below would have nothing
  // to let go of.
  pushAtTheWall();
  ASSERT_NE(hero->ledgeHang, 0);
  ASSERT_NE(hero->ledgeCatch, 0);
  RunScriptOnly(h);
  EXPECT_EQ(hero->ledgeHang, 0);
  EXPECT_EQ(hero->ledgeCatch, 0);
  int ticks = 0;
  // No level tick runs in this loop, so the pause is measured in calls of UpdateLedge, sixty to
  // the second. The limit of 100 ends the loop if the ledge is not caught again.
  do {
    pushAtTheWall();
    ++ticks;
  } while (hero->ledgeHang == 0 && ticks < 100);
  EXPECT_NEAR(ticks, 60, 1) << "caught again after a second, not at once";
}

TEST(CharacterNativesTest, LeverMovesPlayTheCharactersMoveAndTheLevelAnimation) {
  ScriptImageBuilder b;
  CallNative(b, 123, {S("Hero"), S("DoorA"), S("DoorA_open")});
  // Called twice on a non-player so that the single report expected below shows that repeats stay
  // silent. The zero word gives no level animation, and the move still plays.
  for (int i = 0; i < 2; ++i) CallNative(b, 124, {S("guard"), std::uint32_t{0}, S("x")});
  CallNative(b, 125, {S("guard"), std::uint32_t{0}, S("x")});  // no wheel_turn: nothing
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Player* hero = AddPlayerWith(h, "Hero", {"pulllever"}, 1001);
  game::Character* guard = AddCharacter(h, "guard", "def_guard", {"press_button"}, 1002);
  ASSERT_TRUE(hero->model);
  ASSERT_NE(hero->FindSequence("pulllever"), nullptr);
  ASSERT_NE(h.level().Animations, nullptr);
  game::LevelAnimation* door = h.level().Animations->Find("DoorA");
  ASSERT_NE(door, nullptr);
  // The capture spans just the tick, so the text holds what the script's calls wrote.
  testing::internal::CaptureStderr();
  h.Tick();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(hero->interacting, 1);
  EXPECT_EQ(hero->currentSequence, hero->FindSequence("pulllever"));
  EXPECT_TRUE(door->Playing);
  EXPECT_STREQ(door->GetSequenceName(), "DoorA_open");
  EXPECT_EQ(guard->currentSequence, guard->FindSequence("press_button"));
  EXPECT_EQ(CountReports(err, "ZsPullLever / ZsPushButton / ZsTurnWheel on a non-player"), 1u);
}

// The level script pulls a lever, pushes a button or turns a wheel with the level's Player
// while the stick is held: the Player stops, and a jump or an NPC's grab does nothing, for as long as the move plays; at its end the stick moves him again.
TEST(CharacterNativesTest, ALeverButtonOrWheelHoldsThePlayerWhileItsMovePlays) {
  // One row for each of the three natives and the move it has to play. A new level is built per
  // row.
  struct Case {
    std::uint32_t native;
    const char* move;
  };
  constexpr float kMove = 1.0f;  // each move's length, in seconds
  for (const Case& c : {Case{123, "pulllever"}, Case{124, "press_button"}, Case{125, "wheel_turn"}}) {
    SCOPED_TRACE(c.move);
    ScriptImageBuilder b;
    // Half a second is about thirty ticks, which is why the test later asks that more than 20 have
    // gone by when the hold begins.
    b.PushFloat(0.5f);  // the Player walks first
    b.Wait();
    CallNative(b, c.native, {S("PLAYER"), std::uint32_t{0}, S("lever_anim")});
    EndScript(b);
    // Vek's archive: idle, walk, run, the punch and the three moves.
    game::test::LoadAnimationNames();
    game::test::CharacterArchiveBuilder archive;
    for (unsigned index : {0u, 13u, 14u, 21u}) archive.Add(game::test::Seq(game::test::Anim(index), 2.0f));
    for (const char* move : game::Player::kInteractionMoves) archive.Add(game::test::Seq(move, kMove));
    fixtures::TestLevelOptions options;
    options.replaceFiles["Chars\\vek.ucf"] = archive.Build();
    options.crate = false;  // the walk's way stays clear
    LevelScriptHarness h(b, options);
    ASSERT_TRUE(h.Ok()) << h.Error();
    game::LevelData& level = h.level();
    game::Player* vek = level.Player;
    ASSERT_NE(vek, nullptr);
    ASSERT_NE(vek->FindSequence(c.move), nullptr);
    input::Pad& pad = *level.Pads->pads[0];
    pad.present = true;
    // Without a dead zone the whole stick value counts, so a failure to walk cannot come from the
    // pad's settings.
    for (input::Pad::Stick& stick : pad.sticks) stick.deadZoneX = stick.deadZoneY = 0.0f;
    game::Character* grabber = AddCharacter(h, "grabber", "def_grabber", {}, 1002);
    const std::uint8_t jump = vek->controlMap.current[24];
    // Holds the button for exactly one tick. That tick also moves the level on, so a press uses up
    // part of the move's length.
    auto press = [&](std::uint8_t button) {
      pad.buttons[button].value = 1.0f;
      h.Tick();
      pad.buttons[button].value = 0.0f;
    };
    // Leaves height out, so settling on the ground does not count as walking.
    auto horizontal = [](const ni::NiPoint3& a, const ni::NiPoint3& b) { return std::hypot(a.x - b.x, a.z - b.z); };

    pad.sticks[0].y = 1.0f;  // held from here on
    int tick = 0;
    for (; tick < 60 && vek->interacting == 0; ++tick) h.Tick();
    ASSERT_EQ(vek->interacting, 1) << "the script's move never held him";
    ASSERT_GT(tick, 20);
    const ni::NiPoint3 held = vek->GetTranslate();
    h.Tick(2);
    EXPECT_LT(horizontal(vek->GetTranslate(), held), 1e-3f) << "stands still under the stick";
    press(jump);
    EXPECT_FALSE(vek->IsJumpStarting());
    EXPECT_FALSE(vek->jumpRequest);
    // The grab is tried by a direct call while the move plays, and has to be refused without
    // leaving a grabber set.
    vek->AttachToGrabber(grabber, grabber->Node.Get());  // an NPC's grab
    EXPECT_EQ(vek->grabber, nullptr);
    h.Tick(10);
    EXPECT_TRUE(vek->IsSequencePlaying(c.move));
    EXPECT_EQ(vek->interacting, 1) << "held while the move plays";
    EXPECT_LT(horizontal(vek->GetTranslate(), held), 1e-3f);

    // The move ends: the interaction with it, and the stick walks him on.
    int more = 0;
    // The limit of 120 ticks is twice the move's length, so a hold that does not end fails the
    // check below and does not hang the test.
    for (; more < 120 && vek->interacting != 0; ++more) h.Tick();
    EXPECT_EQ(vek->interacting, 0);
    // The tolerance of 0.1 seconds is six ticks: with 15 in the sum, values of "more" from 39 to
    // 51 pass.
    EXPECT_NEAR((15 + more) / 60.0f, kMove, 0.1f) << "released at the move's end";
    const ni::NiPoint3 released = vek->GetTranslate();
    h.Tick(10);
    EXPECT_GT(horizontal(vek->GetTranslate(), released), 1.0f) << "walks again";
  }
}

}  // namespace
}  // namespace zov::script::test
