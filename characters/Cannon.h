#pragma once
#include <cstdint>

#include "scene/NiAVObject.h"
#include "scene/NiMath.h"
#include "scene/NiPointer.h"

namespace zov::game {

class LaserDef;
class LevelData;
class Player;

// The gun ride: the player mans a gun standing in one of the current stage's rooms. The
// player's model hides, the camera sits behind the gun, the move stick aims it and the
// fire control shoots lasers from its two muzzles. The level script mounts and dismounts
// it; while a gun is mounted the player's pad controls run `Update` each tick instead of
// the ground controls.
class Cannon {
 public:
  // The aim limits, radians: yaw pi/2 - 0.5 either way, pitch -0.11 pi to pi/8.
  static constexpr float kMaxYaw = 1.0707964f;
  static constexpr float kMinPitch = -0.3455752f;
  static constexpr float kMaxPitch = 0.3926991f;
  static constexpr float kVolleyInterval = 0.3f;
  static constexpr float kRecoil = 0.05f;

  // Makes the two laser defs and their trails when the level has a def library.
  Cannon(LevelData* level, Player* player);
  // Stops the pad's motors (when the pad is still there) and releases the nodes.
  ~Cannon();
  Cannon(const Cannon&) = delete;
  Cannon& operator=(const Cannon&) = delete;

  // Dismounts, then mounts the named gun (exact name) found in a room of the current
  // stage; a null or unknown name leaves the cannon dismounted.
  void Activate(const char* gunName);
  // Gives the player back its model and the chase camera; keeps the aim of the two
  // turning guns for their next mount.
  void Deactivate();
  // One tick while mounted: aim, camera, fire and rumble.
  void Update();
  bool IsMounted() const { return gunNode != nullptr; }

  // What the level script reads and sets.
  // Below -1 becomes -1 (unlimited).
  void SetAmmo(std::int32_t count) { shotsLeft = count < -1 ? -1 : count; }
  std::int32_t GetAmmo() const { return shotsLeft; }
  // 0 the red laser, 1 the shield breaker, 2 nothing; other kinds are ignored.
  void SetActiveAmmo(std::int32_t kind) {
    if (kind >= 0 && kind <= 2) shotKind = kind;
  }
  std::int32_t GetActiveAmmo() const { return shotKind; }

  LevelData* level = nullptr;
  Player* player = nullptr;
  ni::NiPointer<ni::NiAVObject> fireNodes[2];
  ni::NiPointer<ni::NiAVObject> gunNode;
  ni::NiMatrix3 baseRotationKA;
  ni::NiMatrix3 baseRotationKA1;
  bool baseSavedKA = false;
  bool baseSavedKA1 = false;
  float pitch = 0.0f;
  float yaw = 0.0f;
  float savedPitchKA = 0.0f;
  float savedPitchKA1 = 0.0f;
  float savedYawKA = 0.0f;
  float savedYawKA1 = 0.0f;
  float fireTimer = 0.0f;
  std::int32_t shotsLeft = -1;  // -1: unlimited
  LaserDef* laserDef = nullptr;
  LaserDef* shieldDef = nullptr;
  float laserColor[3] = {1.0f, 0.25f, 0.25f};
  std::int32_t shotKind = 0;
  std::uint32_t gunSound = 0;       // the mounted gun's own shot sound; 0: the common one
  std::uint32_t fallbackSound = 0;  // the common shot sound, loaded at its first shot

 private:
  // The camera behind the gun, turned a quarter about the gun's Y axis.
  void PlaceCamera();
  // One volley from the muzzles, with its recoil, shake and sound.
  void Fire();
};

}  // namespace zov::game
