#pragma once

#include "scene/NiMath.h"

namespace zov::ni {
class NiAVObject;
}

namespace zov::game {

class LevelData;

// The scene camera that camera-facing effects turn toward: the level camera's, else the
// level's own; null when the level has neither.
ni::NiAVObject* EffectSceneCamera(LevelData& level);

// The rotation that turns an effect to face a camera whose world rotation has the columns
// direction, up and right: columns right, up and -direction. The effect's x and y lie
// along the screen's right and up and its +z points to the camera, by a rotation (a
// mirror would show its faces from behind).
ni::NiMatrix3 FacingCamera(const ni::NiMatrix3& camera);

}  // namespace zov::game
