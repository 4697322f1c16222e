#include "effects/Ripple.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/GameGlobals.h"
#include "effects/EffectDefs.h"
#include "effects/EmitterDef.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"

namespace zov::game {

RippleDef* CreateRippleDef(LevelData& level, const char* name, const char* textureName, float heightOffset) {
  if (level.Defs == nullptr) return nullptr;
  auto made = std::make_unique<RippleDef>(name != nullptr ? name : "");
  made->HeightOffset = heightOffset;
  made->Texture = textureName != nullptr ? level.FindTexture(textureName) : nullptr;
  return static_cast<RippleDef*>(level.Defs->Add(std::move(made)));
}

GameObject* RippleDef::SpawnRipple(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                   const ni::NiMatrix3& rotation, float peak, float startX, float startZ, float finalX,
                                   float finalZ, float heightOffset) {
  if (!Texture) return nullptr;
  const float raise = heightOffset == FLT_MAX ? HeightOffset : heightOffset;
  auto* ripple = new Ripple(&level, this);
  ripple->SetOwner(owner);
  ripple->SetTranslate(position + ni::NiPoint3{0.0f, raise, 0.0f});
  ripple->SetRotate(rotation);
  ripple->Peak = peak;
  ripple->HalfX = startX;
  ripple->HalfZ = startZ;
  ripple->FinalX = finalX;
  ripple->FinalZ = finalZ;
  ripple->Init();
  return ripple;
}

Ripple::~Ripple() {
  Alpha = nullptr;
  Material = nullptr;
  if (Quad && Node) Node->DetachChild(Quad.Get());
  Quad = nullptr;
}

void Ripple::Init() {
  auto& def = static_cast<RippleDef&>(*DefRef);
  PendingTime = 0.0f;
  GrowthX = FinalX - HalfX;
  GrowthZ = FinalZ - HalfZ;
  Peak = std::min(Peak, 1.0f);
  Rate = def.Rate;

  ni::NiPointer<ni::NiTriShapeData> data = ni::NiNew<ni::NiTriShapeData>();
  data->vertexCount = 4;
  data->vertices.resize(4);
  data->textureSetCount = 1;
  data->textureCoords = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
  data->triangleCount = 2;
  data->triangleList = {0, 1, 2, 0, 2, 3};
  data->modelBound.radius = std::sqrt(FinalX * FinalX + FinalZ * FinalZ);
  Quad = ni::NiNew<ni::NiTriShape>();
  Quad->data = data.Get();
  WriteVertices();

  Material = ni::NiNew<ni::NiMaterialProperty>();
  Material->ambient = {0.5f, 0.5f, 0.5f};
  Material->diffuse = {0.5f, 0.5f, 0.5f};
  Material->specular = {0.0f, 0.0f, 0.0f};
  Material->shininess = 4.0f;
  Material->emissive = def.Colour;
  Material->alpha = 0.0f;
  Quad->AttachProperty(Material.Get());
  Alpha = ni::NiNew<ni::NiAlphaProperty>();
  Alpha->flags = def.Blend != 0 ? 13 : 237;
  Alpha->testReference = 0;
  Quad->AttachProperty(Alpha.Get());
  Quad->AttachProperty(MakeTexturingProperty(def.Texture.Get()).Get());
  ni::NiPointer<ni::NiZBufferProperty> depth = ni::NiNew<ni::NiZBufferProperty>();
  depth->flags = 1;
  depth->testFunction = 3;
  Quad->AttachProperty(depth.Get());
  Quad->AttachProperty(ni::NiNew<ni::NiStencilProperty>().Get());
  Quad->AttachProperty(ni::NiNew<ni::NiVertexColorProperty>().Get());

  Node->AttachChild(Quad.Get());
  Node->UpdateProperties();
  Node->UpdateEffects();
  Node->UpdateWorldBound();
  Node->UpdateDownward(0.0f, true);
  data->changeFlags |= ni::NiGeometryData::kVerticesChanged;
  UpdateRoom();
}

bool Ripple::Finished() const {
  // A rate or size that is not a finite number would never reach its final size.
  if (!(Rate > 0.0f) || !std::isfinite(Rate)) return true;
  for (float size : {HalfX, HalfZ, FinalX, FinalZ}) {
    if (!std::isfinite(size)) return true;
  }
  return HalfX >= FinalX && HalfZ >= FinalZ;
}

bool Ripple::Update() {
  if (Finished()) return false;
  PendingTime += Rate * TickLength;
  Age += TickLength;
  return true;
}

bool Ripple::PostUpdate() {
  if (Finished()) return true;
  const float f = PendingTime;
  HalfX = std::min(HalfX + GrowthX * f, FinalX);
  HalfZ = std::min(HalfZ + GrowthZ * f, FinalZ);
  float& alpha = Material->alpha;
  if (Peak > 0.0f) {
    alpha += 5.0f * Peak * f;
    if (alpha >= Peak) {
      alpha = Peak;
      Peak = -Peak;
    }
  } else {
    alpha = std::max(0.0f, alpha - 1.375f * std::fabs(Peak) * f);
  }
  ++Material->revision;
  PendingTime = 0.0f;
  WriteVertices();
  Node->UpdateDownward(0.0f, true);
  return true;
}

void Ripple::WriteVertices() {
  ni::NiGeometryData& data = *Quad->data;
  data.vertices[0] = {-HalfX, 0.0f, -HalfZ};
  data.vertices[1] = {-HalfX, 0.0f, HalfZ};
  data.vertices[2] = {HalfX, 0.0f, HalfZ};
  data.vertices[3] = {HalfX, 0.0f, -HalfZ};
  data.changeFlags |= ni::NiGeometryData::kVerticesChanged;
}

}  // namespace zov::game
