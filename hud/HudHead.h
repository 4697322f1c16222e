#pragma once
#include "hud/HudElement.h"

namespace zov::game {

// The "head" element: the speaker's portrait. It holds its place in the element list and
// draws nothing until the portrait code fills it.
class HudHead : public HudElement {
 public:
  explicit HudHead(Hud* hud) : HudElement(hud, "head") {}
};

}  // namespace zov::game
