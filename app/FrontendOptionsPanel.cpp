/*
 * Folds the options panel in and out along with the camera. Appear and Disappear are each called
 * repeatedly: the first call starts the move and sets a flag, and later calls do nothing until the
 * camera has stopped, then finish the change. Focus passes to the panel only at the end of the
 * flight there, and to the main menu only at the end of the flight back.
 */
#include "app/FrontendOptionsPanel.h"

#include "app/FrontendContext.h"
#include "app/FrontendMainMenu.h"
#include "scene/NiSwitchNode.h"
#include "shell/App.h"

namespace zov::game::app {

FrontendOptionsPanel::FrontendOptionsPanel(App* appIn, FrontendContext* frontendIn)
    : OptionsPanel(appIn), frontend(frontendIn) {
  if (app == nullptr) return;
  speechCopy = app->speechVolume;
  effectsCopy = app->effectsVolume;
  musicCopy = app->musicVolume;
  if (app->sound != nullptr) {
    foldOutSound = app->sound->LoadSound("sounds/menu/go_back.wav", false);
    foldInSound = app->sound->LoadSound("sounds/menu/go_to.wav", false);
  }
}

FrontendOptionsPanel::~FrontendOptionsPanel() {
  Unload(foldInSound);
  Unload(foldOutSound);
}

void FrontendOptionsPanel::Appear() {
  if (!appearing) {
    if (frontend != nullptr) {
      // Stops the idle count while the panel is open, so the attract movie can't start over it.
      frontend->idleSuspended = true;
      frontend->StartCameraMove(kCameraThere);
    }
    Play(foldInSound);
    appearing = true;
    return;
  }
  if (frontend != nullptr && frontend->cameraMoving) return;
  appearing = false;
  TakeSnapshot();
  Activate();
}

void FrontendOptionsPanel::Disappear() {
  if (!disappearing) {
    if (frontend != nullptr) frontend->idleSuspended = false;
    Deactivate();
    if (frontend != nullptr) {
      frontend->FocusMainMenu();
      frontend->StartCameraMove(kCameraBack);
    }
    Play(foldOutSound);
    disappearing = true;
  }
  // Tested in the first call as well, so without a front end the panel closes at once.
  if (frontend != nullptr && frontend->cameraMoving) return;
  disappearing = false;
  if (frontend != nullptr && frontend->mainMenu != nullptr) frontend->mainMenu->Activate();
}

void FrontendOptionsPanel::Activate() {
  active = true;
  Highlight(selection, 1);
  activationOffsetX = app->screenOffsetX;
  activationOffsetY = app->screenOffsetY;
  TakeSnapshot();
}

void FrontendOptionsPanel::Deactivate() {
  active = false;
  Highlight(selection, 0);
}

}  // namespace zov::game::app
