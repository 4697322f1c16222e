#include "effects/EffectDefs.h"

#include <cstdio>

#include "base/Random.h"
#include "effects/Impact.h"
#include "effects/Splash.h"

namespace zov::game {

ImpactDef::~ImpactDef() { Scene = nullptr; }

GameObject* ImpactDef::Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                             const ni::NiMatrix3& rotation, const char* instanceName) {
  auto* impact = new Impact(&level, this);
  impact->Age = StartAge;
  impact->SetOwner(owner);
  impact->SetName(instanceName);
  impact->SetTranslate(position);
  impact->Roll = 0;
  impact->SetRotate(rotation);
  if (Scene) impact->Init();
  return impact;
}

GameObject* ImpactDef::SpawnRandomRoll(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                       const char* instanceName) {
  auto* impact = new Impact(&level, this);
  impact->Age = StartAge;
  impact->SetOwner(owner);
  impact->SetName(instanceName);
  impact->SetTranslate(position);
  impact->Roll = 1;
  impact->RollAngle = static_cast<float>(Random() % 100) * 1.7999999523162842f;
  if (Scene) impact->Init();
  return impact;
}

SplashDef::~SplashDef() { Scene = nullptr; }

GameObject* SplashDef::Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                             const ni::NiMatrix3& rotation, const char* instanceName) {
  auto* splash = new Splash(&level, this);
  splash->SetOwner(owner);
  splash->SetName(instanceName);
  splash->SetTranslate(position);
  splash->CameraFacing = 0;
  splash->SetRotate(rotation);
  if (Scene) splash->Init();
  return splash;
}

ShockwaveDef::~ShockwaveDef() { Scene = nullptr; }

GameObject* ShockwaveDef::SpawnEffect(LevelData&, const ni::NiPoint3&, const ni::NiPoint3&) {
  std::fprintf(stderr, "NOT PORTED reached: ShockwaveDef::SpawnEffect 0x0005F560\n");
  return nullptr;
}

RippleDef::~RippleDef() { Texture = nullptr; }

RechargeEffectDef::~RechargeEffectDef() {
  for (auto& texture : Textures) texture = nullptr;
}

RespawnEffectDef::~RespawnEffectDef() { Texture = nullptr; }

ChargeUpEffectDef::~ChargeUpEffectDef() {
  for (auto& texture : Textures) texture = nullptr;
}

}  // namespace zov::game
