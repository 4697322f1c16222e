#include "effects/FireDef.h"

#include "base/GameGlobals.h"
#include "effects/EmitterDef.h"
#include "effects/Fire.h"
#include "effects/FireCircle.h"
#include "scene/NiSourceTexture.h"
#include "world/LevelData.h"

namespace zov::game {

FireDef::~FireDef() {
  FlameQuad = nullptr;
  AdditiveAlpha = nullptr;
  NormalAlpha = nullptr;
  FlameTexture = nullptr;
  SmokeTexture = nullptr;
  VertexColor = nullptr;
  ZBuffer = nullptr;
}

GameObject* FireDef::Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3&,
                           const char* instanceName) {
  auto* fire = new Fire(&level, this);
  fire->FlameCount = Layers[0].count;
  fire->SmokeCount = Layers[1].count;
  fire->SpawnPosition = position;
  fire->Init();
  fire->SetOwner(owner != nullptr ? owner : &level);
  fire->SetName(instanceName);
  return fire;
}

GameObject* FireCircleDef::Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3&,
                                 const char*) {
  auto* circle = new FireCircle(&level, this);
  circle->SpawnPosition = position;
  circle->Init();
  circle->SetOwner(owner != nullptr ? owner : &level);
  return circle;
}

std::unique_ptr<FireDef> FireDef::Create() { return std::make_unique<FireDef>(); }

void FireDef::SetUp(LevelData* level) {
  Layers[0].count = 48;
  Layers[1].count = 32;
  for (FireLayer& layer : Layers) {
    layer.rise = TickLength;
    layer.spread = TickLength;
  }
  FlameQuad = ni::NiNew<ni::NiTriShapeData>();
  FlameQuad->vertexCount = 4;
  FlameQuad->vertices = {{-1.5f, -1.5f, 0.0f}, {1.5f, -1.5f, 0.0f}, {1.5f, 1.5f, 0.0f}, {-1.5f, 1.5f, 0.0f}};
  FlameQuad->textureSetCount = 1;
  FlameQuad->textureCoords = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  FlameQuad->triangleCount = 2;
  FlameQuad->triangleList = {0, 1, 2, 0, 2, 3};
  FlameQuad->modelBound = ni::NiBoundingSphere::ComputeFromPoints(FlameQuad->vertices);
  if (level != nullptr) {
    if (ni::NiSourceTexture* flame = level->FindTexture("Fire4.tga")) FlameTexture = MakeTexturingProperty(flame);
    if (ni::NiSourceTexture* smoke = level->FindTexture("Smoke.tga")) SmokeTexture = MakeTexturingProperty(smoke);
  }
  AdditiveAlpha = ni::NiNew<ni::NiAlphaProperty>();
  AdditiveAlpha->flags = 13;
  NormalAlpha = ni::NiNew<ni::NiAlphaProperty>();
  NormalAlpha->flags = 237;
  VertexColor = ni::NiNew<ni::NiVertexColorProperty>();
  VertexColor->sourceMode = 0;
  VertexColor->lightingMode = 0;
  ZBuffer = ni::NiNew<ni::NiZBufferProperty>();
  ZBuffer->flags = 1;
  ZBuffer->testFunction = 3;
}

void FireCircleDef::SetUpDefaults(LevelData* level) {
  SetUp(level);
  FireLayer& flame = Layers[0];
  const double tick = TickLength;
  flame.scaleBirth = 1.0f;
  flame.scaleDeath = 0.0f;
  flame.alphaBirth = 0.6f;
  flame.alphaDeath = 0.0f;
  flame.rise = static_cast<float>(tick * 6.0);
  flame.spread = static_cast<float>(tick * 1.8);
  flame.spin = 12.566370964050293f;
  Layers[1].count = 0;
}

}  // namespace zov::game
