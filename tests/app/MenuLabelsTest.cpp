#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <set>

#include "app/BreakdownScreen.h"
#include "app/ExtrasCatalogue.h"
#include "app/IngameContext.h"
#include "app/SaveListEntry.h"
#include "app/MenuLabels.h"
#include "app/MenuScene.h"
#include "app/PauseMenu.h"
#include "app/PrecacheScene.h"
#include "app/SavePanel.h"
#include "gamedata/TextDatabase.h"
#include "gamedata/TextTable.h"
#include "hud/TextObject.h"
#include "scene/NiCamera.h"
#include "scene/NiOutline.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiSkinData.h"
#include "scene/NiSkinInstance.h"
#include "tests/app/MemcardFlowHost.h"
#include "tests/app/MenuTestHost.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/fixtures/MenuScenes.h"
#include "tests/scene/SceneTestObjects.h"

namespace zov::game::app::testing {
namespace {

// The label of `key` in the menu files' table, in English.
std::u16string Label(const char* key) {
  const std::string text = fixtures::MenuLabelText(key);
  return std::u16string(text.begin(), text.end());
}

// The width of the string bound under `node`.
float Width(ni::NiNode* node) {
  auto* shape = node != nullptr ? dynamic_cast<ni::NiTriShape*>(node->GetAt(0)) : nullptr;
  if (shape == nullptr || shape->data->vertices.empty()) return -1.0f;
  float low = shape->data->vertices[0].x, high = low;
  for (const ni::NiPoint3& v : shape->data->vertices) {
    low = std::min(low, v.x);
    high = std::max(high, v.x);
  }
  return high - low;
}

// The width the text object lays `text` out with at these settings.
float ExpectedWidth(TextObject& text, std::u16string_view label, float scaleX, float scaleY, float tracking) {
  const float saved[3] = {text.scaleX, text.scaleY, text.tracking};
  text.scaleX = scaleX;
  text.scaleY = scaleY;
  text.tracking = tracking;
  TextLayout layout;
  EXPECT_TRUE(TextObject::LayoutText(text.glyphs, text, label, 0.0f, 0.0f, text.defaultWrapWidth, layout, true));
  text.scaleX = saved[0];
  text.scaleY = saved[1];
  text.tracking = saved[2];
  float low = layout.positions[0].x, high = low;
  for (std::size_t i = 0; i < layout.vertexCount; ++i) {
    low = std::min(low, layout.positions[i].x);
    high = std::max(high, layout.positions[i].x);
  }
  return high - low;
}

TEST(MenuLabelsTest, GermanLabelsAreNarrowedButTheSaveTitle) {
  for (const char* language : {"English", "German"}) {
    SCOPED_TRACE(language);
    MenuHost host;
    host.app->textDatabase->SetLanguage(language);
    const bool german = std::string(language) == "German";
    auto root = ni::NiNew<ni::NiNode>();
    const char* names[] = {"text_headline_pause", "text_restoredefault", "text_quit"};
    for (const char* name : names) {
      auto node = ni::NiNew<ni::NiNode>();
      node->name = name;
      root->AttachChild(node.Get());
    }
    MenuLabels labels(root.Get(), ni::NiNew<ni::NiCamera>().Get());
    labels.Init(*host.app);
    labels.Apply(*host.app);
    TextObject& text = *labels.text;
    const std::u16string prefix = german ? u"Etikett " : u"";
    const float narrowed = german ? 40.8f - 0.3f : 40.8f;
    struct Row {
      ni::NiNode* node;
      std::u16string text;
      float scaleX, scaleY, tracking;
    } rows[] = {
        {FindMenuNode<ni::NiNode>(root.Get(), "text_headline_pause"), prefix + Label("LABEL_016"), narrowed, 40.0f,
         0.2f},
        {FindMenuNode<ni::NiNode>(root.Get(), "text_restoredefault"), prefix + Label("LABEL_013"),
         german ? narrowed - 4.5f : narrowed, 40.0f, 0.2f},
        {FindMenuNode<ni::NiNode>(root.Get(), "text_quit"), prefix + Label("LABEL_017"), narrowed, 40.0f, 0.2f},
        {FindMenuNode<ni::NiNode>(host.Manager().savePanel.root.Get(), "Text_savegame"), prefix + Label("LABEL_024"),
         0.073f * 40.8f, 0.073f * 40.0f, -0.001f},
    };
    for (const Row& row : rows) {
      ASSERT_NE(row.node, nullptr);
      EXPECT_FLOAT_EQ(Width(row.node), ExpectedWidth(text, row.text, row.scaleX, row.scaleY, row.tracking))
          << row.node->name;
    }
    EXPECT_FLOAT_EQ(text.scaleX, narrowed);  // restored after the squeezed row
  }
}

// The extent of every label a label set holds, by the node it hangs on: the largest span of
// its vertices along an axis (a label is wider than high, whichever way its scene faces).
std::map<std::string, float> LabelWidths(const MenuLabels& labels) {
  std::map<std::string, float> widths;
  for (const TextObject::StringEntry& entry : labels.text->strings) {
    ni::NiNode* parent = entry.shape ? entry.shape->GetParent() : nullptr;
    if (parent == nullptr || entry.shape->data->vertices.empty()) continue;
    ni::NiPoint3 low = entry.shape->data->vertices[0], high = low;
    for (const ni::NiPoint3& v : entry.shape->data->vertices) {
      low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
      high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
    }
    widths[parent->name] = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
  }
  return widths;
}

// The pause menu and the save panel write their labels on every open; in German the
// fortieth open shows them as narrow as the first did.
TEST(MenuLabelsTest, GermanLabelsKeepTheirWidthHoweverOftenTheMenusOpen) {
  ni::test::RecordingRenderer renderer;
  MenuHost host(FilesOf(fixtures::WriteFlowGameCopy()), &renderer);
  host.app->textDatabase->SetLanguage("German");
  PauseMenu pause(host.app.get());
  pause.Load();
  SavePanel& panel = host.Manager().savePanel;
  auto runUntil = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 120 && !done(); ++i) host.Manager().Update();
    ASSERT_TRUE(done());
  };
  std::map<std::string, float> firstPause, firstPanel;
  for (int open = 1; open <= 40; ++open) {
    pause.Open();
    const std::map<std::string, float> pauseWidths = LabelWidths(*pause.labels);
    pause.CloseNow();
    ASSERT_TRUE(panel.Show(SavePanel::kAppear));
    const std::map<std::string, float> panelWidths = LabelWidths(*panel.labels);
    runUntil([&] { return panel.state == SavePanel::kShown; });
    ASSERT_TRUE(panel.Show(SavePanel::kDisappear));
    runUntil([&] { return !panel.moving; });
    if (open == 1) {
      firstPause = pauseWidths;
      firstPanel = panelWidths;
      ASSERT_TRUE(firstPause.contains("text_quit"));
      ASSERT_TRUE(firstPanel.contains("Text_savegame"));
      EXPECT_GT(firstPause["text_quit"], 0.0f);
    }
    if (open == 40) {
      EXPECT_EQ(pauseWidths, firstPause);
      EXPECT_EQ(panelWidths, firstPanel);
    }
  }
}

