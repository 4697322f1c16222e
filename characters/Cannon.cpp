#include "characters/Cannon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "audio/GameSound.h"
#include "base/GameGlobals.h"
#include "characters/Player.h"
#include "characters/RideShared.h"
#include "effects/EffectTables.h"
#include "effects/EmitterDef.h"
#include "effects/EffectDefs.h"
#include "effects/Projectile.h"
#include "effects/ProjectileDef.h"
#include "effects/Ripple.h"
#include "hud/Hud.h"
#include "scene/NiNode.h"
#include "scene/NiRoom.h"
#include "shell/Pad.h"
#include "world/Camera.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::game {

namespace {

// Where the camera sits in the gun's frame, and the camera's turn against the gun's.
const ni::NiPoint3 kCameraOffset{0.0f, 2.5f, -3.25f};

struct TrailLook {
  const char* name;
  const char* texture;
};

}  // namespace

Cannon::Cannon(LevelData* level, Player* player) : level(level), player(player) {
  if (level == nullptr || level->Defs == nullptr) return;
  laserDef = level->AddLaserDef("Cannon_Laser");
  shieldDef = level->AddLaserDef("Cannon_ShieldDeactivator");
  if (laserDef != nullptr) {
    SetLaserColour(*laserDef, 1.0f, 0.25f, 0.25f);
    laserDef->LaserDamage = 25.0f;
    laserDef->FireTrail = 1;
    laserDef->TrailEffect = MakeTrailEmitter(*level, "Cannon_Laser_Trail", "Cannon_Particle_Red.tga", kCannonTrail);
  }
  if (shieldDef != nullptr) {
    SetLaserColour(*shieldDef, 0.25f, 1.0f, 0.25f);
    shieldDef->LaserDamage = 20000.0f;
    shieldDef->FireTrail = 1;
    shieldDef->TrailEffect =
        MakeTrailEmitter(*level, "Cannon_ShieldDeactivator_Trail", "Cannon_Particle_Blue.tga", kCannonTrail);
    if (RippleDef* ripple = CreateRippleDef(*level, "Ripple_CannonLaser", "Ripple_white_circle.tga", 0.0f)) {
      ripple->Rate = 2.0f;
      shieldDef->Ripple = ripple;
    }
    shieldDef->RippleSize = 0.75f;
    shieldDef->RippleTime = 30.0f;
  }
}

Cannon::~Cannon() {
  // The level's own pads may be gone by now; the level's pad set is asked afresh.
  if (input::Pad* pad = LevelPad(level)) pad->SetRumble(0.0f, 0.0f, false);
  gunNode = nullptr;
  fireNodes[0] = nullptr;
  fireNodes[1] = nullptr;
}

void Cannon::Activate(const char* gunName) {
  Deactivate();
  // A mount starts from no gun sound and an unaimed gun; the turning guns restore their own
  // aim below. What the last gun had must not carry over to a fixed one.
  gunSound = 0;
  pitch = 0.0f;
  yaw = 0.0f;
  if (gunName == nullptr || level == nullptr || level->CurrentStage == nullptr) return;
  for (const ni::NiPointer<ni::NiRoom>& room : level->CurrentStage->FilledRooms) {
    if (!room) continue;
    if (ni::NiAVObject* found = FindObjectByName(room.Get(), gunName)) {
      gunNode = found;
      break;
    }
  }
  if (!gunNode) return;
  if (Hud* hud = level->HudRef.get()) hud->ShowAll(true);

  const std::string& name = gunNode->name;
  sound::GameSound* sound = level->Sound;
  if (name == "Gun") {
    laserColor[0] = 1.0f, laserColor[1] = 0.25f, laserColor[2] = 0.25f;
  } else if (name == "Gun_2") {
    laserColor[0] = 0.25f, laserColor[1] = 1.0f, laserColor[2] = 0.25f;
  } else if (name == "Gun_KA") {
    gunSound = sound != nullptr ? sound->LoadSound("sounds/weapons/Cannon_Left.wav", false) : 0;
    pitch = savedPitchKA;
    yaw = savedYawKA;
    if (!baseSavedKA) {
      baseRotationKA = gunNode->local.rotation;
      baseSavedKA = true;
    }
  } else if (name == "Gun_KA1") {
    gunSound = sound != nullptr ? sound->LoadSound("sounds/weapons/Cannon_Right.wav", false) : 0;
    pitch = savedPitchKA1;
    yaw = savedYawKA1;
    if (!baseSavedKA1) {
      baseRotationKA1 = gunNode->local.rotation;
      baseSavedKA1 = true;
    }
  }
  PlaceCamera();

  if (dynamic_cast<ni::NiNode*>(gunNode.Get()) != nullptr) {
    for (unsigned i = 1; i <= 2; ++i) {
      char lower[96];
      char upper[96];
      std::snprintf(lower, sizeof lower, "%sfire_%u", gunName, i);
      std::snprintf(upper, sizeof upper, "%sFire_%u", gunName, i);
      ni::NiAVObject* muzzle = FindObjectByName(gunNode.Get(), lower);
      if (muzzle == nullptr) muzzle = FindObjectByName(gunNode.Get(), upper);
      fireNodes[i - 1] = muzzle;
    }
  }
  fireTimer = 0.0f;
  if (player != nullptr) player->HoldHidden(GameObject::kHiddenByRide, true);
}

