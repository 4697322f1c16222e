/*
 * Checks how randomly picked dialogue lines get their voice files. Loading an event table picks a
 * line for an event, asks whether the line's voice file exists and puts the path in the queue
 * behind IngameVoiceQueue::Get(). A pump in a running level then reads at most one queued file and
 * hands it to its line, which has no dialogue to play until then. The fixture fakes both the
 * existence check and the reader and logs their paths, so the tests can tell a question about a
 * file from a read of it.
 */
#include "hud/IngameVoiceQueue.h"

#include <gtest/gtest.h>

#include "base/Random.h"
#include "hud/DialogueTracks.h"
#include "hud/IngameEventLines.h"
#include "scene/NiNode.h"
#include "tests/fixtures/IngameEventFile.h"
#include "tests/hud/DialogueTestLevel.h"
#include "world/Session.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

using fixtures::IngameEventContent;
using testing::DialogueTestLevel;

// Random events whose lines name voice files on the disc: "v<i>" for key r<i>.
struct VoiceFixture : ::testing::Test {
  VoiceFixture() {
    fixtures::LdbBuilder ldb;
    for (int i = 0; i < 4; ++i) ldb.AddEntry("r" + std::to_string(i), "", "v" + std::to_string(i));
    ldb.AddEntry("silent", "", "");
    level.AddTable("Random.ldb", ldb);
    // Every sound lasts half a second, which sets how long a test must run the display before a
    // dialogue ends.
    level.level.SoundLength = [](unsigned) { return 0.5; };
    context.level = &level.level;
    context.text = &level.text;
    context.fileExists = [this](const std::string& path) {
      checked.push_back(path);
      // Only r3's voice counts as missing, so a test chooses which lines get dropped by the keys
      // it loads.
      return path.find("v3") == std::string::npos;
    };
    reader = [this](const std::string& path, std::vector<std::uint8_t>& bytes) {
      // Logged before the failure check, so a refused read counts in `read` as well.
      read.push_back(path);
      if (path == unreadable) return false;
      bytes.assign(16, 1);
      return true;
    };
    // A fixed seed keeps the picks the same from run to run; the tests still ask Current() which
    // line was picked.
    SeedRandom(7);
  }
  // The queue outlives the fixture and its entries point at lines. This body runs before the
  // members are destroyed, so the entries go while the table's lines still exist.
  ~VoiceFixture() override { IngameVoiceQueue::Get().Clear(); }

  // Each inner list becomes one random event whose id is its position, so FireEvent(0, ...) means
  // the first list. Picking happens during the load, so the queue can already hold entries on
  // return.
  void Load(std::vector<std::vector<std::string>> events) {
    IngameEventContent content;
    content.defaultTable = "Random.ldb";
    std::int32_t id = 0;
    for (const auto& keys : events) {
      IngameEventContent::Event event;
      event.id = static_cast<std::uint32_t>(id++);
      event.random = true;
      event.playMode = 2;
      for (const auto& key : keys) {
        IngameEventContent::Line line;
        line.key = key;
        event.lines.push_back(line);
      }
      content.events.push_back(event);
    }
    ASSERT_TRUE(table.Load(fixtures::WriteIngameEventFile(content), nullptr, context));
  }
  void Pump(int phase = Session::kRunning) { PumpIngameVoiceQueue(&level.level, phase, reader); }
  RandomLine* Line(int event, int index) {
    return dynamic_cast<RandomLine*>(table.events[event]->lines[index].get());
  }
  // Needs an event that still has a line: `current` is -1 once all of them are dropped.
  RandomLine* Current(int event) { return Line(event, table.events[event]->current); }

  // Declared before the context and the table because the context points into it; members are
  // destroyed in reverse order, so the table goes first.
  DialogueTestLevel level;
  IngameEventContext context;
  IngameEventTable table;
  std::vector<std::string> checked;
  std::vector<std::string> read;
  std::string unreadable;
  IngameEventFileReader reader;
};

TEST_F(VoiceFixture, APickedLineWaitsForItsVoiceFile) {
  Load({{"r0", "r1"}});
  ASSERT_NE(Line(0, 0), nullptr);
  ASSERT_EQ(IngameVoiceQueue::Get().Entries().size(), 1u);
  RandomLine* line = Current(0);
  // The voice number is the key's digit: a picked "r1" gives "1" and so the file v1.wav.
  const std::string path = "Sounds\\Localized\\English\\v" + line->Key().substr(1) + ".wav";
  // One path only: the line that was not picked is not looked up.
  EXPECT_EQ(checked, (std::vector<std::string>{path}));
  EXPECT_EQ(line->GetDialogue(), nullptr);

  table.FireEvent(0, {}, context);  // nothing to play yet
  EXPECT_EQ(level.display->Current(), nullptr);
  Pump();
  EXPECT_EQ(read, (std::vector<std::string>{path}));
  ASSERT_NE(line->GetDialogue(), nullptr);
  ASSERT_NE(line->VoiceFile(), nullptr);
  EXPECT_EQ(line->VoiceFile()->name, path);
  EXPECT_TRUE(IngameVoiceQueue::Get().Entries().empty());

  // The sound is loaded when the pump delivers the bytes, before the event is fired again.
  EXPECT_EQ(level.sound.log.front(), "load file " + path);
  table.FireEvent(0, {}, context);
  EXPECT_EQ(level.display->Current(), line->GetDialogue());
}