TEST(MenuLabelsTest, WithoutATextDatabaseNoLabelIsWritten) {
  MenuHost host;
  auto root = ni::NiNew<ni::NiNode>();
  auto node = ni::NiNew<ni::NiNode>();
  node->name = "text_quit";
  root->AttachChild(node.Get());
  MenuLabels labels(root.Get(), nullptr);
  labels.Init(*host.app);
  host.app->textDatabase.reset();
  labels.ReloadTable(*host.app);
  labels.Apply(*host.app);
  EXPECT_EQ(node->GetArrayCount(), 0u);
  EXPECT_EQ(labels.Lookup(*host.app, "LABEL_017"), nullptr);
}

class PrecacheRecorder : public ni::test::RecordingRenderer {
 public:
  void PrecacheGeometry(ni::NiGeometry* geometry, bool flag) override {
    calls.push_back(geometry->name + (flag ? " 1" : " 0"));
  }
};

// Every text of the synthetic copy's language tables reads as words, in every language of
// every table: none is empty, none is a key (its own or any other: capitals, digits and an
// underscore, "MEMCARD_051") and none is a numbered placeholder ("Label 4", "Option 3").
// The menu files the memory-card screens run on alone are held to the same.
TEST(CopyTextsTest, NoTextIsAKeyOrANumberedPlaceholder) {
  const std::regex key("[A-Z][A-Z0-9]*(_[A-Z0-9]+)+");
  const std::regex numbered("(^|\\s)[A-Za-z]+ [0-9]+($|\\s)");
  const Files copy = FilesOf(fixtures::WriteFlowGameCopy());
  const Files menus = fixtures::MenuFiles();
  std::set<std::string> tables;
  int texts = 0;
  for (const Files* files : {&copy, &menus}) {
    for (const auto& [path, bytes] : *files) {
      std::string lower = path;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!lower.ends_with(".ldb")) continue;
      tables.insert(lower);
      for (const char* language : fixtures::kFlowLanguages) {
        std::unique_ptr<TextTable> table = TextTable::Create(path);
        ASSERT_TRUE(table->Parse(bytes)) << path;
        table->LoadLanguage(language, bytes);
        if (table->CurrentLanguage().empty()) continue;  // the table has no such language
        for (const TextEntry& entry : table->Entries()) {
          const std::string text(entry.text.begin(), entry.text.end());
          EXPECT_FALSE(text.empty() || text == entry.key || std::regex_match(text, key) ||
                       std::regex_search(text, numbered))
              << path << " " << language << " " << entry.key << ": \"" << text << "\"";
          ++texts;
        }
      }
    }
  }
  for (const char* name : {"language/xboxmem.ldb", "language/frontend.ldb", "language/levelnames.ldb",
                           "language/memhints_xbox.ldb", "language/breakdown.ldb", "language/xboxerror.ldb"}) {
    EXPECT_TRUE(tables.count(name)) << name;
  }
  EXPECT_GT(texts, 200);
}

