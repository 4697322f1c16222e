#include "app/PauseMenu.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/IngameContext.h"
#include "app/MemcardManager.h"
#include "app/MenuMode.h"
#include "app/PauseMenuList.h"
#include "base/GameGlobals.h"
#include "shell/GamepadState.h"
#include "tests/app/MenuTestHost.h"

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
  std::string Handle(const char* path) const {
    // Handles count up from 1 in load order; the last load of the path is the menu's.
    int n = 0;
    int found = 0;
    for (const std::string& line : host.sound.log) {
      if (line.rfind("load ", 0) != 0) continue;
      ++n;
      if (line == std::string("load ") + path) found = n;
    }
    return std::to_string(found);
  }
  bool PlayedSince(std::size_t from, const char* path) const {
    const auto& log = host.sound.log;
    return std::find(log.begin() + static_cast<long>(from), log.end(), "play " + Handle(path)) != log.end();
  }

  testing::MenuHost host;
  input::GamepadState pad{};
  IngameContext ingame;
  std::unique_ptr<PauseMenu> menu;
};

TEST_F(PauseMenuTest, FoldInIgnoresBackAndTheBackdropFadesToThreeQuarters) {
  menu->Open();
  EXPECT_TRUE(menu->open);
  Run(24);
  EXPECT_LT(menu->backdropAlpha, PauseMenu::kBackdropMax);
  Tick();
  EXPECT_FLOAT_EQ(menu->backdropAlpha, PauseMenu::kBackdropMax);

  menu->Open();
  pad.buttons = input::kPadBack;  // held through the fold-in
  Run(20);
  EXPECT_TRUE(menu->list->opening);
  EXPECT_FALSE(menu->list->closing);
  pad = input::GamepadState{};
  Run(40);
  EXPECT_TRUE(menu->open);
  EXPECT_TRUE(menu->list->active);
  EXPECT_EQ(MenuMode, 3);
}

TEST_F(PauseMenuTest, ResumeClosesOnlyOnceTheFoldOutEnded) {
  OpenUntilActive();
  std::size_t from = host.sound.log.size();
  Press(0, input::kPadA);
  EXPECT_TRUE(PlayedSince(from, "sounds/menu/select.wav"));
  EXPECT_TRUE(PlayedSince(from, "sounds/menu/pause_fold_up.wav"));
  EXPECT_TRUE(menu->open);  // still folding away
  EXPECT_TRUE(menu->list->closing);
  Run(30);
  EXPECT_FALSE(menu->open);
  EXPECT_FALSE(menu->list->closing);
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

}  // namespace
}  // namespace zov::game::app
