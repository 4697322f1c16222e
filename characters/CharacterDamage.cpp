// Damage, healing, kills and the melee hit sweep.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/CaseInsensitiveCompare.h"
#include "base/Random.h"
#include "base/ReportNotPorted.h"
#include "characters/Character.h"
#include "characters/CharacterDef.h"
#include "effects/Destructable.h"
#include "effects/EffectDefs.h"
#include "effects/Impact.h"
#include "hud/IngameEventTable.h"
#include "script/ScriptTriggers.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/LevelData.h"
#include "world/Physic.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

constexpr float kInvulnerable = 55555.0f;
// A sweep towards a node far away (damaged data) stops after this many spheres; the
// game's own sweeps take fewer than 20.
constexpr int kMaxSweepSteps = 64;

bool IsLevelCharacter(const LevelData* level, const Character* character) {
  if (level == nullptr || character == nullptr) return false;
  return std::find(level->Characters.begin(), level->Characters.end(), character) != level->Characters.end();
}

void ScaleImpact(GameObject* object) {
  if (auto* impact = dynamic_cast<Impact*>(object)) impact->SetScale(1.0f);
}

// The horizontal unit direction from a to b; zero when they are closer than 1e-6.
ni::NiPoint3 HorizontalDirection(const ni::NiPoint3& a, const ni::NiPoint3& b) {
  ni::NiPoint3 d{b.x - a.x, 0.0f, b.z - a.z};
  const float length = std::sqrt(d.Dot(d));
  if (length < 0.000001f) return {};
  return d * (1.0f / length);
}

}  // namespace

// ---- Damage and healing ----

void Character::Flash(const ni::NiColor& colour) {
  if (!Light) return;
  Light->dimmer = 1.0f;
  Light->ambient = Light->diffuse = Light->specular = colour;
  Light->revision++;
}

void Character::TakeCharacterDamage(float amount, Character* attacker) {
  if (amount <= 0.0f) return;
  if (health == kInvulnerable && amount != kInvulnerable) {
    Flash({0.0f, 1.0f, 0.0f});
    return;
  }
  if (!IsLevelCharacter(Level, attacker)) attacker = nullptr;
  if (health <= 0.0f) return;
  Flash({1.0f, 0.0f, 0.0f});
  health -= amount;
  const IngameEventContext context = MakeIngameEventContext();
  const bool player = characterDef->IsKind(DefKind::Player);
  if (health > 0.0f) {
    characterDef->ingameEvents.FireEvent(0, {attacker, nullptr}, context);
  } else {
    killer = attacker;
    if (!player && body) body->excludeOwnerModel = true;
    if (!player && characterDef->IsKind(DefKind::GenericNpc)) {
      characterDef->ingameEvents.FireEvent(1, {attacker, nullptr}, context);
      if (Level != nullptr) Level->AddKilledId(static_cast<int>(InstanceId));
    }
  }
  if (attacker != nullptr && attacker->characterDef->IsKind(DefKind::Character) && attacker != this) {
    GameObject* weapon = nullptr;
    if (attacker->characterDef->IsKind(DefKind::Player)) {
      weapon = attacker->GetCurrentWeapon();
      if (weapon != nullptr && !weapon->DefRef->IsKind(DefKind::Weapon)) weapon = nullptr;
    }
    attacker->characterDef->ingameEvents.FireEvent(health > 0.0f ? 2 : 3, {this, weapon}, context);
  }
  if (health < 0.0f) health = 0.0f;
  if (health == 0.0f && Level != nullptr && InstanceId != 0 && InstanceId < Level->InstanceCount &&
      InstanceId < Level->InstanceFlags.size()) {
    Level->InstanceFlags[InstanceId] |= 0x10;
  }
}

bool Character::AddHealth(float amount) {
  if (health == kInvulnerable || health == maxHealth) return false;
  health = std::min(health + amount, maxHealth);
  Flash({0.5f, 0.5f, 1.0f});
  if (health > 0.0f && Level != nullptr && InstanceId != 0 && InstanceId < Level->InstanceCount &&
      InstanceId < Level->InstanceFlags.size()) {
    Level->InstanceFlags[InstanceId] &= ~0x10u;
  }
  return true;
}

