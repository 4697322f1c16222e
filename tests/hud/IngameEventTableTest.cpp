/*
 * Writes event files in memory, loads them into an IngameEventTable and fires events by id to see
 * which lines pass the filters, how each play mode picks a line and which conditions hold an event
 * back. In the fixture tests Fire puts a dialogue on the display and Played turns it back into a
 * line number, with a settable clock and a seeded generator so that runs repeat. The last two
 * tests follow one fired line through to the voice, the face and the HUD hint. The voice queue is
 * global, so the fixture clears it after each test.
 */
#include "hud/IngameEventTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "base/Random.h"
#include "hud/DialogueTracks.h"
#include "hud/HudInfo.h"
#include "hud/IngameEventLines.h"
#include "hud/IngameVoiceQueue.h"
#include "tests/fixtures/IngameEventFile.h"
#include "hud/LipSyncController.h"
#include "tests/fixtures/LipSyncFiles.h"
#include "tests/hud/HeadScene.h"
#include "tests/hud/DialogueTestLevel.h"
#include "tests/hud/HudTestSupport.h"
#include "tests/hud/PortraitSupport.h"
#include "world/Def.h"
#include "world/GameObject.h"

namespace zov::game {
namespace {

using fixtures::IngameEventContent;
using testing::DialogueTestLevel;

// A minimal concrete definition. The name given to the inherited constructor is what the
// definition patterns of type 3 and 4 conditions are matched against.
class TestDef : public Def {
 public:
  using Def::Def;
  std::string_view GetTypeName() const override { return "TestDef"; }
};

// An object with an empty Init, enough to serve as a party in an event target.
class TestObject : public GameObject {
 public:
  TestObject(LevelData* level, Def* def) : GameObject(level, def) {}
  void Init() override {}
};

// Fills in only the key and the priority. The other fields keep their defaults, which make a
// spoken line without filters, and tests set include, exclude, table or kind afterwards.
IngameEventContent::Line Say(const std::string& key, std::uint32_t priority = 3) {
  IngameEventContent::Line line;
  line.key = key;
  line.priority = priority;
  return line;
}

// A level whose table "Lines.ldb" holds keys line0 .. line5, each with the sound
// "snd<i>" of sample 10 + i (one second long), and an event context with a fake clock.
struct EventFixture : ::testing::Test {
  EventFixture() {
    fixtures::LdbBuilder ldb;
    for (int i = 0; i < 6; ++i) {
      ldb.AddEntry("line" + std::to_string(i), "", "snd" + std::to_string(i));
      level.level.SoundDirIds["snd" + std::to_string(i) + ".wav"] = 10 + i;
    }
    level.AddTable("Lines.ldb", ldb);
    level.level.SoundLength = [](unsigned) { return 1.0; };
    context.level = &level.level;
    context.text = &level.text;
    // The clock reads the member at each call, so a test moves time by assigning to now, in
    // microseconds.
    context.clock = [this] { return now; };
    SeedRandom(12345);
  }
  // The body runs before the members are destroyed, so the global queue is emptied while the level
  // and the table still exist.
  ~EventFixture() override { IngameVoiceQueue::Get().Clear(); }

  // The content is taken by value so that the default table can be filled in without touching the
  // caller's copy. No lip-sync controller is passed, so these tests cover sound only.
  bool Load(IngameEventContent content) {
    if (!content.defaultTable) content.defaultTable = "Lines.ldb";
    return table.Load(fixtures::WriteIngameEventFile(content), nullptr, context);
  }
  // The line that the last firing put on the display (its sample - 10), or -1; the
  // display is emptied for the next firing.
  int Played() {
    Dialogue* dialogue = level.display->Current();
    int line = -1;
    if (dialogue != nullptr) {
      auto* track = dynamic_cast<SoundTrack*>(dialogue->groups[0]->tracks[0].get());
      line = track != nullptr ? static_cast<int>(track->Sample()) - 10 : -2;
    }
    // The display keeps the dialogue it already has, so without this the next firing would be read
    // as the previous line.
    level.display->Reset();
    return line;
  }
  int Fire(std::int32_t id, IngameEventTarget target = {}) {
    table.FireEvent(id, target, context);
    return Played();
  }

