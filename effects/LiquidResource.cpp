#include "effects/LiquidResource.h"

#include "world/LevelData.h"

namespace zov::game {

LiquidResource::LiquidResource(LevelData& level, int layerCount, int kind, float flowX, float flowZ)
    : Kind(kind), FlowX(flowX), FlowZ(flowZ), LayerCount(layerCount) {
  Camera = ni::NiNew<ni::NiCamera>();
  Camera->frustum = {-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 2.0f};
  Camera->UpdateWorldData();
  for (int i = 0; i < layerCount && i < kMaxLayers; ++i) {
    const ni::NiPoint3 corners[4] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    const ni::NiTexCoord coords[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    Polygons[i] = ni::NiNew<ni::NiScreenPolygon>(4, corners, coords, nullptr);
    Texturing[i] = ni::NiNew<ni::NiTexturingProperty>();
    Texturing[i]->applyMode = 2;
    ni::NiTexturingProperty::MapRecord empty;
    empty.filterMode = 1;
    Texturing[i]->SetMap(ni::NiTexturingProperty::kBaseMap, empty);
    Materials[i] = ni::NiNew<ni::NiMaterialProperty>();
    Materials[i]->ambient = Materials[i]->diffuse = Materials[i]->specular = Materials[i]->emissive = {1.0f, 1.0f, 1.0f};
    Materials[i]->shininess = 0.0f;
    Materials[i]->alpha = 1.0f;
    Alpha[i] = ni::NiNew<ni::NiAlphaProperty>();
    Alpha[i]->flags = 236;  // blending off
    Polygons[i]->AttachProperty(Materials[i].Get());
    Polygons[i]->AttachProperty(Alpha[i].Get());
    Polygons[i]->AttachProperty(Texturing[i].Get());
    Camera->AddScreenPolygon(Polygons[i].Get());
  }
  Target = ni::NiRenderedTexture::Create(kTargetSize, kTargetSize, level.Renderer);
  if (!Target) Target = ni::NiRenderedTexture::Create(kTargetSize, kTargetSize, level.Renderer);
}

LiquidResource::~LiquidResource() = default;

}  // namespace zov::game