void Character::KillCharacter(Character* attacker) {
  TakeDamage(100.0f, attacker);
  deathKind = 3;
}

// ---- The melee sweep ----

void Character::ResetHitList() {
  hitList.clear();
  attackSweeping = false;
}

void Character::SpawnSmack(const ni::NiPoint3& position, const ni::NiPoint3& direction, bool randomRoll) {
  if (Level == nullptr || Level->Defs == nullptr) return;
  auto* smack = dynamic_cast<ImpactDef*>(Level->Defs->Find("Smack_Impact"));
  if (smack == nullptr) return;
  if (randomRoll) {
    ScaleImpact(smack->SpawnRandomRoll(*Level, Level->CurrentStage, position, "SMACK!!!"));
  } else {
    ScaleImpact(smack->SpawnFacing(*Level, Level->CurrentStage, position, direction, "SMACK!!!"));
  }
}

void Character::HitSweep(const char* node, float radius, std::uint32_t flags, bool boxQuery) {
  if (radius <= 0.001f) radius = 1.0f;
  const std::string_view name = node != nullptr ? node : "";
  const ni::NiPoint3 foot = GetTranslate();
  const ni::NiPoint3 forward{rotation.m[0][0], rotation.m[1][0], rotation.m[2][0]};
  ni::NiPoint3 target;
  ni::NiPoint3 direction = forward;
  GameObject* weapon = characterDef->IsKind(DefKind::Player) ? GetCurrentWeapon() : nullptr;
  if (weapon != nullptr && weapon->DefRef->IsKind(DefKind::Weapon) && GetWeaponTip(target)) {
    radius = 3.0f;
  } else if (name == "tip" && !tipNodes.empty() && tipNodes.front() != nullptr) {
    target = tipNodes.front()->world.translation;
  } else if (name == "center") {
    target = foot + ni::NiPoint3{0.0f, boundCenter, 0.0f};
  } else if (EqualsIgnoreCase(name, "upper")) {
    target = foot + ni::NiPoint3{0.0f, 1.5f * boundCenter, 0.0f};
  } else {
    const ni::NiAVObject* object = node != nullptr ? FindObjectByName(Node.Get(), node) : nullptr;
    target = object != nullptr ? object->world.translation : foot;
  }
  sweepTarget = target;

  if (!boxQuery && name != "center") {
    const ni::NiPoint3 origin{foot.x, target.y, foot.z};
    ni::NiPoint3 h{target.x - origin.x, 0.0f, target.z - origin.z};
    const float length = ni::NiPoint3::Normalize(h);
    if (length > 0.0f) {
      float distance = 2.0f * length;
      const ni::NiBsp::RayHit hit =
          ni::NiBsp::RayCast(origin, h, distance, 0, ni::NiBsp::kRayStatic | ni::NiBsp::kRayMeshes);
      if (hit.IsHit() && distance <= length) direction = HitWorld(hit, origin, h, distance, flags);
    }
  }

  const ni::NiPoint3 centre = GetTargetPoint();
  const ni::NiPoint3 v = target - centre;
  float length = 0.0f;
  ni::NiPoint3 unit;
  if (std::fabs(v.x) >= 0.01f || std::fabs(v.z) >= 0.01f) {
    length = std::sqrt(v.Dot(v));
    if (length > 0.000001f) unit = v * (1.0f / length);
  }
  const float step = radius * 0.5f;
  std::vector<GameObject*> owners;
  for (int i = 0; i < kMaxSweepSteps; ++i) {
    const float f = std::min(step * static_cast<float>(i), length);
    const ni::NiPoint3 p = GetTargetPoint() + unit * f;
    const float r = length != 0.0f ? step * f / length : radius;
    if (boxQuery) {
      ReportNotPorted("Character::HitSweep: the box query Physic vf06 (0x000AEBA0)");
      break;
    }
    if (Level != nullptr && Level->PhysicRef) {
      owners.clear();
      for (phys::PhysObject* found : Level->PhysicRef->QueryRadius(body.get(), p, &r)) {
        auto* owner = dynamic_cast<GameObject*>(found->owner);
        if (owner == nullptr || std::find(hitList.begin(), hitList.end(), found) != hitList.end()) continue;
        hitList.push_back(found);
        owners.push_back(owner);
      }
      for (GameObject* owner : owners) {
        // What an earlier hit of this step killed or broke (a mine's chain) is no longer there.
        auto* character = dynamic_cast<Character*>(owner);
        if (character != nullptr && character->health <= 0.0f) continue;
        const bool destructable = owner->DefRef->IsKind(DefKind::Destructable);
        if (destructable && (flags & 1) == 0) continue;
        if (auto* object = dynamic_cast<Destructable*>(owner); object != nullptr && object->exploded) continue;
        const ni::NiPoint3 n = HorizontalDirection(foot, owner->GetTranslate());
        ApplyHit(owner, n, flags);
        direction = n;
        if (destructable) {
          SpawnSmack(p + n * 0.1f, n, false);
        } else if (owner->DefRef->IsKind(DefKind::Character)) {
          SpawnSmack(p, n, true);
        }
      }
    }
    if (Level != nullptr && Level->ScriptTriggersRef) SweepTriggers(p, r, target, direction);
    if (f >= length) break;
  }
  if (!attackSweeping) hitList.clear();
}

