/*
 * Runs the pause menu's item list as a small state machine. Open starts the fold-in, and repeated
 * calls to Update move the clock and read input once the list is active. Options and load give the
 * focus away through Deactivate, and the list ignores input until Activate brings it back. Resume
 * and Back run the fold-out, whose end asks the owner to close, while a confirmed quit closes the
 * menu at once.
 */
#include "app/PauseMenuList.h"

#include "app/DialogMenu.h"
#include "app/IngameContext.h"
#include "app/MemcardManager.h"
#include "app/MenuInput.h"
#include "app/MenuMode.h"
#include "app/MenuScene.h"
#include "app/PauseLoadPanel.h"
#include "app/PauseMenu.h"
#include "app/PauseOptionsPanel.h"
#include "base/GameGlobals.h"
#include "gamedata/TextDatabase.h"
#include "scene/NiNode.h"
#include "scene/NiSwitchNode.h"
#include "shell/App.h"
#include "shell/Pad.h"

namespace zov::game::app {

namespace {

App* OwnerApp(PauseMenu* owner) { return owner != nullptr ? owner->app : nullptr; }

}  // namespace

// Handle 0 counts as no sound, so calls made before LoadSounds stay silent.
void PauseMenuList::Play(sound::GameSound::SampleHandle sample) {
  App* app = OwnerApp(owner);
  if (app != nullptr && app->sound != nullptr && sample != 0) app->sound->PlaySound(sample, false);
}

void PauseMenuList::LoadSounds() {
  App* app = OwnerApp(owner);
  if (app == nullptr || app->sound == nullptr) return;
  scrollSound = app->sound->LoadSound("sounds/menu/scroll.wav", false);
  selectSound = app->sound->LoadSound("sounds/menu/select.wav", false);
  foldUpSound = app->sound->LoadSound("sounds/menu/pause_fold_up.wav", false);
  limitSound = app->sound->LoadSound("sounds/menu/scrolllimit.wav", false);
  foldDownSound = app->sound->LoadSound("sounds/menu/pause_fold_down.wav", false);
}

void PauseMenuList::Highlight(int item, bool on) {
  if (item >= 0 && item < 4) ShowSwitchChild(items[item].Get(), on ? 1 : 0);
}

void PauseMenuList::HighlightNone() {
  for (int i = 0; i < 4; ++i) Highlight(i, false);
}

void PauseMenuList::UpdateFold(float time) {
  if (foldNode) foldNode->UpdateDownward(time, true);
}

// Input stays off after this call: Update sets active once the clock would pass kUnfolded.
void PauseMenuList::Open() {
  clock = 0.0f;
  HighlightNone();
  selection = kResume;
  Highlight(kResume, true);
  opening = true;
  Play(foldDownSound);
}

void PauseMenuList::Activate() {
  Highlight(selection, true);
  active = true;
  closing = false;
  // Update counts this down before it looks at input, so the press that ended a panel does not
  // also act on the list.
  delay = 10;
  if (App* app = OwnerApp(owner)) app->padSet.Update(TickLength, app->services.getPadState);
}

// Both fold flags are cleared, so a leaving caller must call StartFoldOut after this; the other
// way round the fold-out would be cancelled and the menu would stay open.
void PauseMenuList::Deactivate() {
  Highlight(selection, false);
  active = false;
  opening = false;
  closing = false;
  delay = 10;
}

void PauseMenuList::StartFoldOut() {
  // A repeated call during the fold-out must not set the clock back or restart the backdrop fade.
  if (!closing) {
    clock = kFoldOutStart;
    HighlightNone();
    UpdateFold(clock);
    closing = true;
    Play(foldUpSound);
    if (owner != nullptr) {
      owner->fadingOut = true;
      owner->fadingIn = false;
      owner->SetBackdropAlpha(PauseMenu::kBackdropMax);
    }
  }
  active = false;
}

bool PauseMenuList::Update(float seconds) {
  App* app = OwnerApp(owner);
  if (opening) {
    // The limit is tested before the step is added: at clock 0.22 a step of 0.01 would give 0.23,
    // past 0.2283333, so the list becomes active and the clock stays at 0.22.
    if (clock + seconds > kUnfolded) {
      MenuMode = 3;
      Highlight(selection, true);
      active = true;
      opening = false;
      closing = false;
      delay = 10;
      if (app != nullptr) app->padSet.Update(TickLength, app->services.getPadState);
    } else {
      clock += seconds;
    }
    return true;
  }
  if (closing) {
    if (clock + seconds > kFoldOutEnd) {
      Highlight(selection, false);
      // The flags go down before RequestClose, which waits as long as something still folds.
      active = opening = closing = false;
      delay = 10;
      PauseLoadPanel* panel = owner != nullptr ? owner->loadPanel : nullptr;
      // A choice waiting in the load panel turns this close into a switch to the "Ingame" context.
      // The flag is cleared so that the next fold-out is an ordinary one.
      if (panel != nullptr && panel->chosen) {
        if (app != nullptr) app->RequestContext("Ingame");
        owner->RequestClose();
        panel->chosen = false;
        return false;
      }
      if (owner != nullptr) owner->RequestClose();
    } else {
      clock += seconds;
    }
    return true;
  }
  if (!active || app == nullptr) return true;
  if (delay > 0) {
    --delay;
    return true;
  }

  MemcardManager* manager = GetMemcardManager(*app);
  // The dialog blocks the list in two phases. While the question stands, answers are read once the
  // dialog is idle; after an answer quitState has changed, but the list still waits here until the
  // closing dialog is idle again.
  if (quitState == kAsking || (manager != nullptr && !manager->dialog.IsIdle())) {
    if (manager == nullptr || !manager->dialog.IsIdle()) return true;
    if (MenuInput(*app, MenuCommand::Left)) {
      manager->dialog.Select(DialogMenu::kYes);
    } else if (MenuInput(*app, MenuCommand::Right)) {
      manager->dialog.Select(DialogMenu::kNo);
    } else if (MenuInput(*app, MenuCommand::Accept)) {
      quitState = manager->dialog.selection == DialogMenu::kYes ? kConfirmed : kNoQuestion;
      manager->PlaySelectSound();
      manager->dialog.Close();
    }
    return true;
  }

  // Quitting skips the fold-out, so the list is put back to its first item and fold time 0 by
  // hand. Without the reset of quitState the next active update would quit again.
  if (quitState == kConfirmed) {
    if (app->ingameContext != nullptr) app->ingameContext->RequestLeave("Frontend");
    app->SetPendingLevel("");
    clock = 0.0f;
    if (owner != nullptr) owner->CloseNow();
    selection = kResume;
    HighlightNone();
    UpdateFold(0.0f);
    quitState = kNoQuestion;
    active = false;
    return true;
  }

  if (MenuInput(*app, MenuCommand::Up) || MenuInput(*app, MenuCommand::Down)) {
    bool up = MenuInput(*app, MenuCommand::Up);
    Highlight(selection, false);
    // Adding 3 steps up without a negative operand: from 0 it gives 3, the quit item, and stepping
    // down from 3 gives 0.
    selection = up ? (selection + 3) % 4 : (selection + 1) % 4;
    Highlight(selection, true);
    Play(scrollSound);
    delay = 10;
  } else if (MenuInput(*app, MenuCommand::Back)) {
    Deactivate();
    delay = 10;
    StartFoldOut();
  } else if (MenuInput(*app, MenuCommand::Accept)) {
    input::Pad* pad = app->padSet.active != nullptr ? app->padSet.active : app->pads[0].get();
    if (pad != nullptr) pad->Consume(pad->IsHeld(input::kButtonA) ? input::kButtonA : input::kButtonStart);
    PauseOptionsPanel* options = owner != nullptr ? owner->optionsPanel : nullptr;
    PauseLoadPanel* load = owner != nullptr ? owner->loadPanel : nullptr;
    switch (selection) {
      case kResume:
        Deactivate();
        Play(selectSound);
        Play(foldUpSound);
        StartFoldOut();
        break;
      case kOptions:
        if (options == nullptr || !(options->appearing || options->disappearing)) {
          Highlight(kOptions, false);
          if (options != nullptr) options->Appear();
          Play(selectSound);
          Deactivate();
        }
        break;
      case kLoad:
        if (load == nullptr || !(load->appearing || load->disappearing)) {
          Highlight(kLoad, false);
          if (manager != nullptr) manager->StartLoad();
          Play(selectSound);
          Deactivate();
        }
        break;
      // The list stays active, since later updates read the answer here. No is preselected, so
      // Accept alone does not quit.
      default:
        if (manager != nullptr) {
          const char16_t* question =
              app->textDatabase ? app->textDatabase->Lookup("BD_CONFIRM_QUIT", texts) : nullptr;
          manager->dialog.ShowText(question);
          manager->dialog.SetOptionTexts(1, 2);
          manager->dialog.Select(DialogMenu::kNo);
          manager->dialog.Open();
        }
        quitState = kAsking;
        break;
    }
  }
  return true;
}

}  // namespace zov::game::app
