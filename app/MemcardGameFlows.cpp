// The memory-card flows over the game saves: the in-game save from the level breakdown
// screen, and loading a saved game from the front end or the pause menu.
#include <algorithm>

#include "app/BreakdownScreen.h"
#include "app/FlowKit.h"
#include "app/FrontendContext.h"
#include "app/FrontendLoadPanel.h"
#include "app/MenuMode.h"
#include "app/PauseLoadPanel.h"
#include "app/PauseMenu.h"
#include "app/PauseMenuList.h"
#include "app/SaveStorage.h"
#include "app/SaveText.h"
#include "base/ReportNotPorted.h"
#include "shell/LevelProgress.h"

namespace zov::game::app {

using namespace flow;

namespace {

// In-game save.

class IsExitPoint : public FlowState {
 public:
  explicit IsExitPoint(MemcardManager& m) : FlowState(m, kIsExitPoint) {}
  // The manager calls Enter again on each tick until the phase changes, so step splits it in two:
  // the first call starts the panel folding away, later ones wait until it has stopped moving. A
  // panel that is not in kShown has nothing to fold and goes straight to Exit.
  void Enter() override {
    SavePanel& panel = manager.savePanel;
    if (step == 0) {
      step = 1;
      if (panel.state == SavePanel::kShown) {
        panel.Show(SavePanel::kDisappear);
      } else {
        phase = kExit;
      }
    } else if (!panel.moving) {
      step = 0;
      phase = kExit;
    }
  }
  void Update() override {}
  void Exit() override {
    manager.savePanel.state = SavePanel::kNeverShown;
    MenuMode = 4;
    manager.active = false;
    // A state can be deleted inside its own operation, so Finish stays the last statement: no
    // member may be touched after it.
    Finish();
  }
  int step = 0;
};

class IsMessagePrompt : public OkPrompt {
 public:
  IsMessagePrompt(MemcardManager& m, const char* key)
      : OkPrompt(m, std::string(key) == "MEMCARD_007" ? kIsMessagePromptSaved : kIsMessagePromptFailed, key,
                 "MEMHINT_001") {}
  void Update() override {
    if (AcceptPads(manager)) {
      manager.PlaySelectSound();
      MoveTo(Make<IsExitPoint>(manager));
    }
  }
};

// Stores the game and then the extras over several ticks. Step 0 starts the game save; step 1
// waits for it, drops the save it replaces and starts the extras; the last step waits for these
// and for the minimum time. One ioStatus serves both writes, so the second may not start before
// the first has left kIoBusy.
class IsSaving : public DialogState {
 public:
  static constexpr std::int64_t kMinimumSeconds = 3;

  explicit IsSaving(MemcardManager& m) : DialogState(m, kIsSaving) { promptKey = "MEMCARD_005"; }
  void Update() override {
    App& app = *manager.app;
    switch (savingStep) {
      case 0:
        start = app.elapsed;
        savingStep = 1;
        // savingStep moves on before the call because Fail sets it back to 0; the other way round
        // a failed start would leave it at 1.
        if (!manager.WriteGameSave()) Fail("MEMCARD_006");
        return;
      case 1:
        if (manager.ioStatus == MemcardManager::kIoBusy) return;
        if (manager.ioStatus == MemcardManager::kIoFailed) return Fail("MEMCARD_006");
        savingStep = 2;
        DropReplacedSave();
        WriteExtras();
        return;
      default:
        // The limit is in ticks: at 60 ticks a second the message stays for at least 180 of them,
        // even when both writes finish sooner. A failure of the game save in step 1 does not wait
        // for this.
        if (app.elapsed - start < kMinimumSeconds * static_cast<std::int64_t>(app.ticksPerSecond)) return;
        if (manager.ioStatus == MemcardManager::kIoBusy) return;
        if (manager.ioStatus == MemcardManager::kIoFailed) {
          MoveTo(Make<IsMessagePrompt>(manager, "MEMCARD_055"));
          return;
        }
        if (app.breakdownScreen) app.breakdownScreen->saved = true;
        MoveTo(Make<IsMessagePrompt>(manager, "MEMCARD_007"));
        return;
    }
  }