void Cannon::Deactivate() {
  if (!gunNode) return;
  if (player != nullptr) player->HoldHidden(GameObject::kHiddenByRide, false);
  if (level != nullptr && level->CameraRef) level->CameraRef->SetChaseTarget(player);
  if (gunNode->name == "Gun_KA") {
    savedPitchKA = pitch;
    savedYawKA = yaw;
  } else if (gunNode->name == "Gun_KA1") {
    savedPitchKA1 = pitch;
    savedYawKA1 = yaw;
  }
  gunNode = nullptr;
  fireNodes[0] = nullptr;
  fireNodes[1] = nullptr;
  if (input::Pad* pad = LevelPad(level)) pad->SetRumble(0.0f, 0.0f, false);
}

void Cannon::PlaceCamera() {
  if (level == nullptr || !level->CameraRef || !gunNode) return;
  const ni::NiTransform& world = gunNode->world;
  const ni::NiPoint3 position = world * kCameraOffset;
  const ni::NiMatrix3 rotation = world.rotation * RotationY(std::numbers::pi_v<float> / 2.0f);
  level->CameraRef->SetStatic(&position, &rotation);
}

void Cannon::Update() {
  if (!gunNode || player == nullptr) return;
  const float dt = TickLength;
  // Aim.
  yaw += player->moveInput.x * dt * 0.5f;
  pitch += player->moveInput.y * dt * 0.5f;
  yaw = std::clamp(yaw, -kMaxYaw, kMaxYaw);
  pitch = std::clamp(pitch, kMinPitch, kMaxPitch);
  const bool turnsKA = gunNode->name == "Gun_KA";
  const bool turnsKA1 = gunNode->name == "Gun_KA1";
  if (turnsKA || turnsKA1) {
    const ni::NiMatrix3& base = turnsKA ? baseRotationKA : baseRotationKA1;
    gunNode->local.rotation = base * RotationY(yaw) * RotationX(pitch);
    gunNode->UpdateDownward(0.0f, true);
  }
  PlaceCamera();

  // Fire.
  const float input = player->pad != nullptr ? player->controlMap.AnalogValue(player->pad, 31) : 0.0f;
  if (fireTimer > 0.0f) {
    fireTimer -= dt;
  } else {
    fireTimer = 0.0f;
  }
  if (input != 0.0f && !(fireTimer > 0.0f) && laserDef != nullptr && (shotsLeft > 0 || shotsLeft == -1)) Fire();

  if (player->pad != nullptr) {
    const float strength = fireTimer * fireTimer * 11.111111f;
    player->pad->SetRumble(strength, strength, false);
  }
}

void Cannon::Fire() {
  ProjectileDef* chosen = shotKind == 0 ? laserDef : shotKind == 1 ? shieldDef : nullptr;
  for (const ni::NiPointer<ni::NiAVObject>& muzzle : fireNodes) {
    if (!muzzle) continue;
    SetLaserColour(*laserDef, laserColor[0], laserColor[1], laserColor[2]);
    if (chosen == nullptr) continue;
    const ni::NiMatrix3 rotation = muzzle->world.rotation * RotationY(std::numbers::pi_v<float> / 2.0f);
    GameObject* shot = chosen->Spawn(*level, level, muzzle->world.translation, rotation, "Cannon-Laser");
    if (auto* projectile = dynamic_cast<Projectile*>(shot)) projectile->shooter = player;
  }
  if (shotsLeft != -1) --shotsLeft;
  if (level->CameraRef) level->CameraRef->AddShake(0.1f, 0.1f);
  pitch += kRecoil;
  if (sound::GameSound* sound = level->Sound) {
    // The common shot sound loads once and plays at its own pitch.
    if (gunSound == 0 && fallbackSound == 0) fallbackSound = sound->LoadSound("sounds/weapons/laser shotgun fire 2.wav", false);
    sound->PlaySoundOn(gunSound != 0 ? gunSound : fallbackSound, gunNode.Get(), false);
  }
  fireTimer = kVolleyInterval;
}

}  // namespace zov::game
