// The memory-card flows over the card as a whole and the two settings saves: the boot
// check, the extras load, the options load and save, and the yes/no confirmation.
#include <cstdio>

#include "app/FlowKit.h"
#include "app/FrontendContext.h"
#include "app/MenuMode.h"
#include "app/SaveStorage.h"
#include "base/ReportNotPorted.h"
#include "shell/LevelProgress.h"

namespace zov::game::app {

using namespace flow;

namespace {

// Runs the boot check, extras load, options load, options save and yes/no confirmation as chains
// of small states. A Start method prepares the manager and places an entry state; each state then
// picks its successor with MoveTo, and the exit state clears active and calls Finish. States share
// their results through the manager: ioStatus, the options flags and confirmAnswer. Apart from the
// confirmation, the entry states suspend the front end's idle time, so each way out of those flows
// has to resume it.
constexpr std::uint64_t kSaveBlockSpace = 65536;  // what one save takes on the card
// HasRoomForGameSave holds the same limit as a plain 25; the two must change together.
constexpr std::int32_t kMaxGameSaves = 25;

// Boot check.

class BExitPoint : public FlowState {
 public:
  explicit BExitPoint(MemcardManager& m) : FlowState(m, kBExitPoint) {}
  // The state has nothing to wait for, so it asks for the exit phase at once and Update stays
  // empty.
  void Enter() override { phase = kExit; }
  void Update() override {}
  void Exit() override {
    manager.active = false;
    manager.SuspendFrontendIdle(false);
    Finish();
  }
};

class BMaxSaves : public OkPrompt {
 public:
  explicit BMaxSaves(MemcardManager& m) : OkPrompt(m, kBMaxSaves, "MEMCARD_050") {}
  void Update() override {
    if (AcceptApp(manager)) {
      MoveTo(Make<BExitPoint>(manager));
    } else {
      LeftRightSelect(manager);
    }
  }
};

class BInsufficientSpace : public DialogState {
 public:
  // The block count arrives as finished decimal text, made by BEntryPoint.
  BInsufficientSpace(MemcardManager& m, std::u16string blocks) : DialogState(m, kBInsufficientSpace) {
    promptKey = "MEMCARD_047";
    hintKey = "MEMHINT_006";
// GCC 12 reports an overlapping copy when a one-character literal is assigned to a string
// (-Wrestrict, a false positive: GCC bug 105329).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    token = u"#";
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    number = std::move(blocks);
  }
  void Enter() override {
    // The button texts and the preselected Yes are set once, so entering again does not undo the
    // player's choice.
    if (!textsSet) {
      manager.dialog.SetOptionTexts(7, 5);
      manager.dialog.Select(DialogMenu::kYes);
      textsSet = true;
    }
    DialogState::Enter();
  }
  void Update() override {
    if (AcceptApp(manager)) {
      if (manager.dialog.selection == DialogMenu::kNo) {
        // Going on without room turns saving off only if the card holds no game save. OsEntryPoint
        // then skips the options save without asking.
        if (manager.CountGameSaves() == 0) manager.savingEnabled = false;
        MoveTo(Make<BExitPoint>(manager));
      } else if (manager.dialog.selection == DialogMenu::kYes) {
        ReportNotPorted("memory cards: the Dashboard launch XLaunchNewImage (0x000E4B90)");
        // Nothing here frees space on the card: the player stays in the main menu, whose
        // idle time counts again and whose next new game checks the card again.
        BootCheckState = 0;
        // This branch does not pass through BExitPoint, so it has to resume the idle time itself.
        manager.SuspendFrontendIdle(false);
        phase = kExit;
      }
      return;
    }
    LeftRightSelect(manager);
  }
};

class BEntryPoint : public PassState {
 public:
  explicit BEntryPoint(MemcardManager& m) : PassState(m, kBEntryPoint) {}
  void Enter() override {
    manager.SuspendFrontendIdle(true);
    const bool extras = manager.FindSaveFile("Zentrova Extras", "Unlock.dat", nullptr);
    const bool options = manager.FindSaveFile("Zentrova Options", "Options.dat", nullptr);
    const std::int32_t saves = manager.CountGameSaves();
    const std::uint64_t free = manager.Storage().GetFreeSpace();
    // An empty card needs room for three saves: options, extras and one game, 196608 bytes
    // together.
    std::uint64_t need = 3 * kSaveBlockSpace;
    if (extras || options || saves != 0) {
      // Counts just what is still to be created. With options present, extras missing and 3 game
      // saves this is 65536 * (1 + 0 + 1) = 131072; at 25 game saves no further one is counted.
      need = kSaveBlockSpace * ((saves < kMaxGameSaves ? 1 : 0) + (options ? 0 : 1) + (extras ? 0 : 1));
    }
    // A card that already has both settings saves and a game save passes even when it is short of
    // space.
    if (free >= need || (options && extras && saves != 0)) {
      if (manager.CountGameSaves() < kMaxGameSaves) {
        MoveTo(Make<BExitPoint>(manager));
      } else {
        MoveTo(Make<BMaxSaves>(manager));
      }
      return;
    }
    // The missing 16-KB blocks, rounded up.
    const std::uint64_t blocks = (need - free + 16383) / 16384;
    char text[24];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(blocks));
    // The text holds only ASCII digits, so copying it char by char into UTF-16 is exact.
    MoveTo(Make<BInsufficientSpace>(manager, std::u16string(text, text + std::char_traits<char>::length(text))));
  }
};

// Extras load.

class ElExitPoint : public FlowState {
 public:
  explicit ElExitPoint(MemcardManager& m) : FlowState(m, kElExitPoint) {}
  void Enter() override { phase = kExit; }
  void Update() override {}
  void Exit() override {
    manager.SuspendFrontendIdle(false);
    manager.active = false;
    Finish();
  }
};

class ElLoadFailed : public OkPrompt {
 public:
  explicit ElLoadFailed(MemcardManager& m) : OkPrompt(m, kElLoadFailed, "MEMCARD_053") {}
  void Update() override {
    if (AcceptApp(manager)) MoveTo(Make<ElExitPoint>(manager));
  }
};

class ElEntryPoint : public PassState {
 public:
  explicit ElEntryPoint(MemcardManager& m) : PassState(m, kElEntryPoint) {}
  // Its failure prompt waits for the player as the other front-end flows' prompts do: the
  // time on it is no idle time toward the attract movie.
  void Enter() override {
    manager.SuspendFrontendIdle(true);
    // Enter leaves the card work to Update.
    phase = kUpdate;
  }
  void Update() override {
    LevelProgress stored;
    // Gives the slots their starting values before the load writes into them.
    InitLevelProgress(stored);
    // A card without an extras save is no error: the flow goes to its exit without a prompt and
    // progress stays as it is.
    if (manager.FindSaveFile("Zentrova Extras", "Unlock.dat", nullptr)) {
      if (!manager.LoadExtras(stored)) {
        MoveTo(Make<ElLoadFailed>(manager));
        return;
      }
      // Merged and not assigned, so progress made since the start is not lost to an older save.
      // After a failed load this line is not reached, and partly filled records are never merged.
      if (manager.app != nullptr) MemcardManager::MergeProgress(stored, manager.app->levelProgress);
    }
    MoveTo(Make<ElExitPoint>(manager));
  }
};

// Options load.

class OlExitPoint : public FlowState {
 public:
  explicit OlExitPoint(MemcardManager& m) : FlowState(m, kOlExitPoint) {}
  void Enter() override { phase = kExit; }
  void Update() override {}
  void Exit() override {
    manager.SuspendFrontendIdle(false);
    manager.active = false;
    Finish();
  }
};

class OlLoadOptionsFailed : public DialogState {
 public:
  explicit OlLoadOptionsFailed(MemcardManager& m) : DialogState(m, kOlLoadOptionsFailed) { promptKey = "MEMCARD_049"; }
  void Enter() override {
    if (!textsSet) {
      manager.dialog.SetOkText(6);
      manager.dialog.Select(DialogMenu::kOk);
      // Remembers that the player has seen the message; OlEntryPoint then goes straight to the
      // exit on later runs.
      manager.optionsFailureShown = true;
      textsSet = true;
    }
    DialogState::Enter();
  }
  void Update() override {
    if (AcceptApp(manager)) MoveTo(Make<OlExitPoint>(manager));
  }
};

class OlLoadOptions : public PassState {
 public:
  explicit OlLoadOptions(MemcardManager& m) : PassState(m, kOlLoadOptions) {}
  void Enter() override {
    if (manager.FindSaveFile("Zentrova Options", "Options.dat", nullptr)) {
      // The return value is not needed, because LoadOptions also leaves its outcome in ioStatus,
      // which Update reads.
      manager.LoadOptions();
      phase = kUpdate;
    } else {
      MoveTo(Make<OlExitPoint>(manager));
    }
  }
  void Update() override {
    if (manager.ioStatus == MemcardManager::kIoBusy) return;
    // The failure is only noted here and this run ends without a message. The prompt comes when
    // the flow is started again and OlEntryPoint finds the flag.
    if (manager.ioStatus == MemcardManager::kIoFailed) manager.optionsLoadFailed = true;
    MoveTo(Make<OlExitPoint>(manager));
  }
};

class OlEntryPoint : public PassState {
 public:
  explicit OlEntryPoint(MemcardManager& m) : PassState(m, kOlEntryPoint) {}
  void Enter() override {
    manager.SuspendFrontendIdle(true);
    // Three cases: no failure so far loads the options; a failure not yet shown brings the prompt;
    // one already shown ends the flow. A load that has failed is therefore not tried again while
    // the flag stands.
    if (!manager.optionsLoadFailed) {
      MoveTo(Make<OlLoadOptions>(manager));
    } else if (manager.optionsFailureShown) {
      MoveTo(Make<OlExitPoint>(manager));
    } else {
      MoveTo(Make<OlLoadOptionsFailed>(manager));
    }
  }
};

// Options save.

class OsExitPoint : public FlowState {
 public:
  explicit OsExitPoint(MemcardManager& m) : FlowState(m, kOsExitPoint) {}
  void Enter() override { phase = kExit; }
  void Update() override {}
  void Exit() override {
    // Set on each way out, also when the player declined or the write failed, so it means that the
    // flow is over and not that options were saved.
    manager.optionsSaveDone = true;
    manager.SuspendFrontendIdle(false);
    // Puts back the mode that StartOptionsSave stored before it set 2.
    MenuMode = manager.optionsSaveMenuMode;
    manager.active = false;
    Finish();
  }
};

class OsMessagePrompt : public OkPrompt {
 public:
  OsMessagePrompt(MemcardManager& m, std::uint32_t id, const char* key) : OkPrompt(m, id, key, "MEMHINT_001") {}
  void Update() override {
    if (AcceptPads(manager)) {
      manager.PlaySelectSound();
      MoveTo(Make<OsExitPoint>(manager));
    }
  }
};

class OsSaveOptions : public DialogState {
 public:
  // The "saving" prompt stays at least this many ticks.
  static constexpr int kMinimumTicks = 61;

