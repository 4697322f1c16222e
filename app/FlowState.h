#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace zov::game::app {

class MemcardManager;
class LoadPanel;

// One step of a memory-card conversation. The manager runs one state at a time: the
// operation of its phase (0 Enter, 1 Update, 2 Exit) once per tick. A state moves on by
// parking its successor in the manager's pending slot and going to phase 2; its Exit ends
// with Finish, and the successor becomes current on the next tick, so it never runs in
// the tick of its parent's phase operation.
class FlowState {
 public:
  enum Phase : std::uint32_t { kEnter = 0, kUpdate = 1, kExit = 2 };

  FlowState(MemcardManager& manager, std::uint32_t stateId) : stateId(stateId), manager(manager) {}
  virtual ~FlowState() = default;
  FlowState(const FlowState&) = delete;
  FlowState& operator=(const FlowState&) = delete;

  virtual void Enter() = 0;
  virtual void Update() = 0;
  virtual void Exit() = 0;

  // Parks `next` in the manager's pending slot when it is free (else `next` is lost) and
  // leaves this state's Update for its Exit. False when the successor was lost.
  bool MoveTo(std::unique_ptr<FlowState> next);
  // Clears the manager's slot that holds this state and deletes it; finishing from the
  // pending slot also deletes the current state. Nothing of `this` may be touched after.
  void Finish();

  std::uint32_t stateId;
  std::uint32_t phase = kEnter;
  MemcardManager& manager;
};

// A prompt in the dialog box: opens the box with the text of `promptKey` from
// "Language/XBOXMEM.ldb", and closes it again on the way out.
class DialogState : public FlowState {
 public:
  using FlowState::FlowState;

  void Enter() override;
  void Update() override {}
  void Exit() override;

  std::int32_t step = 0;
  std::string promptKey;
  // A key of "Language/MEMHINTS_XBOX.ldb"; carried with the prompt, never displayed.
  std::string hintKey;
  bool soundPlayed = false;
  // When both are set, the first `token` in the prompt becomes `number`.
  std::u16string token;
  std::u16string number;
  bool textsSet = false;  // for the prompts that set their option texts once
};

// A prompt of the load flow, which also drives a load panel.
class LPrompt : public DialogState {
 public:
  using DialogState::DialogState;

  LoadPanel* loadPanel = nullptr;
  bool panelTextsSet = false;
};

}  // namespace zov::game::app
