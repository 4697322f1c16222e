#include "hud/HudElement.h"

#include <algorithm>
#include <cstring>

#include "hud/Hud.h"

namespace zov::game {

HudElement::HudElement(Hud* owner, const char* elementName) : hud(owner) {
  // Cut to fit; the rest of the field stays zero.
  if (elementName != nullptr) std::memcpy(name, elementName, std::min(std::strlen(elementName), sizeof name - 1));
  if (hud != nullptr) hud->elements.insert(hud->elements.begin(), this);
}

HudElement::~HudElement() = default;
void HudElement::Update() {}
void HudElement::Draw() {}
void HudElement::SetNumber(const char*, float) {}
void HudElement::SetString(const char*, const char*) {}
void HudElement::Show(bool show) { visible = show; }

void HudElement::Ask(bool show) {
  asked = show;
  // Under a hold every element is hidden already; the hold's end shows it as asked.
  if (hud == nullptr || hud->hiddenHolds == 0) Show(show);
}

}  // namespace zov::game
