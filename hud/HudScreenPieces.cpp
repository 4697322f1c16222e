/*
 * Changes the look of screen polygons and scene objects on behalf of the HUD elements. Alpha
 * changes go through SetPolygonAlpha, which edits the first material and raises its revision. The
 * glow and the pulse are small animations that move on by one TickLength per call, so their owners
 * must call them once per tick. Both rewrite the corner positions of existing quads instead of
 * creating new ones.
 */
#include "hud/HudScreenPieces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/GameGlobals.h"
#include "hud/Hud.h"
#include "hud/TextObject.h"
#include "scene/NiCamera.h"
#include "scene/NiGeometry.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiSourceTexture.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

ni::NiMaterialProperty* FirstMaterial(ni::NiScreenPolygon* polygon) {
  for (const ni::NiPointer<ni::NiProperty>& property : polygon->properties) {
    if (auto* material = dynamic_cast<ni::NiMaterialProperty*>(property.Get())) return material;
  }
  return nullptr;
}

}  // namespace

void SetPolygonAlpha(ni::NiScreenPolygon* polygon, float alpha) {
  if (polygon == nullptr) return;
  ni::NiMaterialProperty* material = FirstMaterial(polygon);
  if (material == nullptr) return;
  material->alpha = alpha;
  ++material->revision;
}

void SetAsciiText(TextObject* text, const char* string, float x, float y) {
  if (text == nullptr) return;
  text->Clear();
  char16_t wide[64];
  std::size_t length = 0;
  if (string != nullptr) {
    // The buffer is not terminated; the view passed to AddString carries the length. A null string
    // leaves the length at 0 and an empty string is added.
    for (; length < 63 && string[length] != '\0'; ++length) {
      wide[length] = static_cast<char16_t>(static_cast<unsigned char>(string[length]));
    }
  }
  text->penX = x;
  text->penY = y;
  text->AddString(std::u16string_view(wide, length), x, y, text->defaultWrapWidth, -1.0f, nullptr);
}

std::unique_ptr<TextObject> CreateHudText(Hud* hud) {
  if (hud == nullptr) return nullptr;
  ni::NiRenderer* renderer = hud->level != nullptr ? hud->level->Renderer : nullptr;
  return std::unique_ptr<TextObject>(TextObject::Create(0, hud->fileReader, renderer));
}