  // The table is declared last and therefore destroyed first, while the level and the context it
  // was loaded with are still there.
  DialogueTestLevel level;
  IngameEventContext context;
  std::uint64_t now = 0;
  IngameEventTable table;
};

TEST_F(EventFixture, LoadReadsEventsAndRefusesOtherFiles) {
  IngameEventContent content;
  IngameEventContent::Event event;
  event.id = 4;
  event.random = true;  // one line: a plain dialogue line all the same
  event.lines = {Say("line1", 2)};
  content.events = {event};
  ASSERT_TRUE(Load(content));
  ASSERT_EQ(table.events.size(), 1u);
  ASSERT_EQ(table.events[0]->lines.size(), 1u);
  auto* line = dynamic_cast<DialogueLine*>(table.events[0]->lines[0].get());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetDialogue()->priority, 2);
  EXPECT_FALSE(Load(content));  // a table loads once

  IngameEventTable other;
  std::vector<std::uint8_t> bytes = fixtures::WriteIngameEventFile(content);
  // One changed byte in the header is enough for a refusal. A fresh table is used because the
  // first one would refuse any second load.
  bytes[13] = '4';  // "IngameEvent v0.40"
  EXPECT_FALSE(other.Load(bytes, nullptr, context));
  EXPECT_FALSE(other.Load({}, nullptr, context));
  EXPECT_TRUE(other.events.empty());
}

TEST_F(EventFixture, LinesAreFilteredByLevelKeyAndTable) {
  IngameEventContent content;
  IngameEventContent::Event event;
  event.id = 0;
  auto included = Say("line0");
  // Level lists are split at semicolons and compared as whole names without regard to case:
  // "testlv" lets the line in, "TestLv2" does not, and "TESTLV" in an exclude list drops it.
  included.include = "Level1-1;testlv";
  auto notIncluded = Say("line1");
  notIncluded.include = "Level1-1;TestLv2";
  auto excluded = Say("line2");
  excluded.exclude = "TESTLV";
  auto notExcluded = Say("line3");
  notExcluded.exclude = "Level2-1";
  auto named = Say("line4");
  // A table name that differs from the default only in case still counts as the same table,
  // whereas the next line names another one and is dropped.
  named.table = "lines.ldb";
  auto wrongTable = Say("line5");
  wrongTable.table = "Other.ldb";
  auto missing = Say("nokey");
  IngameEventContent::Line hint;
  hint.kind = 1;
  hint.key = "HINT_TEXT";
  IngameEventContent::Line unknown;
  unknown.kind = 7;
  event.lines = {included, notIncluded, excluded, notExcluded, named, wrongTable, missing, unknown, hint};
  content.events = {event};
  ASSERT_TRUE(Load(content));
  // Mode 0 plays every line in order; the display keeps the first, the hint reaches the HUD.
  table.FireEvent(0, {}, context);
  // Four of the nine lines survive loading: line0, line3, line4 and the hint. The key without an
  // entry and the unknown kind 7 are left out along with the filtered ones.
  EXPECT_EQ(table.events[0]->lines.size(), 4u);
  EXPECT_EQ(Played(), 0);
  EXPECT_EQ(level.hud->strings, std::vector<std::string>{"info add HINT_TEXT"});
  // Besides the "add" message the hint sends a number to the info element, with the hint's own key
  // as the message name and 4 as the value.
  EXPECT_EQ(level.hud->numbers, std::vector<std::string>{"info HINT_TEXT 4.000000"});
}

TEST_F(EventFixture, RandomModeAvoidsRepeatsWithTwoLines) {
  IngameEventContent content;
  IngameEventContent::Event one;
  one.id = 1;
  one.playMode = 1;
  one.lines = {Say("line0")};
  IngameEventContent::Event two = one;
  two.id = 2;
  two.lines = {Say("line1"), Say("line2")};
  content.events = {one, two};
  ASSERT_TRUE(Load(content));
  // With a single line there is nothing else to choose, so repeating it is correct. With two
  // lines, avoiding a repeat makes them alternate strictly.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Fire(1), 0);
  int previous = Fire(2);
  for (int i = 0; i < 6; ++i) {
    int line = Fire(2);
    EXPECT_NE(line, previous);
    previous = line;
  }
}

TEST_F(EventFixture, ShuffledModePlaysEveryLineOncePerRound) {
  IngameEventContent content;
  IngameEventContent::Event event;
  event.id = 3;
  event.playMode = 2;
  event.lines = {Say("line0"), Say("line1"), Say("line2"), Say("line3")};
  content.events = {event};
  ASSERT_TRUE(Load(content));
  int previous = -1;
  // The previous line is carried over from round to round, so this also checks that the last line
  // of one shuffle does not open the next.
  for (int round = 0; round < 3; ++round) {
    std::set<int> seen;
    for (int i = 0; i < 4; ++i) {
      int line = Fire(3);
      EXPECT_NE(line, previous);
      seen.insert(line);
      previous = line;
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3})) << round;
  }
}

