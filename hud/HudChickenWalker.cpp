/*
 * Shows the walker ride's bars, hit arrows and rocket count. Health, ammo and hits arrive as
 * messages through SetNumber, whereas the rocket count is read from the player's walker in Update,
 * so rocket messages change the walker and not the display. The polygons go to the overlay camera
 * when made and are afterwards only moved, recoloured or faded through alpha; Draw handles just
 * the text.
 */
#include "hud/HudChickenWalker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/GameGlobals.h"
#include "characters/ChickenWalker.h"
#include "characters/Player.h"
#include "hud/Hud.h"
#include "hud/HudScreenPieces.h"
#include "hud/TextObject.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiScreenPolygon.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

// Fractions of the screen height, y up: the top arrow from 5/6 to 29/30 covers rows 16 to 80 of
// the 480-row grid.
constexpr float k29_30 = 29.0f / 30.0f, k5_6 = 5.0f / 6.0f, k1_6 = 1.0f / 6.0f, k23_30 = 23.0f / 30.0f,
                k7_30 = 7.0f / 30.0f;

struct IndicatorShape {
  ni::NiPoint3 positions[4];
  ni::NiTexCoord coords[4];
  std::uint8_t anchor;
};
// Order top, bottom, left, right, which kIndicatorOfValue relies on: value 0 (left) picks entry 2.
// One image serves all four; the side arrows turn it by running u along the screen height.
constexpr IndicatorShape kIndicators[4] = {
    {{{0.3f, k29_30, 0}, {0.3f, k5_6, 0}, {0.7f, k5_6, 0}, {0.7f, k29_30, 0}}, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}, 3},
    {{{0.3f, k1_6, 0}, {0.3f, 0, 0}, {0.7f, 0, 0}, {0.7f, k1_6, 0}}, {{1, 1}, {1, 0}, {0, 0}, {0, 1}}, 3},
    {{{0.025f, k23_30, 0}, {0.025f, k7_30, 0}, {0.125f, k7_30, 0}, {0.125f, k23_30, 0}},
     {{1, 0}, {0, 0}, {0, 1}, {1, 1}},
     1},
    {{{0.875f, k23_30, 0}, {0.875f, k7_30, 0}, {0.975f, k7_30, 0}, {0.975f, k23_30, 0}},
     {{1, 1}, {0, 1}, {0, 0}, {1, 0}},
     2},
};
// show_indicator's value -> indicator: 0 left, 1 right, 2 top, 3 bottom.
constexpr int kIndicatorOfValue[4] = {2, 3, 0, 1};

ni::NiMaterialProperty* FirstMaterial(ni::NiScreenPolygon* polygon) {
  if (polygon == nullptr) return nullptr;
  for (const ni::NiPointer<ni::NiProperty>& property : polygon->properties) {
    if (auto* material = dynamic_cast<ni::NiMaterialProperty*>(property.Get())) return material;
  }
  return nullptr;
}

}  // namespace

// Vertex 2 is the upper outer corner for both kinds, which SetFill depends on. The ammo triangle
// mirrors the health one, with vertices 0 and 1 exchanged so that both run counterclockwise.
HudWalkerBar::HudWalkerBar(Hud* hud, int kind) : colorFlag(kind) {
  const ni::NiColor white{1.0f, 1.0f, 1.0f};
  if (kind == 0) {
    background = hud->AddScreenQuad(hud->LoadTexture("HUD\\cw_bar_bg.nif"), 64.0f, 256.0f, 60.0f, 152.0f, white, true,
                                    nullptr, nullptr, 1);
    const ni::NiPoint3 positions[3] = {{0.0953125f, 0.26780656f, 0}, {0.459375f, 0.4395833f, 0},
                                       {0.0953125f, 0.7137334f, 0}};
    const ni::NiTexCoord coords[3] = {{0.0f, 0.83611274f}, {3.59375f, 0.5140314f}, {0.0f, 0.0f}};
    fill = hud->AddCustomPolygon(3, positions, "HUD\\cw_bar.nif", coords, white, 1);
  } else {
    const ni::NiTexCoord backCoords[4] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    background = hud->AddScreenQuad(hud->LoadTexture("HUD\\cw_bar_bg.nif"), 64.0f, 256.0f, 519.0f, 152.0f, white,
                                    true, backCoords, nullptr, 2);
    const ni::NiPoint3 positions[3] = {{0.5453125f, 0.4395833f, 0}, {0.909375f, 0.26780656f, 0},
                                       {0.909375f, 0.7137334f, 0}};
    const ni::NiTexCoord coords[3] = {{3.59375f, 0.5140314f}, {0.0f, 0.83611274f}, {0.0f, 0.0f}};
    fill = hud->AddCustomPolygon(3, positions, "HUD\\cw_bar.nif", coords, white, 2);
  }
  material = FirstMaterial(fill.Get());
}

void HudWalkerBar::SetFill(float x) {
  if (!fill || fill->positions.size() < 3) return;
  // The top edge turns about the inner tip, which lies at row 269, and a is its slope angle,
  // linear in x. For x = 0, tan(a) is about -0.3585 and e about 351.45, the lower corner, so the
  // triangle closes up; for x = 1, e is about 137.41, the full height.
  const float a = 0.8639004f * x - 0.3442187f;
  const float e = 269.0f - 230.0f * std::tan(a);  // rows of the 480-row grid
  fill->positions[2].y = 1.0f - e / 480.0f;
  // v moves with the corner, so the image stays fixed to the screen and is uncovered, not
  // stretched: e = 137.408 gives v = 0.
  fill->textureCoords[2].v = (e - 137.40796f) / 256.0f;
  if (colorFlag != 0 || !material) return;
  // Red to yellow up to one half, then towards green: x = 0.25 gives (1, 0.5, 0), x = 0.6 gives
  // (0.8, 1, 0), and above 0.75 it is plain green.
  float r = 1.0f, g = 2.0f * x;
  if (x > 0.75f) {
    r = 0.0f;
    g = 1.0f;
  } else if (x > 0.5f) {
    r = 1.0f - 2.0f * (x - 0.5f);
    g = 1.0f;
  }
  material->emissive = {r, g, 0.0f};
  ++material->revision;
}

