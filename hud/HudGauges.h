#pragma once
// The health gauge and the four charge pips.
#include <cstdint>

#include "hud/HudElement.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiMaterialProperty;
class NiScreenPolygon;
class NiTexturingProperty;
}  // namespace zov::ni

namespace zov::game {

// "health": a quarter-circle gauge whose right edge and top right corner close in as
// health falls, flashing red for half a second on a hit.
class HudHealth : public HudElement {
 public:
  explicit HudHealth(Hud* hud);
  // "set": the health fraction, kept in [0, 1].
  void SetNumber(const char* key, float value) override;
  void Update() override;
  // The gauge goes dark while hidden; a hit's flash ends with the hide and with the show.
  void Show(bool show) override;

  static constexpr float x0 = 77.0f, y0 = 88.0f, width = 64.0f, height = 64.0f;
  ni::NiPointer<ni::NiScreenPolygon> quad;
  ni::NiPointer<ni::NiMaterialProperty> material;
  float damageTimer = 0.0f;
  float health = 1.0f;
  bool changed = true;
};

// "charge": four pips, lit up to the charge level 0 to 4.
class HudCharge : public HudElement {
 public:
  static constexpr float kPips[4][2] = {{87, 155}, {114, 144}, {135, 123}, {143, 96}};

  explicit HudCharge(Hud* hud);
  // "charge" (ignoring case): the level, truncated; values outside 0 to 4 are ignored.
  void SetNumber(const char* key, float value) override;
  void Update() override;
  void Show(bool show) override;

  ni::NiPointer<ni::NiScreenPolygon> pips[4];
  ni::NiPointer<ni::NiTexturingProperty> off;
  ni::NiPointer<ni::NiTexturingProperty> on;
  std::int32_t level = 0;
  bool changed = false;
};

}  // namespace zov::game
