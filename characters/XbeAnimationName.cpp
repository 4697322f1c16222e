#include "characters/XbeAnimationName.h"

#include <array>

#include "base/CaseInsensitiveCompare.h"
#include "gamedata/XbeImage.h"

namespace zov::game {
namespace {

// The 248 names, read once per loaded image: the table is consulted for every sequence a
// model adds, so it is not walked through the section lookup each time.
struct NameTable {
  const std::uint8_t* imageBytes = nullptr;
  std::size_t imageSize = 0;
  std::array<const char*, kXbeAnimationCount> names{};
};

const NameTable& Names() {
  static NameTable table;
  const platform::XbeImage& image = platform::GetXbeImage();
  if (table.imageBytes != image.bytes.data() || table.imageSize != image.bytes.size() ||
      table.names[0] == nullptr) {
    table.imageBytes = image.bytes.data();
    table.imageSize = image.bytes.size();
    for (std::uint32_t i = 0; i < kXbeAnimationCount; ++i) {
      table.names[i] = image.CStringAt(image.U32At(kXbeAnimationNameTable + 4 * i));
    }
  }
  return table;
}

}  // namespace

const char* XbeAnimationName(std::uint32_t index) {
  if (index >= kXbeAnimationCount) return "";
  return Names().names[index];
}

int FindXbeAnimationIndex(std::string_view name) {
  const NameTable& table = Names();
  for (std::uint32_t i = 0; i < kXbeAnimationCount; ++i) {
    if (EqualsIgnoreCase(name, table.names[i])) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace zov::game
