#include "app/IngameContext.h"

#include <cstdio>
#include <optional>
#include <string>

#include "app/BreakdownScreen.h"
#include "app/ErrorOverlay.h"
#include "app/MemcardManager.h"
#include "app/MemcardManagerBase.h"
#include "app/PauseMenu.h"
#include "app/PauseMenuList.h"
#include "audio/GameSound.h"
#include "base/GameGlobals.h"
#include "scene/StreamRequest.h"
#include "shell/Pad.h"
#include "world/LevelData.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"

namespace zov::game::app {

IngameContext::IngameContext(App* appIn) : Context(appIn, "Ingame") {}

void IngameContext::DeleteLevel() {
  if (loadedLevel == ownedLevel) loadedLevel = nullptr;
  delete ownedLevel;
  ownedLevel = nullptr;
}

input::Pad* IngameContext::ActivePad() const {
  if (app->padSet.active != nullptr) return app->padSet.active;
  return app->pads[0].get();
}

void IngameContext::ReportFailure(const std::string& name) {
  if (reportedFailure) return;
  reportedFailure = true;
  // The load's own error names the level first.
  if (loadedLevel != nullptr && !loadedLevel->error.empty()) {
    std::fprintf(stderr, "level %s\n", loadedLevel->error.c_str());
  } else if (name.empty()) {
    std::fprintf(stderr, "level: no level named\n");
  } else {
    std::fprintf(stderr, "level %s: cannot load\n", name.c_str());
  }
}

void IngameContext::OpenPauseMenu() {
  idleSeconds = 0.0f;
  if (app->pauseMenu) app->pauseMenu->Open();
}

bool IngameContext::EnterLevel() {
  leave = false;
  if (!app->pauseMenu) {
    app->pauseMenu = std::make_unique<PauseMenu>(app);
    app->pauseMenu->Load();
  }
  reportedFailure = false;
  std::string name = app->pendingLevel;
  if (!LoadLevel(name.c_str())) {
    // Without a Session nothing can run and the pause menu cannot open: report the level
    // and go back to the title menus instead of showing a black screen for ever. A save
    // that names no level comes here with an empty name.
    ReportFailure(name);
    RequestLeave("Frontend");
  }
  app->SetPendingLevel("");
  idleSeconds = 0.0f;
  return true;
}

bool IngameContext::Tick() {
  input::Pad* pad = ActivePad();
  BreakdownScreen* breakdown = app->breakdownScreen.get();
  if (breakdown != nullptr && breakdown->visible) {
    idleSeconds = 0.0f;
    if (pad != nullptr) pad->DecayLocks(255);
    breakdown->Update();
    return true;
  }

  if (app->pendingLevel[0] != '\0') {
    std::string name = app->pendingLevel;
    bool ok = LoadLevel(name.c_str());
    app->SetPendingLevel("");
    if (!ok) {
      ReportFailure(name);
      RequestLeave("Frontend");
      return false;
    }
  }

  Session* session = loadedLevel != nullptr ? loadedLevel->GetSession() : nullptr;
  if (session == nullptr) return Answer();

  if (!session->IsPlayable()) {
    idleSeconds = 0.0f;
    // The App's queue loads the level over many frames: a file the level cannot do without
    // shows up here, not as a failed LoadLevel. The dialogue scene, the last step, is not
    // one of them: without it the level plays without dialogue.
    if (session->request && session->request->GetState() == stream::Request::kMissing &&
        session->loadStep != Session::kLastLoadStep) {
      const std::optional<std::string>& path = session->request->GetPath();
      loadedLevel->error = loadedLevel->GetLevelData()->Name + ": missing " + (path ? *path : std::string("?"));
      ReportFailure(loadedLevel->GetLevelData()->Name);
      RequestLeave("Frontend");
      return false;
    }
    session->Tick();
    return Answer();
  }

  PauseMenu* pause = app->pauseMenu.get();
  Intermission& intermission = app->intermission;
  if (intermission.running) {
    idleSeconds = 0.0f;
    if (pad != nullptr) pad->DecayLocks(255);
    bool startHeld = pad != nullptr && pad->IsHeld(input::kButtonStart);
    if (!startHeld) intermissionStartReleased = true;
    bool skip = false;
    if (pad != nullptr && (!startHeld || intermissionStartReleased) &&
        (pad->WasPressed(input::kButtonStart) || pad->WasPressed(input::kButtonA)) && intermission.IsDone()) {
      intermission.Reset();
      intermissionStartReleased = false;
      if (pad->IsHeld(input::kButtonStart)) pad->Consume(input::kButtonStart);
      if (pad->IsHeld(input::kButtonA)) pad->Consume(input::kButtonA);
      skip = true;
    }
    if (!skip) intermission.Update();
    // Under a pause menu opened on the cutscene's first tick the rumble stays off when the
    // cutscene ends; the menu's close gives it back.
    if (pause != nullptr && pause->open && !intermission.running) app->padSet.SetRumbleEnabled(false, 0.0f);
    pauseStartReleased = false;
    if (intermission.running) return Answer();
  }

  bool memcardActive = app->memcardManager && app->memcardManager->active;
  if ((pause != nullptr && pause->open) || memcardActive) {
    idleSeconds = 0.0f;
    // A load from the pause menu marks the menu shut as it starts its fold and waits for the
    // fold to end; the menu's own update is what ends it (and resumes the sounds), so it
    // runs on until then, else the load and the game wait for ever.
    const bool folding = memcardActive && pause != nullptr && pause->list != nullptr && pause->list->closing;
    if (pause != nullptr && (pause->open || folding)) {
      if (pad != nullptr) pad->DecayLocks(255);
      pause->Update();
    }
    return Answer();
  }

  // An unplugged pad leaves the player without controls: its pause opens even while the
  // level's script forbids pausing, and shows which pad is out.
  if (app->padSet.active != nullptr && !app->padSet.active->present) OpenPauseMenu();

  // The level's script may forbid the pause (ZsDisablePausing) for a stretch of play: start
  // then does not open it, and a press held over the stretch's end must be released first.
  // The idle count runs on and opens the pause once the script allows it again.
  const LevelData* level = loadedLevel->GetLevelData();
  const bool pausingAllowed = level == nullptr || level->PausingEnabled;
  if (pad != nullptr) {
    if (!pad->IsHeld(input::kButtonStart)) {
      pauseStartReleased = true;
    } else if (!pausingAllowed) {
      pauseStartReleased = false;
    } else if (pauseStartReleased) {
      OpenPauseMenu();
    }
  }

  bool allIdle = true;
  for (input::Pad* each : app->padSet.pads) {
    if (each != nullptr && each->present && !each->IsIdle()) allIdle = false;
  }
  if (allIdle) {
    idleSeconds += TickLength;
    if (idleSeconds > 1800.0f && pausingAllowed) OpenPauseMenu();
  } else {
    idleSeconds = 0.0f;
  }

  session->Tick();
  return Answer();
}

void IngameContext::DrawLevel(float /*frameDelta*/) {
  Session* session = loadedLevel != nullptr ? loadedLevel->GetSession() : nullptr;
  if (session != nullptr) session->Draw(app->frameDelta);

  PauseMenu* pause = app->pauseMenu.get();
  BreakdownScreen* breakdown = app->breakdownScreen.get();
  bool pauseOpen = pause != nullptr && pause->open;
  bool memcardActive = app->memcardManager && app->memcardManager->active;
  bool breakdownVisible = breakdown != nullptr && breakdown->visible;
  input::Pad* active = app->padSet.active;
  if ((pauseOpen || memcardActive || breakdownVisible) && active != nullptr && !active->present) {
    if (ErrorOverlay* overlay = GetErrorOverlay(*app)) overlay->Show("ERRCTRLINGAME", active->index + 1);
  }

  app->cheatInput.enabled = true;
  if (pauseOpen) {
    app->cheatInput.enabled = false;
    pause->Draw();
  }
  if (breakdownVisible) {
    app->cheatInput.enabled = false;
    breakdown->Draw();
  }
}

void IngameContext::LeaveLevel() {
  app->cheatInput.enabled = false;
  UnloadLevel();
  // The progress a level was to start from or carry on (a loaded save's, a level end's) is
  // for that level alone: one that could not load leaves it behind, and the front end's new
  // game would start from it. The front end's load brings its own.
  app->progressText = ProgressTextSlot{};
  // A level quit from the pause menu leaves its voices paused, and the next resume of the
  // sound (a movie in the front end) would play them there: every voice ends with the level.
  // Its samples go too, whichever screen comes next (the front end, the death screen), as
  // the next level's load would take them: the menus that outlive the level load theirs
  // again when they show.
  if (app->sound != nullptr) {
    app->sound->StopAllSounds();
    app->sound->UnloadAll();
  }
}

void IngameContext::CloseLevelHolds() {
  // A level event on the tick the pause menu opened (a death, the level's end) leaves the
  // level under the open menu. The menu goes with the level, as the quit takes it down.
  if (PauseMenu* pause = app->pauseMenu.get(); pause != nullptr && pause->open) {
    if (pause->list != nullptr) pause->list->Deactivate();
    pause->CloseNow();
  }
  // A cutscene started in the script run that ended the level would play on into the next
  // one: it ends as a skip ends it.
  if (app->intermission.running || app->intermission.movie) app->intermission.Reset();
  intermissionStartReleased = false;
}

void IngameContext::UnloadLevel() {
  if (loadedLevel == nullptr) return;
  // The voices the pause menu paused end with the level.
  const bool paused = app->pauseMenu != nullptr && app->pauseMenu->open;
  CloseLevelHolds();
  if (paused && app->sound != nullptr) app->sound->StopAllSounds();
  if (LevelData* level = loadedLevel->GetLevelData()) app->lives = level->Lives;
  // Forced: the pause menu (a quit) or a cutscene may have switched the rumble off, which
  // keeps the motors; kept, they would run again when the next level's load switches it on.
  if (input::Pad* pad = ActivePad()) pad->SetRumble(0.0f, 0.0f, true);
  app->padSet.SetRumbleEnabled(false, 0.0f);
  app->padSet.Update(TickLength, app->services.getPadState);
  if (input::Pad* pad = ActivePad()) pad->DecayLocks(255);
  if (loadedLevel == ownedLevel) DeleteLevel();
  loadedLevel = nullptr;
}

bool IngameContext::LoadLevel(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  UnloadLevel();
  app->ClearScreen();
  if (app->sound != nullptr) app->sound->UnloadAll();

  DeleteLevel();
  ownedLevel = new LoadedLevel();
  loadedLevel = ownedLevel;

  host.pads = &app->padSet;
  host.intermission = &app->intermission;
  host.service = &app->streamService;
  host.dialogue = app->dialogueDisplay;
  host.progressText = &app->progressText;
  host.lineOfSight = &app->lineOfSight;

  LevelLoadOptions options;
  options.readFile = app->services.readFile;
  options.renderer = app->services.renderer;
  options.textDatabase = app->textDatabase.get();
  options.sound = app->sound;
  options.gameFlow = true;
  options.maxPumpSteps = 100000;
  options.host = &host;
  options.isPaused = [this] { return app->pauseMenu != nullptr && app->pauseMenu->open; };
  // Every sound went with the old level: the menus that stay up over levels load theirs
  // again when the level reaches its effects scene, after its own first sounds.
  options.onLoadEffects = [this] {
    if (MemcardManager* manager = GetMemcardManager(*app)) manager->LoadSounds();
    if (app->pauseMenu) app->pauseMenu->ReloadSounds();
  };

  LevelData* level = loadedLevel->GetLevelData();
  level->SwitchContextCallback = [this](const char* context) { RequestLeave(context); };
  level->LevelFinishedCallback = [this](const char* next, int seconds) {
    app->FinishLevel(loadedLevel != nullptr ? loadedLevel->GetLevelData() : nullptr, next, seconds);
  };
  level->PendingLevelCallback = [this](const char* next) { app->SetPendingLevel(next); };

  bool ok = game::LoadLevel(name, std::move(options), *loadedLevel);
  if (ok) {
    idleSeconds = 0.0f;
    reportedFailure = false;
  }
  return ok;
}

}  // namespace zov::game::app
