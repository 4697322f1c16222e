// GenericNpc: the model, movement, damage and hit rules that several enemy kinds share.
#include <algorithm>
#include <cmath>

#include "base/GameGlobals.h"
#include "characters/PhysicController.h"
#include "characters/Player.h"
#include "effects/Destructable.h"
#include "npcs/GenericNpc.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/LevelData.h"

namespace zov::game {

std::uint32_t GenericNpc::PlayKindSoundAt(int event, const ni::NiPoint3& point) {
  const std::uint32_t voice = PlaySoundEvent(event, &point, kRandomVariant, 0, nullptr);
  SetSoundRadius(voice, NpcDef().soundRadius);
  return voice;
}

void GenericNpc::PlayOnce(int index, bool force) {
  PlayAnimation(animationTable[index], true, false, force, 0.0f);
}

void GenericNpc::PlayLooping(int index, bool force) {
  PlayAnimation(animationTable[index], false, true, force, 0.0f);
}

float GenericNpc::UpdateMoveSpeed() {
  ni::NiPoint3 n = body ? body->velocity : ni::NiPoint3{};
  n.y = 0.0f;
  const float h = ni::NiPoint3::Normalize(n);
  float m = std::hypot(lastVelocity.x, lastVelocity.z);
  if (m <= 1e-6f) m = 0.0f;
  // A jump between the body's speed and last tick's is a push, not a walk.
  if (std::fabs(h - m) <= 0.5f) moveAmount = h;
  return moveAmount;
}

bool GenericNpc::TakeHealthChange() {
  if (health == previousHealth) return false;
  hurtCooldown = 0.0f;
  const bool dropped = health < previousHealth;
  previousHealth = health;
  return dropped;
}

ni::NiAVObject* GenericNpc::FindModelNode(const char* name) const {
  return model ? FindObjectByName(model.Get(), name) : nullptr;
}

bool GenericNpc::IsLevelCharacter(const Character* character) const {
  if (Level == nullptr || character == nullptr) return false;
  const auto& list = Level->Characters;
  return std::find(list.begin(), list.end(), character) != list.end();
}

void GenericNpc::CreateModelWithRootNode(const char* rootNode) {
  if (body && hasModelCollision) body->excludeOwnerModel = true;
  const bool had = static_cast<bool>(model);
  Character::CreateModel();
  if (!had && model && physicController) physicController->SetRootNode(rootNode);
}

void GenericNpc::ApplyMovementUnrestricted(const ni::NiPoint3& move, const ni::NiMatrix3& rotationArg) {
  SetRotate(rotationArg);
  if (body) body->velocity = body->velocity + move;
}

bool GenericNpc::RunReducedMovementStep(const ReducedStep& step) {
  if (!model) return false;
  shotRequestedThisTick = false;
  // These kinds keep within reach of the player wherever the camera stands: their activity
  // range is measured to the player (without one, nothing holds them).
  float toPlayer = 0.0f;
  if (Level != nullptr && Level->Player != nullptr) {
    const ni::NiPoint3 d = Level->Player->GetTranslate() - GetTranslate();
    toPlayer = std::sqrt(d.Dot(d));
  }
  if (Frozen || toPlayer > drawDistance) return false;
  UpdateAi();
  if (step.forceForward) moveInput.y = 1.0f;
  moveInput.z *= step.turnScale;
  if (Frozen || health <= 0.0f || !controllable) return true;
  const float a = NpcDef().rotSpeed * moveInput.z * TickLength;
  ni::NiMatrix3 ry;
  ry.m[0][0] = std::cos(a), ry.m[0][2] = -std::sin(a);
  ry.m[2][0] = std::sin(a), ry.m[2][2] = std::cos(a);
  const ni::NiMatrix3 r = rotation * ry;
  ni::NiPoint3 direction = r.GetColumn(0) * moveInput.y + r.GetColumn(2) * moveInput.x;
  const float m = ni::NiPoint3::Normalize(direction);
  const float speed = m <= 0.25f ? step.sneak : m < 0.75f ? step.walk : step.run;
  if (!step.writeBody) {
    ApplyMovement(direction * speed, r);
    return true;
  }
  SetRotate(r);
  if (body) {
    body->gravity = {};
    body->velocity.x += direction.x * speed;
    body->velocity.z += direction.z * speed;
    body->velocity.y = steeringWord;
  }
  return true;
}

void GenericNpc::RunKindDamagePath(float amount, Character* attacker, KindBlast blast) {
  if (health == 0.0f) return;
  const char* name = InstanceName ? InstanceName->c_str() : nullptr;
  auto groundExplosion = [&] {
    // An NPC without a name has no place to name, and nothing explodes.
    if (Level != nullptr && name != nullptr) Level->CreateExplosionAt(name, 0);
  };
  auto effect = [&](const char* defName, float height) {
    if (Level == nullptr || Level->Defs == nullptr) return;
    if (Def* def = Level->Defs->Find(defName)) {
      def->SpawnEffect(*Level, GetTranslate() + ni::NiPoint3{0.0f, height, 0.0f}, {0.0f, 1.0f, 0.0f});
    }
  };
  if (amount >= health) {
    if (blast == KindBlast::kGoon) {
      groundExplosion();
      effect("effect_scrap", 5.0f);
      HitSweep("center", 5.0f, 2, false);
    } else if (blast == KindBlast::kTrooper) {
      groundExplosion();
      HitSweep("center", 7.5f, 2, false);
    }
  }
  Character::TakeDamage(amount, attacker);
  if (amount > 0.0f) {
    const ni::NiPoint3 foot = GetTranslate();
    if (health > 0.0f) {
      PlayKindSoundAt(2, foot);
    } else {
      if (IsSoundPlaying(idleLoopVoice)) StopSound(&idleLoopVoice, false);
      if (blast == KindBlast::kKamikaze) {
        groundExplosion();
        HitSweep("center", 10.0f, 3, false);
      } else if (blast == KindBlast::kWarthog) {
        groundExplosion();
        effect("effect_PigBlood", 1.0f);
        effect("effect_pigparts", 2.0f);
        if (model) model->flags = static_cast<std::uint16_t>(model->flags | ni::NiAVObject::kAppCulled);
        HitSweep("center", 10.0f, 3, false);
      }
      if (deathVoice == 0) deathVoice = PlayKindSoundAt(0, foot);
    }
  }
  if (aiAgent && IsLevelCharacter(attacker)) aiAgent->OnDamaged(amount, attacker);
}

void GenericNpc::ApplyFixedDamageHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags,
                                     float damage, float pushSpeed) {
  if (target == nullptr) return;
  if (!target->DefRef->IsKind(DefKind::Character)) {
    if (target->DefRef->IsKind(DefKind::Destructable)) {
      if (auto* destructable = dynamic_cast<Destructable*>(target)) destructable->ApplyDamage(damage);
    }
    return;
  }
  auto* character = dynamic_cast<Character*>(target);
  if (character == nullptr) return;
  const float push = (flags & 2) != 0 ? 150.0f : pushSpeed;
  if (character->body) character->body->velocity = character->body->velocity + direction * push;
  if ((flags & 1) != 0) character->TakeDamage(damage, this);
  if (target->DefRef->IsKind(DefKind::Player)) {
    attackConnected = true;
    const ni::NiPoint3 foot = GetTranslate();
    PlayKindSoundAt(23, foot);
    PlayKindSoundAt(character->health > 0.0f ? 18 : 19, foot);
  }
}

}  // namespace zov::game
