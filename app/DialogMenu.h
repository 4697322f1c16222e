#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/GameSound.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiCamera;
class NiKeyframeManager;
class NiNode;
class NiSequence;
class NiSwitchNode;
}  // namespace zov::ni

namespace zov::game {
class TextObject;
}

namespace zov::game::app {

class App;
class TextTable;

// The pop-up box in which the memory-card flows ask and tell the player things: one prompt
// and yes/no or a single ok option, with an open and a close animation. Its clock runs by
// half a tick per Tick; the memory-card manager ticks it twice per tick while a flow runs.
class DialogMenu {
 public:
  static constexpr double kIdle = -0.1;  // countdown value of a box that is not animating
  enum Option : std::int32_t { kYes = 0, kNo = 1, kOk = 2, kNone = 3 };

  DialogMenu();
  ~DialogMenu();
  DialogMenu(const DialogMenu&) = delete;
  DialogMenu& operator=(const DialogMenu&) = delete;

  // Loads "memcard\Dialogmenu.nif"; false when the scene lacks its camera or its animation
  // node, and the box then never shows.
  bool Load(App& app);
  void Tick();
  // Start the animations when the box is idle; true when started. Open marks the box as
  // opening even when it was busy.
  bool Open();
  bool Close();
  // Takes the box down at once, texts and all, as the end of the closing animation does:
  // for a prompt whose flow is gone without closing it.
  void Dismiss();
  void Select(std::int32_t option);
  // Option texts 1 to 7 ("MEMCARD_040" to "MEMCARD_046"); other numbers show nothing.
  void SetOptionTexts(int first, int second);
  void SetOkText(int n);
  void RemoveOptionTexts();
  // False while a prompt is shown or the box animates; null text adds nothing.
  bool ShowText(const char16_t* text);
  bool ShowTextByKey(const char* key);
  void Draw();
  // The box's own prompt table ("Language/XBOXMEM.ldb"); null without a text database.
  const char16_t* Lookup(const char* key) const;
  bool IsIdle() const { return !(countdown > kIdle); }

  App* app = nullptr;
  std::uint16_t yesTextId = 0;
  std::uint16_t noTextId = 0;
  std::uint16_t okTextId = 0;
  std::uint16_t mainTextId = 0;
  std::u16string promptText;  // the prompt that mainTextId shows
  sound::GameSound::VoiceId selectionSound = 0;
  double enterDuration = 0.0;
  double leaveDuration = 0.0;
  ni::NiPointer<ni::NiNode> root;
  ni::NiPointer<ni::NiSequence> enterSequence;
  ni::NiPointer<ni::NiSequence> leaveSequence;
  ni::NiPointer<ni::NiSequence> optionSequences[3];
  ni::NiPointer<ni::NiKeyframeManager> optionManagers[3];
  ni::NiSwitchNode* optionSwitches[3] = {};  // "save_yes", "save_no", "ok"
  ni::NiNode* yesAnchor = nullptr;           // "save_text_yes"
  ni::NiNode* noAnchor = nullptr;            // "save_text_no"
  ni::NiNode* okAnchor = nullptr;            // "text_ok"
  ni::NiPointer<ni::NiNode> sceneNode;
  ni::NiPointer<ni::NiCamera> camera;
  ni::NiNode* textAnchor = nullptr;  // "text"
  ni::NiPointer<ni::NiNode> animationNode;
  ni::NiPointer<ni::NiKeyframeManager> animationManager;
  TextTable* promptTable = nullptr;
  TextTable* hintTable = nullptr;
  std::unique_ptr<TextObject> mainText;
  // Prepared like the console's hint line, but never given a string nor drawn.
  std::unique_ptr<TextObject> hintText;
  sound::GameSound::SampleHandle scrollSound = 0;
  sound::GameSound::SampleHandle limitSound = 0;
  sound::GameSound::SampleHandle selectSound = 0;
  float clock = 0.0f;
  // Seconds left of the running animation, in double: the half-tick steps must not land
  // exactly on kIdle, which would leave the animation unfinished.
  double countdown = kIdle;
  std::int32_t selection = kNone;
  bool visible = false;
  bool opening = false;

 private:
  bool Start(ni::NiSequence* sequence, double duration);
  // The end of the closing animation: hidden, without texts or a selection.
  void TakeDown();
  std::uint16_t AddOptionText(int n, ni::NiNode* anchor);
};

}  // namespace zov::game::app
