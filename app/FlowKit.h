#pragma once
// What the memory-card flows share: the pad commands they read, the prompt set-ups and the
// hand-over to a successor.
#include <memory>
#include <utility>

#include "app/FlowState.h"
#include "app/FlowStateIds.h"
#include "app/MemcardManager.h"
#include "app/MenuInput.h"
#include "shell/App.h"

namespace zov::game::app::flow {

inline bool Fired(const MemcardManager& m, input::PadButton button) { return m.pads.buttons[button].fired != 0; }
// A or start.
inline bool AcceptPads(const MemcardManager& m) { return Fired(m, input::kButtonA) || Fired(m, input::kButtonStart); }
inline bool BackPads(const MemcardManager& m) { return Fired(m, input::kButtonB) || Fired(m, input::kButtonBack); }
inline bool LeftPads(const MemcardManager& m) {
  return Fired(m, input::kButtonDpadLeft) || m.pads.sticks[0].firedXNegative != 0;
}
inline bool RightPads(const MemcardManager& m) {
  return Fired(m, input::kButtonDpadRight) || m.pads.sticks[0].firedXPositive != 0;
}
inline bool UpPads(const MemcardManager& m) {
  return Fired(m, input::kButtonDpadUp) || m.pads.sticks[0].firedYPositive != 0;
}
inline bool DownPads(const MemcardManager& m) {
  return Fired(m, input::kButtonDpadDown) || m.pads.sticks[0].firedYNegative != 0;
}
inline bool AcceptApp(MemcardManager& m) { return m.app != nullptr && MenuInput(*m.app, MenuCommand::Accept); }

// Left selects the first option, right the second.
inline void LeftRightSelect(MemcardManager& m) {
  if (LeftPads(m)) {
    m.dialog.Select(DialogMenu::kYes);
  } else if (RightPads(m)) {
    m.dialog.Select(DialogMenu::kNo);
  }
}

template <class State, class... Args>
std::unique_ptr<FlowState> Make(MemcardManager& m, Args&&... args) {
  return std::make_unique<State>(m, std::forward<Args>(args)...);
}

// A prompt with the single option "MEMCARD_045".
class OkPrompt : public DialogState {
 public:
  OkPrompt(MemcardManager& m, std::uint32_t id, const char* prompt, const char* hint = "") : DialogState(m, id) {
    promptKey = prompt;
    hintKey = hint;
  }
  void Enter() override {
    if (!textsSet) {
      manager.dialog.SetOkText(6);
      manager.dialog.Select(DialogMenu::kOk);
      textsSet = true;
    }
    DialogState::Enter();
  }
};

// A prompt with "MEMCARD_040" (yes) and "MEMCARD_041" (no), opened on no.
class YesNoPrompt : public DialogState {
 public:
  YesNoPrompt(MemcardManager& m, std::uint32_t id, const char* prompt, const char* hint = "") : DialogState(m, id) {
    promptKey = prompt;
    hintKey = hint;
  }
  void Enter() override {
    if (!textsSet) {
      manager.dialog.SetOptionTexts(1, 2);
      manager.dialog.Select(DialogMenu::kNo);
      textsSet = true;
    }
    DialogState::Enter();
  }
  bool FirstSelected() const { return manager.dialog.selection == DialogMenu::kYes; }
  bool SecondSelected() const { return manager.dialog.selection == DialogMenu::kNo; }
};

// A state that only passes the turn on: its Exit finishes it.
class PassState : public FlowState {
 public:
  using FlowState::FlowState;
  void Update() override {}
  void Exit() override { Finish(); }
};

}  // namespace zov::game::app::flow