  explicit OsSaveOptions(MemcardManager& m) : DialogState(m, kOsSaveOptions) { promptKey = "MEMCARD_005"; }
  void Update() override {
    // The first Update starts the write and later ones wait for it. A write that cannot be started
    // goes to the failure prompt at once, without the minimum time.
    if (!writing) {
      writing = true;
      waited = 0;
      if (!manager.WriteOptions()) MoveTo(Make<OsMessagePrompt>(manager, kOsMessagePromptFailed, "MEMCARD_054"));
      return;
    }
    // The starting Update counts as the first tick. The next 59 raise waited to 59 and return; the
    // 61st raises it to 60 and looks at the result.
    if (++waited < kMinimumTicks - 1) return;
    // While ioStatus is still kIoBusy neither branch applies and the prompt stays. PollSaveWrite
    // has to be called during this time, or the state never ends.
    if (manager.ioStatus == MemcardManager::kIoDone) {
      MoveTo(Make<OsMessagePrompt>(manager, kOsMessagePromptSaved, "MEMCARD_007"));
    } else if (manager.ioStatus == MemcardManager::kIoFailed) {
      MoveTo(Make<OsMessagePrompt>(manager, kOsMessagePromptFailed, "MEMCARD_054"));
    }
  }
  bool writing = false;
  int waited = 0;
};

class OsIsCardFull : public PassState {
 public:
  explicit OsIsCardFull(MemcardManager& m) : PassState(m, kOsIsCardFull) {}
  void Enter() override {
    // An existing options save is written over in its own container, so free space is asked for
    // only when there is none.
    if (manager.FindSaveFile("Zentrova Options", "Options.dat", nullptr) ||
        manager.Storage().GetFreeSpace() >= kSaveBlockSpace) {
      MoveTo(Make<OsSaveOptions>(manager));
    } else {
      // The player is told the card is full; the panel must not close as if saved silently.
      MoveTo(Make<OsMessagePrompt>(manager, kOsMessagePromptCardFull, "MEMCARD_003"));
    }
  }
};

class OsConfirmOptions : public YesNoPrompt {
 public:
  explicit OsConfirmOptions(MemcardManager& m) : YesNoPrompt(m, kOsConfirmOptions, "MEMCARD_037", "MEMHINT_002") {}
  void Update() override {
    if (AcceptPads(manager)) {
      // The second option declines: the flow ends with nothing written. The first goes on to the
      // space check.
      if (SecondSelected()) {
        MoveTo(Make<OsExitPoint>(manager));
        return;
      }
      if (FirstSelected()) {
        manager.PlaySelectSound();
        MoveTo(Make<OsIsCardFull>(manager));
        return;
      }
    }
    LeftRightSelect(manager);
  }
};

class OsEntryPoint : public PassState {
 public:
  explicit OsEntryPoint(MemcardManager& m) : PassState(m, kOsEntryPoint) {}
  void Enter() override {
    manager.SuspendFrontendIdle(true);
    if (manager.savingEnabled) {
      MoveTo(Make<OsConfirmOptions>(manager));
    } else {
      MoveTo(Make<OsExitPoint>(manager));
    }
  }
};

// Confirmation.

class CbExitPoint : public FlowState {
 public:
  explicit CbExitPoint(MemcardManager& m) : FlowState(m, kCbExitPoint) {}
  void Enter() override { phase = kExit; }
  void Update() override {}
  void Exit() override {
    manager.active = false;
    // An answer of -1, meaning none was given, is not 0 and so counts like the second option.
    manager.confirmResult = manager.confirmAnswer != 0 ? 1 : 0;
    Finish();
  }
};

class CbConfirmPrompt : public YesNoPrompt {
 public:
  CbConfirmPrompt(MemcardManager& m, const std::string& key) : YesNoPrompt(m, kCbConfirmPrompt, "") {
    promptKey = key;
  }
  void Update() override {
    if (AcceptPads(manager)) {
      manager.PlaySelectSound();
      // 1 stands for the second option and 0 for the other; CbExitPoint passes this on as
      // confirmResult.
      manager.confirmAnswer = SecondSelected() ? 1 : 0;
      MoveTo(Make<CbExitPoint>(manager));
      return;
    }
    LeftRightSelect(manager);
  }
};

class CbEntryPoint : public PassState {
 public:
  CbEntryPoint(MemcardManager& m, std::string key) : PassState(m, kCbEntryPoint), key(std::move(key)) {}
  void Enter() override {
    MoveTo(Make<CbConfirmPrompt>(manager, key));
    manager.confirmAnswer = -1;
  }
  // An own copy of the text, so the pointer given to StartConfirm need not outlive that call.
  std::string key;
};

}  // namespace