 private:
  void Fail(const char* key) {
    savingStep = 0;
    manager.overwriteName.reset();
    MoveTo(Make<IsMessagePrompt>(manager, key));
  }
  // A save written under a new name replaces the chosen one only now that it is stored.
  void DropReplacedSave() {
    // A new save of the same name has taken the old one's place, so deleting by that name would
    // destroy what was just written.
    if (manager.overwriteName && *manager.overwriteName != manager.gameSaveName) {
      manager.DeleteListedSave(*manager.overwriteName, manager.overwritePath);
    }
    manager.overwriteName.reset();
  }
  // Stored and current progress are merged so that neither wipes out the other: a result of -1
  // here and 80 in the store gives 80, and 95 against 80 also gives 80, the lower one. When no
  // extras are found or they fail to load, the App's own progress is written as it is.
  void WriteExtras() {
    App& app = *manager.app;
    LevelProgress stored;
    InitLevelProgress(stored);
    LevelProgress merged = app.levelProgress;
    if (manager.FindSaveFile("Zentrova Extras", "Unlock.dat", nullptr) && manager.LoadExtras(stored)) {
      MemcardManager::MergeProgress(stored, merged);
    }
    app.levelProgress = merged;
    if (!manager.SaveExtras(merged)) Fail("MEMCARD_055");
  }

