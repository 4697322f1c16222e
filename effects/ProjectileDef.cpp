#include "effects/ProjectileDef.h"

#include <bit>

#include "effects/EffectTables.h"
#include "effects/EmitterDef.h"
#include "world/LevelData.h"

namespace zov::game {

ProjectileDef::~ProjectileDef() { Scene = nullptr; }

void ProjectileDef::Configure(ni::NiAVObject* scene, const std::uint32_t record[9]) {
  const auto f = [record](int i) { return std::bit_cast<float>(record[i]); };
  Scene = scene;
  Speed = f(0);
  Restitution = f(2);
  Gravity = f(4);
  Lifetime = f(3);
  ExplodeOnContact = static_cast<std::uint8_t>(record[1] & 0xFF);
  const double radius = f(5);
  Damage1 = f(6);
  Radius1 = static_cast<float>(radius * static_cast<double>(0.3f));
  Damage2 = f(7);
  Radius2 = static_cast<float>(radius * static_cast<double>(0.6f));
  Damage3 = f(8);
  Radius3 = f(5);
}

LaserDef::LaserDef(std::string name) : ProjectileDef(std::move(name)) {}

LaserDef::~LaserDef() {
  BeamTexture = nullptr;
  GlowTexture = nullptr;
}

std::unique_ptr<LaserDef> LaserDef::Create() { return std::make_unique<LaserDef>(); }

void LaserDef::SetUpDefaults(LevelData* level, DefLibrary::DefList& defs) {
  Scene = nullptr;
  Speed = 100.0f;
  Restitution = 0.0f;
  Gravity = 0.0f;
  Lifetime = 100000.0f;
  ExplodeOnContact = 0;
  Damage1 = 100.0f;
  Radius1 = 30.000002f;
  Damage2 = 50.0f;
  Radius2 = 60.000004f;
  Damage3 = 25.0f;
  Radius3 = 100.0f;
  SetTextures(level != nullptr ? level->FindTexture("las_beam.tga") : nullptr,
              level != nullptr ? level->FindTexture("las_glow.tga") : nullptr);
  std::unique_ptr<SpriteEmitterDef> spark = SpriteEmitterDef::Create();
  spark->Name = "Something";
  spark->SetTexture("spark.tga", level);
  for (const EmitterParam& record :
       {EmitterParam::Make(6, 0), EmitterParam::Make(0, 0, 50), EmitterParam::Make(18, 0.2f), EmitterParam::Make(9, 30),
        EmitterParam::Make(8, 2), EmitterParam::Make(4, 0.3f), EmitterParam::Make(2, 0, 0.4f), EmitterParam::Make(7, 4),
        EmitterParam::Make(21, 1), EmitterParam::Make(16, 1)}) {
    EmitterDef::ApplyParameter(*spark, record, level);
  }
  SparkEmitter = spark.get();
  defs.push_back(std::move(spark));
  ScorchKind = 0;
}

void LaserDef::SetTextures(ni::NiSourceTexture* first, ni::NiSourceTexture* second) {
  GlowTexture = first != nullptr ? MakeTexturingProperty(first) : nullptr;
  BeamTexture = second != nullptr ? MakeTexturingProperty(second) : nullptr;
}

}  // namespace zov::game