// This sets a flag and does not count: a single false ends the suspension however often true was
// set. Without an app or a front-end context it does nothing.
void MemcardManager::SuspendFrontendIdle(bool suspend) {
  if (app != nullptr && app->frontendContext != nullptr) app->frontendContext->idleSuspended = suspend;
}

void MemcardManager::MergeProgress(const LevelProgress& stored, LevelProgress& progress) {
  for (int i = 0; i < LevelProgress::kSlotCount; ++i) {
    LevelProgress::Slot& slot = progress.slots[i];
    const LevelProgress::Slot& loaded = stored.slots[i];
    slot.allCollected = static_cast<std::uint8_t>(slot.allCollected | loaded.allCollected);
    // Lower is better and -1 means no record. With 250 in progress, a loaded 300 or -1 changes
    // nothing and a loaded 200 replaces it; with -1 in progress the loaded value is taken,
    // whatever it is.
    if (slot.best == -1 || (loaded.best != -1 && loaded.best < slot.best)) slot.best = loaded.best;
  }
}

bool MemcardManager::StartBootCheck() {
  PrepareFlow();
  confirmResult = 2;
  return PlaceEntryState(Make<BEntryPoint>(*this));
}

bool MemcardManager::StartConfirm(const char* promptKey) {
  PrepareFlow();
  // 2 means that no answer has come yet; CbExitPoint replaces it with 0 or 1.
  confirmResult = 2;
  return PlaceEntryState(Make<CbEntryPoint>(*this, std::string(promptKey != nullptr ? promptKey : "")));
}

bool MemcardManager::StartExtrasLoad() {
  PrepareFlow();
  return PlaceEntryState(Make<ElEntryPoint>(*this));
}

bool MemcardManager::StartOptionsLoad() {
  PrepareFlow();
  return PlaceEntryState(Make<OlEntryPoint>(*this));
}

bool MemcardManager::StartOptionsSave() {
  // Each call takes at most one completion, so up to ten are cleared. This must happen before the
  // new write, which uses the same key: a leftover completion would be taken for its result.
  for (int i = 0; i < 10; ++i) PollSaveWrite();  // old completions
  PrepareFlow();
  // With pending set, the mode is neither stored nor changed. Storing it again could replace the
  // saved mode with the 2 set below, and the exit would then restore the wrong one.
  if (pending) return PlaceEntryState(Make<OsEntryPoint>(*this));
  optionsSaveMenuMode = MenuMode;
  MenuMode = 2;
  return PlaceEntryState(Make<OsEntryPoint>(*this));
}

}  // namespace zov::game::app
