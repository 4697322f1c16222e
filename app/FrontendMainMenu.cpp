/*
 * Runs the front end's main menu one tick at a time. Update reads the pads, moves the highlight
 * and turns an accept into a choice. The choice goes straight to Select when no memory-card flow
 * is left to run or there is no manager; otherwise it waits in pendingSelection while FinishFlow
 * takes the flows one after another and then selects it. The flow states live outside the class
 * and outlast one menu: 0 is not run, 1 is running, 2 is finished. Select opens a panel, which
 * hands the focus back through Activate, or starts the countdown that Update runs down to the
 * level request.
 */
#include "app/FrontendMainMenu.h"

#include "app/FrontendExtrasList.h"
#include "app/FrontendLoadPanel.h"
#include "app/FrontendOptionsPanel.h"
#include "app/FrontendSceneContext.h"
#include "app/MemcardManager.h"
#include "app/MenuInput.h"
#include "app/MenuMode.h"
#include "app/MenuScene.h"
#include "scene/NiSwitchNode.h"
#include "shell/App.h"
#include "shell/Pad.h"

namespace zov::game::app {

namespace {

constexpr const char* kMainItemNames[FrontendMainMenu::kItems] = {"main_newgamenull", "main_optionsnull",
                                                              "main_continuenull", "main_extras"};

// A state of 1 counts as run too: this asks whether a flow still has to be started, not whether it
// has finished.
bool FlowsAllRun() { return OptionsLoadState != 0 && ExtrasLoadState != 0 && BootCheckState != 0; }

}  // namespace

FrontendMainMenu::FrontendMainMenu(FrontendSceneContext* frontendIn) : frontend(frontendIn) {
  if (frontend == nullptr) return;
  for (int i = 0; i < kItems; ++i) items[i] = FindMenuNode<ni::NiSwitchNode>(frontend->root.Get(), kMainItemNames[i]);
  if (sound::GameSound* sound = frontend->app->sound) {
    scrollSound = sound->LoadSound("sounds/menu/scroll.wav", false);
    selectSound = sound->LoadSound("sounds/menu/select.wav", false);
    goToSound = sound->LoadSound("sounds/menu/go_to.wav", false);
  }
}

// Handle 0 marks a sample that was not loaded. The front end and its sound system must still exist
// here.
FrontendMainMenu::~FrontendMainMenu() {
  if (frontend == nullptr) return;
  if (sound::GameSound* sound = frontend->app->sound) {
    for (sound::GameSound::SampleHandle sample : {scrollSound, selectSound, goToSound}) {
      if (sample != 0) sound->UnloadSound(sample);
    }
  }
}

void FrontendMainMenu::Highlight(bool on) {
  if (selection >= 0 && selection < kItems) ShowSwitchChild(items[selection].Get(), on ? 1 : 0);
}

void FrontendMainMenu::Activate() {
  active = true;
  Highlight(true);
}

bool FrontendMainMenu::Update() {
  if (frontend == nullptr) return true;
  App& app = *frontend->app;
  // Select sets the count after this test has passed, so with a count of 5 the next four ticks
  // only hold the menu dark and the fifth requests the level.
  if (newGameCountdown > 0) {
    if (--newGameCountdown == 0) {
      app.RequestContext("Ingame");
      app.SetPendingLevel("Level1-1");
      frontend->keepRunning = false;
      return false;
    }
    active = false;
    Highlight(false);
    return true;
  }
  if (!active) return true;
  // The delay holds back the whole menu, flow handling included, so a flow that ends during these
  // ticks is noticed once they are over.
  if (repeatDelay > 0) {
    --repeatDelay;
    return true;
  }

  MemcardManager* manager = GetMemcardManager(app);
  const bool managerActive = manager != nullptr && manager->active;
  // A flow has ended when its state is still 1 but the manager is no longer active. A null manager
  // counts as ended, so the chain can't hang without one.
  if (!managerActive && (OptionsLoadState == 1 || ExtrasLoadState == 1 || BootCheckState == 1)) {
    FinishFlow();
  }

  if (MenuMode != 0) return true;
  if (MenuInput(app, MenuCommand::Up)) {
    Move(-1);
  } else if (MenuInput(app, MenuCommand::Down)) {
    Move(1);
  }

  // The manager's state is read again because FinishFlow may have started the next flow a few
  // lines above.
  if (!MenuInput(app, MenuCommand::Accept) || (manager != nullptr && manager->active)) return true;
  if (frontend->cameraMoving) {
    repeatDelay = kRepeatDelay;
    return true;
  }
  // The press is consumed so that it is not taken a second time. Start is assumed when A is not
  // held.
  input::Pad* pad = app.padSet.active != nullptr ? app.padSet.active : app.pads[0].get();
  if (pad != nullptr) pad->Consume(pad->IsHeld(input::kButtonA) ? input::kButtonA : input::kButtonStart);
  if (FlowsAllRun() || manager == nullptr) {
    Select(selection);
    return true;
  }
  acceptingPad = pad;
  // The options on the card are read again before the first choice; without them the
  // extras come first.
  if (OptionsLoadState == 0 && manager->FindSaveFile("Zentrova Options", "Options.dat", nullptr)) {
    pendingSelection = selection;
    manager->StartOptionsLoad();
    OptionsLoadState = 1;
  } else if (ExtrasLoadState == 0) {
    pendingSelection = selection;
    ExtrasLoadState = 1;
    manager->StartExtrasLoad();
  } else if (BootCheckState == 0 && selection == kNewGame) {
    pendingSelection = kNewGame;
    BootCheckState = 1;
    manager->StartBootCheck();
  } else {
    Select(selection);
  }
  return true;
}

// Moves on by one flow per call. For a new game chosen first, options go 1 to 2 and extras start;
// on the next call extras go to 2 and the boot check starts; on the third the boot check goes to 2
// and the game is selected.
void FrontendMainMenu::FinishFlow() {
  MemcardManager* manager = GetMemcardManager(*frontend->app);
  if (OptionsLoadState == 1) {
    OptionsLoadState = 2;
    if (ExtrasLoadState == 0) {
      ExtrasLoadState = 1;
      if (manager != nullptr) manager->StartExtrasLoad();
    } else {
      BootCheckOrSelect();
    }
  } else if (ExtrasLoadState == 1) {
    ExtrasLoadState = 2;
    BootCheckOrSelect();
  } else if (BootCheckState == 1) {
    BootCheckState = 2;
    if (ExtrasLoadState != 0) {
      Select(pendingSelection);
      // The pad that accepted becomes the active one again, since the active pad may have changed
      // while the flow ran.
      if (acceptingPad != nullptr) frontend->app->padSet.active = acceptingPad;
    } else {
      ExtrasLoadState = 1;
      if (manager != nullptr) manager->StartExtrasLoad();
    }
  }
}

void FrontendMainMenu::BootCheckOrSelect() {
  if (BootCheckState == 0 && pendingSelection == kNewGame) {
    BootCheckState = 1;
    if (MemcardManager* manager = GetMemcardManager(*frontend->app)) manager->StartBootCheck();
  } else {
    Select(pendingSelection);
  }
}

void FrontendMainMenu::Move(int step) {
  Highlight(false);
  // Adding kItems keeps the remainder from going negative: up from 0 gives (0 - 1 + 4) % 4 = 3,
  // down from 3 gives 8 % 4 = 0.
  selection = (selection + step + kItems) % kItems;
  Highlight(true);
  if (sound::GameSound* sound = frontend->app->sound) sound->PlaySound(scrollSound, false);
  repeatDelay = kRepeatDelay;
}

// A choice made while the input is locked is dropped, not queued. The menu gives up its focus
// before a panel appears, so the two don't read the same input.
void FrontendMainMenu::Select(int item) {
  if (frontend == nullptr || frontend->inputLocked) return;
  App& app = *frontend->app;
  switch (item) {
    case kNewGame:
      if (app.sound != nullptr) app.sound->PlaySound(selectSound, false);
      newGameCountdown = kNewGameTicks;
      break;
    case kOptions:
      frontend->currentMenu = FrontendSceneContext::Menu::kOptions;
      active = false;
      Highlight(false);
      if (frontend->optionsPanel) frontend->optionsPanel->Appear();
      break;
    case kContinue:
      frontend->currentMenu = FrontendSceneContext::Menu::kLoad;
      if (MemcardManager* manager = GetMemcardManager(app)) manager->StartLoad();
      active = false;
      Highlight(false);
      if (frontend->ownLoadPanel) frontend->ownLoadPanel->Appear();
      break;
    case kExtras:
      frontend->currentMenu = FrontendSceneContext::Menu::kExtras;
      active = false;
      Highlight(false);
      if (frontend->extrasList) frontend->extrasList->Open();
      break;
    default:
      // Reached with pendingSelection at -1, when a flow ended without a choice behind it: the
      // menu just takes the focus again.
      if (frontend->currentMenu == FrontendSceneContext::Menu::kMain) Activate();
      break;
  }
}

}  // namespace zov::game::app
