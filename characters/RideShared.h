#pragma once
// What the three rides share: rotations, the level's pad, the trail emitters of their shots
// and a few scene chores.
#include <cstddef>

#include "effects/EffectTables.h"
#include "scene/NiMath.h"

namespace zov::input {
class Pad;
}
namespace zov::ni {
class NiAVObject;
}

namespace zov::game {

class LaserDef;
class LevelData;
class SpriteEmitterDef;

// Row-major rotations: Ry(a) = ((cos, 0, -sin), (0, 1, 0), (sin, 0, cos)) and
// Rx(a) = ((1, 0, 0), (0, cos, sin), (0, -sin, cos)).
ni::NiMatrix3 RotationY(float angle);
ni::NiMatrix3 RotationX(float angle);
// The rotation whose columns are the forward axis, up (0, 1, 0) and the forward axis turned
// a quarter left in the ground plane (-f.z, 0, f.x) normalised.
ni::NiMatrix3 FacingFrame(const ni::NiPoint3& forward);
// x and z of v as a unit vector; (0, 0, 0) when shorter than 1e-6.
ni::NiPoint3 FlatUnit(const ni::NiPoint3& v);
// v as a unit vector; (0, 0, 0) when shorter than 1e-6.
ni::NiPoint3 Unit(const ni::NiPoint3& v);

// The level's pad the rides rumble: the active pad, else the first; null without a pad set.
// Asked afresh each time, so a pad set the level has let go of is never reached.
input::Pad* LevelPad(const LevelData* level);

void SetHidden(ni::NiAVObject& object, bool hidden);
void SetLaserColour(LaserDef& def, float red, float green, float blue);

// The emitter look of the rides' shot trails, in the order applied.
struct TrailRecords {
  const EmitterParam* records;
  std::size_t count;
};
extern const TrailRecords kCannonTrail;
extern const TrailRecords kRocketTrail;
// A sprite emitter def named `name`, added to the level's library, with the texture and the
// records; null without a library.
SpriteEmitterDef* MakeTrailEmitter(LevelData& level, const char* name, const char* texture, const TrailRecords& look);

}  // namespace zov::game
