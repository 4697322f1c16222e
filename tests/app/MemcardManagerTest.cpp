// The memory-card manager's state protocol, the dialog box and the save panel with its list,
// driven tick by tick over the fixture scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "app/FlowState.h"
#include "gamedata/TextDatabase.h"
#include "scene/NiSwitchNode.h"
#include "tests/app/MenuTestHost.h"

namespace zov::game::app::testing {
namespace {

using Log = std::vector<std::string>;

// A prompt that leaves after one Update, parking `next` when it has one.
class Prompt : public DialogState {
 public:
  Prompt(MemcardManager& manager, Log& log, std::string name) : DialogState(manager, 0), log(log), name(std::move(name)) {}
  // Logged on destruction, so the tests can tell when the manager lets go of a state, including
  // one it refused or dropped without entering it.
  ~Prompt() override { log.push_back(name + " deleted"); }
  void Enter() override {
    log.push_back(name + " enter");
    DialogState::Enter();
  }
  void Update() override {
    log.push_back(name + " update");
    if (next) {
      MoveTo(std::move(next));
    } else {
      // With no successor only the phase changes; the state still gets its Exit, and the flow ends
      // after it.
      phase = kExit;
    }
  }
  void Exit() override {
    log.push_back(name + " exit");
    DialogState::Exit();
  }
  // Held by reference and written to by the destructor, so the log has to outlive every prompt
  // that uses it.
  Log& log;
  std::string name;
  std::unique_ptr<FlowState> next;
};

// Stays in its Update for good.
class Idle : public FlowState {
 public:
  using FlowState::FlowState;
  // Sets the phase itself and, not being a DialogState, leaves the box alone. The manager stays
  // active for as long as the test needs while the test opens or closes the box by hand.
  void Enter() override { phase = kUpdate; }
  void Update() override {}
  void Exit() override { Finish(); }
};

// Drives the manager by hand, one Update per tick. Run stamps what the prompts log with the tick
// it happened on, and TickOf looks those stamps up. TicksUntil only counts: it neither advances
// the tick counter nor stamps, so entries logged during it are unknown to TickOf.
class MemcardManagerTest : public ::testing::Test {
 protected:
  MemcardManager& M() { return host.Manager(); }
  std::unique_ptr<Prompt> MakePrompt(const std::string& name) { return std::make_unique<Prompt>(M(), log, name); }
  // Ticks until `done` holds; the number of ticks, or -1 after `limit`.
  int TicksUntil(const std::function<bool()>& done, int limit = 1000) {
    // Ticks before it tests, so a condition that already holds still gives 1, not 0.
    for (int n = 1; n <= limit; ++n) {
      M().Update();
      if (done()) return n;
    }
    return -1;
  }
  // The tick (from 1) on which each entry was first logged.
  int TickOf(const std::string& entry) const {
    // Finds the first match only. A name used for two prompts in one test gives the tick of the
    // earlier one unless the stamps are cleared in between.
    for (const auto& [tick, text] : stamped) {
      if (text == entry) return tick;
    }
    return -1;
  }
  void Run(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      ++tick;
      // The log's size before the tick marks where this tick's entries begin; without it older
      // entries would be stamped again.
      const std::size_t before = log.size();
      M().Update();
      for (std::size_t k = before; k < log.size(); ++k) stamped.emplace_back(tick, log[k]);
    }
  }

