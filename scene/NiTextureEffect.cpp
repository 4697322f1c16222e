#include "scene/NiTextureEffect.h"

#include "scene/NiLinkVisitor.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"

namespace zov::ni {

NiTextureEffect::NiTextureEffect() = default;
NiTextureEffect::~NiTextureEffect() = default;

void NiTextureEffect::ReadFromStream(NiStream& stream) {
  NiDynamicEffect::ReadFromStream(stream);
  stream.ReadMatrix3(modelProjection);
  stream.ReadPoint3(modelProjectionTranslation);
  textureFiltering = stream.ReadU32();
  textureClamping = stream.ReadU32();
  textureType = stream.ReadU32();
  coordinateGeneration = stream.ReadU32();
  sourceTextureLinkId = stream.ReadU32();
  clippingPlaneEnabled = stream.ReadU8();
  stream.ReadPoint3(modelClippingPlane.normal);
  modelClippingPlane.constant = stream.ReadFloat();
  l = stream.ReadI16();
  k = stream.ReadI16();
  if (stream.GetVersion() < 0x04010010) stream.ReadU16();
}

void NiTextureEffect::ResolveLinks(NiStream& stream) {
  NiDynamicEffect::ResolveLinks(stream);
  sourceTexture = stream.ResolveLinkAs<NiSourceTexture>(sourceTextureLinkId);
}

void NiTextureEffect::VisitLinks(NiLinkVisitor& visitor) {
  NiDynamicEffect::VisitLinks(visitor);
  visitor.Visit(sourceTexture);
}

}  // namespace zov::ni
