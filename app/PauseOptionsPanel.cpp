/*
 * Adds folding to the options panel inside the pause menu and passes the focus between the panel
 * and the item list. Appear and Disappear each work in two stages: the first call starts the fold,
 * and later calls finish it once foldClock has passed the end time. The clock is not advanced
 * here, so whoever drives the panel must move it and keep calling.
 */
#include "app/PauseOptionsPanel.h"

#include "app/PauseMenu.h"
#include "app/PauseMenuList.h"
#include "scene/NiAVObject.h"
#include "shell/App.h"

namespace zov::game::app {

PauseOptionsPanel::PauseOptionsPanel(App* appIn, PauseMenu* pauseMenuIn, TextObject* textIn)
    : OptionsPanel(appIn), pauseMenu(pauseMenuIn) {
  text = textIn;
  // Without an App the volume copies and sounds are left alone.
  if (app == nullptr) return;
  speechCopy = app->speechVolume;
  effectsCopy = app->effectsVolume;
  musicCopy = app->musicVolume;
  selection = 0;
  foldClock = kAppearStart;
  LoadSounds();
}

PauseOptionsPanel::~PauseOptionsPanel() {
  Unload(foldInSound);
  Unload(foldOutSound);
}

// The base sounds are requested even when there is no sound system for the two fold sounds.
void PauseOptionsPanel::LoadSounds() {
  if (app != nullptr && app->sound != nullptr) {
    foldInSound = app->sound->LoadSound("sounds/menu/pause_go_to.wav", false);
    foldOutSound = app->sound->LoadSound("sounds/menu/pause_go_back.wav", false);
  }
  OptionsPanel::LoadSounds();
}

void PauseOptionsPanel::Appear() {
  if (!appearing) {
    activationOffsetX = app->screenOffsetX;
    activationOffsetY = app->screenOffsetY;
    foldClock = kAppearStart;
    appearing = true;
    SyncSwitches();
    Highlight(selection, 1);
    Play(foldInSound);
    // The panel takes input from its first tick, so the options it compares with on leaving
    // are those it found when it started to appear.
    Activate();
  } else if (foldClock > kAppearEnd) {
    appearing = false;
    if (pauseMenu != nullptr && pauseMenu->list != nullptr) pauseMenu->list->Deactivate();
  }
  // The panel takes input already while it folds in.
  active = true;
}

void PauseOptionsPanel::Disappear() {
  if (!disappearing) {
    foldClock = kDisappearStart;
    disappearing = true;
    active = false;
    Highlight(selection, 0);
    Play(foldOutSound);
    inputDelay = 10;
    return;
  }
  // The list gets the focus back only after the fold-out, when foldClock is past 1.4583334; until
  // then neither the panel nor the list is active.
  if (foldClock <= kDisappearEnd) return;
  disappearing = false;
  active = false;
  if (pauseMenu != nullptr && pauseMenu->list != nullptr) pauseMenu->list->Activate();
  inputDelay = 10;
}

void PauseOptionsPanel::Activate() { TakeSnapshot(); }

}  // namespace zov::game::app