  MenuHost host;
  Log log;
  std::vector<std::pair<int, std::string>> stamped;
  int tick = 0;
};

TEST_F(MemcardManagerTest, ASuccessorStartsOnTheTickAfterItsParentFinished) {
  auto first = MakePrompt("A");
  first->promptKey = "MEMCARD_040";
  first->next = MakePrompt("B");
  M().PrepareFlow();
  ASSERT_TRUE(M().PlaceEntryState(std::move(first)));
  // Enough ticks for both prompts to open the box, run and close it again; B has no successor, so
  // the flow ends with it.
  Run(400);
  const int finished = TickOf("A deleted");
  ASSERT_GT(finished, 0);
  EXPECT_EQ(TickOf("B enter"), finished + 2);  // made current on the next tick, entered after
  EXPECT_LT(TickOf("A update"), TickOf("A exit"));
  EXPECT_GT(TickOf("B deleted"), 0);
  EXPECT_FALSE(M().active);
  EXPECT_EQ(M().dialog.selection, DialogMenu::kNone);
}

TEST_F(MemcardManagerTest, ASuccessorParkedWhilePendingIsFullIsLost) {
  auto first = MakePrompt("A");
  first->next = MakePrompt("lost");
  M().PrepareFlow();
  ASSERT_TRUE(M().PlaceEntryState(std::move(first)));
  Run(1);  // A becomes current
  // The pending place is free again because A has moved on to be the current state. C fills it,
  // which is why the next placement is refused and why A's own successor finds no room later.
  ASSERT_TRUE(M().PlaceEntryState(MakePrompt("C")));
  EXPECT_FALSE(M().PlaceEntryState(MakePrompt("refused")));
  // The refused state is already destroyed when the call's statement ends, so the caller gets
  // nothing back to try again with.
  EXPECT_EQ(log.back(), "refused deleted");
  Run(400);
  // Deleted without ever being entered: parking into the full place drops the successor and leaves
  // C to follow A.
  EXPECT_GT(TickOf("lost deleted"), 0);
  EXPECT_EQ(TickOf("lost enter"), -1);
  EXPECT_GT(TickOf("C enter"), TickOf("A update"));
}

TEST_F(MemcardManagerTest, TheBoxRunsAtHalfSpeedWhileTheManagerIsIdle) {
  // Open sequence of 0.5 s: the box animates for 0.6 s of its own clock.
  ASSERT_DOUBLE_EQ(M().dialog.enterDuration, 0.5);
  ASSERT_TRUE(M().dialog.Open());
  // At 60 ticks a second 0.6 s is 36 ticks; at half speed the same animation needs 72.
  EXPECT_EQ(TicksUntil([&] { return M().dialog.IsIdle(); }), 72);
  EXPECT_TRUE(M().dialog.visible);

  M().PrepareFlow();
  M().PlaceEntryState(std::make_unique<Idle>(M(), 1));
  // One tick makes the state current and the next enters it. From then on the manager is active
  // and the box runs at full speed, hence 36 ticks below.
  Run(2);
  ASSERT_TRUE(M().dialog.Close());
  EXPECT_EQ(TicksUntil([&] { return M().dialog.IsIdle(); }), 36);
  EXPECT_FALSE(M().dialog.visible);
}

TEST_F(MemcardManagerTest, AFlowWithoutExitStateStaysActiveUntilTheBoxClosed) {
  M().PrepareFlow();
  M().PlaceEntryState(MakePrompt("A"));
  Run(200);
  const int finished = TickOf("A deleted");
  ASSERT_GT(finished, 0);
  EXPECT_FALSE(M().active);
  // The box closed on the tick A finished; the manager went idle on the next one.
  stamped.clear();
  log.clear();
  M().PrepareFlow();
  M().PlaceEntryState(MakePrompt("B"));
  while (TickOf("B deleted") < 0) Run(1);
  // On the tick that deletes the state the box is already closed and hidden, yet the manager still
  // counts as active; it takes one more tick to notice that nothing is left to run.
  EXPECT_TRUE(M().active);
  EXPECT_TRUE(M().dialog.IsIdle());
  EXPECT_FALSE(M().dialog.visible);
  Run(1);
  EXPECT_FALSE(M().active);
}

TEST_F(MemcardManagerTest, PromptTokens) {
  // The short-of-space prompt puts the missing blocks in place of "#"; a text without it
  // (the game's own text file) shows as it stands.
  struct Case {
    const char* key;
    std::string shown;
  } cases[] = {{"MEMCARD_047", fixtures::MemcardText("MEMCARD_047", "3")},
               {"MEMCARD_040", fixtures::MemcardText("MEMCARD_040")}};
  // Guards the first case: if the fixture text had no "#", the comparison below would pass without
  // any replacement taking place.
  ASSERT_NE(fixtures::MemcardText("MEMCARD_047").find('#'), std::string::npos) << "the prompt carries the token";
  for (const Case& c : cases) {
    auto prompt = MakePrompt("P");
    prompt->promptKey = c.key;
    prompt->token = u"#";  // as the short-of-space state sets them
    prompt->number = u"3";
    M().PrepareFlow();
    M().PlaceEntryState(std::move(prompt));
    // The prompt becomes current on the first tick and is entered on the second, which is when the
    // box gets its text.
    Run(2);
    // Widens the expected text char by char, which is right only while the fixture texts are plain
    // ASCII.
    EXPECT_EQ(M().dialog.promptText, std::u16string(c.shown.begin(), c.shown.end()));
    // Lets the flow run out, so that the next case prepares its flow on an idle manager.
    Run(300);
    EXPECT_FALSE(M().active);
  }
}

TEST_F(MemcardManagerTest, ShowTextRefusesWhileAPromptIsUp) {
  DialogMenu& box = M().dialog;
  EXPECT_TRUE(box.ShowText(u"first"));
  EXPECT_FALSE(box.ShowText(u"second"));
  EXPECT_EQ(box.promptText, u"first");
  box.Open();
  box.RemoveOptionTexts();
  EXPECT_FALSE(box.Close());  // still opening
  TicksUntil([&] { return box.IsIdle(); });
  box.SetOptionTexts(1, 7);
  EXPECT_NE(box.yesTextId, 0);
  EXPECT_NE(box.noTextId, 0);
  box.SetOptionTexts(0, 8);
  EXPECT_EQ(box.yesTextId, 0);
  EXPECT_EQ(box.noTextId, 0);
}

TEST_F(MemcardManagerTest, SelectPlaysScrollOrLimitWhenTheLastSoundStopped) {
  DialogMenu& box = M().dialog;
  host.sound.log.clear();
  box.Select(DialogMenu::kYes);
  box.Select(DialogMenu::kYes);
  // The first Select changes the choice and plays the scroll sound, the second repeats it and
  // plays the limit sound. With a sound still playing the third adds nothing to the log, but it
  // moves the highlight all the same.
  host.sound.playing = true;
  box.Select(DialogMenu::kNo);
  const std::string scroll = "play " + std::to_string(box.scrollSound);
  const std::string limit = "play " + std::to_string(box.limitSound);
  EXPECT_EQ(host.sound.log, (Log{scroll, limit}));
  EXPECT_EQ(box.optionSwitches[DialogMenu::kNo]->childIndex, 1);
  EXPECT_EQ(box.optionSwitches[DialogMenu::kYes]->childIndex, 0);
}

// The save list: the new-save entry of Init, then game saves.
class SaveListTest : public MemcardManagerTest {
 protected:
  // The count includes the new-save entry: Fill(4) gives that entry and "Save 1" to "Save 3".
  void Fill(int entries) {
    M().ClearSaveList();
    M().AddNewSaveEntry();
    for (int i = 1; i < entries; ++i) {
      auto entry = std::make_unique<SaveListEntry>();
      entry->name = L"Save " + std::to_wstring(i);
      M().AppendSaveEntry(std::move(entry));
    }
    M().RefreshSavePanel();
  }
  void Wait(int ticks) {
    for (int i = 0; i < ticks; ++i) M().Update();
  }
  // The manager keeps the first visible entry as a pointer, so its index has to be searched for;
  // -1 means it is not in the list.
  int TopIndex() {
    for (std::size_t i = 0; i < M().saveList.size(); ++i) {
      if (M().saveList[i].get() == M().top) return static_cast<int>(i);
    }
    return -1;
  }
};

TEST_F(SaveListTest, TheCursorScrollsWhileEntriesAreHidden) {
  ASSERT_TRUE(M().savePanel.Show(SavePanel::kAppear));
  EXPECT_EQ(M().CurrentSaveEntry(), nullptr);  // still appearing
  // A panel still in motion refuses a new animation, so callers have to wait for the first to end.
  EXPECT_FALSE(M().savePanel.Show(SavePanel::kDisappear));
  Wait(30);
  EXPECT_EQ(M().savePanel.state, SavePanel::kShown);
  ASSERT_NE(M().CurrentSaveEntry(), nullptr);

  struct Case {
    int entries;
    int downs;
    int row, top;
    // The panel shows three rows. Two downs take the cursor from row 0 to row 2; with four entries
    // the third down leaves it there and moves the top from 0 to 1, while with three entries it
    // has nowhere to go.
    bool scrolled;
  } cases[] = {{4, 3, 2, 1, true}, {3, 3, 2, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    Fill(c.entries);
    for (int i = 0; i < c.downs; ++i) {
      // Cleared before each down, so that the comparison after the loop sees the sound of the last
      // one alone.
      host.sound.log.clear();
      EXPECT_TRUE(M().MoveSaveCursorDown());
      EXPECT_TRUE(M().MoveSaveCursorDown());  // waits 5 ticks: ignored
      Wait(5);
    }
    EXPECT_EQ(M().row, c.row);
    EXPECT_EQ(TopIndex(), c.top);
    const auto& sample = c.scrolled ? M().savePanel.scrollSound : M().savePanel.limitSound;
    EXPECT_EQ(host.sound.log, (Log{"play " + std::to_string(sample)}));
    EXPECT_EQ(M().savePanel.topArrow->childIndex, c.scrolled ? 1 : 0);
    // The top's index plus the row gives the entry: 1 + 2 = 3 with four entries, 0 + 2 = 2 with
    // three, the last one both times.
    EXPECT_EQ(M().CurrentSaveEntry(), M().saveList[c.top + c.row].get());
  }
  // Appending puts the cursor back on the first entry.
  M().AppendSaveEntry(std::make_unique<SaveListEntry>());
  EXPECT_EQ(TopIndex(), 0);
  EXPECT_EQ(M().row, 0);
  EXPECT_EQ(M().CurrentSaveEntry(), M().saveList[0].get());
  EXPECT_EQ(M().savePanel.rowSwitches[0]->childIndex, 1);
  EXPECT_EQ(M().savePanel.rowSwitches[2]->childIndex, 0);
}

TEST_F(SaveListTest, MovingUpFromTheFirstEntryHitsTheLimit) {
  Fill(2);
  host.sound.log.clear();
  EXPECT_TRUE(M().MoveSaveCursorUp());
  EXPECT_EQ(host.sound.log, (Log{"play " + std::to_string(M().savePanel.limitSound)}));
  // A move that hits the limit starts the same delay as one that succeeds.
  EXPECT_EQ(M().savePanel.moveDelay, 5);
  EXPECT_EQ(M().row, 0);
  M().ClearSaveList();
  M().savePanel.moveDelay = 0;  // the panel's ticks have counted the delay down
  EXPECT_FALSE(M().MoveSaveCursorDown());
}

// Every length of the panel's animations ends: one or two ticks land the countdown exactly on
// 0, and a sequence without a timing reference gives no countdown at all. The in-game save
// waits for the disappear to end, and shows the panel again on its next use.
TEST(SavePanelTimingTest, AppearAndDisappearEndForEveryLength) {
  for (float seconds : {0.0f, 1.0f / 60.0f, 2.0f / 60.0f, 0.05f, 0.5f}) {
    SCOPED_TRACE(seconds);
    fixtures::MenuSceneTimes times;
    times.panel = seconds;  // 0: written without a timing reference
    MenuHost host(fixtures::MenuFiles(times));
    MemcardManager& manager = host.Manager();
    SavePanel& panel = manager.savePanel;
    ASSERT_EQ(panel.hasReference[SavePanel::kAppear], seconds > 0.0f);
    // One tick more than the length rounded up: 31 for 0.5 s, and 1 for a sequence without a
    // reference.
    const int limit = static_cast<int>(std::ceil(seconds * 60.0f)) + 1;
    auto ticksUntil = [&](const std::function<bool()>& done) {
      for (int n = 1; n <= 600; ++n) {
        manager.Update();
        if (done()) return n;
      }
      return -1;
    };
    for (int use = 0; use < 2; ++use) {
      SCOPED_TRACE(use);
      ASSERT_TRUE(panel.Show(SavePanel::kAppear));
      const int appeared = ticksUntil([&] { return panel.state == SavePanel::kShown; });
      // Needed besides the limit check, since the -1 of a panel that never finishes would pass as
      // less than the limit.
      EXPECT_NE(appeared, -1) << "still appearing after 600 ticks";
      EXPECT_LE(appeared, limit);
      // Stays set while the panel is shown and drops only when the disappear has ended, so it is
      // the flag to wait on when hiding.
      EXPECT_TRUE(panel.moving);
      ASSERT_TRUE(panel.Show(SavePanel::kDisappear));
      const int hidden = ticksUntil([&] { return !panel.moving; });
      EXPECT_NE(hidden, -1) << "still moving after 600 ticks";
      EXPECT_LE(hidden, limit);
      EXPECT_EQ(panel.state, SavePanel::kHidden);
    }
  }
}

TEST(MemcardWithoutFiles, PromptsTakeThePadAndFlowsEndUnseen) {
  for (bool withTables : {false, true}) {
    SCOPED_TRACE(withTables);
    Files files = fixtures::TestFont::Files();
    if (withTables) {
      for (auto& [name, bytes] : fixtures::MenuFiles()) {
        // Takes over the language tables only, so the second round has texts but still no scenes.
        if (name.rfind("Language/", 0) == 0) files[name] = bytes;
      }
    }
    MenuHost host(files);
    MemcardManager& manager = host.Manager();
    EXPECT_FALSE(manager.dialog.mainText);
    Log log;
    auto prompt = std::make_unique<Prompt>(manager, log, "P");
    prompt->promptKey = "MEMCARD_047";
    manager.PrepareFlow();
    manager.PlaceEntryState(std::move(prompt));
    ASSERT_TRUE(manager.savePanel.Show(SavePanel::kAppear));
    // With its scene the box needs 36 ticks to open and 36 to close, more than the 50 allowed
    // here, so the flow must end without waiting for either.
    for (int i = 0; i < 50 && manager.active; ++i) {
      manager.Update();
      manager.Draw();
      manager.MoveSaveCursorDown();
    }
    EXPECT_FALSE(manager.active);
    EXPECT_EQ(log.back(), "P deleted");
    host.Overlay().Show("ERRCTRLINGAME", 1);
    host.Overlay().Draw();
  }
}

}  // namespace
}  // namespace zov::game::app::testing