void Character::SweepTriggers(const ni::NiPoint3& centre, float radius, const ni::NiPoint3& target,
                              const ni::NiPoint3& direction) {
  if (Level == nullptr || !Level->ScriptTriggersRef) return;
  std::vector<TriggerVolume*> volumes;
  Level->ScriptTriggersRef->FindHitVolumes(centre, radius, characterDef->IsKind(DefKind::Player), volumes);
  for (TriggerVolume* volume : volumes) {
    if (std::find(hitList.begin(), hitList.end(), volume) != hitList.end()) continue;
    hitList.push_back(volume);
    OnSweepHit(volume, direction);
    SpawnSmack(target + direction * 0.1f, direction, false);
  }
}

ni::NiPoint3 Character::HitWorld(const ni::NiBsp::RayHit& hit, const ni::NiPoint3& origin,
                                 const ni::NiPoint3& direction, float distance, std::uint32_t flags) {
  const ni::NiPoint3 q = origin + direction * distance;
  const ni::NiPoint3 n = ni::NiBsp::GetHitNormal(hit);
  if (Level != nullptr && Level->Defs != nullptr) {
    if (auto* smack = dynamic_cast<ImpactDef*>(Level->Defs->Find("Smack_Impact"))) {
      GameObject* impact = smack->SpawnFacing(*Level, Level->CurrentStage, q + n * 0.5f, n, "SMACK!!!");
      ScaleImpact(impact);
      if (impact != nullptr) {
        // The roll's angle is in radians, 0 to 178.2.
        const float theta = static_cast<float>(Random() % 100) * 0.01f * 180.0f;
        ni::NiMatrix3 roll;
        roll.m[0][0] = std::cos(theta), roll.m[0][1] = std::sin(theta), roll.m[0][2] = 0.0f;
        roll.m[1][0] = -std::sin(theta), roll.m[1][1] = std::cos(theta), roll.m[1][2] = 0.0f;
        roll.m[2][0] = 0.0f, roll.m[2][1] = 0.0f, roll.m[2][2] = 1.0f;
        impact->Node->local.rotation = impact->Node->local.rotation * roll;
      }
    }
  }
  ApplyHit(nullptr, n, flags);
  if (characterDef->IsKind(DefKind::Player)) AddRumble(0.5f, 0.5f, 0.2f, 0);
  return n;
}

}  // namespace zov::game
