#pragma once
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiPointer.h"
#include "scene/NiRenderStateProperties.h"
#include "world/GameObject.h"

namespace zov::game {

class RippleDef;

// A textured ring quad on a liquid surface that widens from its start to its final half
// sizes while it fades in to its peak and out again; deleted once fully grown.
class Ripple : public GameObject {
 public:
  using GameObject::GameObject;
  ~Ripple() override;

  // Builds the quad and its properties at the start sizes.
  void Init() override;
  bool Update() override;
  // Applies the time gathered since the last frame to the sizes and the alpha.
  bool PostUpdate() override;

  ni::NiPointer<ni::NiTriShape> Quad;
  ni::NiPointer<ni::NiMaterialProperty> Material;
  ni::NiPointer<ni::NiAlphaProperty> Alpha;
  float Peak = 0.0f;  // negated once reached
  float Rate = 1.0f;
  float PendingTime = 0.0f;  // rate-scaled seconds
  float GrowthX = 0.0f;
  float GrowthZ = 0.0f;
  float HalfX = 0.0f;
  float HalfZ = 0.0f;
  float FinalX = 0.0f;
  float FinalZ = 0.0f;

 private:
  bool Finished() const;
  void WriteVertices();
};

// A new ripple definition in the level's library: the texture found by name, the height
// offset given, the rest at the defaults. Null without a library.
RippleDef* CreateRippleDef(LevelData& level, const char* name, const char* textureName, float heightOffset);

}  // namespace zov::game