TEST_F(EventFixture, CounterModeFollowsTheQuibbets) {
  IngameEventContent content;
  IngameEventContent::Event event;
  event.id = 5;
  event.playMode = 3;
  event.lines = {Say("line0"), Say("line1"), Say("line2")};
  content.events = {event};
  level.level.QuibbetTotal = 10;
  level.level.QuibbetsFound = 1;
  ASSERT_TRUE(Load(content));
  EXPECT_EQ(Fire(5), 1);
  // The count is used as an index and held at the last line: 7 with three lines gives index 2.
  level.level.QuibbetsFound = 7;  // past the last line: the last
  table.RefreshCounterEvents(context);
  EXPECT_EQ(Fire(5), 2);
  level.level.QuibbetsFound = 10;  // all found: the line stays
  table.RefreshCounterEvents(context);
  EXPECT_EQ(Fire(5), 2);
}

TEST_F(EventFixture, EveryNthAndCoolDownConditions) {
  IngameEventContent content;
  IngameEventContent::Event nth;
  nth.id = 1;
  // A condition is a type, a number and a pattern. Type 1 with 3 passes the first test and then
  // every third one, hence 1, 4 and 7 out of eight. Type 0 below is a cool-down in seconds.
  nth.conditions = {{1, 3.0f, {}}};
  nth.lines = {Say("line0")};
  IngameEventContent::Event coolAll = nth;
  coolAll.id = 2;
  coolAll.conditions = {{0, 5.0f, {}}};
  IngameEventContent::Event coolShuffled = coolAll;
  coolShuffled.id = 3;
  coolShuffled.playMode = 2;
  content.events = {nth, coolAll, coolShuffled};
  ASSERT_TRUE(Load(content));

  std::vector<int> passes;
  for (int test = 1; test <= 8; ++test) {
    if (Fire(1) == 0) passes.push_back(test);
  }
  EXPECT_EQ(passes, (std::vector<int>{1, 4, 7}));

  // The clock starts at 0, so the first cool-down needs 5 s of run time; only the
  // shuffled event records its plays.
  now = 4'000'000;
  EXPECT_EQ(Fire(2), -1);
  EXPECT_EQ(Fire(3), -1);
  // The limit is inclusive: exactly 5 s after time 0 both events pass.
  now = 5'000'000;
  EXPECT_EQ(Fire(2), 0);
  EXPECT_EQ(Fire(3), 0);
  now = 9'000'000;
  // Event 2 plays again after only 4 s because its last play was never recorded and 9 s have
  // passed since 0. Event 3 recorded its play at 5 s, so it must wait until 10 s.
  EXPECT_EQ(Fire(2), 0);
  EXPECT_EQ(Fire(3), -1);
  now = 10'000'000;
  EXPECT_EQ(Fire(3), 0);
}

TEST_F(EventFixture, BadEveryNthValuesFailWithOneReport) {
  IngameEventContent content;
  // Zero cannot be a divisor, and NaN, 3e9 and -1e10 have no 32-bit integer value. The events
  // share id 1, and none of them may let the line through.
  for (float value : {0.0f, std::nanf(""), 3.0e9f, -1.0e10f}) {
    IngameEventContent::Event event;
    event.id = 1;
    event.conditions = {{1, value, {}}};
    event.lines = {Say("line0")};
    content.events.push_back(event);
  }
  ASSERT_TRUE(Load(content));
  ::testing::internal::CaptureStderr();
  // Both firings run inside one capture, so a report repeated by the second firing would make the
  // comparison below fail.
  EXPECT_EQ(Fire(1), -1);
  EXPECT_EQ(Fire(1), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "NOT PORTED reached: IngameEvent: a type-1 condition with the value 0 (IDIV by zero)\n");
}

