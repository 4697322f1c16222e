/*
 * Loads fonts through a caller-supplied file reader and keeps them in a process-wide registry that
 * owns them, so callers work with plain pointers.
 */
#include "hud/Font.h"

#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"

namespace zov::game {

std::list<std::unique_ptr<Font>>& Font::Registry() {
  static std::list<std::unique_ptr<Font>> registry;
  return registry;
}

Font* Font::Find(int index) {
  for (const std::unique_ptr<Font>& font : Registry()) {
    // New fonts go to the front, so a later load of the same index hides the earlier one.
    if (font->index == index) return font.get();
  }
  return nullptr;
}

void Font::LoadDefault(const FileReader& fileReader) {
  if (Find(0) == nullptr) Load(0, fileReader);
}

Font* Font::Load(int index, const FileReader& fileReader) {
  auto font = std::make_unique<Font>();
  font->index = index;
  if (fileReader) {
    std::vector<std::uint8_t> bytes;
    if (fileReader("fonts/Latin1.nif", bytes)) {
      ni::NiStream stream;
      if (stream.Load(bytes.data(), bytes.size()) && !stream.GetTopLevelLinkIds().empty()) {
        font->texture = stream.ResolveLinkAs<ni::NiSourceTexture>(stream.GetTopLevelLinkIds().front());
      }
    }
    // The flag follows the glyph table alone; a font without a texture can still count as loaded.
    font->loaded = fileReader("fonts/Latin1.fnt", font->glyphBytes);
  }
  // Taken before the move, which empties font.
  Font* result = font.get();
  Registry().push_front(std::move(font));
  return result;
}

}  // namespace zov::game
