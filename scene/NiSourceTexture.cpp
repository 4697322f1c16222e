#include "scene/NiSourceTexture.h"

#include "scene/NiLinkVisitor.h"
#include "scene/NiPixelData.h"
#include "scene/NiRenderer.h"
#include "scene/NiSharingRegistry.h"
#include "scene/NiStream.h"

namespace zov::ni {

namespace {

NiSharingRegistry<NiSourceTexture>& Registry() {
  static NiSharingRegistry<NiSourceTexture> registry;
  return registry;
}

}  // namespace

NiSourceTexture::NiSourceTexture() = default;

NiSourceTexture::~NiSourceTexture() { Registry().Remove(this, registrySlot_); }

void NiSourceTexture::SetSharingEnabled(bool enabled) { Registry().SetEnabled(enabled); }

bool NiSourceTexture::IsSharingEnabled() { return Registry().IsEnabled(); }

std::vector<NiSourceTexture*>& NiSourceTexture::GetSharingRegistry() { return Registry().Entries(); }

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

  if (Registry().IsEnabled() && sharingId != 0 && name.empty()) {
    if (NiSourceTexture* shared = Registry().Find(sharingId)) {
      // The registered texture goes through this file's link resolution in our place.
      shared->extraDataLinkId = extraDataLinkId;
      shared->controllerLinkId = controllerLinkId;
      shared->pixelDataLinkId = pixelDataLinkId;
      stream.ReplaceLastObject(shared);
      return;
    }
  }
  Registry().Add(this, registrySlot_);
}

void NiSourceTexture::ResolveLinks(NiStream& stream) {
  NiTexture::ResolveLinks(stream);
  // A texture taken from the registry by a later file keeps the pixels it was loaded with:
  // shared means loaded once. The later file's pixel data is left to go with its stream.
  if (hasPixelData && !pixelData) pixelData = stream.ResolveLinkAs<NiPixelData>(pixelDataLinkId);
}

void NiSourceTexture::VisitLinks(NiLinkVisitor& visitor) {
  NiTexture::VisitLinks(visitor);
  visitor.Visit(pixelData);
}

void NiSourceTexture::FinishLoad(NiStream&) { NiRenderer::PrecacheTextureAll(this); }

}  // namespace zov::ni
