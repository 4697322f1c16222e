#include "scene/NiLight.h"

namespace zov::ni {

NiLight::NiLight() = default;
NiLight::~NiLight() = default;
NiAmbientLight::NiAmbientLight() = default;
NiAmbientLight::~NiAmbientLight() = default;
NiDirectionalLight::NiDirectionalLight() = default;
NiDirectionalLight::~NiDirectionalLight() = default;
NiPointLight::NiPointLight() = default;
NiPointLight::~NiPointLight() = default;

}  // namespace zov::ni
