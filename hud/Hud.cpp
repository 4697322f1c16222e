/*
 * Builds a level's set of HUD elements, passes requests to them by name, and makes the textures
 * and polygons they use. CreateElements fills ownedElements, which owns the elements, while
 * messages, Update and Draw walk the plain pointers in elements. Elements call back into
 * LoadTexture for images and into AddScreenQuad and AddCustomPolygon, which place polygons on the
 * level's overlay camera, so that camera has to exist before the elements are created.
 */
#include "hud/Hud.h"

#include <cmath>
#include <cstring>

#include "base/CaseInsensitiveCompare.h"
#include "hud/HudChickenWalker.h"
#include "hud/HudCounters.h"
#include "hud/HudElement.h"
#include "hud/HudGauges.h"
#include "hud/HudHead.h"
#include "hud/HudIcons.h"
#include "hud/HudInfo.h"
#include "hud/HudText.h"
#include "scene/NiCamera.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"
#include "scene/NiTexturingProperty.h"
#include "world/Camera.h"
#include "world/HudTimer.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

// Element names match over their first 15 characters.
constexpr std::size_t kNameMatch = 15;

// A new material per call, so one polygon can be recoloured through it without touching others, as
// HudWalkerBar and HudTimerElement do.
ni::NiPointer<ni::NiMaterialProperty> MakeMaterial(const ni::NiColor& color) {
  auto material = ni::NiNew<ni::NiMaterialProperty>();
  material->ambient = color;
  material->diffuse = color;
  material->specular = color;
  material->emissive = color;
  material->shininess = 0.0f;
  material->alpha = 1.0f;
  return material;
}

ni::NiPointer<ni::NiAlphaProperty> MakeBlending() {
  auto alpha = ni::NiNew<ni::NiAlphaProperty>();
  alpha->flags = 0xED;  // source alpha over the screen
  return alpha;
}

ni::NiPointer<ni::NiTexturingProperty> MakeTexturing(ni::NiSourceTexture* texture, std::uint32_t clampMode) {
  auto texturing = ni::NiNew<ni::NiTexturingProperty>();
  texturing->applyMode = 2;  // modulate
  // A null texture gives a property without a base map, so a custom polygon whose file fails to
  // load is still built, untextured.
  if (texture != nullptr) {
    ni::NiTexturingProperty::MapRecord base;
    base.clampMode = clampMode;
    base.filterMode = 1;  // bilinear
    base.texture = texture;
    texturing->SetMap(ni::NiTexturingProperty::kBaseMap, base);
  }
  return texturing;
}

}  // namespace

Hud::Hud(LevelData* levelData, FileReader reader) : level(levelData), fileReader(std::move(reader)) {}

Hud::~Hud() {
  // The elements go first, while the lists, the texture cache and the reader they could reach
  // through their hud pointer still exist.
  for (std::unique_ptr<HudElement>& element : ownedElements) element.reset();
  ownedElements.clear();
  fileReader = nullptr;
  textureCache.clear();
  elements.clear();
}

