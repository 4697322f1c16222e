#include "npcs/NpcKinds.h"

#include <cmath>
#include <numbers>

#include "base/CaseInsensitiveCompare.h"
#include "base/Random.h"
#include "npcs/NpcShots.h"
#include "scene/NiNode.h"
#include "scene/NiObject.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

std::uint32_t LoadLevelSound(LevelData& level, const char* path) {
  return level.LoadSound ? level.LoadSound(path, 0) : 0u;
}

void DetachFromParent(ni::NiAVObject* object) {
  if (object != nullptr && object->GetParent() != nullptr) object->GetParent()->DetachChild(object);
}

}  // namespace

Crocodile::Crocodile(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position,
                     const ni::NiMatrix3& rotation)
    : GenericNpc(level, def, position, rotation) {
  rippleDef = level.Defs != nullptr ? level.Defs->Find("RippleCroc") : nullptr;
  rippleRotation = RotationY(1.5707963705062866f);
  SetScale(1.2f);
}

Crocodile::~Crocodile() {
  StopLoopVoices();
  ReleaseModel();
}

Destructor::Destructor(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position,
                       const ni::NiMatrix3& rotation)
    : GenericNpc(level, def, position, rotation) {
  secondBody = std::make_unique<phys::CharBody>(5.0f, 5.0f, 5.0f, level.PhysicRef.get());
  secondBody->SetActive(true);
  secondBody->excludeOwnerModel = true;
  secondBody->integrateWhenHeld = true;
  secondBody->gravity = {};
  secondBody->owner = this;
}

Destructor::~Destructor() {
  StopLoopVoices();
  ReleaseModel();
  secondBody.reset();
}

