#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/GameSound.h"
#include "hud/TextObject.h"
#include "scene/NiCamera.h"
#include "scene/NiKeyframeManager.h"
#include "scene/NiMath.h"
#include "scene/NiNode.h"
#include "scene/NiPointer.h"
#include "scene/NiSequence.h"
#include "scene/NiSwitchNode.h"

namespace zov::game::app {

class App;
class TextTable;

// One string of the breakdown screen, placed under a node of its scene. Its string is
// added on the first update that can lay it out.
struct BreakdownText {
  void Update();
  void ApplyColour();

  float clock = 0.0f;
  std::int32_t colourMode = 0;  // 0 fixed, 2 pulsing
  std::uint16_t stringId = 0;   // 0 until placed
  float x = 0.0f;
  float y = 0.0f;
  ni::NiColor colour;
  std::u16string text;
  TextObject* textObject = nullptr;
  ni::NiPointer<ni::NiNode> node;
  std::int32_t hAlign = 1;
  float tracking = 0.0f;
};

// What the breakdown screen shows of a finished level.
struct BreakdownStats {
  int kills = 0;
  int killsTotal = 0;
  int gold = 0;
  int goldTotal = 0;
  int deaths = 0;
  int quibbets = 0;
  int quibbetTotal = 0;
  int lives = 0;
  int levelTime = 0;  // whole seconds
  int gameTime = 0;
  int bestTime = 0;
};

// The results screen of a finished level: the level's statistics, a rating comment, the
// picture of a hero, the end-of-level music and the choices save, continue, replay and
// quit. The App makes it on the first finished level and refills it with every Show.
class BreakdownScreen {
 public:
  enum Choice : std::int32_t { kSave = 0, kContinue = 1, kReplay = 2, kQuit = 3 };
  enum Confirmation : std::int32_t { kNoConfirm = 0, kConfirmReplay = 1, kConfirmQuit = 2, kConfirmContinue = 3 };

  // Without an App, or without its scene, the screen is empty: it still plays its music and
  // takes the choices, and draws nothing.
  explicit BreakdownScreen(App* app = nullptr);
  ~BreakdownScreen() { Release(); }
  BreakdownScreen(const BreakdownScreen&) = delete;
  BreakdownScreen& operator=(const BreakdownScreen&) = delete;

  void Show() { Fill(); }  // fills it for the finished level
  void Update();           // once per tick while visible
  void Draw();             // once per frame while visible

  // The comment number 0 to 4 of a level's results.
  static int Rating(const BreakdownStats& stats);
  // The hero whose comment and picture a level shows ("VEK" and picture 3 by default).
  static const char* Hero(const std::string& levelName, int* picture);

  bool visible = false;
  bool saved = false;  // an in-game save started from this screen was written
  bool closing = false;
  std::int32_t choice = kSave;
  std::int32_t highlighted = kSave;
  std::int32_t confirm = kNoConfirm;
  float clock = 0.0f;
  float repeatClock = 0.0f;
  std::int32_t repeatDirection = 0;  // -1 left, 1 right
  BreakdownStats stats;
  std::string commentKey;
  std::vector<std::unique_ptr<BreakdownText>> texts;

  struct SequenceRecord {
    std::string name;
    bool hasLength = false;
    double length = 0.0;
    ni::NiPointer<ni::NiSequence> sequence;
  };
  std::vector<SequenceRecord> sequences;
  SequenceRecord* current = nullptr;
  float startOffset = 0.0f;

  App* app;
  ni::NiPointer<ni::NiKeyframeManager> keyframes;
  ni::NiPointer<ni::NiNode> root;
  ni::NiPointer<ni::NiNode> cameraNode;
  ni::NiPointer<ni::NiCamera> camera;
  ni::NiPointer<ni::NiSwitchNode> choices[4];
  ni::NiPointer<ni::NiSwitchNode> picture;  // "collect"
  std::unique_ptr<TextObject> textObject;
  TextTable* levelNames = nullptr;
  TextTable* breakdownTable = nullptr;

  sound::GameSound::SampleHandle cursorSound = 0;
  sound::GameSound::SampleHandle selectSound = 0;
  sound::GameSound::SampleHandle errorSound = 0;
  sound::GameSound::SampleHandle foldUpSound = 0;
  sound::GameSound::SampleHandle foldDownSound = 0;
  sound::GameSound::SampleHandle errorSound2 = 0;
  sound::GameSound::SampleHandle toggleOkSound = 0;
  sound::GameSound::SampleHandle music = 0;

 private:
  void Fill();
  void Release();
  // `placement` is a node name, optionally followed by "|x|y".
  void AddText(const char* placement, const ni::NiColor& colour, int colourMode, const std::u16string& text);
  std::u16string KeyText(const char* key) const;
  void Confirm(std::int32_t kind);
  void PlaySequence(const char* name);
  void ClearTexts();
  void Gather();
  void AddTexts();
  bool Busy();
  void HandleDialog();
  void Close();
  void HandleInput();
  void Play(sound::GameSound::SampleHandle sample);
};

}  // namespace zov::game::app
