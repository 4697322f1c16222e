#include "gamedata/XbeImage.h"

#include <cstdio>
#include <cstring>

namespace zov::platform {

namespace {

constexpr std::size_t kMinimumSize = 512;
constexpr std::uint64_t kSectionHeaderSize = 56;
constexpr std::uint32_t kMaxSections = 64;
constexpr std::uint64_t kBeyondFile = ~std::uint64_t{0};

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void PutLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// A header field: 0 when any of its bytes lies beyond the file.
std::uint32_t Field(const std::vector<std::uint8_t>& bytes, std::uint64_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 4) return 0;
  return Le32(bytes.data() + offset);
}

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = "default.xbe: " + message;
  return false;
}

bool Matches(const AcceptedXbeBuild& build, std::uint32_t titleId, std::uint32_t region, std::uint32_t timeStamp) {
  return titleId == build.titleId && (region & build.regionMask) != 0 && timeStamp == build.timeStamp;
}

XbeImage g_image;

}  // namespace

bool XbeImage::Load(std::vector<std::uint8_t> input, std::string* error) {
  bytes.clear();
  sections_.clear();
  pal_ = false;

  if (input.size() < kMinimumSize || std::memcmp(input.data(), "XBEH", 4) != 0) return Fail(error, "not an XBE file");

  const std::uint32_t base = Field(input, 0x104);
  const std::uint32_t timeStamp = Field(input, 0x114);
  const std::uint32_t certificate = Field(input, 0x118);
  const std::uint32_t sectionCount = Field(input, 0x11C);
  const std::uint32_t sectionHeaders = Field(input, 0x120);
  // Addresses below the base map to no byte of the file.
  const std::uint64_t certificateOffset = certificate >= base ? certificate - base : kBeyondFile;
  const std::uint32_t titleId = certificateOffset == kBeyondFile ? 0 : Field(input, certificateOffset + 0x08);
  const std::uint32_t region = certificateOffset == kBeyondFile ? 0 : Field(input, certificateOffset + 0xA0);

  const AcceptedXbeBuild& ntsc = kAcceptedXbeBuilds[kNtscUXbeBuild];
  const AcceptedXbeBuild& pal = kAcceptedXbeBuilds[kPalXbeBuild];
  const bool isNtsc = Matches(ntsc, titleId, region, timeStamp);
  const bool isPal = !isNtsc && Matches(pal, titleId, region, timeStamp);
  if (base != kXbeBaseAddress || (!isNtsc && !isPal)) {
    char message[240];
    std::snprintf(message, sizeof message,
                  "not a Zentrova (Xbox) build the port knows (title id %08X, region %X, time stamp %08X; expected "
                  "NTSC-U %08X, %X, %08X or PAL %08X, %X, %08X)",
                  titleId, region, timeStamp, ntsc.titleId, 1u, ntsc.timeStamp, pal.titleId, 4u, pal.timeStamp);
    return Fail(error, message);
  }

  const std::uint64_t headersOffset = sectionHeaders >= base ? sectionHeaders - base : kBeyondFile;
  if (sectionCount == 0 || sectionCount > kMaxSections || headersOffset > input.size() ||
      input.size() - headersOffset < sectionCount * kSectionHeaderSize) {
    return Fail(error, "damaged section table");
  }
  std::vector<XbeSection> sections;
  for (std::uint32_t i = 0; i < sectionCount; ++i) {
    std::uint8_t* header = input.data() + headersOffset + i * kSectionHeaderSize;
    std::uint32_t address = Le32(header + 0x04);
    const std::uint32_t virtualSize = Le32(header + 0x08);
    const std::uint32_t rawAddress = Le32(header + 0x0C);
    const std::uint32_t rawSize = Le32(header + 0x10);
    if (rawSize > virtualSize || std::uint64_t{rawAddress} + rawSize > input.size()) {
      return Fail(error, "damaged section table");
    }
    if (isPal && address >= kPalMovedFrom) {
      if (address > UINT32_MAX - kPalShift) return Fail(error, "damaged section table");
      address += kPalShift;
      PutLe32(header + 0x04, address);
    }
    sections.push_back({address, rawSize, rawAddress});
  }

  bytes = std::move(input);
  sections_ = std::move(sections);
  pal_ = isPal;
  if (!isPal) return true;

  for (const XbePointerTable& table : kPalPointerTables) {
    for (std::uint32_t at = 0; at < table.length; at += table.stride) {
      const XbeSection* section = SectionHolding(table.address + at, 4);
      if (!section) {
        bytes.clear();
        sections_.clear();
        pal_ = false;
        return Fail(error, "PAL build: a pointer table outside the image");
      }
      std::uint8_t* word = bytes.data() + section->fileOffset + (table.address + at - section->address);
      const std::uint32_t value = Le32(word);
      if (value >= kPalMovedFrom && value <= kPalPointerLast) PutLe32(word, value + kPalShift);
    }
  }

  const XbeSection* from = SectionHolding(kPalTexelTableFrom, kPalTexelTableSize);
  const XbeSection* to = SectionHolding(kPalTexelTableTo, kPalTexelTableSize);
  if (!from || !to) {
    bytes.clear();
    sections_.clear();
    pal_ = false;
    return Fail(error, "PAL build: a .text table outside the image");
  }
  std::memmove(bytes.data() + to->fileOffset + (kPalTexelTableTo - to->address),
               bytes.data() + from->fileOffset + (kPalTexelTableFrom - from->address), kPalTexelTableSize);
  return true;
}

const XbeSection* XbeImage::SectionHolding(std::uint32_t address, std::uint32_t count) const {
  for (const XbeSection& s : sections_) {
    if (address >= s.address && std::uint64_t{address} + count <= std::uint64_t{s.address} + s.size) return &s;
  }
  return nullptr;
}

std::uint8_t XbeImage::ByteAt(std::uint32_t address) const {
  const XbeSection* s = SectionHolding(address, 1);
  return s ? bytes[s->fileOffset + (address - s->address)] : 0;
}

std::uint32_t XbeImage::U32At(std::uint32_t address) const {
  const XbeSection* s = SectionHolding(address, 4);
  return s ? Le32(bytes.data() + s->fileOffset + (address - s->address)) : 0;
}

const char* XbeImage::CStringAt(std::uint32_t address) const {
  const XbeSection* s = SectionHolding(address, 1);
  if (!s) return "";
  const char* start = reinterpret_cast<const char*>(bytes.data()) + s->fileOffset + (address - s->address);
  const std::size_t left = std::uint64_t{s->address} + s->size - address;
  return std::memchr(start, 0, left) ? start : "";
}

bool LoadXbeImage(std::vector<std::uint8_t> bytes, std::string* error) {
  if (!g_image.bytes.empty()) {
    // The same executable again (a second start in one process) keeps the image it has.
    // The held bytes of a PAL image are relocated, so the file is compared after the same
    // load.
    XbeImage again;
    if (again.Load(std::move(bytes), nullptr) && again.bytes == g_image.bytes) return true;
    if (error) *error = "default.xbe: already loaded";
    return false;
  }
  return g_image.Load(std::move(bytes), error);
}

const XbeImage& GetXbeImage() { return g_image; }

}  // namespace zov::platform
