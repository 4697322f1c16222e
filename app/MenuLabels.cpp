#include "app/MenuLabels.h"

#include <string_view>

#include "app/MemcardManager.h"
#include "app/MenuScene.h"
#include "base/CaseInsensitiveCompare.h"
#include "gamedata/TextDatabase.h"
#include "hud/TextObject.h"
#include "scene/NiCamera.h"
#include "scene/NiNode.h"
#include "shell/App.h"

namespace zov::game::app {

namespace {

constexpr ni::NiColor kYellow{1.0f, 1.0f, 0.0f};
// The labels' own size; German narrows from it on every apply.
constexpr float kScaleX = 40.8f;
constexpr float kScaleY = 40.0f;
constexpr ni::NiColor kWhite{1.0f, 1.0f, 1.0f};

struct LabelRow {
  const char* node;
  const char* key;
  bool yellow;
};

// In the order the labels are written; the save title goes first, on its own.
constexpr LabelRow kLabels[] = {
    {"text_headline_loadgame", "LABEL_014", true},
    {"text_headline_pause", "LABEL_016", true},
    {"text_headline_options", "LABEL_001", true},
    {"text_newgame", "LABEL_000", false},
    {"text_resume", "LABEL_015", false},
    {"text_options", "LABEL_001", false},
    {"text_optionsnull", "LABEL_001", false},
    {"text_loadgame", "LABEL_002", false},
    {"text_extras", "LABEL_003", false},
    {"text_quit", "LABEL_017", false},
    {"text_on", "LABEL_005", false},
    {"text_on1", "LABEL_005", false},
    {"text_off1", "LABEL_006", false},
    {"text_off2", "LABEL_006", false},
    {"text_soundvolume", "LABEL_007", false},
    {"text_mucisvolume", "LABEL_008", false},
    {"text_speechvolume", "LABEL_009", false},
    {"text_vibration", "LABEL_011", false},
    {"text_adjustscreen", "LABEL_012", false},
    {"text_restoredefault", "LABEL_013", false},
    {"text_invertaim", "LABEL_010", false},
    {"text_apply", "LABEL_023", false},
    {"text_movies", "LABEL_019", false},
    {"text_music", "LABEL_020", false},
    {"text_gallery", "LABEL_021", false},
    {"text_headline_extras", "LABEL_003", true},
};

}  // namespace

MenuLabels::MenuLabels(ni::NiNode* rootIn, ni::NiCamera* cameraIn) : root(rootIn), camera(cameraIn) {}

MenuLabels::~MenuLabels() = default;

void MenuLabels::Init(App& app) {
  text.reset(TextObject::Create(0, app.services.readFile, app.services.renderer));
  if (!text) return;
  text->scaleX = kScaleX;
  text->scaleY = kScaleY;
  text->Bind(camera.Get(), root.Get());
  text->flowMode = 4;
  text->hAlign = 0;
  text->wordWrap = false;
  text->SetDepthTest(true);
  text->SetRenderer(app.services.renderer);
  ReloadTable(app);
}

void MenuLabels::ReloadTable(App& app) {
  table = app.textDatabase ? app.textDatabase->Get("Language/FRONTEND.ldb") : nullptr;
}

const char16_t* MenuLabels::Lookup(App& app, const char* key) const {
  if (!app.textDatabase) return nullptr;
  return app.textDatabase->Lookup(key, table);
}

void MenuLabels::Apply(App& app) {
  if (!text) return;
  const bool german = app.textDatabase && EqualsIgnoreCase(app.textDatabase->CurrentLanguage().c_str(), "german");
  // The pause menu and the save panel apply on every open: each starts from the labels' own
  // size, never from the width the last apply left narrowed.
  text->scaleX = kScaleX;
  text->scaleY = kScaleY;
  const float fullScaleX = text->scaleX;
  const float fullScaleY = text->scaleY;
  text->color = kYellow;
  text->tracking = 0.2f;
  if (german) text->scaleX -= 0.3f;
  const float narrowedScaleX = text->scaleX;

  // The save panel's title is far smaller than the other labels and never narrowed.
  if (MemcardManager* memcard = GetMemcardManager(app)) {
    ni::NiNode* titleNode = FindMenuNode<ni::NiNode>(memcard->savePanel.root.Get(), "Text_savegame");
    if (titleNode != nullptr) {
      text->tracking = -0.001f;
      text->scaleX = 0.073f * fullScaleX;
      text->scaleY = 0.073f * fullScaleY;
      if (const char16_t* title = Lookup(app, "LABEL_024")) text->AddStringToNode(title, titleNode, -1.0f, -1.0f);
      text->tracking = 0.2f;
      text->scaleX = narrowedScaleX;
      text->scaleY = fullScaleY;
    }
  }

  for (const LabelRow& row : kLabels) {
    text->color = row.yellow ? kYellow : kWhite;
    // The long German "restore defaults" label needs a much narrower width.
    const bool squeeze = german && std::string_view(row.node) == "text_restoredefault";
    if (squeeze) text->scaleX -= 4.5f;
    ni::NiNode* node = FindMenuNode<ni::NiNode>(root.Get(), row.node);
    const char16_t* label = node != nullptr ? Lookup(app, row.key) : nullptr;
    if (label != nullptr) text->AddStringToNode(label, node, -1.0f, -1.0f);
    if (squeeze) text->scaleX = narrowedScaleX;
  }
  text->color = kWhite;
}

void MenuLabels::Clear() {
  if (text) text->Clear();
}

void MenuLabels::Draw() {
  if (text) text->Update();
}

}  // namespace zov::game::app