HudChickenWalker::HudChickenWalker(Hud* owner) : HudElement(owner, "cw_hud") {
  textObject = CreateHudText(owner);
  if (textObject) {
    textObject->hAlign = 0;
    textObject->wordWrap = false;
    textObject->scaleX = 2.0f;
    textObject->scaleY = 2.2f;
    textObject->SetAnchor(2);
  }
  for (int i = 0; i < 2; ++i) {
    bars[i] = std::make_unique<HudWalkerBar>(hud, i);
    bars[i]->SetFill(1.0f);
  }
  // The cyan lasts, because SetFill returns before the colour step when colorFlag is not 0.
  if (bars[1]->material) {
    bars[1]->material->emissive = {0.0f, 1.0f, 1.0f};
    ++bars[1]->material->revision;
  }
  for (int i = 0; i < 4; ++i) {
    indicators[i].polygon = hud->AddCustomPolygon(4, kIndicators[i].positions, "HUD\\cw_cursor.nif",
                                                  kIndicators[i].coords, {1.0f, 0.0f, 0.0f}, kIndicators[i].anchor);
    indicators[i].material = FirstMaterial(indicators[i].polygon.Get());
    SetPolygonAlpha(indicators[i].polygon.Get(), 0.0f);
  }
}

// Defined here, where TextObject is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
HudChickenWalker::~HudChickenWalker() = default;

void HudChickenWalker::SetNumber(const char* key, float value) {
  if (key == nullptr || std::isnan(value)) return;
  if (std::strcmp(key, "health") == 0) {
    bars[0]->SetFill(std::clamp(value, 0.0f, 1.0f));
  } else if (std::strcmp(key, "ammo") == 0) {
    bars[1]->SetFill(std::clamp(value, 0.0f, 1.0f));
  } else if (std::strcmp(key, "add_rockets") == 0 || std::strcmp(key, "set_rockets") == 0) {
    Player* player = hud->level != nullptr ? hud->level->Player : nullptr;
    if (player == nullptr || player->walker == nullptr) return;
    const std::int64_t count = TruncateToInt(value);
    if (key[0] == 'a') {
      player->walker->AddRockets(count);
    } else {
      player->walker->SetRockets(count);
    }
  } else if (std::strcmp(key, "show_indicator") == 0) {
    const std::int32_t which = TruncateToInt(value);
    for (int i = 0; i < 4; ++i) {
      // The range tests come before the table lookup, so a value outside 0 to 3 lights all four
      // arrows without indexing the table.
      if (which < 0 || which > 3 || kIndicatorOfValue[which] == i) indicators[i].timer = 1.0f;
    }
  }
}

void HudChickenWalker::Update() {
  if (!visible || hud->level == nullptr || hud->level->Player == nullptr) return;
  for (HudIndicator& indicator : indicators) {
    if (indicator.timer < 0.0f) continue;
    SetPolygonAlpha(indicator.polygon.Get(), 0.8f * indicator.timer);
    indicator.timer -= TickLength;
  }
  ChickenWalker* walker = hud->level->Player->walker;
  if (walker == nullptr) return;
  if (!rocketIcon) {
    rocketIcon = hud->AddScreenQuad(hud->LoadTexture("HUD\\rocket.nif"), rocketWidth, rocketHeight, rocketX, rocketY,
                                    {1.0f, 1.0f, 1.0f}, true, nullptr, nullptr, 2);
  }
  // rocketsShown starts at -1, so a first count of 0 also gets past this test and blanks the icon.
  if (walker->rockets == rocketsShown) return;
  rocketsShown = walker->rockets;
  if (rocketsShown != 0) {
    SetPolygonAlpha(rocketIcon.Get(), 1.0f);
    char text[16];
    std::snprintf(text, sizeof text, "%d", rocketsShown);
    SetAsciiText(textObject.get(), text, 0.84f, 0.8f);
  } else {
    if (textObject) textObject->Clear();
    SetPolygonAlpha(rocketIcon.Get(), 0.0f);
  }
}

void HudChickenWalker::Draw() {
  if (!visible || !textObject) return;
  textObject->Update();
  textObject->Draw();
}

void HudChickenWalker::Show(bool show) {
  // Repeated calls must not reach the reset below, which would cut short arrows still fading.
  if (show == visible) return;
  visible = show;
  // The hit indicators go dark with the hide, and a hit taken while hidden does not flash
  // after the show.
  for (HudIndicator& indicator : indicators) {
    indicator.timer = -1.0f;
    SetPolygonAlpha(indicator.polygon.Get(), 0.0f);
  }
  const float alpha = show ? 1.0f : 0.0f;
  for (const auto& bar : bars) {
    SetPolygonAlpha(bar->fill.Get(), alpha);
    SetPolygonAlpha(bar->background.Get(), alpha);
  }
  if (show) return;
  if (textObject) textObject->Clear();
  SetPolygonAlpha(rocketIcon.Get(), 0.0f);
}

}  // namespace zov::game
