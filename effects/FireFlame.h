#pragma once
#include <cstdint>

#include "scene/NiBillboardNode.h"
#include "scene/NiGeometry.h"
#include "scene/NiPointer.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiTexturingProperty.h"

namespace zov::game {

class FireDef;

// A flame material: white lighting, its own emissive colour and alpha.
ni::NiPointer<ni::NiMaterialProperty> CreateFlameMaterial(const ni::NiColor& colour, float alpha);

// One camera-facing sprite of a fire: it waits up to a few seconds, then rises, spins,
// grows or shrinks and fades over its lifetime, and is reborn at its origin for ever.
// Every sprite shares its definition's quad and properties; only the material is its own.
struct FireFlame {
  // Builds the sprite on the definition's quad with the texture; hidden until it starts.
  void Init(FireDef& definition, const ni::NiPoint3& start, ni::NiTexturingProperty* texture, float delayBound);
  // A new random drift and the node back at the origin.
  void Respawn();
  void Update();

  std::int32_t layer = 0;  // 0 flame, 1 smoke
  FireDef* def = nullptr;
  ni::NiPointer<ni::NiBillboardNode> node;
  ni::NiPointer<ni::NiTriShape> shape;
  ni::NiPointer<ni::NiMaterialProperty> material;
  float age = 0.0f;  // negative while waiting for the first start
  float spin = 0.0f;  // radians per second
  float lifetime = 1.0f;
  float inverseLifetime = 1.0f;
  ni::NiPoint3 velocity;  // units per tick
  ni::NiPoint3 origin;
};

}  // namespace zov::game
