/*
 * Folds the load page in and out along two stretches of the pause scene's animation: the first
 * Appear or Disappear starts a fold, and repeated calls test foldClock until it has passed the
 * end.
 */
#include "app/PauseLoadPanel.h"

#include "app/MemcardManager.h"
#include "app/PauseMenu.h"
#include "app/PauseMenuList.h"
#include "hud/TextObject.h"
#include "shell/App.h"

namespace zov::game::app {

PauseLoadPanel::PauseLoadPanel(App* appIn, PauseMenu* pauseMenuIn, TextObject* textIn)
    : LoadPanel(appIn, textIn), pauseMenu(pauseMenuIn) {
  foldClock = kAppearStart;
  LoadSounds();
}

PauseLoadPanel::~PauseLoadPanel() {
  Unload(foldInSound);
  Unload(foldOutSound);
}

// Runs from the constructor too, where the call resolves to this class's version.
void PauseLoadPanel::LoadSounds() {
  if (app != nullptr && app->sound != nullptr) {
    foldInSound = app->sound->LoadSound("sounds/menu/pause_go_to.wav", false);
    foldOutSound = app->sound->LoadSound("sounds/menu/pause_go_back.wav", false);
  }
  LoadPanel::LoadSounds();
}

void PauseLoadPanel::Appear() {
  if (!appearing) {
    foldClock = kAppearStart;
    selection = 0;
    appearing = true;
    HighlightRows(0);
    Play(foldInSound);
    return;
  }
  // The focus comes only after the clock passes 1.875, so no row can be used while the page is
  // still moving.
  if (foldClock > kAppearEnd) {
    active = true;
    appearing = false;
  }
}

void PauseLoadPanel::Disappear() {
  if (!disappearing) {
    foldClock = kDisappearStart;
    disappearing = true;
    active = false;
    inputDelay = kInputDelay;
    Play(foldOutSound);
    HighlightRows(-1);
    return;
  }
  if (foldClock <= kDisappearEnd) return;
  if (app != nullptr) {
    if (MemcardManager* manager = GetMemcardManager(*app)) manager->ClearSaveList();
  }
  // The list is emptied after the fold, so its rows stay visible while the page moves away.
  list.Clear();
  ResetHighlight();
  list.cursor = 0;
  Refresh();
  disappearing = false;
  active = false;
  PauseMenuList* items = pauseMenu != nullptr ? pauseMenu->list : nullptr;
  if (items != nullptr) {
    // A choice folds the item list out as well; without one the list gets the focus back.
    if (chosen) {
      items->StartFoldOut();
    } else {
      items->Activate();
    }
  }
  if (text != nullptr) text->Clear();
}

}  // namespace zov::game::app
