#pragma once
#include <functional>

namespace zov::ni {
class NiStream;
}

namespace zov::game {

class DefLibrary;
class LevelData;
struct LevelServices;

// Load step of the effects scene: keeps its templates and textures in the level, makes the
// effect Defs its "EffectList.txt" names, and builds the Defs every level has: the
// explosion, the scorch-mark factory with its mark and mark effect, and the shading texture
// effect. Built-in Defs already cached are not made again.
void LoadEffectDefs(DefLibrary* library, LevelData* level, ni::NiStream& stream, const LevelServices* services,
                    const std::function<void()>& onLoadEffects);

}  // namespace zov::game
