/*
 * Shows a window of save entries on the rows of a menu scene and scrolls through them. Bind
 * connects the panel to the scene's nodes and has to run before the rows can show anything; Update
 * then advances the fold animation and turns menu commands into scrolling, closing or choosing.
 * The list holds the entries and the window, while the panel keeps the string ids and the
 * highlighted row. After each scroll, Refresh brings the texts and arrows back in line with the
 * window.
 */
#include "app/LoadPanel.h"

#include "app/MenuInput.h"
#include "app/MenuMode.h"
#include "app/MenuScene.h"
#include "gamedata/TextDatabase.h"
#include "hud/TextObject.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiSwitchNode.h"
#include "shell/App.h"

namespace zov::game::app {

namespace {

// Blending on, source alpha over inverse source alpha.
constexpr std::uint16_t kTextAlphaFlags = 0x00ED;

}  // namespace

// Both app and text may be null: the sound and text helpers check for it, and Update reads no
// commands without an app.
LoadPanel::LoadPanel(App* appIn, TextObject* textIn) : PanelBase(appIn), text(textIn) {
  if (app != nullptr && app->textDatabase) list.names = app->textDatabase->Get("Language/LEVELNAMES.ldb");
}

LoadPanel::~LoadPanel() {
  list.Clear();
  Unload(scrollSound);
  Unload(chooseSound);
  Unload(limitSound);
}

void LoadPanel::Play(sound::GameSound::SampleHandle sample) {
  if (app != nullptr && app->sound != nullptr) app->sound->PlaySound(sample, false);
}

void LoadPanel::Unload(sound::GameSound::SampleHandle sample) {
  if (app != nullptr && app->sound != nullptr) app->sound->UnloadSound(sample);
}

void LoadPanel::LoadSounds() {
  if (app == nullptr || app->sound == nullptr) return;
  scrollSound = app->sound->LoadSound("sounds/menu/scroll.wav", false);
  chooseSound = app->sound->LoadSound("sounds/menu/selectcontinue.wav", false);
  limitSound = app->sound->LoadSound("sounds/menu/scrolllimit.wav", false);
}

void LoadPanel::Bind(ni::NiAVObject* root) {
  static const char* const kRowNames[SaveList::kRows] = {"LM_saveslot1", "LM_saveslot2", "LM_saveslot3",
                                                         "LM_saveslot4"};
  static const char* const kTextNames[SaveList::kRows] = {"loadgame_text1", "loadgame_text2", "loadgame_text3",
                                                          "loadgame_text4"};
  for (int r = 0; r < SaveList::kRows; ++r) {
    rows[r] = FindMenuNode<ni::NiSwitchNode>(root, kRowNames[r]);
    textNodes[r] = FindMenuNode<ni::NiAVObject>(root, kTextNames[r]);
  }
  upArrow = FindMenuNode<ni::NiSwitchNode>(root, "LM_uparrownull");
  downArrow = FindMenuNode<ni::NiSwitchNode>(root, "LM_downarrownull");
  for (ni::NiPointer<ni::NiAVObject>& node : textNodes) {
    // A scene may lack some of the text nodes; those rows are left out here.
    if (!node) continue;
    node->local.scale = 1.0f;
    ni::NiPointer<ni::NiAlphaProperty> alpha = ni::NiNew<ni::NiAlphaProperty>();
    alpha->flags = kTextAlphaFlags;
    alpha->testReference = 0;
    node->AttachProperty(alpha.Get());
    // The new alpha property takes effect in the subtree only once the property state has been
    // updated, so this follows the attach.
    node->UpdateProperties();
    node->UpdateEffects();
    node->UpdateDownward(0.0f, true);
  }
  // The ids are forgotten without removing their strings, unlike in RemoveTexts, so ShowTexts
  // starts from empty rows.
  for (std::uint16_t& id : textIds) id = 0;
  ShowTexts();
  UpdateArrows();
  LoadSounds();
}

bool LoadPanel::Update(float seconds) {
  // The fold advances before any of the early returns below, so neither the input delay nor an
  // inactive panel stops it.
  if (appearing) {
    foldClock += seconds;
    Appear();
  }
  if (disappearing) {
    foldClock += seconds;
    Disappear();
  }
  if (inputDelay != 0) {
    --inputDelay;
    return true;
  }
  if (!active || app == nullptr) return true;
  // Commands count only while the front end or the pause menu owns the input.
  const bool menuOwnsInput = MenuMode == 0 || MenuMode == 3;
  if (MenuInput(*app, MenuCommand::Back)) {
    if (!menuOwnsInput) return true;
    // While the panel is folding, Back only starts the input delay, so it cannot turn the
    // animation round halfway.
    if (appearing || disappearing) {
      inputDelay = kInputDelay;
    } else {
      Disappear();
    }
    return true;
  }
  if (MenuInput(*app, MenuCommand::Up)) {
    if (!menuOwnsInput) return true;
    ScrollUp();
  }
  if (MenuInput(*app, MenuCommand::Down)) {
    if (!menuOwnsInput) return true;
    ScrollDown();
  }
  if (MenuInput(*app, MenuCommand::Accept)) {
    if (!menuOwnsInput) return true;
    if (appearing || disappearing) {
      inputDelay = kInputDelay;
    } else if (list.Head() == nullptr) {
      Play(chooseSound);
      inputDelay = kInputDelay;
      chosen = true;
      Disappear();
      // This is the only path that returns false; chosen is set before it so that the caller can
      // tell what happened.
      return false;
    }
  }
  return true;
}

// The delay applies here too, otherwise a held direction would play the limit sound on every tick.
void LoadPanel::Limit() {
  Play(limitSound);
  inputDelay = kInputDelay;
}

// Lights one row and turns the others off; an index outside the rows turns all of them off.
void LoadPanel::HighlightRows(int highlighted) {
  for (int r = 0; r < SaveList::kRows; ++r) ShowSwitchChild(rows[r], r == highlighted ? 1 : 0);
}

// Moves the cursor down inside the window, and moves the window itself only when the cursor is on
// the last row. With the cursor on row 1 and an entry in row 2, the cursor goes to 2; on the last
// row, the window starts one entry later and the cursor is left alone here.
void LoadPanel::ScrollDown() {
  SaveList::Entry** window = list.window;
  if (list.cursor == SaveList::kRows - 1) {
    if (window[3] == nullptr || !window[3]->next) return Limit();
    list.ShowFrom(window[0]->next.get());
  } else if (list.cursor >= 0 && list.cursor < SaveList::kRows - 1 && window[list.cursor + 1] != nullptr) {
    ++list.cursor;
  } else {
    return Limit();
  }
  Play(scrollSound);
  // The highlight is tracked apart from list.cursor and stops at the last row, so it stays put
  // while the window scrolls beneath it.
  if (selection < SaveList::kRows - 1) {
    ShowSwitchChild(rows[selection], 0);
    ++selection;
    ShowSwitchChild(rows[selection], 1);
  }
  inputDelay = kInputDelay;
  Refresh();
}

void LoadPanel::ScrollUp() {
  SaveList::Entry** window = list.window;
  if (list.cursor == 0) {
    // An empty list has no first entry, so it ends at the limit just as the top of a filled list
    // does.
    if (window[0] == nullptr || window[0]->previous == nullptr) return Limit();
    list.ShowFrom(window[0]->previous);
  } else if (list.cursor > 0 && list.cursor < SaveList::kRows) {
    --list.cursor;
  } else {
    return Limit();
  }
  Play(scrollSound);
  if (selection > 0) {
    ShowSwitchChild(rows[selection], 0);
    --selection;
    ShowSwitchChild(rows[selection], 1);
  }
  inputDelay = kInputDelay;
  Refresh();
}

// Puts back the highlight and selection only; the list's window and cursor are not changed here.
void LoadPanel::ResetHighlight() {
  HighlightRows(0);
  selection = 0;
  Refresh();
}

void LoadPanel::Refresh() {
  // The old strings must go first, since ShowTexts overwrites the ids needed to remove them.
  RemoveTexts();
  ShowTexts();
  UpdateArrows();
}

void LoadPanel::RemoveTexts() {
  if (text == nullptr) return;
  for (std::uint16_t& id : textIds) {
    // An id of 0 marks a row without a string, and clearing it keeps a second call from removing
    // the same string twice.
    if (id != 0) text->RemoveString(id);
    id = 0;
  }
  text->Update();
}

void LoadPanel::ShowTexts() {
  if (text == nullptr) return;
  for (int r = 0; r < SaveList::kRows; ++r) {
    // Rows past the end of the list keep the id 0 they were given before this call.
    if (list.window[r] == nullptr) continue;
    ni::NiAVObject* node = textNodes[r].Get();
    textIds[r] = text->AddStringToNode(list.window[r]->text, dynamic_cast<ni::NiNode*>(node), -1.0f, -1.0f);
    if (node != nullptr) {
      node->UpdateDownward(0.0f, true);
      node->UpdateProperties();
      node->UpdateEffects();
    }
  }
}

// An arrow lights when an entry exists beyond that edge of the window. If the last row is empty,
// the list ends inside the window and the down arrow stays off.
void LoadPanel::UpdateArrows() {
  const SaveList::Entry* first = list.window[0];
  const SaveList::Entry* last = list.window[SaveList::kRows - 1];
  ShowSwitchChild(upArrow, first != nullptr && first->previous != nullptr ? 1 : 0);
  ShowSwitchChild(downArrow, last != nullptr && last->next ? 1 : 0);
}

}  // namespace zov::game::app
