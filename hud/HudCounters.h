#pragma once
// The collectable counters, the lives counter and the level timer with the swamp progress
// bar.
#include <cstdint>
#include <memory>

#include "hud/HudElement.h"
#include "hud/HudScreenPieces.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiScreenPolygon;
}

namespace zov::game {

class HudTimer;
class TextObject;

// "Quibbet_cnt" (found of total, on the left) or "collectable_cnt" (the player's
// collectable, on the right): follows the level's count, pulsing the icon on a change.
class HudCounter : public HudElement {
 public:
  HudCounter(Hud* hud, bool quibbets);
  ~HudCounter() override;
  void Update() override;
  void Draw() override;
  void Show(bool show) override;

  std::int32_t shown = -1;
  ni::NiPointer<ni::NiScreenPolygon> icon;
  float x;
  static constexpr float y = 352.0f;
  static constexpr float size = 64.0f;
  bool pulseActive = false;
  float pulseHalfSize = 0.0f;
  bool quibbets;
  std::unique_ptr<TextObject> textObject;

 private:
  void WriteText();
  void MakeIcon();
};

// "lives": the lives count beside its icon, with a glow and a pulse on a change.
class HudLives : public HudElement {
 public:
  // The glow stands on the text's place and spans 0.2 x 0.2 of the text area, in pixels.
  static constexpr float kGlowX = 0.18125f * 640.0f;               // 116
  static constexpr float kGlowY = (1.0f - 0.6458333f) * 480.0f;    // 170
  static constexpr float kGlowWidth = 0.2f * 640.0f;               // 128
  static constexpr float kGlowHeight = 0.2f * 480.0f;              // 96

  explicit HudLives(Hud* hud);
  ~HudLives() override;
  void Update() override;
  void Draw() override;
  void Show(bool show) override;

  std::unique_ptr<HudGlow> glow;
  std::int32_t shown = -1;
  ni::NiPointer<ni::NiScreenPolygon> icon;
  bool pulseActive = false;
  float pulseHalfSize = 0.0f;
  std::unique_ptr<TextObject> textObject;

 private:
  void WriteText();
};

// "timer": the shared level timer as minutes and seconds; a countdown also shows the
// player's progress through the swamp sections.
class HudTimerElement : public HudElement {
 public:
  HudTimerElement(Hud* hud, std::shared_ptr<HudTimer> timer);
  ~HudTimerElement() override;
  // The timer's commands: "play", "pause", "set", "add", "stop".
  void SetNumber(const char* key, float value) override;
  // Advances the level timer.
  void Update() override;
  void Draw() override;
  // The text and a countdown's progress bar.
  void Show(bool show) override;

  // The section's index (0 to 14) among the swamp sections, or -1.
  static int SwampSectionIndex(const char* stageName);
  // The player's share of the current section's chain, 0..1; false when any condition
  // fails and the bar must stay.
  bool ComputeProgress(float& progress) const;

  std::shared_ptr<HudTimer> timer;
  std::unique_ptr<TextObject> textObject;
  static constexpr float barWidth = 256.0f / 640.0f;  // screen fraction
  // A countdown's progress bar: the background, the start cap and the finish flag under
  // the fill.
  ni::NiPointer<ni::NiScreenPolygon> barPieces[3];
  ni::NiPointer<ni::NiScreenPolygon> fill;

 private:
  void WriteText();
};

}  // namespace zov::game