std::int32_t TruncateToInt(float value) {
  // NaN fails both range tests below and would reach the cast, whose result is undefined for it.
  if (std::isnan(value)) return 0;
  // As a float the limit rounds to 2147483648, so a value that gets past this test is at most
  // 2147483520 and fits.
  if (value >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

HudGlow::HudGlow(Hud* hud, float x, float y, float width, float height, float duration, float peak, float spin,
                 std::uint8_t anchor)
    : time(duration), duration(duration), peak(peak), spin(spin) {
  ni::NiSourceTexture* texture = nullptr;
  if (hud != nullptr && hud->level != nullptr) texture = hud->level->FindTexture("respawn.tga");
  if (texture == nullptr) return;
  for (auto& quad : quads) {
    quad = hud->AddScreenQuad(texture, width, height, x, y, {1.0f, 1.0f, 1.0f}, true, nullptr, nullptr, anchor);
  }
  // The geometry is taken from the first quad and used for both, which holds because they are
  // created with the same arguments.
  if (!quads[0] || !quads[1]) return;
  const std::vector<ni::NiPoint3>& p = quads[0]->positions;
  // Corners 1 and 3 lie opposite each other, so their midpoint is the centre. The corners are kept
  // relative to it, ready for rotation in Update.
  centre = (p[1] + p[3]) * 0.5f;
  for (int i = 0; i < 4; ++i) corners[i] = p[static_cast<std::size_t>(i)] - centre;
  for (auto& quad : quads) {
    auto additive = ni::NiNew<ni::NiAlphaProperty>();
    additive->flags = 13;  // blending, source alpha onto one
    quad->AttachProperty(additive.Get());
    auto depth = ni::NiNew<ni::NiZBufferProperty>();
    depth->flags = 0;
    depth->testFunction = 3;
    quad->AttachProperty(depth.Get());
    SetPolygonAlpha(quad.Get(), 0.0f);
  }
}

bool HudGlow::Update() {
  // Written as a negation so that a NaN time also counts as finished.
  if (!(time < duration)) {
    for (auto& quad : quads) SetPolygonAlpha(quad.Get(), 0.0f);
    return false;
  }
  float c = time / duration;
  // Rises linearly to 1 at the peak, then falls linearly to 0. With duration 1 and peak 0.25, time
  // 0.125 gives 0.5 on the way up and time 0.625 gives 1 - 0.375 / 0.75 = 0.5 on the way down.
  c = c <= peak ? c / peak : 1.0f - (c - peak) / (1.0f - peak);
  for (auto& quad : quads) SetPolygonAlpha(quad.Get(), std::clamp(c, 0.0f, 1.0f));
  const float angle = time * spin;
  for (int q = 0; q < 2; ++q) {
    ni::NiScreenPolygon* quad = quads[q].Get();
    if (quad == nullptr || quad->positions.size() < 4) continue;
    const float a = q == 0 ? angle : -angle;
    const float cosA = std::cos(a), sinA = std::sin(a);
    for (std::size_t v = 0; v < 4; ++v) {
      const ni::NiPoint3& o = corners[v];
      // Each tick rotates the stored corners by the full angle, not the current positions by a
      // step, so rounding errors do not build up.
      quad->positions[v] = {centre.x + o.x * cosA + o.y * sinA, centre.y + o.y * cosA - o.x * sinA, centre.z + o.z};
    }
  }
  time += TickLength;
  return true;
}

void HudGlow::Finish() {
  time = duration;
  for (auto& quad : quads) SetPolygonAlpha(quad.Get(), 0.0f);
}

void PulsePolygon(ni::NiScreenPolygon* quad, float size, float& halfSize, bool& active) {
  if (quad == nullptr || quad->positions.size() < 4) return;
  halfSize -= 10.0f * TickLength;
  // The half size stops exactly at the target; the equality test at the end relies on this same
  // expression.
  if (!(halfSize > size / 2.0f)) halfSize = size / 2.0f;
  std::vector<ni::NiPoint3>& p = quad->positions;
  const float cx = (p[0].x + p[1].x + p[2].x + p[3].x) / 4.0f;
  const float cy = (p[0].y + p[1].y + p[2].y + p[3].y) / 4.0f;
  // Sizes are pixels of a 640 x 480 screen, positions are fractions of it. A half size of 16 gives
  // hx = 0.025 and hy = 0.033.
  const float hx = halfSize / 640.0f, hy = halfSize / 480.0f;
  p[0] = {cx - hx, cy - hy, p[0].z};
  p[1] = {cx + hx, cy - hy, p[1].z};
  p[2] = {cx + hx, cy + hy, p[2].z};
  p[3] = {cx - hx, cy + hy, p[3].z};
  if (halfSize == size / 2.0f) active = false;
}

void EndPulse(ni::NiScreenPolygon* quad, float size, float& halfSize, bool& active) {
  if (!active) return;
  halfSize = size / 2.0f;
  // The call takes one more step off, is clamped back to size / 2 and so writes the resting
  // corners.
  PulsePolygon(quad, size, halfSize, active);
  // Needed for a missing quad, where PulsePolygon returns before it clears the flag.
  active = false;
}

HudIconSlot::HudIconSlot(Hud* owner, std::string slotName, ni::NiPointer<ni::NiScreenPolygon> slotQuad)
    : name(std::move(slotName)), quad(std::move(slotQuad)), hud(owner) {}

void HudIconSlot::SetShown(bool show) {
  if (show == shown) return;
  shown = show;
  SetPolygonAlpha(quad.Get(), show ? 1.0f : 0.0f);
}

void ReplaceIconSlot(std::unique_ptr<HudIconSlot>& holder, std::unique_ptr<HudIconSlot> slot) {
  // The old slot is kept alive until its quad has been taken off the camera, since the quad and
  // the camera are both reached through it.
  std::unique_ptr<HudIconSlot> old = std::move(holder);
  holder = std::move(slot);
  if (!old) return;
  ni::NiCamera* camera = old->hud != nullptr ? old->hud->DefaultCamera() : nullptr;
  if (camera != nullptr && old->quad) camera->RemoveScreenPolygon(old->quad.Get());
}

void SetAmbientToDiffuse(ni::NiAVObject* object) {
  if (object == nullptr) return;
  if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
    // Only nodes are tested for the name, and returning here skips the whole subtree.
    if (node->name == "QDOutline") return;
    for (const ni::NiPointer<ni::NiAVObject>& child : node->GetChildren()) SetAmbientToDiffuse(child.Get());
    return;
  }
  if (dynamic_cast<ni::NiGeometry*>(object) == nullptr) return;
  // Only the first material and the first vertex colour property of a geometry are changed;
  // further ones keep their values.
  bool materialDone = false, vertexColorDone = false;
  for (const ni::NiPointer<ni::NiProperty>& property : object->properties) {
    if (auto* material = dynamic_cast<ni::NiMaterialProperty*>(property.Get()); material && !materialDone) {
      material->ambient = material->diffuse;
      material->emissive = {0.0f, 0.0f, 0.0f};
      ++material->revision;
      materialDone = true;
    } else if (auto* colors = dynamic_cast<ni::NiVertexColorProperty*>(property.Get()); colors && !vertexColorDone) {
      colors->sourceMode = 0;
      colors->lightingMode = 1;
      vertexColorDone = true;
    }
  }
}

}  // namespace zov::game
