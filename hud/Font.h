#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "scene/NiPointer.h"

namespace zov::ni {
class NiSourceTexture;
}

namespace zov::game {

// The game's one font: the texture of "fonts/Latin1.nif" and the glyph table bytes of
// "fonts/Latin1.fnt". Fonts live in the registry from their load to program exit.
class Font {
 public:
  using FileReader = std::function<bool(const std::string&, std::vector<std::uint8_t>&)>;

  // Loads font 0 unless the registry has it.
  static void LoadDefault(const FileReader& fileReader);
  // Reads both files and puts the font at the front of the registry, loaded or not: an
  // unreadable texture leaves the texture null, an unreadable table leaves the font
  // unloaded. The index is only stored; the file names are fixed.
  static Font* Load(int index, const FileReader& fileReader);
  // The first registry font with that index, or null.
  static Font* Find(int index);
  // Newest first.
  static std::list<std::unique_ptr<Font>>& Registry();

  std::int32_t index = 0;
  std::uint16_t useCount = 0;  // raised by each text object that found the font loaded
  ni::NiPointer<ni::NiSourceTexture> texture;
  std::vector<std::uint8_t> glyphBytes;
  bool loaded = false;
};

}  // namespace zov::game