TEST_F(EventFixture, TargetPatterns) {
  // A trailing star accepts any rest, even an empty one, but the part before it must be complete.
  // Without a star the whole name has to match, and an absent pattern accepts even an empty name.
  EXPECT_TRUE(MatchEventPattern("Grunt*", "grunt"));
  EXPECT_TRUE(MatchEventPattern("Grunt*", "GRUNTBOSS"));
  EXPECT_FALSE(MatchEventPattern("Grunt*", "Grun"));
  EXPECT_TRUE(MatchEventPattern("*", ""));
  EXPECT_TRUE(MatchEventPattern("grunt", "GRUNT"));
  EXPECT_FALSE(MatchEventPattern("grunt", "grunts"));
  EXPECT_TRUE(MatchEventPattern(std::nullopt, ""));

  IngameEventContent content;
  IngameEventContent::Event byName;
  byName.id = 2;
  // Type 2 looks at the instance name of the first party, type 3 at the name of its definition,
  // and type 4 at the definition of the second party.
  byName.conditions = {{2, 0.0f, "guard*"}};
  byName.lines = {Say("line0")};
  IngameEventContent::Event byDef = byName;
  byDef.id = 3;
  // The definition "GruntDef" matches "*" but not "nothing", and event 3 is still expected to
  // fire, so the failed second pattern does not block it.
  byDef.conditions = {{3, 0.0f, "*"}, {3, 0.0f, "nothing"}};
  IngameEventContent::Event bySecond = byName;
  bySecond.id = 4;
  bySecond.conditions = {{4, 0.0f, "TOOLDEF"}};
  content.events = {byName, byDef, bySecond};
  ASSERT_TRUE(Load(content));

  TestDef def("GruntDef");
  TestDef tool("ToolDef");
  TestObject grunt(&level.level, &def);
  TestObject wrench(&level.level, &tool);
  EXPECT_EQ(Fire(2), -1);  // no other party
  EXPECT_EQ(Fire(2, {&grunt, nullptr}), -1);  // no instance name
  grunt.InstanceName = "Guard7";  // named by its spawner
  EXPECT_EQ(Fire(2, {&grunt, nullptr}), 0);
  EXPECT_EQ(Fire(3, {&grunt, nullptr}), 0);
  EXPECT_EQ(Fire(4, {&grunt, nullptr}), -1);
  EXPECT_EQ(Fire(4, {&grunt, &wrench}), 0);
  // A second party is present here but has the wrong definition, unlike the earlier refusal, where
  // there was no second party.
  EXPECT_EQ(Fire(4, {nullptr, &grunt}), -1);
}

TEST_F(EventFixture, EngagingOnLevel3PassesAboutOneTimeInThree) {
  IngameEventContent content;
  IngameEventContent::Event event;
  event.id = 9;
  event.lines = {Say("line0")};
  content.events = {event};
  ASSERT_TRUE(Load(content));
  level.level.Name = "Level3-2";
  // The generator is seeded twice with the same value, first to predict the outcomes and then to
  // play them. The two runs stay in step only if each firing draws exactly one number, so an extra
  // draw in the firing code would break the comparison.
  SeedRandom(99);
  int played = 0;
  std::vector<bool> expected;
  for (int i = 0; i < 300; ++i) expected.push_back(Random() % 3 == 0);
  SeedRandom(99);
  for (int i = 0; i < 300; ++i) {
    bool plays = Fire(9) == 0;
    EXPECT_EQ(plays, expected[i]) << i;
    played += plays;
  }
  // About 100 of 300 firings are expected, and the bounds leave 30 on either side.
  EXPECT_GT(played, 70);
  EXPECT_LT(played, 130);

  level.level.Name = "level3-2";  // another case: no extra test
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Fire(9), 0);
}

TEST_F(EventFixture, ADisabledTableFiresNothing) {
  IngameEventContent content;
  IngameEventContent::Event event;
  event.lines = {Say("line0")};
  content.events = {event};
  ASSERT_TRUE(Load(content));
  // The event must play once first, so that the refusal below can only come from the flag. Its id
  // is left at the default, which is 0.
  EXPECT_EQ(Fire(0), 0);
  table.enabled = false;  // as a quick load leaves it while it restores the checkpoint
  EXPECT_EQ(Fire(0), -1);
}

