// The level breakdown screen over its synthetic scene, on the App's real memory-card manager
// and dialog box with a scripted pad and a temporary save folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "app/FlowStateIds.h"

#include "app/BreakdownScreen.h"
#include "app/IngameContext.h"
#include "app/MenuMode.h"
#include "hud/TextObject.h"
#include "scene/NiNode.h"
#include "scene/NiSwitchNode.h"
#include "tests/app/MemcardFlowHost.h"
#include "tests/fixtures/BreakdownScene.h"
#include "world/LevelData.h"

namespace zov::game::app::testing {
namespace {

TEST(BreakdownRatingTest, CommentNumberAndHero) {
  struct Case {
    BreakdownStats stats;
    const char* level;
    const char* comment;
    int picture;
  };
  auto stats = [](int kills, int killsTotal, int gold, int goldTotal, int deaths) {
    BreakdownStats s;
    s.kills = kills;
    s.killsTotal = killsTotal;
    s.gold = gold;
    s.goldTotal = goldTotal;
    s.deaths = deaths;
    return s;
  };
  const Case cases[] = {
      {stats(9, 10, 50, 100, 1), "Level2-3", "BD_KROS_04", 2},  // 90 x 0.8 + 50 x 0.5 - 10 = 87
      {stats(0, 0, 0, 0, 3), "Level3-1", "BD_YSSL_03", 0},      // 100 - 30 = 70
      {stats(1, 10, 0, 100, 10), "Level4-2", "BD_PLUM_00", 1},  // negative: clamped
      {stats(0, 0, 30, 100, 0), "Level5-1", "BD_KROS_01", 2},   // 30 x 1.2 = 36
      {stats(0, 0, 0, 0, 0), "Level5-2", "BD_YSSL_04", 0},      // 100 / 20 = 5, clamped
      {stats(10, 10, 100, 100, 0), "Level1-4", "BD_VEK_04", 3},
  };
  for (const Case& c : cases) {
    int picture = -1;
    char key[32];
    std::snprintf(key, sizeof key, "BD_%s_%02d", BreakdownScreen::Hero(c.level, &picture),
                  BreakdownScreen::Rating(c.stats));
    EXPECT_EQ(std::string(key), c.comment) << c.level;
    EXPECT_EQ(picture, c.picture) << c.level;
  }
}

class BreakdownScreenTest : public ::testing::Test {
 protected:
  BreakdownScreenTest() {
    host.files["pause\\breakdown.nif"] = fixtures::BreakdownNif();
    host.InGame();
    host.app->pauseMenu->open = false;
    screen = new BreakdownScreen(host.app.get());
    host.app->breakdownScreen.reset(screen);
  }
  LevelData& Level() { return *host.level.GetLevelData(); }
  void Finish(const char* name, const char* next) {
    Level().Name = name;
    host.app->FinishLevel(&Level(), next, 75);
  }
  void Tick() {
    host.Tick();
    screen->Update();
  }
  // Ticks until the screen takes input again (no animation, flow or dialog).
  void Settle() {
    for (int i = 0; i < 600; ++i) {
      Tick();
      if (screen->current == nullptr && !host.manager->active && host.manager->dialog.IsIdle() &&
          screen->confirm == 0) {
        return;
      }
    }
    FAIL() << "the screen stays busy";
  }
  void Press(std::uint16_t digital, int analog = -1) {
    if (analog >= 0) host.pad.analog[analog] = 255;
    host.pad.buttons = digital;
    Tick();
    host.pad = input::GamepadState{};
    Tick();
  }
  void PressA() { Press(0, input::kPadA); }
  void PressRight() { Press(input::kPadDpadRight); }
  void PressLeft() { Press(input::kPadDpadLeft); }
  // The text under `node` at column x and row y of its grid.
  std::string Text(const char* node, int x = 0, int y = 0) {
    for (const auto& item : screen->texts) {
      if (item->node->name == node && item->x == x * 1.1f && item->y == y * -0.085f) {
        return std::string(item->text.begin(), item->text.end());
      }
    }
    return "(none)";
  }
  const BreakdownText* Item(const char* node) {
    for (const auto& item : screen->texts) {
      if (item->node->name == node) return item.get();
    }
    return nullptr;
  }
  std::vector<int> Highlight() {
    std::vector<int> out;
    for (const auto& node : screen->choices) out.push_back(node->childIndex);
    return out;
  }

