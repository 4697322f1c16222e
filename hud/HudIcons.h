#pragma once
// The icons of pickup definitions: the selected weapon with its ammo, and the quest item
// just picked up.
#include <cstdint>
#include <memory>

#include "hud/HudElement.h"
#include "hud/HudScreenPieces.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiCamera;
class NiScreenPolygon;
}  // namespace zov::ni

namespace zov::game {

class TextObject;

// "weapons": the selected weapon's icon on a backdrop in the top right corner with the
// ammo count; a change of weapon cross-fades the icons over half a second.
class HudWeapons : public HudElement {
 public:
  explicit HudWeapons(Hud* hud);
  ~HudWeapons() override;
  // "select" (weapon definition name), "run_cool_effect" (flares the glow at the next
  // select).
  void SetString(const char* key, const char* text) override;
  // "ammo": below 0 shows no count.
  void SetNumber(const char* key, float value) override;
  void Update() override;
  void Draw() override;
  void Show(bool show) override;

  static constexpr float originX = 417.0f, originY = 0.0f;
  static constexpr float backdropX = 516.0f, backdropY = 49.0f, backdropWidth = 88.0f, backdropHeight = 88.0f;
  std::unique_ptr<TextObject> textObject;
  ni::NiPointer<ni::NiScreenPolygon> backdrop;
  std::unique_ptr<HudIconSlot> current;
  std::unique_ptr<HudIconSlot> previous;  // fading out
  float fade = 1.0f;
  std::int32_t ammo = -1;
  bool glowPending = false;
  ni::NiPointer<ni::NiCamera> overlayCamera;
  std::unique_ptr<HudGlow> glow;

 private:
  void SetAmmoText(const char* text);
};

// "items": the icon of a picked-up quest item for three seconds, with a glow.
class HudItems : public HudElement {
 public:
  explicit HudItems(Hud* hud);
  ~HudItems() override;
  // "show" (the item's definition name, one of the listed items, case-sensitive); nothing
  // while hidden.
  void SetString(const char* key, const char* text) override;
  void Update() override;
  // Hiding ends the pop-up, its glow with it.
  void Show(bool show) override;

  static bool IsListedItem(const char* name);

  float x = 480.0f, y = 208.0f, width = 128.0f, height = 128.0f;
  std::unique_ptr<HudGlow> glow;
  ni::NiPointer<ni::NiScreenPolygon> icon;
  float time = 0.0f;
  ni::NiPointer<ni::NiCamera> overlayCamera;

 private:
  void DropIcon();
};

}  // namespace zov::game
