#include "npcs/NpcShots.h"

#include <cmath>

#include "npcs/GenericNpc.h"

namespace zov::game {

ni::NiMatrix3 RotationY(float a) {
  ni::NiMatrix3 r;
  r.m[0][0] = std::cos(a), r.m[0][2] = -std::sin(a);
  r.m[2][0] = std::sin(a), r.m[2][2] = std::cos(a);
  return r;
}

ni::NiMatrix3 RotationX(float a) {
  ni::NiMatrix3 r;
  r.m[1][1] = std::cos(a), r.m[1][2] = std::sin(a);
  r.m[2][1] = -std::sin(a), r.m[2][2] = std::cos(a);
  return r;
}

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

// The shot objects (lasers and projectiles) are not in this tree yet: whatever the weapon
// Defs spawn stays as it was made.
void ArmShotgunPellet(GameObject* shot, GenericNpc& shooter) {
  (void)shot;
  (void)shooter;
}

void ArmBurstShot(GameObject* shot, GenericNpc& shooter) {
  (void)shot;
  (void)shooter;
}

void ArmSingleShot(GameObject* shot, GenericNpc& shooter, float delay, int blastMode) {
  (void)shot;
  (void)shooter;
  (void)delay;
  (void)blastMode;
}

}  // namespace zov::game
