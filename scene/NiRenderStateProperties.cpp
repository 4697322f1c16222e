#include "scene/NiRenderStateProperties.h"

#include "scene/NiStream.h"

namespace zov::ni {

NiAlphaProperty::NiAlphaProperty() { flags = 0x00EC; }
NiAlphaProperty::~NiAlphaProperty() = default;
NiMaterialProperty::NiMaterialProperty() = default;
NiMaterialProperty::~NiMaterialProperty() = default;
NiVertexColorProperty::NiVertexColorProperty() = default;
NiVertexColorProperty::~NiVertexColorProperty() = default;
NiZBufferProperty::NiZBufferProperty() = default;
NiZBufferProperty::~NiZBufferProperty() = default;
NiShadeProperty::NiShadeProperty() = default;
NiShadeProperty::~NiShadeProperty() = default;
NiSpecularProperty::NiSpecularProperty() = default;
NiSpecularProperty::~NiSpecularProperty() = default;
NiStencilProperty::NiStencilProperty() = default;
NiStencilProperty::~NiStencilProperty() = default;
NiFogProperty::NiFogProperty() = default;
NiFogProperty::~NiFogProperty() = default;

void NiAlphaProperty::ReadFromStream(NiStream& stream) {
  NiProperty::ReadFromStream(stream);
  testReference = stream.ReadU8();
}

void NiMaterialProperty::ReadFromStream(NiStream& stream) {
  NiProperty::ReadFromStream(stream);
  stream.Read(&ambient, sizeof ambient);
  stream.Read(&diffuse, sizeof diffuse);
  stream.Read(&specular, sizeof specular);
  stream.Read(&emissive, sizeof emissive);
  shininess = stream.ReadFloat();
  alpha = stream.ReadFloat();
}

void NiStencilProperty::ReadFromStream(NiStream& stream) {
  NiProperty::ReadFromStream(stream);
  enabled = stream.ReadU8() != 0;
  function = stream.ReadU32();
  reference = stream.ReadU32();
  mask = stream.ReadU32();
  failAction = stream.ReadU32();
  depthFailAction = stream.ReadU32();
  passAction = stream.ReadU32();
  drawMode = stream.ReadU32();
}

void NiVertexColorProperty::ReadFromStream(NiStream& stream) {
  NiProperty::ReadFromStream(stream);
  sourceMode = stream.ReadU32();
  lightingMode = stream.ReadU32();
}

void NiZBufferProperty::ReadFromStream(NiStream& stream) {
  NiProperty::ReadFromStream(stream);
  if (stream.GetVersion() >= 0x04010005) testFunction = stream.ReadU32();
}

}  // namespace zov::ni
