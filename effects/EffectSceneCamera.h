#pragma once

namespace zov::ni {
class NiAVObject;
}

namespace zov::game {

class LevelData;

// The scene camera that camera-facing effects turn toward: the level camera's, else the
// level's own; null when the level has neither.
ni::NiAVObject* EffectSceneCamera(LevelData& level);

}  // namespace zov::game
