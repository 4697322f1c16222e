/*
 * Builds one textured square and drives its look from Age alone. Build draws the random lifetime
 * and size, hangs the square under Node and must run before the first update. After that Update
 * advances Age and takes the square away once the lifetime is over, while PostUpdate turns Age
 * into emissive colour and alpha.
 */
#include "effects/ScorchMark.h"

#include "base/GameGlobals.h"
#include "base/Random.h"
#include "effects/EmitterDef.h"
#include "world/ScorchMarkDefs.h"

namespace zov::game {

ScorchMark::~ScorchMark() {
  if (Quad && Node) Node->DetachChild(Quad.Get());
  Quad = nullptr;
  Material = nullptr;
  Alpha = nullptr;
}

void ScorchMark::Build() {
  auto& def = static_cast<ScorchMarkDef&>(*DefRef);
  // A draw of 0 gives 4 seconds and a draw of 32767 gives 10.
  Lifetime = static_cast<float>(Random()) / 32767.0f * 6.0f + 4.0f;
  // Half the side of the square: the same two draws give 0.325 and 0.5, so sides run from 0.65 to
  // 1.
  const float c = (static_cast<float>(Random()) / 32767.0f * 0.35f + 0.65f) * 0.5f;

  ni::NiPointer<ni::NiTriShapeData> data = ni::NiNew<ni::NiTriShapeData>();
  data->vertexCount = 4;
  // Raised a little off the surface (+z, which the ring turns to the surface's normal) so
  // that it is not lost in it.
  data->vertices = {{-c, -c, 0.01f}, {-c, c, 0.01f}, {c, c, 0.01f}, {c, -c, 0.01f}};
  data->textureSetCount = 1;
  data->textureCoords = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
  data->triangleCount = 2;
  // Wound counter-clockwise about +z: the face drawn is the one turned to the room.
  data->triangleList = {0, 2, 1, 0, 3, 2};
  data->modelBound = ni::NiBoundingSphere::ComputeFromPoints(data->vertices);
  Quad = ni::NiNew<ni::NiTriShape>();
  Quad->data = data.Get();

  Material = ni::NiNew<ni::NiMaterialProperty>();
  Material->ambient = {0.5f, 0.5f, 0.5f};
  Material->diffuse = {0.5f, 0.5f, 0.5f};
  Material->specular = {0.0f, 0.0f, 0.0f};
  Material->shininess = 4.0f;
  Material->emissive = {1.0f, 1.0f, 1.0f};
  Material->alpha = 1.0f;
  Quad->AttachProperty(Material.Get());
  Alpha = ni::NiNew<ni::NiAlphaProperty>();
  Alpha->flags = 0x20ED;
  Quad->AttachProperty(Alpha.Get());
  if (def.Texture) Quad->AttachProperty(MakeTexturingProperty(def.Texture.Get()).Get());
  ni::NiPointer<ni::NiZBufferProperty> depth = ni::NiNew<ni::NiZBufferProperty>();
  depth->flags = 1;
  depth->testFunction = 3;
  Quad->AttachProperty(depth.Get());
  Quad->AttachProperty(ni::NiNew<ni::NiStencilProperty>().Get());
  Quad->AttachProperty(ni::NiNew<ni::NiVertexColorProperty>().Get());

  Node->AttachChild(Quad.Get());
  Quad->flags &= static_cast<std::uint16_t>(~ni::NiAVObject::kAppCulled);
  Quad->local.translation = {};
  Node->UpdateProperties();
  Node->UpdateEffects();
  Node->UpdateDownward(0.0f, true);
  data->changeFlags |= ni::NiGeometryData::kVerticesChanged;
  UpdateRoom();
}

bool ScorchMark::PostUpdate() {
  if (Dead != 0) return false;
  const float half = Lifetime / 2.0f;
  if (Material) {
    // With a lifetime of 8, half is 4: at age 1 the glow is 0.75, at age 6 the alpha is 0.5. The
    // emissive colour is left alone in the second half and keeps its last, nearly black value.
    if (Age > half) {
      Material->alpha = (Lifetime - Age) / half;
      ++Material->revision;
    } else if (Age > 0.0f) {
      const float glow = (half - Age) / half;
      Material->emissive = {glow, glow, glow};
      Material->alpha = 1.0f;
      ++Material->revision;
    }
  }
  if (Quad) Quad->UpdateDownward(Age, true);
  return true;
}

bool ScorchMark::Update() {
  if (Dead != 0) return false;
  // Burning out drops only the square. The mark itself still returns true and stays until Dead is
  // set, so Quad has to be tested before use.
  if (Age > Lifetime && Quad) {
    Node->DetachChild(Quad.Get());
    Quad = nullptr;
  }
  Age += TickLength;
  return true;
}

}  // namespace zov::game