TEST_F(EventFixture, HostileCountsEndWithTheFile) {
  IngameEventContent content;
  IngameEventContent::Event event;
  event.lines = {Say("line0")};
  content.events = {event};
  std::vector<std::uint8_t> bytes = fixtures::WriteIngameEventFile(content);
  // The event count follows the header and the absent default table name.
  bytes[34] = bytes[35] = bytes[36] = bytes[37] = 0xFF;
  ASSERT_TRUE(table.Load(bytes, nullptr, context));
  EXPECT_EQ(table.events.size(), 1u);
}

}  // namespace
}  // namespace zov::game

namespace zov::game {
namespace {

// A character's event 0 speaks a line: the dialogue moves the fixture head's lips through
// the character's controller and plays its voice as speech.
TEST(IngameEventSpeechTest, AFiredEventMovesTheFaceAndPlaysTheVoice) {
  DialogueTestLevel level;
  level.AddTable("Speech.ldb", fixtures::LdbBuilder().AddEntry("hurt", "hurt_lip", "hurt_snd"));
  level.level.SoundDirIds["hurt_snd.wav"] = 7;
  level.level.SoundLength = [](unsigned) { return 0.5; };
  fixtures::KeyFileContent keys;
  // Each key is a symbol, a time in seconds and a weight. The face opens by 0.25 s, holds until
  // 0.5 s and is back at rest at 0.75 s.
  keys.keys = {{'R', 0.0f, 0.0f}, {'A', 0.25f, 1.0f}, {'A', 0.5f, 1.0f}, {'R', 0.75f, 0.0f}};
  level.AddLipSyncFile("hurt_lip.key", fixtures::WriteLipSyncKeyFile(keys));

  // The only morph lifts vertex 2 by 4 in y, so the height of that vertex is four times the weight
  // of the morph.
  testing::HeadScene head(testing::FaceWithMorphs({{"NA", {{2, 0, 4, 0}}}}));
  LipSyncController controller;
  ASSERT_TRUE(controller.LoadFace(head.file.Get(), head.head.Get()));

  IngameEventContent content;
  content.defaultTable = "Speech.ldb";
  IngameEventContent::Event hurt;
  hurt.lines = {Say("hurt")};
  content.events = {hurt};
  IngameEventContext context;
  context.level = &level.level;
  context.text = &level.text;
  IngameEventTable table;
  ASSERT_TRUE(table.Load(fixtures::WriteIngameEventFile(content), &controller, context));

  table.FireEvent(0, {}, context);
  ASSERT_NE(level.display->Current(), nullptr);
  // The lip keys end at 0.75 s and the voice at 0.5 s, so the dialogue lasts as long as the longer
  // of the two.
  EXPECT_FLOAT_EQ(level.display->Current()->length, 0.75f);
  // The face is posed at the controller's time before it moves on by the tick.
  std::vector<float> lift;
  for (int tick = 0; tick < 60; ++tick) {
    level.display->Update(1.0f / 60.0f);
    // Ticks 0, 15, 30 and 45 fall on the four key times. The loop runs on to a full second so that
    // the dialogue has ended before the display is checked.
    if (tick % 15 == 0) lift.push_back(head.Face().vertices[2].y);
  }
  ASSERT_EQ(lift.size(), 4u);
  EXPECT_FLOAT_EQ(lift[0], 0.0f);                 // t = 0: 'R'
  EXPECT_NEAR(lift[1], 4.0f, 1e-4f);              // t = 0.25: 'A' at full weight
  EXPECT_NEAR(lift[2], 4.0f, 1e-4f);              // t = 0.5
  EXPECT_FLOAT_EQ(lift[3], 0.0f);                 // ended: back at rest
  EXPECT_EQ(level.display->Current(), nullptr);
  EXPECT_EQ(level.sound.log, (std::vector<std::string>{"speech 7", "stop 1"}));
}

// A player definition's face and event file, set up as the character's initialisation does
// it: event 0 speaks a line, which moves the face geometry and plays its voice as speech,
// and shows a hint in the level HUD's info element.
TEST(IngameEventSpeechTest, APlayerDefinitionsEventSpeaksAndHintsOnTheLevelHud) {
  test::HudRig rig;
  LevelData& level = *rig.fixture.level;
  auto display = std::make_shared<DialogueDisplay>();
  level.DialogueRef = display;
  const std::vector<std::uint8_t> speech = fixtures::LdbBuilder().AddEntry("hurt", "hurt_lip", "hurt_snd").Build();
  // The database is registered under an upper-case name while the event file asks for
  // "Speech.ldb", so the lookup must not depend on case.
  level.TextDatabases["SPEECH.LDB"] = rig.fixture.text.LoadFromMemory(speech.data(), speech.size(), "Speech.ldb");
  level.TextDatabaseNames.push_back("SPEECH.LDB");
  level.SoundDirIds["hurt_snd.wav"] = 7;
  level.SoundLength = [](unsigned) { return 0.5; };
  fixtures::KeyFileContent keys;
  keys.keys = {{'R', 0.0f, 0.0f}, {'A', 0.25f, 1.0f}, {'A', 0.5f, 1.0f}, {'R', 0.75f, 0.0f}};
  auto keyFile = ni::NiNew<ni::NiVKTFileObject>();
  keyFile->file = fixtures::WriteLipSyncKeyFile(keys);
  level.LipSyncFiles.emplace_back("hurt_lip.key", keyFile);

  // The definition as the archive leaves it: the face file, the event file, the model.
  testing::HeadScene model(testing::FaceWithMorphs({{"NA", {{2, 0, 4, 0}}}}));
  testing::PortraitDef def;
  def.lipSyncData = model.file;
  def.ingameEventFile = ni::NiNew<ni::NiVKTFileObject>();
  IngameEventContent content;
  content.defaultTable = "Speech.ldb";
  IngameEventContent::Line hint;
  hint.kind = 1;
  hint.key = "HINT_JUMP";
  IngameEventContent::Event hurt;
  hurt.lines = {Say("hurt"), hint};
  content.events = {hurt};
  def.ingameEventFile->file = fixtures::WriteIngameEventFile(content);
  IngameEventTable events;  // the definition's table

  // The player's set-up: its face from the definition, then its event table.
  LipSyncController& lipSync = rig.fixture.player.lipSync;
  rig.fixture.player.characterDef = &def;
  ASSERT_TRUE(lipSync.LoadFace(def.lipSyncData.Get(), model.head.Get()));
  def.lipSyncData = nullptr;
  IngameEventContext context;
  context.level = &level;
  context.text = level.Text;
  ASSERT_TRUE(events.Load(def.ingameEventFile->file, &lipSync, context));
  // The definition lets go of its event file before anything fires, so the table has to work from
  // what it took over while loading.
  def.ingameEventFile = nullptr;

  // Creating the HUD has already logged the loading of a sound. Without clearing, the first entry
  // checked at the end would be that one and not the speech.
  rig.fixture.sound.log.clear();
  events.FireEvent(0, {}, context);
  auto* info = rig.Element<HudInfo>("info");
  // One firing plays both lines of the event: the hint is on the HUD at once, before any tick,
  // while the spoken line waits on the display.
  ASSERT_EQ(info->hints.size(), 1u);
  EXPECT_EQ(info->hints[0]->text, u"Press A to jump");
  ASSERT_NE(display->Current(), nullptr);
  std::vector<float> lift;
  for (int tick = 0; tick < 60; ++tick) {
    display->Update(1.0f / 60.0f);
    rig.hud->Update();
    if (tick % 15 == 0) lift.push_back(model.Face().vertices[2].y);
  }
  const float expected[] = {0.0f, 4.0f, 4.0f, 0.0f};  // rest, 'A' held, back at rest once it ended
  ASSERT_EQ(lift.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(lift[i], expected[i], 1e-4f) << i;
  EXPECT_EQ(display->Current(), nullptr);
  ASSERT_FALSE(rig.fixture.sound.log.empty());
  EXPECT_EQ(rig.fixture.sound.log.front(), "speech 7");
  // The level drops its reference here, so the display can end with the local pointer, which is
  // destroyed before the rig and its level.
  level.DialogueRef = nullptr;
}

}  // namespace
}  // namespace zov::game
