#include "hud/HudElement.h"

#include <cstring>

#include "hud/Hud.h"

namespace zov::game {

HudElement::HudElement(Hud* owner, const char* elementName) : hud(owner) {
  if (elementName != nullptr) std::strncpy(name, elementName, sizeof name);
  name[sizeof name - 1] = '\0';
  if (hud != nullptr) hud->elements.insert(hud->elements.begin(), this);
}

HudElement::~HudElement() = default;
void HudElement::Update() {}
void HudElement::Draw() {}
void HudElement::SetNumber(const char*, float) {}
void HudElement::SetString(const char*, const char*) {}
void HudElement::Show(bool show) { visible = show; }

}  // namespace zov::game
