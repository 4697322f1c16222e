// The load panel over a small scene of its four rows and two arrows, driven by the scripted
// pad through its owner's tick.
#include <gtest/gtest.h>

#include "app/MenuMode.h"
#include "scene/NiNode.h"
#include "scene/NiSwitchNode.h"
#include "tests/app/MemcardFlowHost.h"

namespace zov::game::app::testing {
namespace {

// A row or arrow with two empty children. The tests read childIndex as the state: 1 is highlighted
// or lit, 0 is not.
ni::NiPointer<ni::NiSwitchNode> Switch(const std::string& name) {
  ni::NiPointer<ni::NiSwitchNode> node = ni::NiNew<ni::NiSwitchNode>();
  node->name = name;
  for (int i = 0; i < 2; ++i) node->AttachChild(ni::NiNew<ni::NiNode>().Get());
  node->childIndex = 0;
  return node;
}

class LoadPanelTest : public ::testing::Test {
 protected:
  LoadPanelTest() {
    root = ni::NiNew<ni::NiNode>();
    for (int r = 1; r <= 4; ++r) root->AttachChild(Switch("LM_saveslot" + std::to_string(r)).Get());
    root->AttachChild(Switch("LM_uparrownull").Get());
    root->AttachChild(Switch("LM_downarrownull").Get());
    Panel().Bind(root.Get());
    host.InFrontend();
  }
  FrontendLoadPanel& Panel() { return *host.frontendPanel; }
  // `n` saves in the manager's list, and the panel open over them.
  void Open(int n) {
    for (int i = 1; i <= n; ++i) host.PutGameSave(L"Save " + std::to_wstring(i), "Level=Level1-1\n");
    // The manager's list is rebuilt after the saves are stored, and the panel is filled only after
    // that; in another order it would show an outdated list.
    host.manager->ClearSaveList();
    host.manager->BuildSaveList();
    Panel().list.Fill(*host.app);
    Panel().Activate();
    Panel().Refresh();
  }
  std::vector<int> Highlight() {
    std::vector<int> rows;
    for (ni::NiSwitchNode* row : Panel().rows) rows.push_back(row->childIndex);
    return rows;
  }
  std::string Shown(int row) {
    const SaveList::Entry* entry = Panel().list.window[row];
    return entry != nullptr ? std::string(entry->text.begin(), entry->text.end()) : "";
  }
  // A press takes two ticks and ten more follow, so the next press comes after the panel's
  // eleven-tick repeat delay has run out.
  void Down() {
    host.PressDown();
    host.Run(10);
  }

  FlowHost host;
  ni::NiPointer<ni::NiNode> root;
};

// Five saves over four rows: three moves bring the highlight to row 3, and the fourth scrolls the
// window by one, so row 0 goes from "Save 1" to "Save 2".
TEST_F(LoadPanelTest, FiveSavesScrollWithTheHighlightHeldOnTheLastRow) {
  Open(5);
  EXPECT_EQ(Highlight(), (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(Panel().upArrow->childIndex, 0);
  EXPECT_EQ(Panel().downArrow->childIndex, 1);
  for (int row = 1; row <= 3; ++row) {
    Down();
    EXPECT_EQ(Panel().selection, row);
    EXPECT_EQ(Panel().list.cursor, row);
  }
  EXPECT_EQ(Shown(0), "Save 1");
  Down();
  EXPECT_EQ(Highlight(), (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(Shown(0), "Save 2");
  EXPECT_EQ(Shown(3), "Save 5");
  EXPECT_EQ(Panel().list.Selected()->text, u"Save 5");
  EXPECT_EQ(Panel().upArrow->childIndex, 1);
  EXPECT_EQ(Panel().downArrow->childIndex, 0);
  host.log.clear();
  // PressDown without the extra ten ticks of Down, so that the input delay is still running when
  // it is checked below.
  host.PressDown();
  EXPECT_EQ(host.Played(), Log{"play " + std::to_string(Panel().limitSound)});
  EXPECT_GT(Panel().inputDelay, 0);
  EXPECT_EQ(Shown(0), "Save 2");
}

// The placeholder counts as the only row, so moving down meets the limit at once.
TEST_F(LoadPanelTest, WithoutSavesOnePlaceholderRow) {
  Open(0);
  EXPECT_EQ(Shown(0), "No saves");
  EXPECT_EQ(Shown(1), "");
  host.log.clear();
  host.PressDown();
  EXPECT_EQ(host.Played(), Log{"play " + std::to_string(Panel().limitSound)});
  EXPECT_EQ(Panel().list.cursor, 0);
}

TEST_F(LoadPanelTest, AHeldDirectionRepeatsEveryElevenTicks) {
  Open(5);
  host.pad.buttons = input::kPadDpadDown;
  std::vector<int> moves;
  int cursor = Panel().list.cursor;
  for (int tick = 0; tick < 40; ++tick) {
    host.Tick();
    if (Panel().list.cursor != cursor) moves.push_back(tick);
    cursor = Panel().list.cursor;
  }
  ASSERT_EQ(moves.size(), 3u);
  // The gaps are compared rather than the ticks themselves, so a delay before the first move does
  // not matter.
  EXPECT_EQ(moves[1] - moves[0], 11);
  EXPECT_EQ(moves[2] - moves[1], 11);
}

TEST_F(LoadPanelTest, BackDuringTheFoldInOnlyWaits) {
  Open(2);
  // With the camera move held, the fold-in cannot end, which keeps the panel in its appearing
  // state for the press.
  host.frontend->holdCameraMoves = true;
  Panel().Appear();  // the camera is on its way
  ASSERT_TRUE(Panel().appearing);
  host.pad.analog[input::kPadB] = 255;
  host.Tick();
  EXPECT_TRUE(Panel().appearing);
  EXPECT_FALSE(Panel().disappearing);
  EXPECT_EQ(Panel().inputDelay, LoadPanel::kInputDelay);
}

TEST_F(LoadPanelTest, WhileAFlowOwnsTheInputThePanelOnlyFolds) {
  Open(3);
  MenuMode = 2;
  host.PressDown();
  host.PressB();
  EXPECT_EQ(Panel().list.cursor, 0);
  EXPECT_TRUE(Panel().active);

  // The pause variant folds in by its own clock all the same.
  PauseLoadPanel& pause = *host.pausePanel;
  host.InGame();
  // InGame has just set the mode to 3, so the flow's mode 2 has to be set again after it.
  MenuMode = 2;
  pause.Appear();
  EXPECT_FALSE(pause.active);
  host.pad.buttons = input::kPadDpadDown;
  int ticks = 0;
  while (!pause.active && ticks < 100) {
    host.Tick();
    ++ticks;
  }
  EXPECT_TRUE(pause.active);
  // Each tick adds 1/120 s. After 25 ticks the clock is at about 1.8749999, just short of 1.875,
  // so the 26th ends the fold-in.
  EXPECT_EQ(ticks, 26);  // (1.875 - 1.6666666) s at half a tick per tick
  EXPECT_FALSE(pause.appearing);
  EXPECT_EQ(pause.list.cursor, 0);
}

}  // namespace
}  // namespace zov::game::app::testing