EyeStalk::EyeStalk(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
    : GenericNpc(level, def, position, rotation) {
  visibleTimer = 10.0f + static_cast<float>(Random() % 100) * 0.1f;
  SetScale(1.5f);
}

EyeStalk::~EyeStalk() {
  StopLoopVoices();
  ReleaseModel();
}

GoonSneak::GoonSneak(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position,
                     const ni::NiMatrix3& rotation)
    : Goon(level, def, position, rotation) {
  if (ni::NiAVObject* source = level.FindEffectNode("Granate")) {
    ni::NiPointer<ni::NiObject> clone = ni::NiObject::CreateClone(source);
    grenade = dynamic_cast<ni::NiAVObject*>(clone.Get());
  }
}

GoonSneak::~GoonSneak() {
  StopLoopVoices();
  ReleaseModel();
  if (grenade) {
    if (model) {
      if (auto* hand = dynamic_cast<ni::NiNode*>(FindObjectByName(model.Get(), "R_Hand"))) hand->DetachChild(grenade.Get());
    }
    DetachFromParent(grenade.Get());
    grenade = nullptr;
  }
}

PatrolGuard::PatrolGuard(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position,
                         const ni::NiMatrix3& rotation)
    : GenericNpc(level, def, position, rotation) {}

PatrolGuard::~PatrolGuard() {
  StopLoopVoices();
  ReleaseModel();
  StopSound(&kindVoice, false);
}

SkeletonGuard::SkeletonGuard(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position,
                             const ni::NiMatrix3& rotation)
    : GenericNpc(level, def, position, rotation) {
  health = maxHealth = 120.0f;
  SetScale(1.4f);
  SetTranslate(position);
}

SkeletonGuard::~SkeletonGuard() {
  StopLoopVoices();
  ReleaseModel();
}

SkeletonKamikaze::SkeletonKamikaze(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position,
                                   const ni::NiMatrix3& rotation)
    : GenericNpc(level, def, position, rotation) {}

SkeletonKamikaze::~SkeletonKamikaze() {
  StopLoopVoices();
  ReleaseModel();
  StopAndClearSound(&kindVoice);
}

SpinBot::SpinBot(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
    : GenericNpc(level, def, position, rotation) {}

SpinBot::~SpinBot() {
  StopLoopVoices();
  ReleaseModel();
  StopSound(&kindVoice, false);
}

Stormtrooper::Stormtrooper(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position,
                           const ni::NiMatrix3& rotation)
    : GenericNpc(level, def, position, rotation) {
  angle = static_cast<float>(Random()) * std::numbers::pi_v<float> * 2.0f / 32767.0f;
}

Stormtrooper::~Stormtrooper() {
  StopLoopVoices();
  ReleaseModel();
}

StormtrooperMk2::StormtrooperMk2(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position,
                                 const ni::NiMatrix3& rotation)
    : Stormtrooper(level, def, position, rotation) {}

StormtrooperMk2::~StormtrooperMk2() {
  StopLoopVoices();
  ReleaseModel();
}

Tank::Tank(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
    : GenericNpc(level, def, position, rotation) {
  if (level.Defs != nullptr) {
    laserEffect = level.Defs->Find("TankFx_Laser");
    laserNozzleEffect = level.Defs->Find("TankFx_LaserNozzle");
    laserPartEffect = level.Defs->Find("TankFx_LaserPart");
  }
}

Tank::~Tank() {
  StopLoopVoices();
  ReleaseModel();
  aimController = nullptr;
}

TurdManBig::TurdManBig(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position,
                       const ni::NiMatrix3& rotation)
    : RockMonster(level, def, position, rotation) {
  SetScale(1.25f);
  SetTranslate(position);
  shakeSound = LoadLevelSound(level, "sounds/level1/npc/mutant/shake.wav");
}

TurdManBig::~TurdManBig() {
  StopLoopVoices();
  ReleaseModel();
  StopAndClearSound(&shakeVoice);
}

WeaselRoll::WeaselRoll(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position,
                       const ni::NiMatrix3& rotation)
    : GenericNpc(level, def, position, rotation) {}

WeaselRoll::~WeaselRoll() {
  StopLoopVoices();
  ReleaseModel();
  StopAndClearSound(&kindVoice);
}

}  // namespace zov::game

// ---- The shared model, release, movement, damage and hit rules of kinds whose own
// behaviour lives elsewhere ----

namespace zov::game {

void Junkbot::CreateModel() { CreateModelWithRootNode("junkbot_root"); }

void Junkbot2::CreateModel() { CreateModelWithRootNode("junkbot_root"); }

void RockMonster::CreateModel() { CreateModelWithRootNode("TM_Bones:Animation (Translational)"); }

void SpinBot::ReleaseModel() {
  GenericNpc::ReleaseModel();
  StopSound(&kindVoice, false);  // the spin sound; its handle stays for the next model
}

void TurdManBig::ReleaseModel() {
  StopAndClearSound(&shakeVoice);
  GenericNpc::ReleaseModel();
}

void Tank::ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotationArg) {
  ApplyMovementUnrestricted(move, rotationArg);
}

void Warthog::CreateModel() {
  const bool made = !model;
  CreateModelWithRootNode("WartHog_Root:Animation (Translational)");
  // Dead, it has burst: its corpse's model made again stays hidden.
  if (made && model && health <= 0.0f) {
    model->flags = static_cast<std::uint16_t>(model->flags | ni::NiAVObject::kAppCulled);
  }
}

void Warthog::UpdateMovement(float) {
  ReducedStep step;
  step.forceForward = charging;
  step.turnScale = charging ? 2.0f / 3.0f : 1.0f;
  step.sneak = step.walk = step.run = charging ? 22.0f : NpcDef().walkSpeed;
  RunReducedMovementStep(step);
}

void Warthog::TakeDamage(float amount, Character* attacker) { RunKindDamagePath(amount, attacker, KindBlast::kWarthog); }

void Warthog::ApplyHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags) {
  ApplyFixedDamageHit(target, direction, flags, 35.0f, 175.0f);
}

void Warthog::ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotationArg) {
  ApplyMovementUnrestricted(move, rotationArg);
}

}  // namespace zov::game
