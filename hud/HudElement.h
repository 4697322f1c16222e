#pragma once

namespace zov::game {

class Hud;

// One named element of the Hud. The constructor puts it at the front of the Hud's element
// list; the Hud owns it.
class HudElement {
 public:
  // The name is cut to 15 characters.
  HudElement(Hud* hud, const char* name);
  virtual ~HudElement();
  HudElement(const HudElement&) = delete;
  HudElement& operator=(const HudElement&) = delete;

  // Once per fixed tick.
  virtual void Update();
  // Once per frame.
  virtual void Draw();
  virtual void SetNumber(const char* key, float value);
  virtual void SetString(const char* key, const char* text);
  virtual void Show(bool show);
  // What the element's own callers ask (a script, the Player's spawn, a message to the
  // element): it shows as asked while nothing holds the whole HUD hidden (`Hud::HoldHidden`),
  // and as last asked when the last hold ends.
  void Ask(bool show);

  Hud* hud;
  char name[16] = {};
  bool asked = true;    // shown as last asked
  bool visible = true;  // shown now
};

}  // namespace zov::game
