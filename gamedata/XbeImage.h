#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zov::platform {

// One build of the game that the loader accepts.
struct AcceptedXbeBuild {
  const char* name;
  std::uint32_t titleId;
  std::uint32_t regionMask;  // game region flag the build must carry
  std::uint32_t timeStamp;   // time stamp of the image header
};

// The builds of default.xbe the system knows, and the only place their identity is kept.
// Title id and time stamp are the values this system checks for; the region masks are the
// Xbox region flags (0x1 North America, 0x4 rest of the world).
enum XbeBuildIndex { kNtscUXbeBuild = 0, kPalXbeBuild = 1 };
inline constexpr AcceptedXbeBuild kAcceptedXbeBuilds[] = {
    {"NTSC-U", 0x5A520001u, 0x1u, 0x3F2D5C10u},
    {"PAL", 0x5A520001u, 0x4u, 0x3F5E8A40u},
};

// The PAL build keeps everything from kPalMovedFrom up kPalShift bytes lower than the
// NTSC-U build. Loading a PAL image moves those sections and the pointers into them back up.
inline constexpr std::uint32_t kXbeBaseAddress = 0x10000;
inline constexpr std::uint32_t kPalShift = 0xA0;
inline constexpr std::uint32_t kPalMovedFrom = 0x2342C0;
inline constexpr std::uint32_t kPalPointerLast = 0x31A2F7;  // last pointer value that moves

// Words of the image, by NTSC-U address, that hold pointers into the moved part: every
// `stride` bytes from `address` for `length` bytes.
struct XbePointerTable {
  std::uint32_t address;
  std::uint32_t length;
  std::uint32_t stride;
};
inline constexpr XbePointerTable kPalPointerTables[] = {
    {0x2D60D8, 116, 4},  // cheat code table
    {0x2D615C, 64, 4},   // cheat texts, entries 0 to 7 (both words)
    {0x2D619C, 112, 8},  // cheat texts, entries 8 to 21 (the text pointer of each)
    {0x2D6228, 992, 4},  // animation names
    {0x26C9D8, 40, 4},
    {0x2747B0, 108, 4},
    {0x274820, 108, 4},
};

// The bits-per-texel table: the PAL build holds it at From, the texture code reads it at To.
inline constexpr std::uint32_t kPalTexelTableFrom = 0x1587D4;
inline constexpr std::uint32_t kPalTexelTableTo = 0x158864;
inline constexpr std::uint32_t kPalTexelTableSize = 64;

struct XbeSection {
  std::uint32_t address = 0;     // virtual, NTSC-U
  std::uint32_t size = 0;        // raw size: the bytes the file holds
  std::uint32_t fileOffset = 0;  // raw address
};

// The game's default.xbe, read as data by Xbox virtual address (NTSC-U addresses for both
// builds). The bytes are public: readers that parse the headers themselves find the
// NTSC-U addresses there too.
class XbeImage {
 public:
  bool Load(std::vector<std::uint8_t> bytes, std::string* error);

  // 0 where no section maps the address (the zero-filled tail of a section included).
  std::uint8_t ByteAt(std::uint32_t address) const;
  // 0 unless all four bytes lie in one section.
  std::uint32_t U32At(std::uint32_t address) const;
  // "" when unmapped or when no NUL follows before the end of the section.
  const char* CStringAt(std::uint32_t address) const;

  bool IsPal() const { return pal_; }
  const std::vector<XbeSection>& Sections() const { return sections_; }

  std::vector<std::uint8_t> bytes;

 private:
  const XbeSection* SectionHolding(std::uint32_t address, std::uint32_t count) const;

  std::vector<XbeSection> sections_;
  bool pal_ = false;
};

// The process-wide image: loaded once; a second load of other bytes is refused.
bool LoadXbeImage(std::vector<std::uint8_t> bytes, std::string* error);
const XbeImage& GetXbeImage();

}  // namespace zov::platform
