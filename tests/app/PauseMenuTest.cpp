#include "app/PauseMenu.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/IngameContext.h"
#include "app/MemcardManager.h"
#include "app/MenuMode.h"
#include "app/PauseLoadPanel.h"
#include "app/PauseMenuList.h"
#include "app/PauseOptionsPanel.h"
#include "base/GameGlobals.h"
#include "shell/GamepadState.h"
#include "shell/LogicalScreen.h"
#include "hud/TextObject.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiSwitchNode.h"
#include "scene/NiTimeController.h"
#include "tests/app/MenuTestHost.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/scene/SceneTestObjects.h"

namespace zov::game::app {
namespace {

// The real pause menu in an App without contexts, a scripted pad 0 and the recording sound.
class PauseMenuTest : public ::testing::Test {
 protected:
  PauseMenuTest() : ingame(host.app.get()) {
    host.app->services.getPadState = [this](unsigned index) { return index == 0 ? &pad : nullptr; };
    host.app->ingameContext = &ingame;
    menu = std::make_unique<PauseMenu>(host.app.get());
    menu->Load();
    MenuMode = 0;
  }
  ~PauseMenuTest() override { MenuMode = 0; }

  void Tick() {
    host.app->padSet.Update(TickLength, host.app->services.getPadState);
    if (host.manager != nullptr) host.manager->Update();
    if (menu->open) menu->Update();
  }
  void Run(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  void Press(std::uint16_t digital, int analog = -1) {
    if (analog >= 0) pad.analog[analog] = 255;
    pad.buttons = digital;
    Tick();
    pad = input::GamepadState{};
    Run(12);
  }
  void OpenUntilActive() {
    menu->Open();
    for (int i = 0; i < 60 && !menu->list->active; ++i) Tick();
    ASSERT_TRUE(menu->list->active);
    Run(12);  // the input delay
  }
  bool PlayedSince(std::size_t from, unsigned sample) const {
    const auto& log = host.sound.log;
    return sample != 0 &&
           std::find(log.begin() + static_cast<long>(from), log.end(), "play " + std::to_string(sample)) != log.end();
  }

  testing::MenuHost host;
  input::GamepadState pad{};
  IngameContext ingame;
  std::unique_ptr<PauseMenu> menu;
};

TEST_F(PauseMenuTest, FoldInIgnoresBackAndTheBackdropFadesToThreeQuarters) {
  menu->Open();
  EXPECT_TRUE(menu->open);
  Run(4);
  Press(input::kPadBack);  // ticks 5 to 17: the list is still folding in
  EXPECT_TRUE(menu->list->opening);
  Run(7);
  EXPECT_LT(menu->backdropAlpha, PauseMenu::kBackdropMax);
  Tick();  // the 25th
  EXPECT_FLOAT_EQ(menu->backdropAlpha, PauseMenu::kBackdropMax);
  Run(40);
  EXPECT_TRUE(menu->open);
  EXPECT_TRUE(menu->list->active);
  EXPECT_FALSE(menu->list->closing);
  EXPECT_EQ(MenuMode, 3);
}

TEST_F(PauseMenuTest, ResumeClosesOnlyOnceTheFoldOutEnded) {
  OpenUntilActive();
  EXPECT_EQ(host.sound.pauses, 1);
  std::size_t from = host.sound.log.size();
  Press(0, input::kPadA);
  EXPECT_TRUE(PlayedSince(from, menu->list->selectSound));
  EXPECT_TRUE(PlayedSince(from, menu->list->foldUpSound));
  EXPECT_TRUE(menu->open);  // still folding away
  EXPECT_TRUE(menu->list->closing);
  EXPECT_EQ(host.sound.resumes, 0);
  Run(30);
  EXPECT_FALSE(menu->open);
  EXPECT_FALSE(menu->list->closing);
  EXPECT_EQ(host.sound.resumes, 1);
}

// A close asked for while a panel still folds waits for it; the sound comes back only
// once both panels are idle.
TEST_F(PauseMenuTest, CloseWaitsUntilBothPanelsAreIdle) {
  struct Case {
    bool options;  // else the load panel
    bool PanelBase::*folding;
  };
  const Case cases[] = {
      {false, &PanelBase::appearing},
      {false, &PanelBase::disappearing},
      {true, &PanelBase::appearing},
      {true, &PanelBase::disappearing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options ? "options" : "load") + (c.folding == &PanelBase::appearing ? " appearing" : " disappearing"));
    menu = std::make_unique<PauseMenu>(host.app.get());
    menu->Load();
    OpenUntilActive();
    host.sound.resumes = 0;
    PanelBase* panel = c.options ? static_cast<PanelBase*>(menu->optionsPanel) : menu->loadPanel;
    panel->*c.folding = true;
    menu->RequestClose();
    EXPECT_TRUE(menu->open);
    EXPECT_TRUE(menu->closeRequested);
    EXPECT_EQ(host.sound.resumes, 0);
    panel->*c.folding = false;
    menu->RequestClose();
    EXPECT_FALSE(menu->open);
    EXPECT_EQ(host.sound.resumes, 1);
  }
}

TEST_F(PauseMenuTest, QuitAsksAndYesLeavesForTheFrontEnd) {
  host.app->SetPendingLevel("Level1-2");
  OpenUntilActive();
  for (int i = 0; i < 3; ++i) Press(input::kPadDpadDown);
  EXPECT_EQ(menu->list->selection, PauseMenuList::kQuit);
  Press(0, input::kPadA);
  EXPECT_EQ(menu->list->quitState, PauseMenuList::kAsking);
  for (int i = 0; i < 200 && !host.manager->dialog.IsIdle(); ++i) Tick();
  Press(input::kPadDpadLeft);
  Press(0, input::kPadA);
  for (int i = 0; i < 200 && menu->open; ++i) Tick();
  EXPECT_FALSE(menu->open);
  EXPECT_TRUE(ingame.leave);
  EXPECT_STREQ(host.app->pendingLevel, "");
}

TEST_F(PauseMenuTest, QuitWithNoStaysInTheMenu) {
  OpenUntilActive();
  Press(input::kPadDpadUp);  // wraps from resume to quit
  EXPECT_EQ(menu->list->selection, PauseMenuList::kQuit);
  Press(0, input::kPadA);
  for (int i = 0; i < 200 && !host.manager->dialog.IsIdle(); ++i) Tick();
  Press(0, input::kPadA);  // opened on no
  Run(60);
  EXPECT_TRUE(menu->open);
  EXPECT_FALSE(ingame.leave);
  EXPECT_EQ(menu->list->quitState, PauseMenuList::kNoQuestion);
}

// The label nodes of the flow game copy's pause scene that hold a label after opening.
std::vector<std::string> PauseLabelNodes(const PauseMenu& menu) {
  std::vector<std::string> names;
  for (const TextObject::StringEntry& entry : menu.labels->text->strings) {
    ni::NiNode* parent = entry.shape ? entry.shape->GetParent() : nullptr;
    names.push_back(parent != nullptr ? parent->name : "?");
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PauseMenuLabelsTest, WrittenOnEveryOpenAndClearedOnEveryClose) {
  ni::test::RecordingRenderer renderer;
  testing::MenuHost host(testing::FilesOf(fixtures::WriteFlowGameCopy()), &renderer);
  PauseMenu menu(host.app.get());
  menu.Load();
  ASSERT_TRUE(menu.labels && menu.labels->text);
  EXPECT_TRUE(menu.labels->text->strings.empty());
  // The memory-card save panel's title comes with every label set; the options page's rows
  // and switches are labelled with the list.
  const std::vector<std::string> expected = {
      "Text_savegame",     "text_adjustscreen", "text_apply",          "text_headline_pause", "text_invertaim",
      "text_loadgame",     "text_mucisvolume",  "text_off1",           "text_off2",           "text_on",
      "text_on1",          "text_options",      "text_quit",           "text_restoredefault", "text_resume",
      "text_soundvolume",  "text_speechvolume", "text_vibration"};
  menu.Open();
  EXPECT_EQ(PauseLabelNodes(menu), expected);
  menu.CloseNow();  // a quit, or a level's end under the menu
  EXPECT_TRUE(menu.labels->text->strings.empty());
  menu.Open();
  EXPECT_EQ(PauseLabelNodes(menu), expected);  // once each
  for (int i = 0; i < 60 && !menu.list->active; ++i) menu.Update();
  menu.list->StartFoldOut();
  for (int i = 0; i < 60 && menu.open; ++i) menu.Update();
  EXPECT_FALSE(menu.open);
  EXPECT_TRUE(menu.labels->text->strings.empty());
}

// Records the times the node it hangs on is updated at.
class TimeProbe : public ni::NiTimeController {
 public:
  void Update(float time) override { times.push_back(time); }
  std::vector<float> times;
};

TEST(PauseMenuDrawTest, PanelsFoldAtTheirOwnClocksAndTheSelectedItemRunsAtTheMenuClock) {
  ni::test::RecordingRenderer renderer;
  testing::MenuHost host(testing::FilesOf(fixtures::WriteFlowGameCopy()), &renderer);
  PauseMenu menu(host.app.get());
  menu.Load();
  TextObject* text = menu.loadPanel->text;  // the panels' text object
  ASSERT_NE(text, nullptr);
  EXPECT_FLOAT_EQ(text->tracking, 0.006f);
  menu.Open();
  for (int i = 0; i < 40; ++i) menu.Update();
  // The third item chosen and each panel part way into its fold-in, as the pad and the ticks leave them.
  menu.list->selection = 2;
  menu.loadPanel->foldClock = 1.75f;
  menu.optionsPanel->foldClock = 0.9f;
  ni::NiAVObject* nodes[3] = {menu.loadPanel->menuNode.Get(), menu.optionsPanel->menuNode.Get(),
                              menu.list->items[2].Get()};
  const float expected[3] = {1.75f, 0.9f, menu.clock};
  ni::NiPointer<TimeProbe> probes[3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(nodes[i], nullptr) << i;
    probes[i] = ni::NiNew<TimeProbe>();
    probes[i]->SetTarget(nodes[i]);
  }
  menu.Draw();
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(probes[i]->times.empty()) << i;
    EXPECT_EQ(probes[i]->times.back(), expected[i]) << i;
  }
}

// The backdrop was made for the 4:3 screen: on a wider one it widens with the screen and
// keeps its height, so its corners stand where they stand on the 4:3 screen, in the widened
// screen's own measure.
TEST(PauseMenuBackdropTest, WidensWithTheScreenAndKeepsItsHeight) {
  struct WidthGuard {
    ~WidthGuard() { LogicalScreenWidth = 640; }
  } guard;
  ni::test::RecordingRenderer renderer;
  const testing::Files files = testing::FilesOf(fixtures::WriteFlowGameCopy());
  // The backdrop's four outermost corners on the screen (0 to 1 across the view).
  const auto corners = [&](int width) {
    LogicalScreenWidth = width;
    testing::MenuHost host(files, &renderer);
    PauseMenu menu(host.app.get());
    menu.Load();
    auto* shape = dynamic_cast<ni::NiGeometry*>(menu.fadeShape.Get());
    std::vector<std::pair<float, float>> points;
    if (shape == nullptr || !shape->data) return points;
    for (const ni::NiPoint3& vertex : shape->data->vertices) {
      float x = 0.0f, y = 0.0f;
      menu.camera->WorldToScreen(shape->world * vertex, x, y);
      points.emplace_back(x, y);
    }
    return points;
  };
  const auto narrow = corners(640);
  ASSERT_FALSE(narrow.empty());
  for (const int width : {854, 1706}) {
    SCOPED_TRACE(width);
    const auto wide = corners(width);
    ASSERT_EQ(wide.size(), narrow.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
      EXPECT_NEAR(wide[i].first, narrow[i].first, 1e-4f) << "corner " << i;
      EXPECT_NEAR(wide[i].second, narrow[i].second, 1e-4f) << "corner " << i;
    }
  }
}

}  // namespace
}  // namespace zov::game::app
