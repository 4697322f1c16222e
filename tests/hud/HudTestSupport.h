#pragma once
// Shared by the HUD tests: the test font loaded fresh at the front of the registry, the
// vertices of a string, and a level with its Hud.
#include <gtest/gtest.h>

#include <memory>

#include "hud/Font.h"
#include "hud/Hud.h"
#include "hud/HudElement.h"
#include "hud/TextObject.h"
#include "scene/NiCamera.h"
#include "scene/NiNode.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTexturingProperty.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiScreenPolygon.h"
#include "tests/fixtures/FontFiles.h"
#include "tests/fixtures/HudTestLevel.h"

namespace zov::game::test {

using Files = fixtures::HudTestLevel::Files;

inline Font::FileReader ReaderOf(const Files& files) {
  return [files](const std::string& path, std::vector<std::uint8_t>& out) {
    auto found = files.find(path);
    if (found == files.end()) return false;
    out = found->second;
    return true;
  };
}

// Puts a font read from these files at the front of the registry, where text objects
// find it.
inline Font* UseFont(const Files& files = fixtures::TestFont::Files()) { return Font::Load(0, ReaderOf(files)); }

inline ni::NiTriShapeData* StringData(const TextObject& text, std::uint16_t id) {
  for (const TextObject::StringEntry& entry : text.strings) {
    if (entry.id == id) return static_cast<ni::NiTriShapeData*>(entry.shape->data.Get());
  }
  return nullptr;
}

inline ni::NiMaterialProperty* MaterialOf(ni::NiScreenPolygon* polygon) {
  if (polygon == nullptr) return nullptr;
  for (const auto& property : polygon->properties) {
    if (auto* material = dynamic_cast<ni::NiMaterialProperty*>(property.Get())) return material;
  }
  return nullptr;
}

inline float AlphaOf(ni::NiScreenPolygon* polygon) {
  ni::NiMaterialProperty* material = MaterialOf(polygon);
  return material != nullptr ? material->alpha : -1.0f;
}

inline bool InCamera(ni::NiCamera* camera, ni::NiScreenPolygon* polygon) {
  for (const auto& p : camera->screenPolygons) {
    if (p.Get() == polygon) return true;
  }
  return false;
}

// A level and its Hud with the level's element set.
struct HudRig {
  explicit HudRig(const std::string& name = "Level2-1") : fixture(name) {
    UseFont();
    hud = std::make_shared<Hud>(fixture.level.get(), fixture.Reader());
    fixture.level->HudRef = hud;
    hud->CreateElements(name);
  }
  template <class T>
  T* Element(const char* name) {
    return dynamic_cast<T*>(hud->FindElement(name));
  }
  ni::NiCamera* Overlay() { return hud->DefaultCamera(); }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) hud->Update();
  }

  fixtures::HudTestLevel fixture;
  std::shared_ptr<Hud> hud;
};

}  // namespace zov::game::test
