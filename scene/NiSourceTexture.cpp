#include "scene/NiSourceTexture.h"

#include "scene/NiLinkVisitor.h"
#include "scene/NiPixelData.h"
#include "scene/NiRenderer.h"
#include "scene/NiStream.h"

namespace zov::ni {

namespace {

bool g_sharingEnabled = true;

}  // namespace

NiSourceTexture::NiSourceTexture() = default;

NiSourceTexture::~NiSourceTexture() {
  std::vector<NiSourceTexture*>& registry = GetSharingRegistry();
  if (registrySlot_ >= 0 && static_cast<std::size_t>(registrySlot_) < registry.size() &&
      registry[registrySlot_] == this) {
    registry[registrySlot_] = nullptr;
  }
}

void NiSourceTexture::SetSharingEnabled(bool enabled) {
  g_sharingEnabled = enabled;
  if (!enabled) GetSharingRegistry().clear();
}

bool NiSourceTexture::IsSharingEnabled() { return g_sharingEnabled; }

std::vector<NiSourceTexture*>& NiSourceTexture::GetSharingRegistry() {
  static std::vector<NiSourceTexture*> registry;
  return registry;
}

void NiSourceTexture::ReadFromStream(NiStream& stream) {
  NiTexture::ReadFromStream(stream);
  external = stream.ReadU8();
  if (external) {
    stream.ReadString(fileName);
  } else {
    hasPixelData = stream.ReadU8();
    if (hasPixelData) pixelDataLinkId = stream.ReadU32();
  }
  pixelLayout = stream.ReadU32();
  // The oldest files numbered the layouts one lower from 4 on.
  if (stream.GetVersion() < 0x0303000C && pixelLayout == 4) pixelLayout = 5;
  mipmapFormat = stream.ReadU32();
  alphaFormat = stream.ReadU32();
  isStatic = stream.ReadU8();
  if (stream.GetVersion() >= 0x0401000D) sharingId = stream.ReadU32();

  std::vector<NiSourceTexture*>& registry = GetSharingRegistry();
  if (g_sharingEnabled && sharingId != 0 && name.empty()) {
    for (NiSourceTexture* shared : registry) {
      if (!shared || shared->sharingId != sharingId) continue;
      // The registered texture goes through this file's link resolution in our place.
      shared->extraDataLinkId = extraDataLinkId;
      shared->controllerLinkId = controllerLinkId;
      shared->pixelDataLinkId = pixelDataLinkId;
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

void NiSourceTexture::ResolveLinks(NiStream& stream) {
  NiTexture::ResolveLinks(stream);
  if (hasPixelData && !pixelData) pixelData = stream.ResolveLinkAs<NiPixelData>(pixelDataLinkId);
}

void NiSourceTexture::VisitLinks(NiLinkVisitor& visitor) {
  NiTexture::VisitLinks(visitor);
  visitor.Visit(pixelData);
}

void NiSourceTexture::FinishLoad(NiStream&) { NiRenderer::PrecacheTextureAll(this); }

}  // namespace zov::ni
