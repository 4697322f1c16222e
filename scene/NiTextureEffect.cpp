#include "scene/NiTextureEffect.h"

#include "scene/NiSourceTexture.h"

namespace zov::ni {

NiTextureEffect::NiTextureEffect() = default;
NiTextureEffect::~NiTextureEffect() = default;

}  // namespace zov::ni
