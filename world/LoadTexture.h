#pragma once
#include <string>

#include "scene/NiPointer.h"
#include "world/LevelLoadOptions.h"

namespace zov::ni {
class NiSourceTexture;
}

namespace zov::game {

// One image scene file as a texture: its first top-level object when that is a source
// texture; null when the file cannot be read, does not load, is empty or holds else.
ni::NiPointer<ni::NiSourceTexture> LoadTexture(const GameFileReader& readFile, const std::string& path);

}  // namespace zov::game
