#include "scene/NiPixelData.h"

#include <algorithm>

#include "scene/NiStream.h"

namespace zov::ni {

namespace {

bool g_sharingEnabled = true;

}  // namespace

NiPixelData::NiPixelData() = default;

NiPixelData::~NiPixelData() {
  for (NiPixelData*& entry : GetSharingRegistry()) {
    if (entry == this) entry = nullptr;
  }
}

void NiPixelData::SetSharingEnabled(bool enabled) {
  g_sharingEnabled = enabled;
  if (!enabled) GetSharingRegistry().clear();
}

bool NiPixelData::IsSharingEnabled() { return g_sharingEnabled; }

std::vector<NiPixelData*>& NiPixelData::GetSharingRegistry() {
  static std::vector<NiPixelData*> registry;
  return registry;
}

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
  if (!stream.CheckCount(levelCount, 12)) return;
  mipLevels.resize(levelCount);
  for (MipLevel& level : mipLevels) {
    level.width = stream.ReadU32();
    level.height = stream.ReadU32();
    level.offset = stream.ReadU32();
  }
  const std::uint32_t byteCount = stream.ReadU32();
  if (!stream.CheckCount(byteCount, 1)) return;
  pixels.resize(byteCount);
  stream.Read(pixels.data(), byteCount);

  std::vector<NiPixelData*>& registry = GetSharingRegistry();
  if (g_sharingEnabled && sharingId != 0) {
    for (NiPixelData* shared : registry) {
      if (!shared || shared->sharingId != sharingId) continue;
      shared->paletteLinkId = paletteLinkId;
      stream.ReplaceLastObject(shared);
      return;
    }
  }
  if (std::find(registry.begin(), registry.end(), this) == registry.end()) registry.push_back(this);
}

}  // namespace zov::ni