TEST_F(VoiceFixture, OneFilePerTickAndNoneWhileTheLevelLoads) {
  Load({{"r0", "r1"}, {"r1", "r2"}, {"r2", "r0"}});
  ASSERT_EQ(IngameVoiceQueue::Get().Entries().size(), 3u);
  // Three pumps that must leave the queue alone: a loading phase, no level, and a stage whose
  // Loaded flag is not yet set.
  Pump(Session::kLoading);
  PumpIngameVoiceQueue(nullptr, Session::kRunning, reader);
  level.level.SceneRoot = ni::NiNew<ni::NiNode>();
  Stage* stage = level.level.CreateStage("S1");
  Pump();  // a stage still loading
  EXPECT_TRUE(read.empty());
  stage->Loaded = true;  // its scene has finished loading
  for (std::size_t left : {2u, 1u, 0u}) {
    Pump();
    EXPECT_EQ(IngameVoiceQueue::Get().Entries().size(), left);
  }
  EXPECT_EQ(read.size(), 3u);
  for (int e = 0; e < 3; ++e) EXPECT_NE(Current(e)->GetDialogue(), nullptr) << e;

  // Played to its end, the dialogue lets the line go; the next pick asks for a file again.
  RandomLine* line = Current(0);
  table.FireEvent(0, {}, context);
  // 40 steps of 1/60 s make about 0.67 s, past the 0.5 s sound.
  for (int i = 0; i < 40; ++i) level.display->Update(1.0f / 60.0f);
  EXPECT_EQ(level.display->Current(), nullptr);
  EXPECT_EQ(line->GetDialogue(), nullptr);
  EXPECT_EQ(line->VoiceFile(), nullptr);
  EXPECT_EQ(IngameVoiceQueue::Get().Entries().size(), 1u);
}

TEST_F(VoiceFixture, MissingFilesDropTheirLines) {
  // r3's voice does not exist: each picked line is dropped until none is left.
  Load({{"r3", "r3"}, {"r3", "r0"}});
  EXPECT_TRUE(table.events[0]->lines.empty());
  EXPECT_EQ(table.events[0]->current, -1);
  ASSERT_NE(Current(1), nullptr);
  // Whichever line was picked first, r0 is the one that stays current; r3 may still be in the list
  // if it was never picked.
  EXPECT_EQ(Current(1)->Key(), "r0");
  table.FireEvent(0, {}, context);  // nothing left to play
}

TEST_F(VoiceFixture, AnUnreadableFileIsDroppedAndTheQueueMovesOn) {
  Load({{"r1", "r2"}, {"r0", "r2"}});
  auto& queue = IngameVoiceQueue::Get();
  ASSERT_EQ(queue.Entries().size(), 2u);
  // The front entry is the next to be read. The other event must have picked a different voice, or
  // its read would fail too; both lists hold r2, so this depends on the seed.
  unreadable = queue.Entries().front().path;
  RandomLine* stalled = queue.Entries().front().line;
  Pump();
  EXPECT_EQ(queue.Entries().size(), 1u);
  EXPECT_EQ(stalled->GetDialogue(), nullptr);
  EXPECT_EQ(stalled->VoiceFile(), nullptr);
  Pump();
  EXPECT_TRUE(queue.Entries().empty());
  EXPECT_NE(Current(1)->GetDialogue(), nullptr);
  Pump();  // nothing left: no read
  // The refused read and the good one.
  EXPECT_EQ(read.size(), 2u);
}

TEST_F(VoiceFixture, ALineGoingWhileItsFileIsReadKeepsTheEntryInPlace) {
  Load({{"r0", "r1"}, {"r1", "r2"}});
  auto& queue = IngameVoiceQueue::Get();
  RandomLine* first = queue.Entries().front().line;
  RandomLine* second = queue.Entries().back().line;
  // An entry behind the front is erased at once, while the front one stays with a null line, since
  // its file may be the one being read.
  queue.Remove(second);
  EXPECT_EQ(queue.Entries().size(), 1u);
  queue.Remove(first);
  ASSERT_EQ(queue.Entries().size(), 1u);
  EXPECT_EQ(queue.Entries().front().line, nullptr);
  Pump();  // read and dropped with no line to hand it to
  EXPECT_TRUE(queue.Entries().empty());
  EXPECT_EQ(read.size(), 1u);
}

TEST_F(VoiceFixture, ALineWithoutASoundAsksForNoFile) {
  Load({{"silent", "silent"}});
  EXPECT_TRUE(IngameVoiceQueue::Get().Entries().empty());
  // With no voice name there is no path, so even the existence check is skipped.
  EXPECT_TRUE(checked.empty());
}

}  // namespace
}  // namespace zov::game
