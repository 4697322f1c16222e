/*
 * Fades stage geometry that stands between the camera and the player. Create swaps the geometry's
 * material for a private copy, so that changing its alpha does not touch other users of the
 * original. Update tests the geometry's bounding sphere centre against the camera-to-player line,
 * moves the alpha towards its limit by the time gathered, and writes it out. The line is kept in
 * the level and shared by the fades: the first to find it marked dirty computes it for the rest.
 */
#include "world/OccluderFade.h"

#include <algorithm>
#include <cmath>

#include "characters/Character.h"
#include "characters/Player.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiRenderStateProperties.h"
#include "script/TriggerManager.h"
#include "world/Camera.h"
#include "world/DefScene.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

// Bit 0 is the blend switch that Update turns on and off; it starts set.
constexpr std::uint16_t kBlendOn = 237;  // blending, source alpha over inverse source alpha

int MaterialTypeIndex() {
  // The index is looked up once, through a temporary property, and kept for later calls.
  static const int index = PropertyTypeIndex(ni::NiNew<ni::NiMaterialProperty>().Get());
  return index;
}

// Whether the level's "PLAYER" handle is bound to a character the pad drives.
bool PlayerIsControllable(LevelData& level) {
  if (!level.TriggerManagerRef) return false;
  Trigger* entry = level.TriggerManagerRef->GetOrCreate("PLAYER");
  if (entry == nullptr || entry->kind != 5 || entry->bound == nullptr) return false;
  // The kind and null tests above must pass first, because static_cast does not check what bound
  // really points to.
  auto* character = dynamic_cast<Character*>(static_cast<GameObject*>(entry->bound));
  return character != nullptr && character->controllable;
}

}  // namespace

OccluderFade::~OccluderFade() = default;

std::unique_ptr<OccluderFade> OccluderFade::Create(ni::NiGeometry* geometry) {
  auto fade = std::make_unique<OccluderFade>();
  fade->Geometry = geometry;
  fade->Material = ni::NiNew<ni::NiMaterialProperty>();
  ni::NiMaterialProperty& material = *fade->Material;
  material.ambient = material.diffuse = {0.5f, 0.5f, 0.5f};
  material.specular = material.emissive = {0.0f, 0.0f, 0.0f};
  material.shininess = 4.0f;
  material.alpha = 1.0f;
  fade->Blend = ni::NiNew<ni::NiAlphaProperty>();
  fade->Blend->flags = kBlendOn;
  // Without geometry the fade is still returned, and its Update does nothing.
  if (geometry == nullptr) return fade;
  fade->GeometryMaterial = static_cast<ni::NiMaterialProperty*>(FindProperty(geometry, MaterialTypeIndex()));
  // Removed before the copy is added, so the geometry does not carry two materials.
  // GeometryMaterial keeps the original alive.
  if (fade->GeometryMaterial) RemoveProperty(geometry, MaterialTypeIndex());
  AddProperty(geometry, fade->Blend.Get());
  if (fade->GeometryMaterial) {
    // Specular and alpha are not taken over: specular stays black and alpha starts at MaxAlpha.
    const ni::NiMaterialProperty& own = *fade->GeometryMaterial;
    material.ambient = own.ambient;
    material.diffuse = own.diffuse;
    material.emissive = own.emissive;
    material.shininess = own.shininess;
    ++material.revision;
  }
  material.alpha = fade->MaxAlpha;
  ++material.revision;
  AddProperty(geometry, fade->Material.Get());
  geometry->UpdateProperties();
  return fade;
}

void OccluderFade::Update(LevelData& level) {
  if (!Geometry) return;
  bool occluding = false;
  if (level.Player != nullptr && level.CameraRef) {
    const ni::NiPoint3 eye = level.CameraRef->GetPosition();
    const ni::NiPoint3 d = Geometry->worldBound.center - eye;
    // Cleared below, so it has to be set again elsewhere before the line follows a moved camera or
    // player.
    if (level.OcclusionDirty) {
      const ni::NiPoint3 v = level.Player->position - eye;
      const float length = std::sqrt(v.Dot(v));
      if (length > 0.000001f) {
        level.OcclusionDirection = v * (1.0f / length);
        level.OcclusionDistance = length - 3.0f;
      } else {
        level.OcclusionDirection = {};
        level.OcclusionDistance = -3.0f;
      }
      level.OcclusionDirty = false;
      level.OcclusionActive = PlayerIsControllable(level);
    }
    if (level.OcclusionActive) {
      const float t = d.Dot(level.OcclusionDirection);
      // Skips geometry whose sphere lies wholly behind the camera.
      if (t > -Geometry->worldBound.radius) {
        // With the player 10 units away the limit is 7. A centre 5 ahead occludes; one 6 ahead and
        // 4 to the side does not, as 36 + 16 = 52 exceeds 49.
        occluding = t < level.OcclusionDistance && level.OcclusionDistance * level.OcclusionDistance > d.Dot(d);
      }
    }
  }
  // Going from 1 to 0.25 takes 0.375 seconds of gathered time. Without a player or camera the
  // geometry fades back to opaque.
  const float step = 2.0f * Time;
  Alpha = occluding ? std::max(Alpha - step, MinAlpha) : std::min(Alpha + step, MaxAlpha);
  if (Alpha != Material->alpha) {
    Material->alpha = Alpha;
    ++Material->revision;
    // The exact comparison works because the rise is capped at MaxAlpha, which is 1.
    if (Alpha == 1.0f) Blend->flags = static_cast<std::uint16_t>(Blend->flags & ~1u);
    else Blend->flags = static_cast<std::uint16_t>(Blend->flags | 1u);
    if (dynamic_cast<ni::NiTriShape*>(Geometry.Get()) != nullptr && Geometry->data &&
        !Geometry->data->colors.empty()) {
      ni::NiGeometryData& data = *Geometry->data;
      const std::size_t count = std::min<std::size_t>(data.vertexCount, data.colors.size());
      // Vertex colours carry the same alpha as the material, within the shorter of the two counts.
      for (std::size_t i = 0; i < count; ++i) data.colors[i].a = Alpha;
      data.changeFlags |= ni::NiGeometryData::kColorsChanged;
    }
  }
  Time = 0.0f;
}

}  // namespace zov::game
