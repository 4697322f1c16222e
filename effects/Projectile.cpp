#include "effects/Projectile.h"

#include <algorithm>
#include <cmath>

#include "audio/GameSound.h"
#include "base/GameGlobals.h"
#include "base/Random.h"
#include "base/ReportNotPorted.h"
#include "characters/Character.h"
#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "effects/Destructable.h"
#include "effects/EmitterInstance.h"
#include "effects/ExplosionDef.h"
#include "effects/MarkInstance.h"
#include "effects/MeshEmitter.h"
#include "effects/ProjectileDef.h"
#include "script/ScriptTriggers.h"
#include "script/TriggerVolume.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/Physic.h"
#include "world/PhysObject.h"

namespace zov::game {

Projectile::Projectile(LevelData* level, ProjectileDef* def) : GameObject(level, def) {
  baseRotation = ni::NiMatrix3::Identity();
  spinAxis = {0.0f, 1.0f, 0.0f};
  trailTimer = def->TrailEffect != nullptr || def->FireTrail != 0 ? 10.0f : -1000.0f;
  if (level != nullptr && level->Sound != nullptr) loopVoice = level->Sound->PlaySoundOn(def->LoopSound, Node.Get(), true);
}

Projectile::~Projectile() {
  sound::GameSound* sound = Level != nullptr ? Level->Sound : nullptr;
  if (loopVoice != 0 && sound != nullptr && sound->IsPlaying(loopVoice)) sound->StopSound(loopVoice);
  model = nullptr;
}

ProjectileDef& Projectile::GetProjectileDef() const { return static_cast<ProjectileDef&>(*DefRef); }

void Projectile::CopyFlight() {
  const ProjectileDef& def = GetProjectileDef();
  lastAge = 0.0f;
  speed = def.Speed;
  restitution = def.Restitution;
  gravity = def.Gravity;
  lifetime = def.Lifetime;
  explodeOnContact = def.ExplodeOnContact;
  damage1 = def.Damage1, radius1 = def.Radius1;
  damage2 = def.Damage2, radius2 = def.Radius2;
  damage3 = def.Damage3, radius3 = def.Radius3;
  lastPosition = Node->local.translation;
  hitFlag = 0;
}

void Projectile::Init() {
  const ProjectileDef& def = GetProjectileDef();
  ni::NiPointer<ni::NiObject> clone = ni::NiObject::CreateClone(def.Scene.Get());
  model = dynamic_cast<ni::NiNode*>(clone.Get());
  if (model) {
    Node->AttachChild(model.Get());
    model->flags &= static_cast<std::uint16_t>(~ni::NiAVObject::kAppCulled);
  }
  Node->UpdateProperties();
  CopyFlight();
  // The node's world rotation is current only after an update; SetRotate left the local one.
  Node->UpdateDownward(Age, true);
  const ni::NiMatrix3& m = Node->world.rotation;
  velocity = ni::NiPoint3{m.m[0][0], m.m[1][0], -m.m[0][2]} * speed;
  baseRotation = ni::NiMatrix3::Identity();
  spinAxis = {0.0f, 1.0f, 0.0f};
  spinSpeed = 0.0f;
  spinAngle = 0.0f;
  RandomizeSpin();
}

void Projectile::RandomizeSpin() {
  if (!(GetProjectileDef().SweepRadius > 0.0f)) return;
  ni::NiMatrix3 spin;
  ni::NiMatrix3::FromAxisAngle(spin, spinAngle, spinAxis.x, spinAxis.y, spinAxis.z);
  baseRotation = baseRotation * spin;
  const auto draw = [] { return (2.0f * static_cast<float>(Random()) / 32767.0f - 1.0f); };
  spinAxis.x += draw() * 0.5f;
  spinAxis.y += draw() * 0.5f;
  spinAxis.z += draw() * 0.5f;
  ni::NiPoint3::Normalize(spinAxis);
  spinAngle = 0.0f;
  spinSpeed = draw() * 30.0f;
}

bool Projectile::ShooterInLevel() const {
  if (shooter == nullptr || Level == nullptr) return false;
  return std::find(Level->Characters.begin(), Level->Characters.end(), shooter) != Level->Characters.end();
}

phys::PhysObject* Projectile::ShooterBody() const { return ShooterInLevel() ? shooter->body.get() : nullptr; }

Projectile::VolumeSide Projectile::GetVolumeSide() const {
  VolumeSide side;
  side.held = OwnerRef != nullptr && OwnerRef->IsKind(4);
  if (side.held) GetHolder(&side.holderIsPlayer);
  // The NPC that fired may be gone by now (its script deleted it, its stage went): then the
  // shot is nobody's.
  const Character* firer = ShooterInLevel() ? shooter : nullptr;
  side.shooterIsCharacter = firer != nullptr && firer->DefRef->IsKind(DefKind::Character);
  side.shooterIsPlayer = side.shooterIsCharacter && firer->DefRef->IsKind(DefKind::Player);
  return side;
}

bool Projectile::VolumeSide::MayDamage(const TriggerVolume& volume) const {
  if (held && !(holderIsPlayer ? volume.playerMayDamage : volume.othersMayDamage)) return false;
  if (shooterIsCharacter && !(shooterIsPlayer ? volume.playerMayDamage : volume.othersMayDamage)) return false;
  return true;
}

Character* Projectile::GetHolder(bool* player) const {
  if (player != nullptr) *player = false;
  if (OwnerRef == nullptr || !OwnerRef->IsKind(4) || Level == nullptr) return nullptr;
  for (game::Player* candidate : Level->Players) {
    if (candidate != nullptr && candidate->GetInventory() == OwnerRef) {
      if (player != nullptr) *player = true;
      return candidate;
    }
  }
  if (Level->Player != nullptr && Level->Player->GetInventory() == OwnerRef) {
    if (player != nullptr) *player = true;
    return Level->Player;
  }
  // Another character's inventory: only its kind matters to the volumes.
  return nullptr;
}

bool Projectile::Update() {
  if (lastAge == 0.0f && Level != nullptr && Level->PhysicRef) {
    const float radius = 0.0f;
    const std::vector<phys::PhysObject*>& found = Level->PhysicRef->QueryRadius(ShooterBody(), lastPosition, &radius);
    if (!found.empty()) {
      hitFlag = 1;
      explodeOnContact = 1;
      hitPoint = lastPosition;
      hitBody = found.front();
      levelHit = false;
      Explode();
    }
  }
  if (exploded != 0) return false;
  Age += TickLength;
  return true;
}

namespace {

// The health volumes of the level in their list order.
std::vector<TriggerVolume*> HealthVolumes(LevelData& level) {
  std::vector<TriggerVolume*> volumes;
  if (level.ScriptTriggersRef) level.ScriptTriggersRef->ListHealthVolumes(volumes);
  return volumes;
}

ni::NiPoint3 Reflect(const ni::NiPoint3& v, const ni::NiPoint3& n) { return v - n * (2.0f * v.Dot(n)); }

}  // namespace

bool Projectile::PostUpdate() {
  if (exploded != 0 || Age < 0.0f) return true;
  const float dt = Age - lastAge;
  velocity.y -= gravity * dt;
  const ni::NiPoint3 p0 = Node->local.translation;
  ni::NiPoint3 target = p0 + velocity * (dt * (1.0f / TickLength));
  ni::NiPoint3 d = target - p0;
  float length = ni::NiPoint3::Normalize(d);
  bool hit = false;

  // No firing code hands a shell to an inventory: its shooter decides its side.
  const VolumeSide side = GetVolumeSide();
  bool volumeHit = false;
  for (TriggerVolume* volume : HealthVolumes(*Level)) {
    if (!side.MayDamage(*volume)) continue;
    if (!(volume->health > 0.0f)) continue;
    float reach = length;
    if ((lastAge == 0.0f && volume->Contains(p0, 0.0f)) || volume->IntersectRay(p0, d, reach)) {
      volume->health = std::max(0.0f, volume->health - damage1);
      volumeHit = true;
      break;
    }
  }

  if (volumeHit) {
    hit = true;
  } else {
    levelHit = false;
    float reach = length;
    ni::NiBsp::RayHit cast = ni::NiBsp::RayCast(p0, d, reach, 1, 3);
    for (int bounce = 0; cast.IsHit() && bounce < 2; ++bounce) {
      const ni::NiPoint3 h = p0 + d * reach;
      const float remaining = length - reach;
      const ni::NiPoint3 n = ni::NiBsp::GetHitNormal(cast);
      velocity = velocity - n * ((1.0f + restitution) * velocity.Dot(n));
      RandomizeSpin();
      if (velocity.Dot(velocity) < 1.0f) spinSpeed = 0.0f;
      const ni::NiPoint3 r = Reflect(d * remaining, n);
      target = h + r + n * 0.01f;
      d = r;
      length = ni::NiPoint3::Normalize(d);
      hitPoint = h;
      hitFlag = 1;
      hit = true;
      levelHit = true;
      levelHitNormal = n;
      reach = length;
      cast = ni::NiBsp::RayCast(p0, d, reach, 1, 3);
      if (bounce == 1 && cast.IsHit()) explodeOnContact = 1;
    }
    if (GetProjectileDef().SweepRadius > 0.0f) {
      ReportNotPorted("Projectile: the sphere sweep (D+0x54 > 0, 0x0007AD17)");
    }
    hitBody = nullptr;
    if (Level->PhysicRef) {
      float reachBody = length;
      phys::PhysObject* body = Level->PhysicRef->RayCast(ShooterBody(), p0, d, &reachBody, true);
      if (body != nullptr && (shooter == nullptr || body->owner != static_cast<phys::BodyOwner*>(shooter))) {
        hitPoint = p0;
        hitFlag = 1;
        explodeOnContact = 1;
        hitBody = body;
        hit = true;
      }
    }
  }

  Node->local.translation = target;
  Node->UpdateDownward(Age, true);
  // Drawn with the room it flies in: one left in the room it was fired from is culled by that
  // room's portals once it is through them.
  UpdateRoom();
  if (lifetime - Age <= 0.0f || (hit && explodeOnContact != 0)) Explode();

  if (trailTimer > -100.0f) {
    trailTimer += dt;
    if (trailTimer > 0.5f) {
      SpawnTrail(GetProjectileDef().TrailEffect);
      trailTimer = 0.0f;
    }
  }
  if (GetProjectileDef().SweepRadius > 0.0f) {
    spinAngle += spinSpeed * dt;
    ni::NiMatrix3 spin;
    ni::NiMatrix3::FromAxisAngle(spin, spinAngle, spinAxis.x, spinAxis.y, spinAxis.z);
    SetRotate(baseRotation * spin);
  }
  lastAge = Age;
  return true;
}

void Projectile::SpawnTrail(Def* def) {
  if (def == nullptr || Level == nullptr) return;
  GameObject* trail = def->SpawnEffect(*Level, Node->world.translation, {0.0f, 1.0f, 0.0f});
  if (auto* mesh = dynamic_cast<MeshEmitter*>(trail)) {
    mesh->FollowNode = Node.Get();
  } else if (auto* emitter = dynamic_cast<EmitterInstance*>(trail)) {
    emitter->SpawnNodeA = Node.Get();
  }
}

ExplosionDef* Projectile::LevelExplosionDef() const {
  return Level != nullptr && Level->Defs != nullptr ? dynamic_cast<ExplosionDef*>(Level->Defs->Cached[0]) : nullptr;
}

void Projectile::SpawnImpactExplosion(const ni::NiPoint3& point) {
  if (ExplosionDef* explosion = LevelExplosionDef()) explosion->SpawnExplosion(*Level, Level, point, 0, nullptr, true);
}

float Projectile::RingDamage(float x) const {
  float damage = 0.0f;
  if (radius1 >= x) damage = damage1;
  if (radius2 >= x) damage = damage2;
  if (radius3 >= x) damage = damage3;
  return damage;
}

void Projectile::Explode() {
  exploded = 1;
  const ni::NiPoint3 p = Node->local.translation;
  const ProjectileDef& def = GetProjectileDef();
  if (def.ImpactEffect != nullptr) {
    ni::NiPoint3 d = velocity;
    ni::NiPoint3::Normalize(d);
    const ni::NiPoint3 n = levelHit ? levelHitNormal : -d;
    ni::NiPoint3 direction = d - n * (2.0f * n.Dot(d)) + n;
    ni::NiPoint3::Normalize(direction);
    def.ImpactEffect->SpawnEffect(*Level, p, direction);
  } else if (blastMode == kGroundBlast || blastMode == kAirBlast) {
    if (ExplosionDef* explosion = LevelExplosionDef()) {
      explosion->SpawnExplosion(*Level, Level, p, blastMode == kGroundBlast ? 0 : 9, "ProjectileExplosion", true);
    }
  }

  bool shooterDealt = false;
  const bool shooterInLevel = ShooterInLevel();
  const std::vector<Character*> characters = Level->Characters;
  for (Character* character : characters) {
    if (character == nullptr) continue;
    const ni::NiPoint3 c = character->GetTranslate();
    const float gap =
        std::max(0.0f, std::fabs(p.y - c.y) - (character->boundCenter + character->boundHeight));
    const float dx = c.x - p.x;
    const float dz = c.z - p.z;
    const float width = character->characterDef != nullptr ? character->characterDef->boundWidth : 0.0f;
    const float x = std::max(0.0f, std::sqrt(dx * dx + gap * gap + dz * dz) - width);
    const float damage = RingDamage(x);
    if (shooterInLevel && shooter->body != nullptr && shooter->body->active) {
      shooter->DealDamage(character, damage);
      shooterDealt = true;
    } else {
      character->TakeDamage(damage, nullptr);
    }
  }
  for (Destructable* object = Level->Destructables; object != nullptr;) {
    Destructable* next = object->NextDestructable;
    const ni::NiPoint3 delta = object->Node->local.translation - p;
    object->ApplyDamage(RingDamage(std::sqrt(delta.Dot(delta))));
    object = next;
  }
  // The mark lies where the shot met the wall, not where its last bounce left it.
  if (levelHit && def.ScorchKind != 1) {
    if (auto* marks = dynamic_cast<MarkInstance*>(Level->MarkEffect.get())) {
      marks->AddMarkOnSurface(def.ScorchKind, hitPoint, levelHitNormal);
    }
  }
  if (!shooterDealt && Level->Sound != nullptr) Level->Sound->PlaySoundAt(def.ImpactSound, p, false);
}

GameObject* ProjectileDef::SpawnProjectile(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                           const ni::NiMatrix3& rotation, int blastMode, const char* instanceName) {
  auto* projectile = new Projectile(&level, this);
  projectile->Place(owner, instanceName, position, rotation);
  projectile->blastMode = blastMode;
  if (Scene) projectile->Init();
  return projectile;
}

GameObject* ProjectileDef::Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                 const ni::NiMatrix3& rotation, const char* instanceName) {
  return SpawnProjectile(level, owner, position, rotation, Projectile::kGroundBlast, instanceName);
}

}  // namespace zov::game