namespace zov::game::app::testing {
namespace {

TEST(MemcardWithoutTextDatabase, PromptsRunWithoutTexts) {
  MenuHost host;
  // Dropped before the manager and the overlay are built, so that Init and both objects' later
  // calls all run without a database.
  host.app->textDatabase.reset();
  MemcardManager manager(*host.app);
  manager.Init();
  ErrorOverlay overlay(*host.app);
  Log log;
  auto prompt = std::make_unique<Prompt>(manager, log, "P");
  prompt->promptKey = "MEMCARD_047";
  manager.PrepareFlow();
  manager.PlaceEntryState(std::move(prompt));
  ASSERT_TRUE(manager.savePanel.Show(SavePanel::kAppear));
  // The scenes are loaded here, so the box really animates and the flow needs a far higher bound
  // than 50 ticks.
  for (int i = 0; i < 300 && manager.active; ++i) {
    manager.Update();
    manager.Draw();
  }
  EXPECT_FALSE(manager.active);
  EXPECT_TRUE(manager.dialog.promptText.empty());
  overlay.Show("ERRCTRLINGAME", 1);
  // Without a text there is no message to build, and the Draw that follows has to cope with that.
  EXPECT_FALSE(overlay.message);
  overlay.Draw();
}

}  // namespace
}  // namespace zov::game::app::testing
