#include "app/FrontendExtrasList.h"

#include "app/FrontendMainMenu.h"
#include "app/FrontendSceneContext.h"
#include "app/MemcardManager.h"
#include "app/MenuInput.h"
#include "app/MenuScene.h"
#include "app/MusicList.h"
#include "app/ThumbGrid.h"
#include "scene/NiSwitchNode.h"
#include "shell/App.h"

namespace zov::game::app {

namespace {

constexpr const char* kExtraItemNames[FrontendExtrasList::kItems] = {"extra_movies", "extra_music", "extra_gallery"};

}  // namespace

FrontendExtrasList::FrontendExtrasList(FrontendSceneContext* frontendIn) : frontend(frontendIn) {
  for (int i = 0; i < kItems; ++i) items[i] = FindMenuNode<ni::NiSwitchNode>(frontend->root.Get(), kExtraItemNames[i]);
  if (sound::GameSound* sound = frontend->app->sound) {
    goToSound = sound->LoadSound("sounds/menu/go_to.wav", false);
    startGameSound = sound->LoadSound("sounds/menu/startgame.wav", false);
    goBackSound = sound->LoadSound("sounds/menu/go_back.wav", false);
    scrollSound = sound->LoadSound("sounds/menu/scroll.wav", false);
  }
}

FrontendExtrasList::~FrontendExtrasList() {
  if (sound::GameSound* sound = frontend->app->sound) {
    for (sound::GameSound::SampleHandle sample : {goToSound, startGameSound, goBackSound, scrollSound}) {
      if (sample != 0) sound->UnloadSound(sample);
    }
  }
}

void FrontendExtrasList::Highlight(int item, bool on) {
  if (item >= 0 && item < kItems) ShowSwitchChild(items[item].Get(), on ? 1 : 0);
}

bool FrontendExtrasList::Update(float seconds) {
  if (frontend->thumbGrid && frontend->thumbGrid->visible) {
    frontend->thumbGrid->Update();
    return true;
  }
  if (frontend->musicList && frontend->musicList->visible) {
    frontend->musicList->Update();
    return true;
  }
  if (opening) {
    clock += seconds;
    Open();
  }
  if (closing) {
    clock += seconds;
    Close();
  }
  if (repeatDelay > 0) {
    --repeatDelay;
    return true;
  }
  App& app = *frontend->app;
  MemcardManager* manager = GetMemcardManager(app);
  if (!active || frontend->cameraMoving || (manager != nullptr && manager->active)) return true;
  const bool dialogShown = manager != nullptr && manager->dialog.visible;

  if (MenuInput(app, MenuCommand::Back)) {
    if (!dialogShown && !frontend->cameraMoving) {
      active = false;
      Close();
    }
    return true;
  }
  if (MenuInput(app, MenuCommand::Accept)) {
    if (!dialogShown) {
      if (selection == kMusic) {
        if (frontend->musicList) frontend->musicList->Show(2);
      } else if (frontend->thumbGrid) {
        frontend->thumbGrid->Show(selection == kMovies ? 1 : 3);
      }
      repeatDelay = kRepeatDelay;
    }
    return true;
  }
  int step = 0;
  if (MenuInput(app, MenuCommand::Up)) {
    step = -1;
  } else if (MenuInput(app, MenuCommand::Down)) {
    step = 1;
  }
  if (step != 0) {
    Highlight(selection, false);
    selection = (selection + step + kItems) % kItems;
    repeatDelay = kRepeatDelay;
    Highlight(selection, true);
    if (app.sound != nullptr) app.sound->PlaySound(scrollSound, false);
  }
  return true;
}

void FrontendExtrasList::Open() {
  if (!opening) {
    Highlight(selection, true);
    frontend->idleSuspended = true;
    opening = true;
    if (frontend->app->sound != nullptr) frontend->app->sound->PlaySound(goToSound, false);
    frontend->StartCameraMove(0);
    return;
  }
  if (frontend->cameraMoving) return;
  active = true;
  opening = false;
}

void FrontendExtrasList::Close() {
  if (!closing) {
    closing = true;
    frontend->idleSuspended = false;
    if (frontend->app->sound != nullptr) frontend->app->sound->PlaySound(goBackSound, false);
    active = false;
    frontend->currentMenu = FrontendSceneContext::Menu::kMain;
    frontend->StartCameraMove(1);
    return;
  }
  if (frontend->cameraMoving) return;
  if (frontend->mainMenu != nullptr) frontend->mainMenu->Activate();
  closing = false;
}

}  // namespace zov::game::app