  FlowHost host;
  BreakdownScreen* screen = nullptr;
};

TEST_F(BreakdownScreenTest, ShowFillsTheTextsFromTheLevel) {
  LevelData& level = Level();
  for (std::int16_t id = 0; id < 10; ++id) level.EnemyIds.push_back(id);
  for (std::int16_t id = 0; id < 9; ++id) level.KilledIds.push_back(id);
  level.Collectables = 50;
  level.CollectableTotal = 100;
  level.Lives = 2;
  level.QuibbetTotal = 4;
  level.QuibbetsFound = 4;
  host.level.GetSession()->levelSeconds = 61.6f;
  host.level.GetSession()->levelHours = 1;
  host.level.GetSession()->ageSeconds = 12.0f;  // below the level time: raised to it
  Finish("Level3-4", "Level2-1");
  ASSERT_TRUE(screen->visible);
  EXPECT_EQ(Text("text_1", 1, 0), "10 / 10");  // one kill more on this level
  EXPECT_EQ(Text("text_1", 1, 1), "0");
  EXPECT_EQ(Text("text_toaster"), "5");  // the next world starts with five lives
  EXPECT_EQ(level.Lives, 5);
  EXPECT_EQ(Text("text_gold"), "50 / 100");
  EXPECT_EQ(Text("text_quibbet"), "4 / 4");
  EXPECT_EQ(Text("text_1", 1, 2), "01:01:02");
  EXPECT_EQ(Text("text_1", 1, 3), "00:01:15");  // the best time FinishLevel recorded
  EXPECT_EQ(Text("text_2", 1, 0), "01:01:02");
  EXPECT_EQ(Text("text_2", 1, 1), "Harbour");  // the next level's title
  EXPECT_EQ(Text("text_coment"), "BD_YSSL_04");
  EXPECT_EQ(Text("text_extras"), "BD_UNLOCK");
  EXPECT_EQ(screen->picture->childIndex, 0);
  EXPECT_EQ(Highlight(), (std::vector<int>{1, 0, 0, 0}));

  // Every Quibbet found: the counter and the unlock note pulse, the rest keeps its colour.
  Settle();
  const ni::NiColor quibbet = Item("text_quibbet")->colour;
  const ni::NiColor extras = Item("text_extras")->colour;
  const ni::NiColor gold = Item("text_gold")->colour;
  Tick();
  EXPECT_NE(Item("text_quibbet")->colour.b, quibbet.b);
  EXPECT_NE(Item("text_extras")->colour.b, extras.b);
  EXPECT_EQ(Item("text_gold")->colour.b, gold.b);
  EXPECT_NE(Item("text_gold")->stringId, 0);

  level.QuibbetsFound = 3;
  level.Lives = 2;
  Finish("Level1-4", "Level1-5");
  EXPECT_EQ(Text("text_extras"), "(none)");
  EXPECT_EQ(Item("text_quibbet")->colourMode, 0);
  EXPECT_EQ(Text("text_toaster"), "2");
  EXPECT_EQ(screen->picture->childIndex, 3);
  EXPECT_EQ(Text("text_level"), "Level1-4");  // no title: the key itself
}

// Every showing writes its texts afresh into the scene's text nodes: over twenty level ends
// the nodes keep no more slots than texts.
TEST_F(BreakdownScreenTest, TheTextNodesKeepNoEmptySlotsOverManyShowings) {
  for (int round = 0; round < 20; ++round) {
    Finish("Level1-1", "Level1-2");
    Settle();
  }
  for (const char* name : {"text_1", "text_2", "text_gold"}) {
    const BreakdownText* item = Item(name);
    ASSERT_NE(item, nullptr) << name;
    EXPECT_EQ(item->node->GetArrayCount(), item->node->GetChildCount()) << name;
  }
  EXPECT_EQ(Item("text_1")->node->GetChildCount(), 8u);
}

TEST_F(BreakdownScreenTest, HoldingRightRepeatsEveryQuarterSecondAndWraps) {
  Finish("Level1-1", "Level1-2");
  Settle();
  host.pad.buttons = input::kPadDpadRight;
  std::vector<int> moves;
  for (int i = 0; i < 60; ++i) {
    const int before = screen->choice;
    Tick();
    if (screen->choice != before) moves.push_back(i);
  }
  host.pad = {};
  // At once, then every 0.25 s (15 ticks and one for the clock to fall below 0).
  ASSERT_GE(moves.size(), 4u);
  EXPECT_EQ(moves[0], 0);
  EXPECT_EQ(moves[1] - moves[0], 16);
  EXPECT_EQ(moves[2] - moves[1], 16);
  EXPECT_EQ(screen->choice, static_cast<int>(moves.size()) % 4);  // quit wraps to save
  EXPECT_EQ(Highlight()[screen->choice], 1);
}

TEST_F(BreakdownScreenTest, ContinueAsksUnlessJustSaved) {
  host.app->memcardManager->active = false;  // no memory-card flow running
  Finish("Level1-1", "Level1-2");
  Settle();
  PressRight();
  ASSERT_EQ(screen->choice, BreakdownScreen::kContinue);
  screen->saved = true;  // the save flow has just saved
  PressA();
  EXPECT_TRUE(screen->closing);
  EXPECT_EQ(screen->confirm, 0);
  Settle();
  EXPECT_FALSE(screen->visible);
  EXPECT_EQ(std::string(host.app->pendingLevel), "Level1-2");

  Finish("Level1-1", "Level1-2");
  Settle();
  PressRight();
  PressA();
  EXPECT_EQ(screen->confirm, BreakdownScreen::kConfirmContinue);
  EXPECT_EQ(host.manager->dialog.selection, DialogMenu::kNo);
  EXPECT_EQ(FlowHost::Narrow(host.manager->dialog.promptText), "(Not translated)");
}

TEST_F(BreakdownScreenTest, NoOnReplayKeepsTheScreenAndYesOnQuitLeavesForTheFrontEnd) {
  Finish("Level1-1", "Level1-2");
  Settle();
  PressRight();
  PressRight();
  ASSERT_EQ(screen->choice, BreakdownScreen::kReplay);
  PressA();
  ASSERT_EQ(screen->confirm, BreakdownScreen::kConfirmReplay);
  for (int i = 0; i < 120 && !host.manager->dialog.IsIdle(); ++i) Tick();
  EXPECT_EQ(host.manager->dialog.selection, DialogMenu::kNo);
  PressA();
  EXPECT_EQ(screen->confirm, 0);
  Settle();
  EXPECT_TRUE(screen->visible);
  EXPECT_FALSE(screen->closing);

  PressRight();
  ASSERT_EQ(screen->choice, BreakdownScreen::kQuit);
  host.app->progressText.pending = "Level=Level1-2\n";
  PressA();
  ASSERT_EQ(screen->confirm, BreakdownScreen::kConfirmQuit);
  for (int i = 0; i < 120 && !host.manager->dialog.IsIdle(); ++i) Tick();
  PressLeft();
  EXPECT_EQ(host.manager->dialog.selection, DialogMenu::kYes);
  PressA();
  Settle();
  EXPECT_FALSE(screen->visible);
  EXPECT_FALSE(host.app->progressText.pending.has_value());
  EXPECT_TRUE(host.app->ingameContext->leave);
  ASSERT_NE(host.app->pending, nullptr);
  EXPECT_EQ(host.app->pending->name, "Frontend");
  EXPECT_EQ(std::string(host.app->pendingLevel), "");
}

// Replay from the end-of-level screen plays the level again from the state it started with,
// not with the health, ammo, weapons and lives the player ended it with.
TEST_F(BreakdownScreenTest, YesOnReplayStartsTheLevelAgainFromItsStartingState) {
  ProgressTextSlot& slot = host.app->progressText;
  Level().ProgressText = &slot;  // as the level loader hands every level the App's slot
  slot.pending.reset();
  slot.applied = "Lives=3\n";  // the progress the level started with, as its load applied it
  Finish("Level1-1", "Level1-2");
  host.level.GetSession()->WriteSaveText(nullptr, nullptr);  // the end state, as the level change writes it
  ASSERT_TRUE(slot.pending.has_value());
  const std::string endState = *slot.pending;
  Settle();
  PressRight();
  PressRight();
  ASSERT_EQ(screen->choice, BreakdownScreen::kReplay);
  PressA();
  ASSERT_EQ(screen->confirm, BreakdownScreen::kConfirmReplay);
  for (int i = 0; i < 120 && !host.manager->dialog.IsIdle(); ++i) Tick();
  PressLeft();
  PressA();
  Settle();
  EXPECT_FALSE(screen->visible);
  EXPECT_EQ(std::string(host.app->pendingLevel), "Level1-1");

  // The in-game context ends the level before it loads the one asked for.
  Level().Player = nullptr;
  host.level.level = std::make_unique<LevelData>();
  host.level.level->Player = &host.player;
  EXPECT_EQ(slot.pending, std::optional<std::string>("Lives=3\n")) << "not the end state " << endState;
  EXPECT_FALSE(slot.applied.has_value());
  EXPECT_FALSE(slot.replay);
}

TEST_F(BreakdownScreenTest, SaveRunsTheInGameSaveFlowOrOnlyPlaysTheErrorSound) {
  host.manager->savingEnabled = false;
  Finish("Level1-1", "Level1-2");
  Settle();
  host.log.clear();
  PressA();
  EXPECT_EQ(host.Played(), (Log{"play " + std::to_string(screen->errorSound)}));
  EXPECT_FALSE(host.manager->active);

  host.manager->savingEnabled = true;
  Finish("Level1-1", "Level1-2");
  Settle();
  PressA();
  ASSERT_TRUE(host.manager->active);
  ASSERT_TRUE(host.RunTo(kIsSavegameListPrompt));
  host.Run(20);
  host.PressA();
  for (int i = 0; i < 1200 && host.manager->active; ++i) {
    Tick();
    const FlowState* state = host.manager->current.get();
    if (state != nullptr && state->phase == FlowState::kUpdate && state->stateId == kIsMessagePromptSaved) {
      host.PressA();
    }
  }
  ASSERT_FALSE(host.manager->active);
  EXPECT_TRUE(screen->saved);
  int stored = 0;
  for (const auto& file : std::filesystem::recursive_directory_iterator(host.folder)) {
    if (file.path().filename() == "Zentrova.dat") ++stored;
  }
  EXPECT_EQ(stored, 1);
}

TEST(BreakdownScreenEmptyTest, WithoutItsSceneTheScreenStillTakesTheChoices) {
  FlowHost host;
  host.InGame();
  auto* screen = new BreakdownScreen(host.app.get());
  host.app->breakdownScreen.reset(screen);
  EXPECT_FALSE(screen->root);
  host.app->FinishLevel(host.level.GetLevelData(), "Level1-2", 10);
  EXPECT_TRUE(screen->texts.empty());
  EXPECT_NE(screen->music, 0u);
  screen->Draw();
  screen->Update();
  EXPECT_EQ(screen->choice, 0);
}

}  // namespace
}  // namespace zov::game::app::testing
