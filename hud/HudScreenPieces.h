#pragma once
// The pieces every HUD element draws with: alpha of a polygon, ASCII text, the rotating
// glow, the shrinking pulse and the weapon icon slots.
#include <cstdint>
#include <memory>
#include <string>

#include "scene/NiMath.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiAVObject;
class NiScreenPolygon;
}  // namespace zov::ni

namespace zov::game {

class Hud;
class TextObject;

// The first material of the polygon takes the alpha and is marked changed. Null: nothing.
void SetPolygonAlpha(ni::NiScreenPolygon* polygon, float alpha);
// Clears the text object and writes at most 63 bytes of the string, each widened, at
// (x, y) with the object's default wrap width and alpha.
void SetAsciiText(TextObject* text, const char* string, float x, float y);
// A text object in the game font on the level's renderer, with the HUD's file reader;
// null when the font is not loaded.
std::unique_ptr<TextObject> CreateHudText(Hud* hud);
// A script number as an integer: truncated towards 0, saturated to the int range, NaN 0.
std::int32_t TruncateToInt(float value);

// Two additive quads of the level texture "respawn.tga" that flare up to the peak and
// fade out while they turn in opposite directions. Starts finished; the owner restarts it
// by setting time to 0. Without the texture it has no quads and never shows.
class HudGlow {
 public:
  HudGlow(Hud* hud, float x, float y, float width, float height, float duration, float peak, float spin,
          std::uint8_t anchor);
  // False once finished.
  bool Update();
  // Finishes it at once: both quads dark until the owner restarts it.
  void Finish();

  float time;
  float duration;
  float peak;  // fraction of the duration at which it is brightest
  float spin;  // radians per second
  ni::NiPoint3 corners[4];
  ni::NiPoint3 centre;
  ni::NiPointer<ni::NiScreenPolygon> quads[2];
};

// Shrinks the quad about its centre by 10 pixels of half size per second until it is
// size x size again; `active` drops then.
void PulsePolygon(ni::NiScreenPolygon* quad, float size, float& halfSize, bool& active);
// Ends a running pulse at once: the quad is size x size about its centre again.
void EndPulse(ni::NiScreenPolygon* quad, float size, float& halfSize, bool& active);

// One icon of the weapons element.
class HudIconSlot {
 public:
  HudIconSlot(Hud* owner, std::string slotName, ni::NiPointer<ni::NiScreenPolygon> slotQuad);
  // Alpha 1 shown, 0 hidden.
  void SetShown(bool show);

  std::string name;
  ni::NiPointer<ni::NiScreenPolygon> quad;
  bool shown = true;
  Hud* hud;
};

// Puts the new slot (or none) in place; the old one leaves the overlay camera and dies.
void ReplaceIconSlot(std::unique_ptr<HudIconSlot>& holder, std::unique_ptr<HudIconSlot> slot);

// Makes the geometry below the object take its ambient colour from its diffuse one and no
// emissive colour, lit by the emissive, ambient and diffuse terms. Outline subtrees
// ("QDOutline") are left alone.
void SetAmbientToDiffuse(ni::NiAVObject* object);

}  // namespace zov::game
