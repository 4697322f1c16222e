#pragma once

namespace zov::game {

// What the world code uses of the level's HUD.
class Hud {
 public:
  virtual ~Hud() = default;
  // Hands the element of that name the key and text; nothing when any argument is null.
  virtual void SendString(const char* element, const char* key, const char* text) = 0;
  // Hands the element of that name the key and number; nothing when there is no element.
  virtual void SendNumber(const char* element, const char* key, float value) = 0;
};

}  // namespace zov::game
