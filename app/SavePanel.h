#pragma once
#include <cstdint>
#include <memory>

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
class MemcardManager;
class MenuLabels;
class TextTable;

// The panel of the in-game save: three rows over the manager's save list, a highlighted
// row, scroll arrows, and an appear and a disappear animation ("memcard\Savemenu.nif").
// The list and its cursor are the manager's; the panel shows them.
class SavePanel {
 public:
  enum State : std::int32_t { kShown = 0, kHidden = 1, kNeverShown = 2 };
  enum Animation : std::int32_t { kAppear = 0, kDisappear = 1 };

  explicit SavePanel(MemcardManager& manager);
  ~SavePanel();
  SavePanel(const SavePanel&) = delete;
  SavePanel& operator=(const SavePanel&) = delete;

  // Back to a panel that was never loaded.
  void Reset();
  void Load(App& app);
  // False while an animation runs.
  bool Show(std::int32_t animation);
  // Per tick: the labels, the clock and the running animation's countdown.
  void Tick();
  void Draw();

  std::int32_t state = kNeverShown;
  bool moving = false;  // from the start of an appear until a disappear has finished
  float time = 0.0f;
  std::int32_t animIndex = kAppear;
  float delay = 0.0f;           // seconds left of the running animation
  bool running = false;         // an animation runs and its end is still to come
  std::int32_t moveDelay = 0;   // ticks before the next list move is taken
  ni::NiPointer<ni::NiSequence> sequences[2];
  float lengths[2] = {};
  bool hasReference[2] = {};
  ni::NiPointer<ni::NiKeyframeManager> managers[2];
  ni::NiPointer<ni::NiNode> root;
  ni::NiPointer<ni::NiCamera> camera;
  ni::NiPointer<ni::NiNode> sceneNode;
  ni::NiNode* alwaysAnimated = nullptr;
  ni::NiNode* rowAnchors[3] = {};
  ni::NiSwitchNode* rowSwitches[3] = {};
  ni::NiSwitchNode* topArrow = nullptr;
  ni::NiSwitchNode* bottomArrow = nullptr;
  std::unique_ptr<TextObject> rowText;
  std::uint16_t rowTextIds[3] = {};
  TextTable* levelNames = nullptr;
  std::unique_ptr<MenuLabels> labels;
  sound::GameSound::SampleHandle scrollSound = 0;
  sound::GameSound::SampleHandle selectSound = 0;
  sound::GameSound::SampleHandle limitSound = 0;
  MemcardManager& manager;
  App* app = nullptr;
};

}  // namespace zov::game::app
