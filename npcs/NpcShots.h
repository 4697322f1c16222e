#pragma once
// The geometry of NPC shots and what an NPC sets on the shot objects it spawns.
#include "scene/NiMath.h"

namespace zov::game {

class GameObject;
class GenericNpc;

using ni::RotationX;
using ni::RotationY;
using ni::RotationZ;
// Columns d, s x d and -s, with s the unit of up x d (up +z when d.y > 0.9, else +y).
ni::NiMatrix3 ShotOrientationToward(const ni::NiPoint3& d);

// The kinds' facing for a shot flying along d: columns d, s x d and -s with s the unit of
// (0, 1, 0) x d; a vertical d, whose cross with (0, 1, 0) vanishes, takes (0, 0, 1) instead.
ni::NiMatrix3 FacingOrientation(const ni::NiPoint3& d);

// A shotgun pellet that is a laser: the NPC is its shooter, speed 80, damage x 3.
void ArmShotgunPellet(GameObject* shot, GenericNpc& shooter);
// A burst shot that is a projectile: the NPC is its shooter, speed 80.
void ArmBurstShot(GameObject* shot, GenericNpc& shooter);
// A single shot that is a projectile: the NPC is its shooter, its age -delay, and the blast
// mode when `blastMode` is not negative. Other objects are left as they were made.
void ArmSingleShot(GameObject* shot, GenericNpc& shooter, float delay, int blastMode);

}  // namespace zov::game