// The copy with every level it can carry.
Files WholeCopy() {
  fixtures::FlowGameCopyOptions options;
  options.countdownLevel = true;
  options.courseLevel = true;
  return FilesOf(fixtures::WriteFlowGameCopy(options));
}

// The copy's levels: the names of its level scripts ("scripts\Level1-1.Zul").
std::vector<std::string> LevelsOf(const Files& files) {
  const std::regex script(R"(scripts[\\/](.+)\.zul)", std::regex::icase);
  std::set<std::string> levels;
  std::smatch match;
  for (const auto& entry : files) {
    if (std::regex_match(entry.first, match, script)) levels.insert(match[1]);
  }
  return {levels.begin(), levels.end()};
}

// What a screen shows for a text the copy lacks: the text database's missing-text fallback,
// or the key itself, where a screen falls back to it (a key, or a level's name).
bool ShowsAMissingText(const std::u16string& shown) {
  static const std::regex key("[A-Z][A-Z0-9]*(_[A-Z0-9]+)+|Level[0-9]+-[0-9]+");
  const std::string text(shown.begin(), shown.end());
  return text.empty() || text == "(Not translated)" || std::regex_match(text, key);
}

// The end-of-level screen on the copy, in every language of the copy: after each of the
// copy's levels, every text it places and the question behind each of its choices but save
// reads as words; so does the comment of every hero at every rating.
TEST(CopyTextsTest, TheEndOfLevelScreenShowsWordsForEveryText) {
  const Files files = WholeCopy();
  const std::vector<std::string> levels = LevelsOf(files);
  ASSERT_GE(levels.size(), 10u);
  for (const char* language : fixtures::kFlowLanguages) {
    SCOPED_TRACE(language);
    FlowHost host(nullptr, nullptr, files);
    host.app->textDatabase->SetLanguage(language);
    host.manager->savingEnabled = true;
    host.InGame();
    host.app->pauseMenu->open = false;
    auto* screen = new BreakdownScreen(host.app.get());
    host.app->breakdownScreen.reset(screen);
    ASSERT_TRUE(screen->root);
    auto tick = [&] {
      host.Tick();
      screen->Update();
    };
    auto press = [&](std::uint16_t digital, int analog) {
      if (analog >= 0) host.pad.analog[analog] = 255;
      host.pad.buttons = digital;
      tick();
      host.pad = input::GamepadState{};
      tick();
    };
    auto settle = [&] {
      for (int i = 0; i < 600; ++i) {
        if (screen->current == nullptr && !host.manager->active && host.manager->dialog.IsIdle() &&
            screen->confirm == 0) {
          return true;
        }
        tick();
      }
      return false;
    };
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const std::string& next = levels[(i + 1) % levels.size()];
      SCOPED_TRACE(levels[i] + " then " + next);
      host.level.GetLevelData()->Name = levels[i];
      host.app->FinishLevel(host.level.GetLevelData(), next.c_str(), 75);
      ASSERT_TRUE(screen->visible);
      EXPECT_EQ(screen->texts.size(), 21u);  // all but the unlock note
      for (const auto& item : screen->texts) {
        EXPECT_FALSE(ShowsAMissingText(item->text))
            << item->node->name << ": \"" << FlowHost::Narrow(item->text) << "\"";
      }
    }
    // Continue, replay and quit each ask first; no answers them.
    ASSERT_TRUE(settle());
    for (int choice : {BreakdownScreen::kContinue, BreakdownScreen::kReplay, BreakdownScreen::kQuit}) {
      while (screen->choice != choice) press(input::kPadDpadRight, -1);
      press(0, input::kPadA);
      ASSERT_NE(screen->confirm, 0) << choice;
      EXPECT_FALSE(ShowsAMissingText(host.manager->dialog.promptText))
          << choice << ": \"" << FlowHost::Narrow(host.manager->dialog.promptText) << "\"";
      for (int i = 0; i < 120 && !host.manager->dialog.IsIdle(); ++i) tick();
      press(0, input::kPadA);
      ASSERT_TRUE(settle());
      ASSERT_TRUE(screen->visible);
    }
    // The comments the screen picks by hero and rating.
    for (const char* level : {"Level1-1", "Level2-1", "Level3-1", "Level4-1"}) {
      for (int rating = 0; rating <= 4; ++rating) {
        char key[32];
        std::snprintf(key, sizeof key, "BD_%s_%02d", BreakdownScreen::Hero(level, nullptr), rating);
        EXPECT_FALSE(ShowsAMissingText(host.app->textDatabase->Lookup(key, nullptr))) << key;
      }
    }
  }
}

