#pragma once
#include <cstdint>

#include "app/PanelBase.h"
#include "app/SaveList.h"
#include "audio/GameSound.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiAVObject;
class NiSwitchNode;
}  // namespace zov::ni

namespace zov::game {
class TextObject;
}

namespace zov::game::app {

// The saved games of the memory card as a scrolling list of four rows in the owner's menu
// scene. While the load flow runs it owns the input and drives the panel; otherwise the
// panel takes the back command, and accept on an empty list, itself.
class LoadPanel : public PanelBase {
 public:
  static constexpr std::int32_t kInputDelay = 10;  // ticks after a move or a refused command

  LoadPanel(App* app, TextObject* text);
  ~LoadPanel() override;

  // Finds the rows, arrows and text nodes by name under `root`; null leaves them null.
  void Bind(ni::NiAVObject* root);
  // Every tick, open or not; false when the panel accepted a row itself.
  bool Update(float seconds);
  void ScrollUp();
  void ScrollDown();
  // Row 0 highlighted; the list's cursor is left to the caller.
  void ResetHighlight();
  void Refresh();
  void RemoveTexts();
  void ShowTexts();
  void UpdateArrows();

  void LoadSounds() override;
  void Activate() override {}
  void Deactivate() override {}

  ni::NiSwitchNode* rows[SaveList::kRows] = {};
  ni::NiSwitchNode* upArrow = nullptr;
  ni::NiSwitchNode* downArrow = nullptr;
  std::uint16_t textIds[SaveList::kRows] = {};
  TextObject* text;
  ni::NiPointer<ni::NiAVObject> textNodes[SaveList::kRows];
  sound::GameSound::SampleHandle scrollSound = 0;
  sound::GameSound::SampleHandle chooseSound = 0;
  sound::GameSound::SampleHandle limitSound = 0;
  SaveList list;
  bool chosen = false;  // the panel itself accepted a row
  float foldClock = 0.0f;
  ni::NiPointer<ni::NiAVObject> menuNode;  // set by the owner

 protected:
  void Play(sound::GameSound::SampleHandle sample);
  void Unload(sound::GameSound::SampleHandle sample);
  void HighlightRows(int highlighted);  // -1: none

 private:
  void Limit();
};

}  // namespace zov::game::app
