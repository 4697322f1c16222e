#include "effects/FireFlame.h"

#include <cmath>

#include "base/GameGlobals.h"
#include "base/Random.h"
#include "effects/FireDef.h"

namespace zov::game {

namespace {

constexpr std::uint16_t kBillboardModeMask = 0x1C00;
constexpr std::uint16_t kFaceAboutUpAxis = 0x0400;

}  // namespace

ni::NiPointer<ni::NiMaterialProperty> CreateFlameMaterial(const ni::NiColor& colour, float alpha) {
  ni::NiPointer<ni::NiMaterialProperty> material = ni::NiNew<ni::NiMaterialProperty>();
  material->ambient = {1.0f, 1.0f, 1.0f};
  material->diffuse = {1.0f, 1.0f, 1.0f};
  material->specular = {1.0f, 1.0f, 1.0f};
  material->shininess = 0.0f;
  material->emissive = colour;
  material->alpha = alpha;
  ++material->revision;
  return material;
}

void FireFlame::Init(FireDef& definition, const ni::NiPoint3& start, ni::NiTexturingProperty* texture,
                     float delayBound) {
  def = &definition;
  origin = start;
  shape = ni::NiNew<ni::NiTriShape>();
  shape->data = definition.FlameQuad.Get();
  if (definition.AdditiveAlpha) shape->AttachProperty(definition.AdditiveAlpha.Get());
  if (texture != nullptr) shape->AttachProperty(texture);
  if (definition.VertexColor) shape->AttachProperty(definition.VertexColor.Get());
  if (definition.ZBuffer) shape->AttachProperty(definition.ZBuffer.Get());
  material = CreateFlameMaterial({1.0f, 1.0f, 1.0f}, 1.0f);
  shape->AttachProperty(material.Get());

  node = ni::NiNew<ni::NiBillboardNode>();
  node->flags = static_cast<std::uint16_t>((node->flags & ~kBillboardModeMask) | kFaceAboutUpAxis);
  age = -RandomUnit() * delayBound;
  Respawn();
  node->AttachChild(shape.Get());
  node->flags |= ni::NiAVObject::kAppCulled;
}

void FireFlame::Respawn() {
  const FireLayer& look = def->Layers[layer];
  const int d1 = Random();
  const int d2 = Random();
  const int d3 = Random();
  const int d4 = Random();
  velocity.x = ((d1 & 1) != 0 ? -1.0f : 1.0f) * (static_cast<float>(d2) / 32767.0f) * look.spread;
  velocity.y = look.rise;
  velocity.z = ((d3 & 1) != 0 ? -1.0f : 1.0f) * (static_cast<float>(d4) / 32767.0f) * look.spread;
  node->local.scale = 1.0f;
  node->local.rotation = ni::NiMatrix3::Identity();
  node->local.translation = origin;
}

void FireFlame::Update() {
  const float dt = TickLength;
  if (age >= 0.0f) {
    if (age - dt < 0.0f) node->flags &= static_cast<std::uint16_t>(~ni::NiAVObject::kAppCulled);
    if (age >= lifetime) {
      age = 0.0f;
      Respawn();
    } else {
      const FireLayer& look = def->Layers[layer];
      const float angle = spin * age;
      const float c = std::cos(angle);
      const float s = std::sin(angle);
      ni::NiMatrix3& turn = shape->local.rotation;
      turn.m[0][0] = c;
      turn.m[0][1] = s;
      turn.m[0][2] = 0.0f;
      turn.m[1][0] = -s;
      turn.m[1][1] = c;
      turn.m[1][2] = 0.0f;
      turn.m[2][0] = 0.0f;
      turn.m[2][1] = 0.0f;
      turn.m[2][2] = 1.0f;
      ni::NiPoint3& at = node->local.translation;
      at = at + velocity;
      // A pull back toward the column's axis.
      velocity.x -= at.x * dt * dt;
      velocity.z -= at.z * dt * dt;
      const float a = age * inverseLifetime;
      const float b = 1.0f - a;
      node->local.scale = std::fabs(look.scaleBirth * b + look.scaleDeath * a);
      material->alpha = look.alphaBirth * b + look.alphaDeath * a;
      if (layer == 0) material->emissive = {1.0f, b < 0.75f ? b * (4.0f / 3.0f) : 1.0f, b};
      ++material->revision;
    }
  }
  age += dt;
}

}  // namespace zov::game
