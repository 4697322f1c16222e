#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scene/NiPointer.h"
#include "world/LevelLoadOptions.h"

namespace zov::ni {
class NiSourceTexture;
}

namespace zov::game {

// One image scene file as a texture: its first top-level object when that is a source
// texture; null when the file cannot be read, does not load, is empty or holds else.
ni::NiPointer<ni::NiSourceTexture> LoadTexture(const GameFileReader& readFile, const std::string& path);
// The same from the file's bytes, already read.
ni::NiPointer<ni::NiSourceTexture> TextureFromFile(const std::vector<std::uint8_t>& bytes);

}  // namespace zov::game
