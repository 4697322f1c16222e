#include "scene/NiLight.h"

#include "scene/NiStream.h"

namespace zov::ni {

NiLight::NiLight() = default;
NiLight::~NiLight() = default;
NiAmbientLight::NiAmbientLight() = default;
NiAmbientLight::~NiAmbientLight() = default;
NiDirectionalLight::NiDirectionalLight() = default;
NiDirectionalLight::~NiDirectionalLight() = default;
NiPointLight::NiPointLight() = default;
NiPointLight::~NiPointLight() = default;

void NiLight::ReadFromStream(NiStream& stream) {
  NiDynamicEffect::ReadFromStream(stream);
  dimmer = stream.ReadFloat();
  stream.Read(&ambient, sizeof ambient);
  stream.Read(&diffuse, sizeof diffuse);
  stream.Read(&specular, sizeof specular);
}

void NiPointLight::ReadFromStream(NiStream& stream) {
  NiLight::ReadFromStream(stream);
  constantAttenuation = stream.ReadFloat();
  linearAttenuation = stream.ReadFloat();
  quadraticAttenuation = stream.ReadFloat();
}

}  // namespace zov::ni
