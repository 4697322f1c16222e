#pragma once
// The walker ride's HUD: curved health and ammo bars at the screen edges, four hit
// indicators and the rocket count.
#include <cstdint>
#include <memory>

#include "hud/HudElement.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiMaterialProperty;
class NiScreenPolygon;
}  // namespace zov::ni

namespace zov::game {

class TextObject;

// One curved bar: a background quad and a three-vertex fill whose top corner moves with
// the fill level.
class HudWalkerBar {
 public:
  // 0 health (left; its colour follows the fill), 1 ammo (right; cyan).
  HudWalkerBar(Hud* hud, int kind);
  void SetFill(float x);

  ni::NiPointer<ni::NiScreenPolygon> fill;
  ni::NiPointer<ni::NiScreenPolygon> background;
  ni::NiPointer<ni::NiMaterialProperty> material;  // the fill's
  int colorFlag;
};

// A red arrow at one screen edge that fades from 0.8 to nothing in a second.
struct HudIndicator {
  ni::NiPointer<ni::NiScreenPolygon> polygon;
  ni::NiPointer<ni::NiMaterialProperty> material;
  float timer = -1.0f;
};

class HudChickenWalker : public HudElement {
 public:
  explicit HudChickenWalker(Hud* hud);
  ~HudChickenWalker() override;
  // "health", "ammo" (fill 0..1), "add_rockets", "set_rockets" (kept in 0..99),
  // "show_indicator" (0 left, 1 right, 2 top, 3 bottom, else all four).
  void SetNumber(const char* key, float value) override;
  void Update() override;
  void Draw() override;
  void Show(bool show) override;

  std::unique_ptr<HudWalkerBar> bars[2];
  HudIndicator indicators[4];  // top, bottom, left, right
  std::unique_ptr<TextObject> textObject;
  std::int32_t rocketsShown = -1;
  ni::NiPointer<ni::NiScreenPolygon> rocketIcon;
  static constexpr float rocketX = 499.2f, rocketY = 28.8f, rocketWidth = 85.0f, rocketHeight = 85.0f;
};

}  // namespace zov::game