// The keys the other screens of the copy ask their tables for have a text in every language
// of the copy: the menus' labels, the level names of the load and save lists and of the
// loading screen (the new-save entry, the empty list and every level of the copy), the
// titles of the extras of the copy's catalogue and the locked title, the picture viewer's
// hint, the error overlay's messages.
TEST(CopyTextsTest, EveryKeyTheScreensAskForHasAText) {
  const Files files = WholeCopy();
  MenuHost host(files);
  TextDatabase& text = *host.app->textDatabase;
  ExtrasCatalogue catalogue;
  catalogue.Load(*host.app);
  struct Asked {
    const char* table;
    std::vector<std::string> keys;
  };
  std::vector<Asked> asked = {
      {"Language/FRONTEND.ldb", {}},
      {"Language/LEVELNAMES.ldb", LevelsOf(files)},
      {"Language/EXTRAS.ldb", {"EXTRA_LOCKED"}},
      {"Language/HINTS_XBOX.ldb", {"HINTS_EX_001"}},
      {"Language/XBOXERROR.ldb", {"ERRCTRLINGAME", "ERRCTRLFRONTEND"}},
  };
  for (int n : {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 21, 23, 24}) {
    char key[16];
    std::snprintf(key, sizeof key, "LABEL_%03d", n);
    asked[0].keys.push_back(key);
  }
  asked[1].keys.push_back(SaveListEntry::kNewSaveLevel);
  asked[1].keys.push_back("nolevels");
  for (const auto& section : catalogue.sections) {
    for (const auto& entry : section->entries) asked[2].keys.push_back(entry->key);
  }
  ASSERT_GE(asked[2].keys.size(), 7u);
  catalogue.Release(*host.app);
  for (const char* language : fixtures::kFlowLanguages) {
    text.SetLanguage(language);
    for (const Asked& a : asked) {
      const TextTable* table = text.Get(a.table);
      ASSERT_NE(table, nullptr) << a.table;
      for (const std::string& key : a.keys) {
        EXPECT_FALSE(ShowsAMissingText(text.Lookup(key.c_str(), table))) << language << " " << a.table << " " << key;
      }
    }
  }
}

TEST(PrecacheSceneTest, SkipsOutlinesAndSkinnedGeometryTakesFlagOff) {
  auto root = ni::NiNew<ni::NiNode>();
  auto plain = ni::NiNew<ni::NiTriShape>();
  plain->name = "plain";
  auto skinned = ni::NiNew<ni::NiTriShape>();
  skinned->name = "skinned";
  skinned->skinInstance = ni::NiNew<ni::NiSkinInstance>();
  skinned->skinInstance->skinData = ni::NiNew<ni::NiSkinData>();
  auto outline = ni::NiNew<ni::NiOutline>();
  auto hidden = ni::NiNew<ni::NiTriShape>();
  hidden->name = "outlined";
  outline->AttachChild(hidden.Get());
  root->AttachChild(plain.Get());
  root->AttachChild(outline.Get());
  root->AttachChild(skinned.Get());
  PrecacheRecorder renderer;
  PrecacheScene(&renderer, root.Get(), true);
  EXPECT_EQ(renderer.calls, (std::vector<std::string>{"plain 1", "skinned 0"}));
}

TEST(PrecacheSceneTest, ThePauseMenuAndTheBreakdownScreenKeepTheirGeometryStatic) {
  PrecacheRecorder renderer;
  Files files = FilesOf(fixtures::WriteFlowGameCopy());
  files["pause\\breakdown.nif"] = fixtures::PauseSceneNif();  // any scene with shapes
  MenuHost host(std::move(files), &renderer);
  PauseMenu pause(host.app.get());
  pause.Load();
  auto flagged = [&](const char* flag) {
    return std::count_if(renderer.calls.begin(), renderer.calls.end(),
                         [&](const std::string& call) { return call.ends_with(flag); });
  };
  const auto pauseShapes = flagged(" 1");
  EXPECT_GT(pauseShapes, 0);
  BreakdownScreen breakdown(host.app.get());
  EXPECT_GT(flagged(" 1"), pauseShapes);
  EXPECT_EQ(flagged(" 0"), 0);
}

}  // namespace
}  // namespace zov::game::app::testing
