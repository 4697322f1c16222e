// The glyph table and the text layout over any bytes: byte 0 picks the layout fields,
// bytes 1-4 the position and wrap width, the next 2570 bytes are the table and the rest
// is the text in UTF-16LE.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "hud/GlyphTable.h"
#include "hud/TextObject.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHeader = 5;
  if (size < kHeader) return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  zov::game::TextObject text;
  const std::uint8_t flags = bytes[0];
  text.hAlign = flags & 3;
  text.flowMode = (flags >> 2) & 7;
  text.wordWrap = (flags & 0x20) != 0;
  text.tracking = (flags & 0x40) != 0 ? 0.0017f : 0.0f;
  text.scaleX = (flags & 0x80) != 0 ? 2.0f : 1.0f;
  // Positions run a little past the text area so the range check is met too.
  const float x = static_cast<float>(bytes[1]) / 200.0f;
  const float y = static_cast<float>(bytes[2]) / 200.0f;
  const float wrap = static_cast<float>(bytes[3]) / 255.0f;
  const bool toNode = (bytes[4] & 1) != 0;
  if (!text.glyphs.Load(bytes.subspan(kHeader))) return 0;
  std::u16string characters;
  for (std::size_t i = kHeader + zov::game::GlyphTable::kBytes; i + 1 < size; i += 2) {
    characters.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  zov::game::TextLayout layout;
  if (zov::game::TextObject::LayoutText(text.glyphs, text, characters, x, y, wrap, layout, toNode)) {
    // Every quad the counts promise lies inside the arrays.
    if (layout.vertexCount > layout.positions.size() || layout.vertexCount > layout.textureCoords.size()) __builtin_trap();
  }
  text.AddString(characters, x, y, wrap, -1.0f, nullptr);
  return 0;
}