void Hud::CreateElements(const std::string& levelName) {
  auto add = [this](std::unique_ptr<HudElement> element) { ownedElements.push_back(std::move(element)); };
  add(std::make_unique<HudInfo>(this));
  add(std::make_unique<HudCheckpoint>(this));
  add(std::make_unique<HudChargeText>(this));
  add(std::make_unique<Hud1Up>(this));
  // Level1-6 matches this prefix too, so its own branch below has to be tested first; Level5-3 is
  // the one name outside the prefix that gets the weapons.
  const bool weaponsSet = (levelName.size() >= 6 && EqualsIgnoreCase(std::string_view(levelName).substr(0, 6), "Level1")) ||
                          EqualsIgnoreCase(levelName, "Level5-3");
  if (EqualsIgnoreCase(levelName, "Level1-6")) {
    add(std::make_unique<HudHead>(this, levelName));
    add(std::make_unique<HudChickenWalker>(this));
    add(std::make_unique<HudCounter>(this, true));
    add(std::make_unique<HudLives>(this));
  } else if (EqualsIgnoreCase(levelName, "Level4-1")) {
    add(std::make_unique<HudHead>(this, levelName));
    add(std::make_unique<HudCounter>(this, true));
    AddTimerElement(true);
  } else if (weaponsSet) {
    add(std::make_unique<HudHead>(this, levelName));
    add(std::make_unique<HudHealth>(this));
    add(std::make_unique<HudWeapons>(this));
    add(std::make_unique<HudItems>(this));
    add(std::make_unique<HudCounter>(this, true));
    AddTimerElement(false);
    add(std::make_unique<HudLives>(this));
  } else {
    add(std::make_unique<HudHead>(this, levelName));
    add(std::make_unique<HudHealth>(this));
    add(std::make_unique<HudCharge>(this));
    add(std::make_unique<HudItems>(this));
    add(std::make_unique<HudCounter>(this, true));
    AddTimerElement(false);
    add(std::make_unique<HudLives>(this));
  }
  // Names starting with Level5 get no collectable counter, so Level5-3 ends up with weapons but
  // only the Quibbet counter.
  if (!(levelName.size() >= 6 && EqualsIgnoreCase(std::string_view(levelName).substr(0, 6), "Level5"))) {
    add(std::make_unique<HudCounter>(this, false));
  }
  for (HudElement* element : elements) element->Ask(true);
}

void Hud::AddTimerElement(bool countdown) {
  if (level == nullptr) return;
  // The countdown argument counts only when the timer is made here; a timer the level already has
  // is shared as it is.
  if (!level->TimerRef) level->TimerRef = std::make_shared<HudTimer>(countdown);
  ownedElements.push_back(std::make_unique<HudTimerElement>(this, level->TimerRef));
}

// The comparison minds case and stops after 15 characters: "collectable_cnt" is exactly that long,
// so a longer name starting with it matches too, while "lives" must match in full.
HudElement* Hud::FindElement(const char* name) const {
  if (name == nullptr) return nullptr;
  for (HudElement* element : elements) {
    if (std::strncmp(name, element->name, kNameMatch) == 0) return element;
  }
  return nullptr;
}

void Hud::SendString(const char* element, const char* key, const char* text) {
  if (element == nullptr || key == nullptr || text == nullptr) return;
  if (HudElement* found = FindElement(element)) found->SetString(key, text);
}

void Hud::SendNumber(const char* element, const char* key, float value) {
  if (element == nullptr || key == nullptr || std::isnan(value)) return;
  if (HudElement* found = FindElement(element)) found->SetNumber(key, value);
}

void Hud::ShowElement(const char* element, bool show) {
  if (HudElement* found = FindElement(element)) found->Ask(show);
}

int Hud::ShowAll(bool show) {
  for (HudElement* element : elements) element->Ask(show);
  return static_cast<int>(elements.size());
}

// Only a change between no holds and some holds reaches the elements. Taking bit 1 twice leaves 1
// and returns early; letting it go gives 1 & ~1 = 0 and shows the elements again.
void Hud::HoldHidden(std::uint8_t holds, bool hidden) {
  const bool wasHeld = hiddenHolds != 0;
  hiddenHolds = static_cast<std::uint8_t>(hidden ? hiddenHolds | holds : hiddenHolds & ~holds);
  const bool held = hiddenHolds != 0;
  if (held == wasHeld) return;
  for (HudElement* element : elements) {
    if (held) {
      // Show is called directly, not Ask, so the hold does not count as a request and asked still
      // tells what to restore.
      element->Show(false);
    } else if (element->asked) {
      element->Show(true);
    }
  }
}

void Hud::Update() {
  for (HudElement* element : elements) element->Update();
}

void Hud::Draw() {
  for (HudElement* element : elements) element->Draw();
}

