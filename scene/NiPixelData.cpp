/*
 * Loads texture pixels with their format and mip levels from a scene stream, or sets up a blank
 * 32-bit image in memory. A loaded object whose counts pass the stream's checks joins a
 * process-wide registry, and the destructor removes it through the slot kept in the object.
 */
#include "scene/NiPixelData.h"

#include "scene/NiSharingRegistry.h"
#include "scene/NiStream.h"

namespace zov::ni {

namespace {

NiSharingRegistry<NiPixelData>& Registry() {
  static NiSharingRegistry<NiPixelData> registry;
  return registry;
}

}  // namespace

NiPixelData::NiPixelData() = default;

void NiPixelData::MakeArgb32(std::uint32_t width, std::uint32_t height) {
  redMask = 0x00FF0000;
  greenMask = 0x0000FF00;
  blueMask = 0x000000FF;
  alphaMask = 0xFF000000;
  bitsPerPixel = 32;
  bytesPerPixel = 4;
  mipLevels.assign(1, {width, height, 0});
  // Widening before the multiplication keeps large sizes from wrapping at 32 bits.
  pixels.assign(std::size_t{width} * height * 4, 0);
}

NiPixelData::~NiPixelData() { Registry().Remove(this, registrySlot_); }

void NiPixelData::SetSharingEnabled(bool enabled) { Registry().SetEnabled(enabled); }

bool NiPixelData::IsSharingEnabled() { return Registry().IsEnabled(); }

std::vector<NiPixelData*>& NiPixelData::GetSharingRegistry() { return Registry().Entries(); }

void NiPixelData::ReadFromStream(NiStream& stream) {
  NiObject::ReadFromStream(stream);
  pixelFormat = stream.ReadU32();
  redMask = stream.ReadU32();
  greenMask = stream.ReadU32();
  blueMask = stream.ReadU32();
  alphaMask = stream.ReadU32();
  bitsPerPixel = stream.ReadU32();
  formatWords[0] = stream.ReadU32();
  formatWords[1] = stream.ReadU32();
  paletteLinkId = stream.ReadU32();
  const std::uint32_t levelCount = stream.ReadU32();
  bytesPerPixel = stream.ReadU32();
  mipLevels.clear();
  pixels.clear();
  // The count is checked before it sizes the array. A rejected count leaves the object empty and
  // unregistered.
  if (!stream.CheckCount(levelCount, 12)) return;
  mipLevels.resize(levelCount);
  for (MipLevel& level : mipLevels) {
    level.width = stream.ReadU32();
    level.height = stream.ReadU32();
    level.offset = stream.ReadU32();
  }
  const std::uint32_t byteCount = stream.ReadU32();
  if (!stream.CheckCount(byteCount, 1)) return;
  stream.Read(pixels, byteCount);

  if (Registry().IsEnabled() && sharingId != 0) {
    if (NiPixelData* shared = Registry().Find(sharingId)) {
      shared->paletteLinkId = paletteLinkId;
      // The stream is told to use the registered object in place of this one, which therefore must
      // not be registered itself.
      stream.ReplaceLastObject(shared);
      return;
    }
  }
  Registry().Add(this, registrySlot_);
}

}  // namespace zov::ni
