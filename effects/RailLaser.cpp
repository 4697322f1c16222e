#include "effects/RailLaser.h"

#include <algorithm>
#include <cmath>

#include "base/GameGlobals.h"
#include "base/ReportNotPorted.h"
#include "characters/Character.h"
#include "effects/Destructable.h"
#include "effects/EmitterDef.h"
#include "effects/MarkInstance.h"
#include "effects/ProjectileDef.h"
#include "scene/NiGeometry.h"
#include "script/ScriptTriggers.h"
#include "script/TriggerVolume.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/Physic.h"
#include "world/PhysObject.h"

namespace zov::game {

RailLaser::~RailLaser() {
  beamMaterial = nullptr;
  glowMaterial = nullptr;
}

void RailLaser::Init() {
  const LaserDef& def = GetLaserDef();
  beamLength = def.BeamLength;
  damage = def.LaserDamage;
  spin = def.Spin != 0.0f ? 1 : 0;
  Node->UpdateDownward(Age, true);
  const ni::NiMatrix3& m = Node->world.rotation;
  direction = {m.m[0][0], m.m[1][0], -m.m[0][2]};
  velocity = direction * def.Speed;
  start = Node->local.translation;
  hitDistance = 1000.0f;

  const ni::NiBsp::RayHit levelHit = ni::NiBsp::RayCast(start, direction, hitDistance, 1, 3);
  ni::NiAVObject* hitShape = levelHit.IsHit() ? ni::NiBsp::LastHitShape : nullptr;
  hitNormal = levelHit.IsHit() ? ni::NiBsp::GetHitNormal(levelHit) : -direction;

  // The shot is resolved here, so the side it is on must be known here: a held shot's
  // holder, or the shooter its firing code spawned it with. A shot of neither passes volumes.
  triggerVolume = nullptr;
  const VolumeSide side = GetVolumeSide();
  if (side.Known() && Level->ScriptTriggersRef) {
    std::vector<TriggerVolume*> volumes;
    Level->ScriptTriggersRef->ListHealthVolumes(volumes);
    for (TriggerVolume* volume : volumes) {
      if (volume->health > 0.0f && side.MayDamage(*volume) && volume->IntersectRay(start, direction, hitDistance)) {
        triggerVolume = volume;
      }
    }
  }

  bool bodyHit = false;
  if (Level->PhysicRef) {
    phys::PhysObject* body = Level->PhysicRef->RayCast(nullptr, start, direction, &hitDistance, true);
    if (body != nullptr && body->owner != nullptr) {
      const ni::NiPoint3 h = start + direction * hitDistance;
      hitNormal = -direction;
      if (def.SparkEmitter != nullptr) def.SparkEmitter->SpawnEffect(*Level, h, ImpactDirection(hitNormal, direction));
      if (def.Falloff != 0.0f) damage *= LaserDamageFactor(speed * Age);
      hitObject = static_cast<GameObject*>(body->owner);
      hitObjectDef = hitObject->DefRef;
      triggerVolume = nullptr;
      bodyHit = true;
    }
  }
  if (TriggerVolume* volume = triggerVolume.Get()) volume->health = std::max(0.0f, volume->health - damage);
  if (!bodyHit && triggerVolume.Get() == nullptr) {
    if (hitShape != nullptr) NotifyHitNpc(hitShape, levelHit.meshHit != nullptr ? levelHit.meshHit->flags & 0xFF : 0);
    const ni::NiPoint3 h = start + direction * hitDistance;
    const ni::NiPoint3 e = ImpactDirection(hitNormal, direction);
    if (def.SparkEmitter != nullptr) def.SparkEmitter->SpawnEffect(*Level, h, e);
    if (Level->Defs != nullptr) {
      if (Def* smoke = Level->Defs->Find("effect_smoke")) smoke->SpawnEffect(*Level, h, e);
    }
    if (hitShape == nullptr) {
      if (auto* marks = dynamic_cast<MarkInstance*>(Level->MarkEffect.get())) marks->AddMarkOnSurface(0, h, hitNormal);
    }
    if (def.CameraShake != 0.0f) {
      ReportNotPorted("RailLaser: the explosion at the impact (D+0x86 && S+0x44: (S+0x44)->vf20(S, &p, 0, 0, 1))");
    }
    if (def.Shock != 0.0f && hitNormal.y > 0.87654f) {
      ReportNotPorted("RailLaser: the shock (D+0x88 vf14(S, &p, identity 0x00102FF0, \"RailShock\"))");
    }
  }

  beamLength = hitDistance;
  model = CreateLaserBeam(def, colour, beamLength, 100.0f, &beamMaterial, &glowMaterial);
  Node->AttachChild(model.Get());
  model->flags &= static_cast<std::uint16_t>(~ni::NiAVObject::kAppCulled);
  Node->UpdateEffects();
  Node->UpdateProperties();
  Node->UpdateDownward(0.0f, true);
  CopyFlight();
}

bool RailLaser::Update() {
  if (Age > 0.3f) return false;
  Age += TickLength;
  return true;
}

bool RailLaser::HitObjectAlive() const {
  if (hitObject == nullptr || hitObjectDef == nullptr) return false;
  for (GameObject* object = hitObjectDef->FirstInstance; object != nullptr; object = object->NextInstance) {
    if (object == hitObject) return true;
  }
  return false;
}

bool RailLaser::PostUpdate() {
  if (HitObjectAlive()) {
    if (hitObject->DefRef->IsKind(DefKind::Character)) {
      static_cast<Character*>(hitObject)->TakeDamage(damage, ShooterInLevel() ? shooter : nullptr);
    } else if (hitObject->DefRef->IsKind(DefKind::Destructable)) {
      if (auto* destructable = dynamic_cast<Destructable*>(hitObject)) destructable->ApplyDamage(damage);
    }
  }
  hitObject = nullptr;
  hitObjectDef = nullptr;
  if (model) {
    const float b = 5.0f * Age;
    ni::NiMatrix3& r = model->local.rotation;
    r.m[0][0] = 1.0f, r.m[0][1] = 0.0f, r.m[0][2] = 0.0f;
    r.m[1][0] = 0.0f, r.m[1][1] = std::cos(b), r.m[1][2] = std::sin(b);
    r.m[2][0] = 0.0f, r.m[2][1] = -std::sin(b), r.m[2][2] = std::cos(b);
  }
  const float c = 1.0f - Age * 3.3333333f;
  if (beamMaterial) {
    beamMaterial->alpha = std::max(0.0f, colour[3] * c);
    ++beamMaterial->revision;
  }
  if (glowMaterial) {
    glowMaterial->alpha = std::max(0.0f, c * 0.3f);
    ++glowMaterial->revision;
  }
  Node->UpdateProperties();
  Node->UpdateDownward(Age, true);
  return true;
}

GameObject* RailDef::Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                           const char* instanceName) {
  return SpawnFiredBy(nullptr, level, owner, position, rotation, instanceName);
}

GameObject* RailDef::SpawnFiredBy(Character* shooter, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                  const ni::NiMatrix3& rotation, const char* instanceName) {
  auto* rail = new RailLaser(&level, this);
  rail->Place(owner, instanceName, position, rotation);
  rail->blastMode = Projectile::kGroundBlast;
  std::copy(Colour, Colour + 4, rail->colour);
  rail->shooter = shooter;
  rail->Init();
  return rail;
}

}  // namespace zov::game