// Returns a plain pointer that the cache entry's reference keeps alive. The cache is searched
// before the reader is needed, and a name differing only in case is a separate entry.
ni::NiSourceTexture* Hud::LoadTexture(const char* name) {
  if (name == nullptr) return nullptr;
  for (const CachedTexture& entry : textureCache) {
    if (entry.name == name) return entry.texture.Get();
  }
  if (!fileReader) return nullptr;
  std::vector<std::uint8_t> bytes;
  if (!fileReader(name, bytes)) return nullptr;
  ni::NiStream stream;
  if (!stream.Load(bytes.data(), bytes.size()) || stream.GetTopLevelLinkIds().empty()) return nullptr;
  // Holds its own reference, as the stream that built the texture ends with this call.
  ni::NiPointer<ni::NiSourceTexture> texture =
      stream.ResolveLinkAs<ni::NiSourceTexture>(stream.GetTopLevelLinkIds().front());
  if (!texture) return nullptr;
  textureCache.insert(textureCache.begin(), CachedTexture{name, texture});
  return texture.Get();
}

ni::NiCamera* Hud::DefaultCamera() const {
  if (level == nullptr || !level->CameraRef) return nullptr;
  return level->CameraRef->GetOverlayCamera();
}

ni::NiPointer<ni::NiScreenPolygon> Hud::AddScreenQuad(ni::NiSourceTexture* texture, float width, float height,
                                                      float x, float y, const ni::NiColor& color, bool alphaBlend,
                                                      const ni::NiTexCoord* textureCoords, ni::NiCamera* camera,
                                                      std::uint8_t anchor) {
  if (camera == nullptr) camera = DefaultCamera();
  if (camera == nullptr) return nullptr;
  // Turns pixels with y down into fractions with y up. A 48 x 48 quad at (56, 161) gets left
  // 0.0875, right 0.1625, top about 0.6646 and bottom about 0.5646.
  const float left = x / 640.0f;
  const float right = left + width / 640.0f;
  const float top = 1.0f - y / 480.0f;
  const float bottom = top - height / 480.0f;
  // Corners run bottom left, bottom right, top right, top left. HudTimerElement::Draw moves
  // corners 1 and 2 as the right edge, so the order must stay.
  const ni::NiPoint3 positions[4] = {{left, bottom, 0.0f}, {right, bottom, 0.0f}, {right, top, 0.0f}, {left, top, 0.0f}};
  static const ni::NiTexCoord kDefaultCoords[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
  auto quad = ni::NiNew<ni::NiScreenPolygon>(4, positions, textureCoords != nullptr ? textureCoords : kDefaultCoords,
                                             nullptr);
  quad->anchor = anchor;
  quad->AttachProperty(MakeTexturing(texture, 3).Get());
  quad->AttachProperty(MakeMaterial(color).Get());
  if (alphaBlend) quad->AttachProperty(MakeBlending().Get());
  camera->AddScreenPolygon(quad.Get());
  return quad;
}

// Unlike AddScreenQuad this takes finished screen fractions, has no default texture coordinates,
// and returns the polygon even when there is no camera to add it to.
ni::NiPointer<ni::NiScreenPolygon> Hud::AddCustomPolygon(std::uint16_t vertexCount, const ni::NiPoint3* positions,
                                                         const char* textureFile,
                                                         const ni::NiTexCoord* textureCoords,
                                                         const ni::NiColor& color, std::uint8_t anchor) {
  auto polygon = ni::NiNew<ni::NiScreenPolygon>(vertexCount, positions, textureCoords, nullptr);
  polygon->anchor = anchor;
  polygon->AttachProperty(MakeMaterial(color).Get());
  auto vertexColor = ni::NiNew<ni::NiVertexColorProperty>();
  vertexColor->sourceMode = 0;
  vertexColor->lightingMode = 0;
  polygon->AttachProperty(vertexColor.Get());
  polygon->AttachProperty(MakeBlending().Get());
  polygon->AttachProperty(MakeTexturing(LoadTexture(textureFile), 0).Get());
  if (ni::NiCamera* camera = DefaultCamera()) camera->AddScreenPolygon(polygon.Get());
  return polygon;
}

}  // namespace zov::game
