/*
 * Shows the selected weapon with its ammo count, and pops up an item's icon for a few seconds.
 * Both elements take a name through SetString, look it up among the level's definitions and put
 * its icon texture on the overlay camera as a screen polygon. Update then works the alphas tick by
 * tick: a cross-fade between two weapon icons, a timed rise and fall for an item. A spinning glow
 * is built on first need and restarted by setting its time back to 0. Hiding ends a running fade,
 * pop-up or glow, but the weapon and its ammo count are kept.
 */
#include "hud/HudIcons.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "hud/Hud.h"
#include "hud/TextObject.h"
#include "scene/NiCamera.h"
#include "scene/NiScreenPolygon.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/PickupDefs.h"

namespace zov::game {

namespace {

struct WeaponIcon {
  const char* name;
  float width;
  float x;
};
// The x values keep the icons centred on 553: 489 + 64 for the wide ones, 521 + 32 for the pistol.
constexpr WeaponIcon kWeaponIcons[5] = {
    {"Hammer", 128.0f, 489.0f},  {"Pistol", 64.0f, 521.0f},      {"Shotgun", 128.0f, 489.0f},
    {"Railgun", 128.0f, 489.0f}, {"Machinegun", 128.0f, 489.0f},
};
constexpr float kWeaponIconY = 0.0f + 93.0f - 32.0f;
constexpr float kGlowSpin = 12.566371f;  // two turns a second

constexpr const char* kItems[26] = {
    "LightArtefactDef", "Book",          "Drill",          "Cup",           "Bucket",         "Cog",
    "Calculator",       "Hairdryer",     "FireExtinguisher", "Pogostick",   "PairOfPliers",   "propeller1",
    "KeyCard",          "KeyCard_mine",  "keycard_black",  "keycard_blue",  "keycard_brown",  "keycard_cyan",
    "keycard_green",    "keycard_orance", "keycard_pink1", "keycard_pink2", "keycard_red",    "keycard_white",
    "keycard_yellow",   "Jack"};

// Removes the polygons from the camera, then adds them again in this order.
void Restack(ni::NiCamera* camera, std::initializer_list<ni::NiScreenPolygon*> order) {
  if (camera == nullptr) return;
  // Taking out the whole set first matters: a polygon still attached would keep its old place and
  // spoil the order. Null entries are skipped, so callers can pass optional icons.
  for (ni::NiScreenPolygon* polygon : order) {
    if (polygon != nullptr) camera->RemoveScreenPolygon(polygon);
  }
  for (ni::NiScreenPolygon* polygon : order) {
    if (polygon != nullptr) camera->AddScreenPolygon(polygon);
  }
}

ni::NiSourceTexture* PickupIcon(Def* def) {
  auto* pickup = dynamic_cast<PickupDef*>(def);
  return pickup != nullptr ? pickup->IconTexture.Get() : nullptr;
}

}  // namespace

HudWeapons::HudWeapons(Hud* owner) : HudElement(owner, "weapons") {
  overlayCamera = hud->DefaultCamera();
  textObject = CreateHudText(owner);
  if (textObject) {
    textObject->hAlign = 0;
    textObject->wordWrap = false;
    textObject->scaleX = 1.5f;
    textObject->scaleY = 1.7f;
    textObject->SetAnchor(2);
  }
  const ni::NiTexCoord coords[4] = {{0.0f, 0.6875f}, {0.6875f, 0.6875f}, {0.6875f, 0.0f}, {0.0f, 0.0f}};
  backdrop = hud->AddScreenQuad(hud->LoadTexture("HUD\\w_backdr.nif"), backdropWidth, backdropHeight, backdropX,
                                backdropY, {1.0f, 1.0f, 1.0f}, true, coords, nullptr, 2);
  // Built hidden: the Hud's first ShowAll shows it, and the backdrop waits for a weapon.
  asked = visible = false;
  SetPolygonAlpha(backdrop.Get(), 0.0f);
}

HudWeapons::~HudWeapons() = default;

// Adds to what the text object holds, so callers clear it first. At most 31 characters are taken,
// and the cast through unsigned char keeps bytes above 127 from being sign-extended when widened.
void HudWeapons::SetAmmoText(const char* text) {
  if (!textObject) return;
  char16_t wide[32];
  std::size_t length = 0;
  for (; length < 31 && text[length] != '\0'; ++length) {
    wide[length] = static_cast<char16_t>(static_cast<unsigned char>(text[length]));
  }
  textObject->penX = 0.875f;
  textObject->penY = 0.7145834f;
  textObject->AddString(std::u16string_view(wide, length), 0.875f, 0.7145834f, textObject->defaultWrapWidth, -1.0f,
                        nullptr);
}

void HudWeapons::SetString(const char* key, const char* text) {
  if (key == nullptr) return;
  if (std::strcmp(key, "run_cool_effect") == 0) {
    // Just noted here: the glow starts with a later weapon selection, so this must be sent before
    // "select".
    glowPending = true;
    return;
  }
  if (std::strcmp(key, "select") != 0 || text == nullptr) return;
  Def* def = hud->level != nullptr && hud->level->Defs != nullptr ? hud->level->Defs->Find(text) : nullptr;
  if (def == nullptr || !def->IsKind(DefKind::Pickup)) {
    // An unknown name just empties the slot; the element stays shown, unlike the case below of a
    // pickup missing from the weapon table.
    ReplaceIconSlot(current, nullptr);
    return;
  }
  const WeaponIcon* weapon = nullptr;
  for (const WeaponIcon& candidate : kWeaponIcons) {
    if (EqualsIgnoreCase(candidate.name, text)) weapon = &candidate;
  }
  if (weapon == nullptr) {
    // Hidden as a hide does it: nothing of the element stays lit.
    ReplaceIconSlot(current, nullptr);
    Show(false);
    return;
  }
  if (glowPending) {
    if (!glow) glow = std::make_unique<HudGlow>(hud, originX + 78.0f, originY + 29.0f, 128.0f, 128.0f, 1.0f, 0.75f,
                                                kGlowSpin, 2);
    glowPending = false;
    glow->time = 0.0f;
  }
  ni::NiSourceTexture* texture = PickupIcon(def);
  // The old icon stays when the new one has no texture.
  if (texture == nullptr) return;
  if (current) {
    // The old icon becomes the one fading out and takes the place of one still fading from an
    // earlier change. A first weapon has nothing to fade from and just lights the backdrop.
    ReplaceIconSlot(previous, std::move(current));
    fade = 0.0f;
  } else if (visible) {
    SetPolygonAlpha(backdrop.Get(), 1.0f);  // hidden, the next show lights it
  }
  ni::NiPointer<ni::NiScreenPolygon> quad = hud->AddScreenQuad(texture, weapon->width, 64.0f, weapon->x, kWeaponIconY,
                                                               {1.0f, 1.0f, 1.0f}, true, nullptr, overlayCamera.Get(), 2);
  current = std::make_unique<HudIconSlot>(hud, "selected", quad);
  Restack(overlayCamera.Get(), {previous ? previous->quad.Get() : nullptr, current->quad.Get(),
                                glow ? glow->quads[0].Get() : nullptr, glow ? glow->quads[1].Get() : nullptr});
  // A weapon chosen while hidden stays dark until Show lights it.
  if (!visible) SetPolygonAlpha(current->quad.Get(), 0.0f);
}

void HudWeapons::SetNumber(const char* key, float value) {
  if (key == nullptr || std::strcmp(key, "ammo") != 0 || std::isnan(value)) return;
  // Stored even while hidden, for Show to write out. A negative count leaves the text empty.
  ammo = TruncateToInt(value);
  if (textObject) textObject->Clear();
  if (ammo >= 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", ammo);
    SetAmmoText(text);
  }
}

void HudWeapons::Update() {
  if (!visible) return;
  if (glow) glow->Update();
  if (!previous) {
    if (current) SetPolygonAlpha(current->quad.Get(), 1.0f);
    return;
  }
  // The cross-fade takes half a second: a quarter of the way in, the old icon is at 0.75 and the
  // new one at 0.25. At the end the old slot is emptied, and later ticks take the short path
  // above.
  fade += 2.0f * TickLength;
  if (fade < 1.0f) {
    SetPolygonAlpha(previous->quad.Get(), 1.0f - fade);
  } else {
    fade = 1.0f;
    ReplaceIconSlot(previous, nullptr);
  }
  if (current) SetPolygonAlpha(current->quad.Get(), fade);
}

void HudWeapons::Draw() {
  if (!visible || !textObject) return;
  textObject->Update();
  textObject->Draw();
}

void HudWeapons::Show(bool show) {
  if (show == visible) return;
  visible = show;
  // A glow the hide cut short, or one a selection restarted while hidden, does not come
  // back with the show.
  if (glow) glow->Finish();
  if (show) {
    fade = 1.0f;
    // The ammo count may have been written while hidden.
    if (textObject) textObject->Clear();
    if (current) {
      SetPolygonAlpha(backdrop.Get(), 1.0f);
      current->SetShown(true);
    }
    if (ammo < 0) {
      SetAmmoText(" ");
    } else {
      char text[16];
      std::snprintf(text, sizeof text, "%d", ammo);
      SetAmmoText(text);
    }
  } else {
    if (textObject) textObject->Clear();
    if (current) current->SetShown(false);
    fade = 1.0f;
    // The cross-fade is not resumed: the old icon goes now, while the current one keeps its slot
    // and returns with the next show.
    ReplaceIconSlot(previous, nullptr);
    SetPolygonAlpha(backdrop.Get(), 0.0f);
  }
}

HudItems::HudItems(Hud* owner) : HudElement(owner, "items") { overlayCamera = hud->DefaultCamera(); }

HudItems::~HudItems() = default;

bool HudItems::IsListedItem(const char* name) {
  for (const char* item : kItems) {
    if (std::strcmp(item, name) == 0) return true;
  }
  return false;
}

void HudItems::DropIcon() {
  // The polygon must leave the camera before the pointer is dropped, as nothing here could remove
  // it afterwards.
  if (icon && overlayCamera) overlayCamera->RemoveScreenPolygon(icon.Get());
  icon = nullptr;
}

void HudItems::SetString(const char* key, const char* text) {
  if (key == nullptr || text == nullptr || std::strcmp(key, "show") != 0) return;
  if (!visible) return;  // an item picked up while the HUD is hidden pops up nothing
  if (hud->level == nullptr || hud->level->Defs == nullptr) return;
  Def* def = hud->level->Defs->Find(text);
  if (def == nullptr || !def->IsKind(DefKind::Pickup) || !IsListedItem(text)) return;
  ni::NiSourceTexture* texture = PickupIcon(def);
  if (texture == nullptr) return;
  // Reached once the name has passed the checks above, so a rejected item leaves a running pop-up
  // alone. An accepted one replaces it and restarts the clock.
  DropIcon();
  if (!glow) glow = std::make_unique<HudGlow>(hud, x, y, width, height, 1.0f, 0.75f, kGlowSpin, 2);
  glow->time = 0.0f;
  icon = hud->AddScreenQuad(texture, width, height, x, y, {1.0f, 1.0f, 1.0f}, true, nullptr, overlayCamera.Get(), 2);
  SetPolygonAlpha(icon.Get(), 1.0f);
  Restack(overlayCamera.Get(), {icon.Get(), glow->quads[0].Get(), glow->quads[1].Get()});
  time = 0.0f;
}

void HudItems::Show(bool show) {
  if (show == visible) return;
  visible = show;
  if (show) return;
  // The pop-up ends with the hide: nothing of it stays lit or comes back with the show.
  DropIcon();
  if (glow) glow->Finish();
}

void HudItems::Update() {
  if (!visible || !icon) return;
  if (glow) glow->Update();
  // The pop-up lasts 3 seconds: dark until 0.75, rising until 1.5, full until 2.625, then fading
  // out by 3. At 1.125 seconds a is 0.375 and the alpha 0.5.
  const float a = time / 3.0f;
  if (a < 0.25f) {
    SetPolygonAlpha(icon.Get(), 0.0f);
  } else if (a < 0.5f) {
    SetPolygonAlpha(icon.Get(), (a - 0.25f) * 4.0f);
  } else if (a < 0.875f) {
    SetPolygonAlpha(icon.Get(), 1.0f);
  } else if (a < 1.0f) {
    SetPolygonAlpha(icon.Get(), 1.0f - (a - 0.875f) * 8.0f);
  } else {
    DropIcon();
  }
  time += TickLength;
}

}  // namespace zov::game
