#include "effects/GlowQuad.h"

#include <cmath>

#include "effects/EmitterDef.h"
#include "scene/NiGeometryData.h"

namespace zov::game {

ni::NiPointer<ni::NiMaterialProperty> CreateGlowMaterial() {
  ni::NiPointer<ni::NiMaterialProperty> material = ni::NiNew<ni::NiMaterialProperty>();
  material->ambient = {0.5f, 0.5f, 0.5f};
  material->diffuse = {0.5f, 0.5f, 0.5f};
  material->specular = {0.0f, 0.0f, 0.0f};
  material->emissive = {0.6f, 0.6f, 1.0f};
  material->shininess = 4.0f;
  material->alpha = 1.0f;
  return material;
}

ni::NiPointer<ni::NiTriShape> MakeGlowQuad(float half, bool flipV, std::uint16_t alphaFlags,
                                           ni::NiSourceTexture* texture) {
  ni::NiPointer<ni::NiTriShapeData> data = ni::NiNew<ni::NiTriShapeData>();
  data->vertexCount = 4;
  data->vertices = {{-half, -half, 0.0f}, {-half, half, 0.0f}, {half, half, 0.0f}, {half, -half, 0.0f}};
  data->textureSetCount = 1;
  if (flipV) {
    data->textureCoords = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
  } else {
    data->textureCoords = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
  }
  data->triangleCount = 2;
  data->triangleList = {0, 1, 2, 0, 2, 3};
  data->modelBound.radius = half * std::sqrt(2.0f);
  ni::NiPointer<ni::NiTriShape> quad = ni::NiNew<ni::NiTriShape>();
  quad->data = data.Get();

  ni::NiPointer<ni::NiAlphaProperty> alpha = ni::NiNew<ni::NiAlphaProperty>();
  alpha->flags = alphaFlags;
  alpha->testReference = 0;
  quad->AttachProperty(alpha.Get());
  quad->AttachProperty(MakeTexturingProperty(texture).Get());
  ni::NiPointer<ni::NiZBufferProperty> depth = ni::NiNew<ni::NiZBufferProperty>();
  depth->flags = 0;
  depth->testFunction = 3;
  quad->AttachProperty(depth.Get());
  ni::NiPointer<ni::NiStencilProperty> stencil = ni::NiNew<ni::NiStencilProperty>();
  stencil->enabled = 0;
  stencil->drawMode = 3;
  quad->AttachProperty(stencil.Get());
  quad->AttachProperty(ni::NiNew<ni::NiVertexColorProperty>().Get());
  return quad;
}

}  // namespace zov::game
