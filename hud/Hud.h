#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/NiMath.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiCamera;
class NiScreenPolygon;
class NiSourceTexture;
}  // namespace zov::ni

namespace zov::game {

class HudElement;
class LevelData;

// The level's HUD: a fixed set of named elements for the level, updated per tick and drawn
// per frame. Game code reaches the elements only by name, through string and number
// messages.
class Hud {
 public:
  using FileReader = std::function<bool(const std::string&, std::vector<std::uint8_t>&)>;

  Hud(LevelData* level, FileReader fileReader);
  virtual ~Hud();
  Hud(const Hud&) = delete;
  Hud& operator=(const Hud&) = delete;

  // Builds the level's element set (level names compared ignoring ASCII case) and shows
  // every element.
  void CreateElements(const std::string& levelName);
  // The level timer's element; the LevelData's timer is made first when it has none.
  void AddTimerElement(bool countdown);

  // The first element whose name matches over 15 characters gets the message; none: the
  // message is dropped. A null argument does nothing; a NaN number is dropped.
  void SendString(const char* element, const char* key, const char* text);
  void SendNumber(const char* element, const char* key, float value);
  // What the elements' own callers ask (`HudElement::Ask`): one element by name, or all.
  void ShowElement(const char* element, bool show);
  int ShowAll(bool show);

  // Why the whole HUD is hidden, whatever its elements are asked: each mechanism that hides
  // it for a while holds a bit of its own, and the elements show again, as last asked, only
  // once none is held.
  enum HiddenHold : std::uint8_t {
    kHiddenByView = 1,  // the camera looks from the Player's eyes (all but Vek)
  };
  // Takes (`hidden`) or lets go of the holds given.
  void HoldHidden(std::uint8_t holds, bool hidden);
  HudElement* FindElement(const char* name) const;

  void Update();
  void Draw();

  // The first top-level object of a HUD scene file as a texture, read once: found textures
  // are cached by exact name, failures are tried again.
  ni::NiSourceTexture* LoadTexture(const char* name);

  // The overlay camera of the level camera: every HUD polygon's default camera.
  ni::NiCamera* DefaultCamera() const;
  // A quad of width x height pixels at (x, y) on the 640 x 480 grid (y down), with the
  // default texture coordinates (0, 1), (1, 1), (1, 0), (0, 0) when none are given, added
  // to the camera (default: the overlay camera). Null without a camera.
  ni::NiPointer<ni::NiScreenPolygon> AddScreenQuad(ni::NiSourceTexture* texture, float width, float height, float x,
                                                   float y, const ni::NiColor& color, bool alphaBlend,
                                                   const ni::NiTexCoord* textureCoords, ni::NiCamera* camera,
                                                   std::uint8_t anchor);
  // A polygon in screen fractions (y up), textured with the HUD file when it loads, added
  // to the overlay camera when the level has one.
  ni::NiPointer<ni::NiScreenPolygon> AddCustomPolygon(std::uint16_t vertexCount, const ni::NiPoint3* positions,
                                                      const char* textureFile, const ni::NiTexCoord* textureCoords,
                                                      const ni::NiColor& color, std::uint8_t anchor);

  struct CachedTexture {
    std::string name;
    ni::NiPointer<ni::NiSourceTexture> texture;
  };

  LevelData* level;
  std::vector<HudElement*> elements;        // newest first
  std::vector<CachedTexture> textureCache;  // newest first
  FileReader fileReader;
  std::vector<std::unique_ptr<HudElement>> ownedElements;  // in creation order
  std::uint8_t hiddenHolds = 0;                             // HiddenHold bits held
};

}  // namespace zov::game
