#include "npcs/NpcShots.h"

#include <cmath>

#include "effects/Laser.h"
#include "effects/Projectile.h"
#include "npcs/GenericNpc.h"

namespace zov::game {

// RotationY and RotationX, the same rows, are defined once with the rides' helpers
// (characters/RideShared.cpp), which every program linking the NPCs links as well.

ni::NiMatrix3 RotationZ(float a) {
  ni::NiMatrix3 r;
  r.m[0][0] = std::cos(a), r.m[0][1] = std::sin(a);
  r.m[1][0] = -std::sin(a), r.m[1][1] = std::cos(a);
  return r;
}

ni::NiMatrix3 ShotOrientationToward(const ni::NiPoint3& d) {
  const ni::NiPoint3 up = d.y > 0.9f ? ni::NiPoint3{0.0f, 0.0f, 1.0f} : ni::NiPoint3{0.0f, 1.0f, 0.0f};
  const ni::NiPoint3 s = ni::NiPoint3::NormalizedCross(up, d);
  ni::NiMatrix3 r;
  r.SetColumn(0, d);
  r.SetColumn(1, s.Cross(d));
  r.SetColumn(2, -s);
  return r;
}

// The shot takes the NPC as its shooter, so its hit is the NPC's damage (and not the NPC's own
// body). Only the fields the pattern names change; a shot of another class stays as made.
void ArmShotgunPellet(GameObject* shot, GenericNpc& shooter) {
  auto* laser = dynamic_cast<Laser*>(shot);
  if (laser == nullptr) return;
  laser->shooter = &shooter;
  laser->speed = 80.0f;
  laser->damage *= 3.0f;
}

void ArmBurstShot(GameObject* shot, GenericNpc& shooter) {
  auto* projectile = dynamic_cast<Projectile*>(shot);
  if (projectile == nullptr) return;
  projectile->shooter = &shooter;
  projectile->speed = 80.0f;
}

// A negative age holds the shot still until the delay has passed.
void ArmSingleShot(GameObject* shot, GenericNpc& shooter, float delay, int blastMode) {
  auto* projectile = dynamic_cast<Projectile*>(shot);
  if (projectile == nullptr) return;
  projectile->shooter = &shooter;
  projectile->Age = -delay;
  if (blastMode >= 0) projectile->blastMode = blastMode;
}

}  // namespace zov::game
