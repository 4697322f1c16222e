#include "scene/NiPixelData.h"

#include "scene/NiStream.h"

namespace zov::ni {

namespace {

bool g_sharingEnabled = true;

}  // namespace

NiPixelData::NiPixelData() = default;

NiPixelData::~NiPixelData() {
  std::vector<NiPixelData*>& registry = GetSharingRegistry();
  if (registrySlot_ >= 0 && static_cast<std::size_t>(registrySlot_) < registry.size() &&
      registry[registrySlot_] == this) {
    registry[registrySlot_] = nullptr;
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
  // Switching sharing off empties the registry, which leaves a stale slot behind.
  const bool registered = registrySlot_ >= 0 &&
                          static_cast<std::size_t>(registrySlot_) < registry.size() &&
                          registry[registrySlot_] == this;
  if (!registered) {
    registrySlot_ = static_cast<std::int64_t>(registry.size());
    registry.push_back(this);
  }
}

}  // namespace zov::ni
