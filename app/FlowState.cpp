#include "app/FlowState.h"

#include "app/MemcardManager.h"
#include "shell/App.h"

namespace zov::game::app {

namespace {

void Play(MemcardManager& manager, sound::GameSound::SampleHandle sample) {
  if (manager.app != nullptr && manager.app->sound != nullptr) manager.app->sound->PlaySound(sample, false);
}

}  // namespace

bool FlowState::MoveTo(std::unique_ptr<FlowState> next) {
  phase = kExit;
  if (manager.pending) return false;
  manager.pending = std::move(next);
  return true;
}

void FlowState::Finish() {
  MemcardManager& owner = manager;
  if (owner.current.get() == this) {
    owner.current.reset();
  } else if (owner.pending.get() == this) {
    std::unique_ptr<FlowState> self = std::move(owner.pending);
    owner.current.reset();
  }
}

void DialogState::Enter() {
  DialogMenu& dialog = manager.dialog;
  if (!soundPlayed) {
    Play(manager, manager.dialogOpenSound);
    soundPlayed = true;
  }
  if (step == 0) {
    if (!promptKey.empty()) {
      const char16_t* text = dialog.Lookup(promptKey.c_str());
      std::u16string prompt = text != nullptr ? text : u"";
      if (!token.empty() && !number.empty()) {
        const std::size_t at = prompt.find(token);
        if (at != std::u16string::npos) prompt.replace(at, token.size(), number);
      }
      dialog.ShowText(text != nullptr ? prompt.c_str() : nullptr);
    }
    dialog.Open();
    step = 1;
  } else if (dialog.IsIdle()) {
    step = 0;
    soundPlayed = false;
    phase = kUpdate;
  }
}

void DialogState::Exit() {
  DialogMenu& dialog = manager.dialog;
  if (!soundPlayed) {
    Play(manager, manager.dialogCloseSound);
    soundPlayed = true;
  }
  promptKey.clear();
  hintKey.clear();
  token.clear();
  number.clear();
  if (step == 0) {
    if (dialog.IsIdle()) {
      dialog.Close();
      step = 2;
    }
  } else if (dialog.IsIdle()) {
    step = 0;
    Finish();
  }
}

}  // namespace zov::game::app
