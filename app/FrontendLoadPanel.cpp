#include "app/FrontendLoadPanel.h"

#include "app/FrontendContext.h"
#include "app/FrontendMainMenu.h"
#include "app/MemcardManager.h"
#include "app/MenuScene.h"
#include "base/GameGlobals.h"
#include "shell/App.h"

namespace zov::game::app {

FrontendLoadPanel::FrontendLoadPanel(App* appIn, FrontendContext* frontendIn, TextObject* textIn)
    : LoadPanel(appIn, textIn), frontend(frontendIn) {
  if (app != nullptr && app->sound != nullptr) {
    foldInSound = app->sound->LoadSound("sounds/menu/go_to.wav", false);
    foldOutSound = app->sound->LoadSound("sounds/menu/go_back.wav", false);
  }
  chosen = false;
}

FrontendLoadPanel::~FrontendLoadPanel() {
  Unload(foldInSound);
  Unload(foldOutSound);
}

void FrontendLoadPanel::Appear() {
  if (!appearing) {
    if (frontend != nullptr) frontend->StartCameraMove(kCameraThere);
    Play(foldInSound);
    appearing = true;
    return;
  }
  if (frontend == nullptr || !frontend->cameraMoving) {
    Activate();
    appearing = false;
  }
}

void FrontendLoadPanel::Disappear() {
  if (chosen) {
    disappearing = false;
    return;
  }
  if (!disappearing) {
    Deactivate();
    if (frontend != nullptr) {
      frontend->FocusMainMenu();
      frontend->StartCameraMove(kCameraBack);
    }
    Play(foldOutSound);
    disappearing = true;
  }
  if (frontend != nullptr && frontend->cameraMoving) return;
  if (app != nullptr) {
    if (MemcardManager* manager = GetMemcardManager(*app)) manager->ClearSaveList();
  }
  list.Clear();
  ResetHighlight();
  list.cursor = 0;
  Refresh();
  if (frontend != nullptr && frontend->mainMenu != nullptr) frontend->mainMenu->Activate();
  disappearing = false;
}

void FrontendLoadPanel::Activate() {
  active = true;
  HighlightRows(-1);
  selection = 0;
  ShowSwitchChild(rows[0], 1);
  // The press that opened the panel is no longer new.
  if (app != nullptr) app->padSet.Update(TickLength, app->services.getPadState);
}

void FrontendLoadPanel::Deactivate() {
  active = false;
  HighlightRows(-1);
}

}  // namespace zov::game::app
