#pragma once
#include <cstdint>

#include "scene/NiCamera.h"
#include "scene/NiObject.h"
#include "scene/NiPointer.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRenderedTexture.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiTexturingProperty.h"

namespace zov::game {

class LevelData;

// What all liquids of one kind in a level share: the 128 x 128 texture their layers are
// drawn into, the off-screen camera that draws them and the layer polygons. Held by the
// level's list and by each liquid using it.
class LiquidResource : public ni::NiObject {
 public:
  static constexpr int kMaxLayers = 5;
  static constexpr std::uint32_t kTargetSize = 128;

  LiquidResource(LevelData& level, int layerCount, int kind, float flowX, float flowZ);
  std::string_view GetClassName() const override { return "LiquidResource"; }

  std::int32_t Kind = 0;
  float FlowX = 0.0f;  // of the liquid that made it; not read
  float FlowZ = 0.0f;
  std::uint32_t FrameCounter = 0;
  std::int32_t LayerCount = 0;
  ni::NiPointer<ni::NiRenderedTexture> Target;
  ni::NiPointer<ni::NiCamera> Camera;
  ni::NiPointer<ni::NiScreenPolygon> Polygons[kMaxLayers];
  ni::NiPointer<ni::NiTexturingProperty> Texturing[kMaxLayers];
  ni::NiPointer<ni::NiAlphaProperty> Alpha[kMaxLayers];
  ni::NiPointer<ni::NiMaterialProperty> Materials[kMaxLayers];

 protected:
  ~LiquidResource() override;
};

}  // namespace zov::game