  int savingStep = 0;
  std::int64_t start = 0;
};

class IsSavegameListPrompt;

class IsConfirmOverwritePrompt : public YesNoPrompt {
 public:
  explicit IsConfirmOverwritePrompt(MemcardManager& m)
      : YesNoPrompt(m, kIsConfirmOverwritePrompt, "MEMCARD_016", "MEMHINT_002") {}
  void Update() override;
};

class IsSavegameListPrompt : public PassState {
 public:
  explicit IsSavegameListPrompt(MemcardManager& m) : PassState(m, kIsSavegameListPrompt) {}
  void Enter() override { phase = kUpdate; }
  void Update() override {
    if (UpPads(manager)) manager.MoveSaveCursorUp();
    if (DownPads(manager)) manager.MoveSaveCursorDown();
    if (AcceptPads(manager)) {
      manager.PlaySelectSound();
      SaveListEntry* entry = manager.CurrentSaveEntry();
      if (entry == nullptr) {
        ReportNotPorted("memory cards: the save list's accept without an entry (0x000E1630 on null)");
      } else if (entry->level) {
        // AddNewSaveEntry sets a level and BuildSaveList does not, so this is the new-save row. It
        // replaces nothing and needs no question.
        MoveTo(Make<IsSaving>(manager));
      } else {
        MoveTo(Make<IsConfirmOverwritePrompt>(manager));
      }
    } else if (BackPads(manager)) {
      MoveTo(Make<IsExitPoint>(manager));
    }
  }
};

void IsConfirmOverwritePrompt::Update() {
  if (AcceptPads(manager)) {
    if (SecondSelected()) {
      MoveTo(Make<IsSavegameListPrompt>(manager));
      return;
    }
    if (FirstSelected()) {
      manager.PlaySelectSound();
      // Nothing is deleted yet: the chosen save goes once its replacement is stored.
      SaveListEntry* entry = manager.CurrentSaveEntry();
      // The last argument asks for the check alone: a choice that cannot be told apart by name and
      // path stops here, before anything is written.
      if (entry != nullptr && manager.DeleteListedSave(entry->name, entry->path, true) == SaveErrorNone) {
        // Name and path are copied first, because RemoveSaveEntry destroys the entry they belong
        // to.
        manager.overwriteName = entry->name;
        manager.overwritePath = entry->path;
        manager.RemoveSaveEntry(entry);
        MoveTo(Make<IsSaving>(manager));
      } else {
        MoveTo(Make<IsMessagePrompt>(manager, "MEMCARD_006"));
      }
      return;
    }
  }
  LeftRightSelect(manager);
}

class IsLoadGames : public PassState {
 public:
  explicit IsLoadGames(MemcardManager& m) : PassState(m, kIsLoadGames) {}
  void Enter() override {
    // Enter spans several ticks: the first call brings the panel up if needed, the next ones wait
    // for its delay to run out. CurrentSaveEntry answers null while that delay lasts, so no row
    // could be chosen earlier.
    if (step == 0) {
      if (manager.savePanel.state != SavePanel::kShown) manager.savePanel.Show(SavePanel::kAppear);
      step = 1;
      return;
    }
    if (manager.savePanel.delay > 0.0f) return;
    manager.ClearSaveList();
    // The new-save entry goes in before BuildSaveList appends the stored ones, which keeps it at
    // index 0, the row highlighted at the start. Without room for another save it is left out, and
    // the player can only replace an existing one.
    if (manager.HasRoomForGameSave()) manager.AddNewSaveEntry();
    manager.ResetSavePanelRows();
    step = 0;
    phase = kUpdate;
  }
  void Update() override {
    manager.BuildSaveList();
    manager.RefreshSavePanel();
    manager.ResetSavePanelRows();
    MoveTo(Make<IsSavegameListPrompt>(manager));
  }
  int step = 0;
};

class IsIsCardFull : public PassState {
 public:
  explicit IsIsCardFull(MemcardManager& m) : PassState(m, kIsIsCardFull) {}
  void Enter() override {
    // The list is of use if a new save fits or an old one can be replaced; with neither the flow
    // goes straight to its exit.
    if (manager.HasRoomForGameSave() || manager.CountGameSaves() > 0) {
      MoveTo(Make<IsLoadGames>(manager));
    } else {
      MoveTo(Make<IsExitPoint>(manager));
    }
  }
};

class IsEntryPoint : public PassState {
 public:
  explicit IsEntryPoint(MemcardManager& m) : PassState(m, kIsEntryPoint) {}
  void Enter() override { MoveTo(Make<IsIsCardFull>(manager)); }
};

// Load.

LoadPanel* PanelOfPlace(MemcardManager& m) {
  // The pause menu's panel serves in game, the front end's otherwise. Null comes back when the App
  // or the owner of that panel does not exist.
  if (m.app == nullptr) return nullptr;
  if (m.IsIngame()) return m.app->pauseMenu ? m.app->pauseMenu->loadPanel : nullptr;
  return m.app->frontendContext != nullptr ? m.app->frontendContext->loadPanel : nullptr;
}

// Adds the load panel to a state base. Arguments after the panel are handed on to Base's
// constructor, so a derived state passes just its id; in panel(panel) the outer name is the member
// and the inner one the parameter.
template <class Base>
class WithPanel : public Base {
 public:
  template <class... Args>
  WithPanel(MemcardManager& m, LoadPanel* panel, Args&&... args) : Base(m, std::forward<Args>(args)...), panel(panel) {}
  LoadPanel* panel;
};

class LPromptOk : public LPrompt {
 public:
  LPromptOk(MemcardManager& m, LoadPanel* panel, std::uint32_t id, const char* key, const char* hint)
      : LPrompt(m, id) {
    loadPanel = panel;
    promptKey = key;
    hintKey = hint;
  }
  void Enter() override {
    // Enter can run on several ticks while the phase stays kEnter; the flag makes the text and the
    // selection be set once per state.
    if (!panelTextsSet) {
      manager.dialog.SetOkText(6);
      manager.dialog.Select(DialogMenu::kOk);
      panelTextsSet = true;
    }
    DialogState::Enter();
  }
};

class LPromptYesNo : public LPrompt {
 public:
  LPromptYesNo(MemcardManager& m, LoadPanel* panel, std::uint32_t id, const char* key, const char* hint)
      : LPrompt(m, id) {
    loadPanel = panel;
    promptKey = key;
    hintKey = hint;
  }
  // No is preselected, so an accept pressed at once takes the branch back to the list and neither
  // loads over a running game nor deletes a save.
  void Enter() override {
    if (!panelTextsSet) {
      manager.dialog.SetOptionTexts(1, 2);
      manager.dialog.Select(DialogMenu::kNo);
      panelTextsSet = true;
    }
    DialogState::Enter();
  }
  bool FirstSelected() const { return manager.dialog.selection == DialogMenu::kYes; }
  bool SecondSelected() const { return manager.dialog.selection == DialogMenu::kNo; }
};

class IlExitPoint : public FlowState {
 public:
  explicit IlExitPoint(MemcardManager& m) : FlowState(m, kIlExitPoint) {}
  // Polled until the panel is gone: an active one is told to disappear, a disappearing one is
  // waited for, and only then is it deactivated and the phase moved on.
  void Enter() override {
    MenuMode = manager.loadMenuMode;
    PauseMenu* pause = manager.app->pauseMenu.get();
    LoadPanel* panel = pause != nullptr ? pause->loadPanel : nullptr;
    if (panel != nullptr) {
      if (panel->active) {
        panel->Disappear();
        return;
      }
      if (panel->disappearing) return;
      panel->Deactivate();
    }
    phase = kExit;
  }
  void Update() override {}
  void Exit() override {
    App& app = *manager.app;
    // A loaded level makes this take several ticks. The first call folds out an open pause menu
    // and clears its open flag, later calls wait while the list is closing, and the last hands the
    // level over. loadedLevel stays set until then, since it brings each call back into this
    // branch.
    if (manager.loadedLevel) {
      PauseMenu* pause = app.pauseMenu.get();
      PauseMenuList* items = pause != nullptr ? pause->list : nullptr;
      if (pause != nullptr && pause->open) {
        if (items != nullptr && !items->closing) items->StartFoldOut();
        // The menu no longer draws: its labels (and their title on the save panel) go now.
        if (pause->labels) pause->labels->Clear();
        pause->open = false;
        return;
      }
      if (items != nullptr && items->closing) return;
      if (items != nullptr) items->selection = 0;
      app.SetPendingLevel(manager.loadedLevel->c_str());
      manager.loadedLevel.reset();
    }
    MenuMode = manager.loadMenuMode;
    manager.active = false;
    Finish();
  }
};

class FlExitPoint : public FlowState {
 public:
  explicit FlExitPoint(MemcardManager& m) : FlowState(m, kFlExitPoint) {}
  void Enter() override {
    App& app = *manager.app;
    MenuMode = manager.loadMenuMode;
    // Undoes the suspension StartLoad made for the front end, before either way out.
    manager.SuspendFrontendIdle(false);
    if (manager.loadedLevel) {
      app.SetPendingLevel(manager.loadedLevel->c_str());
      manager.loadedLevel.reset();
      // With a level to start, the front end is left at once without folding the panel away. The
      // other way out goes on to Exit, which waits for the panel.
      app.RequestContext("Ingame");
      if (app.frontendContext != nullptr) app.frontendContext->keepRunning = false;
      manager.active = false;
      Finish();
      return;
    }
    phase = kExit;
  }
  void Update() override {}
  void Exit() override {
    App& app = *manager.app;
    LoadPanel* panel = app.frontendContext != nullptr ? app.frontendContext->loadPanel : nullptr;
    if (panel != nullptr) {
      if (panel->active) {
        panel->Disappear();
        return;
      }
      if (panel->disappearing) return;
      panel->Deactivate();
    }
    manager.active = false;
    MenuMode = manager.loadMenuMode;
    Finish();
  }
};

class LExitPoint : public PassState {
 public:
  explicit LExitPoint(MemcardManager& m) : PassState(m, kLExitPoint) {}
  void Enter() override {
    const Context* current = manager.app->current;
    if (current != nullptr && current->name == "Ingame") {
      MoveTo(Make<IlExitPoint>(manager));
    } else {
      MoveTo(Make<FlExitPoint>(manager));
    }
  }
};

class LSavegameListPrompt;

class LNoGamesFoundPrompt : public LPrompt {
 public:
  LNoGamesFoundPrompt(MemcardManager& m, LoadPanel* panel) : LPrompt(m, kLNoGamesFoundPrompt) {
    loadPanel = panel;
    promptKey = "MEMCARD_051";
    hintKey = "MEMHINT_001";
  }
  void Enter() override {
    manager.dialog.SetOkText(6);
    manager.dialog.Select(DialogMenu::kOk);
    DialogState::Enter();
  }
  void Update() override {
    if (AcceptPads(manager)) {
      manager.PlaySelectSound();
      MoveTo(Make<LExitPoint>(manager));
    }
  }
};

class LDeleteFailedPrompt : public LPromptOk {
 public:
  LDeleteFailedPrompt(MemcardManager& m, LoadPanel* panel)
      : LPromptOk(m, panel, kLDeleteFailedPrompt, "MEMCARD_026", "MEMHINT_001") {}
  void Update() override;
};

class LCorruptLoadFailedPrompt : public LPromptYesNo {
 public:
  LCorruptLoadFailedPrompt(MemcardManager& m, LoadPanel* panel)
      : LPromptYesNo(m, panel, kLCorruptLoadFailedPrompt, "MEMCARD_052", "MEMHINT_002") {}
  void Update() override;
};

class LLoad : public WithPanel<PassState> {
 public:
  LLoad(MemcardManager& m, LoadPanel* panel) : WithPanel(m, panel, kLLoad) {}
  void Enter() override { phase = kUpdate; }
  void Update() override;
};

class LLoadConfirmPrompt : public LPromptYesNo {
 public:
  LLoadConfirmPrompt(MemcardManager& m, LoadPanel* panel)
      : LPromptYesNo(m, panel, kLLoadConfirmPrompt, "MEMCARD_028", "MEMHINT_002") {}
  void Update() override;
};

class LSavegameListPrompt : public WithPanel<PassState> {
 public:
  LSavegameListPrompt(MemcardManager& m, LoadPanel* panel) : WithPanel(m, panel, kLSavegameListPrompt) {}
  void Enter() override { phase = kUpdate; }
  void Update() override {
    if (panel != nullptr) {
      if (UpPads(manager)) panel->ScrollUp();
      if (DownPads(manager)) panel->ScrollDown();
    }
    if (AcceptPads(manager)) {
      manager.PlaySelectSound();
      // In game the load is confirmed first, because it gives up the level being played; from the
      // front end it starts directly.
      if (manager.IsIngame()) {
        MoveTo(Make<LLoadConfirmPrompt>(manager, panel));
      } else {
        MoveTo(Make<LLoad>(manager, panel));
      }
    } else if (BackPads(manager)) {
      MoveTo(Make<LExitPoint>(manager));
    }
  }
};

void LDeleteFailedPrompt::Update() {
  if (AcceptPads(manager)) {
    manager.PlaySelectSound();
    MoveTo(Make<LSavegameListPrompt>(manager, loadPanel));
  }
}

void LLoadConfirmPrompt::Update() {
  if (AcceptPads(manager)) {
    manager.PlaySelectSound();
    if (SecondSelected()) {
      MoveTo(Make<LSavegameListPrompt>(manager, loadPanel));
    } else {
      MoveTo(Make<LLoad>(manager, loadPanel));
    }
    return;
  }
  LeftRightSelect(manager);
}

void LLoad::Update() {
  SaveList::Entry* entry = panel != nullptr ? panel->list.Selected() : nullptr;
  if (entry == nullptr || entry->record == nullptr) {
    MoveTo(Make<LSavegameListPrompt>(manager, panel));
    return;
  }
  std::vector<std::uint8_t> payload;
  if (!manager.LoadGameSave(entry->path, payload)) {
    // lastReadCorrupt tells the failures apart: a damaged save leads to the offer to delete it,
    // any other failure just returns to the list.
    if (manager.lastReadCorrupt) {
      MoveTo(Make<LCorruptLoadFailedPrompt>(manager, panel));
    } else {
      MoveTo(Make<LSavegameListPrompt>(manager, panel));
    }
    return;
  }
  // text points into payload and owns nothing, so it is valid only while this local vector lives
  // unchanged.
  const char* text = reinterpret_cast<const char*>(payload.data());
  manager.loadedLevel = ReadSaveLevelName(text, payload.size());
  if (!manager.loadedLevel) {
    // A save that names no level cannot be played: it is offered for deletion like any
    // damaged save, and none of its text reaches the next game.
    manager.lastReadCorrupt = true;
    MoveTo(Make<LCorruptLoadFailedPrompt>(manager, panel));
    return;
  }
  std::optional<std::string> saveText;
  AssignSaveText(saveText, text, payload.size());
  // An empty text leaves an earlier pending one alone. loadedLevel, set by now, is what tells the
  // exit states that a game is to start.
  if (saveText && !saveText->empty()) manager.app->progressText.pending = std::move(saveText);
  MoveTo(Make<LExitPoint>(manager));
}

void LCorruptLoadFailedPrompt::Update() {
  if (AcceptPads(manager)) {
    if (SecondSelected()) {
      MoveTo(Make<LSavegameListPrompt>(manager, loadPanel));
      return;
    }
    if (FirstSelected()) {
      manager.PlaySelectSound();
      SaveList::Entry* entry = loadPanel != nullptr ? loadPanel->list.Selected() : nullptr;
      SaveListEntry* record = entry != nullptr ? entry->record : nullptr;
      // record belongs to the manager's saveList, while entry is the panel's row that points to
      // it. Both lists change only after the storage has deleted the save, so a failure leaves the
      // row in place.
      if (record != nullptr && manager.DeleteListedSave(record->name, entry->path) == SaveErrorNone) {
        // Destroys record, which entry still points to; the row is therefore removed right after,
        // before Refresh.
        manager.RemoveSaveEntry(record);
        loadPanel->list.Remove(entry);
        loadPanel->list.cursor = 0;
        loadPanel->ResetHighlight();
        loadPanel->Refresh();
        if (manager.CountGameSaves() <= 0) {
          MoveTo(Make<LExitPoint>(manager));
        } else {
          MoveTo(Make<LSavegameListPrompt>(manager, loadPanel));
        }
      } else {
        MoveTo(Make<LDeleteFailedPrompt>(manager, loadPanel));
      }
      return;
    }
  }
  LeftRightSelect(manager);
}

class LLoadGames : public WithPanel<PassState> {
 public:
  LLoadGames(MemcardManager& m, LoadPanel* panel) : WithPanel(m, panel, kLLoadGames) {}
  // The rows of the panel's list point to entries of saveList, so both are emptied together. The
  // panel is refreshed while empty, and the storage is searched on a later tick.
  void Enter() override {
    manager.ClearSaveList();
    if (panel != nullptr) {
      panel->list.Clear();
      panel->ResetHighlight();
      panel->list.cursor = 0;
      panel->Refresh();
    }
    phase = kUpdate;
  }
  void Update() override {
    manager.BuildSaveList();
    if (!manager.saveList.empty()) {
      MoveTo(Make<LSavegameListPrompt>(manager, panel));
    } else {
      if (panel != nullptr) panel->list.Clear();
      MoveTo(Make<LNoGamesFoundPrompt>(manager, panel));
    }
    if (panel != nullptr) {
      panel->list.cursor = 0;
      panel->list.Fill(*manager.app);
      panel->Refresh();
    }
  }
};

class LEntryPoint : public WithPanel<PassState> {
 public:
  LEntryPoint(MemcardManager& m, LoadPanel* panel) : WithPanel(m, panel, kLEntryPoint) {}
  // Without a panel the flow waits here: both places always have one.
  void Enter() override {
    if (panel == nullptr) return;
    // Polled until the panel reports active. The appearing flag keeps Appear from being started
    // again on each tick of the wait.
    if (panel->active) {
      phase = kUpdate;
    } else if (!panel->appearing) {
      panel->ResetHighlight();
      panel->Appear();
    }
  }
  void Update() override {
    manager.ClearSaveList();
    MoveTo(Make<LLoadGames>(manager, panel));
  }
};

}  // namespace

std::uint32_t MemcardManager::DeleteListedSave(const std::wstring& name, const std::string& path, bool checkOnly) {
  // The search runs to its end before anything is decided, because the containers of that name
  // have to be counted. A single match lying at path passes; two saves named A give named == 2 and
  // are refused, as is a single A somewhere else.
  SaveStorage& storage = Storage();
  SaveGameFindData data;
  const std::uint32_t handle = storage.FindFirstSaveGame(data);
  if (handle == InvalidSaveHandle) return SaveErrorFileNotFound;
  int named = 0;
  bool own = false;
  do {
    // In a do-while, continue jumps to the loop condition, so skipping a container still moves the
    // search on.
    if (data.name != name) continue;
    ++named;
    own = own || data.path + "Zentrova.dat" == path;
  } while (storage.FindNextSaveGame(handle, data));
  storage.FindClose(handle);
  // Deleting goes by name: with two saves of one name it could hit the other one.
  if (named != 1 || !own) return SaveErrorFileNotFound;
  return checkOnly ? SaveErrorNone : storage.DeleteSaveGame(name);
}

bool MemcardManager::StartGameSave() {
  if (!savingEnabled) return false;
  PrepareFlow();
  confirmResult = 2;
  return PlaceEntryState(Make<IsEntryPoint>(*this));
}

bool MemcardManager::StartLoad() {
  PrepareFlow();
  confirmResult = 2;
  // Checked before MenuMode and the idle flag are changed: the exit states put those back, and a
  // refused flow never reaches them.
  if (pending) return false;
  loadMenuMode = MenuMode;
  MenuMode = 2;
  if (!IsIngame()) SuspendFrontendIdle(true);
  return PlaceEntryState(Make<LEntryPoint>(*this, PanelOfPlace(*this)));
}

}  // namespace zov::game::app
