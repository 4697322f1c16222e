#pragma once
#include <cstdint>

#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiPointer.h"
#include "scene/NiRenderStateProperties.h"
#include "world/GameObject.h"

namespace zov::game {

// One scorch mark of the level's ring: a small square on the hit surface that glows white,
// cools to black over the first half of its life and fades over the second.
class ScorchMark : public GameObject {
 public:
  using GameObject::GameObject;
  ~ScorchMark() override;

  // The ring builds the mark (Build); nothing to do here.
  void Init() override {}
  bool Update() override;
  bool PostUpdate() override;

  // A random lifetime and size, the quad and its properties.
  void Build();

  std::int32_t Kind = 0;
  std::int32_t Dead = 0;  // non-zero: deleted at the next update
  ni::NiPointer<ni::NiTriShape> Quad;  // null once burnt out
  ni::NiPointer<ni::NiMaterialProperty> Material;
  ni::NiPointer<ni::NiAlphaProperty> Alpha;
  float Lifetime = 0.0f;  // seconds
};

}  // namespace zov::game
