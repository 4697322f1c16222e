#pragma once
#include <cstdint>

#include "scene/NiGeometry.h"
#include "scene/NiPointer.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiSourceTexture.h"

namespace zov::game {

// The glowing material of the code-built feedback quads: ambient and diffuse 0.5, no
// specular, emissive (0.6, 0.6, 1.0), glossiness 4, opaque.
ni::NiPointer<ni::NiMaterialProperty> CreateGlowMaterial();

// A textured quad of half size `half` in its xy plane, two triangles (0, 1, 2), (0, 2, 3),
// with the alpha (flags as given), texturing, z-buffer (no test or write), stencil and
// vertex-colour properties attached in that order. `flipV` turns the texture upside down
// (the recharge icon's layout).
ni::NiPointer<ni::NiTriShape> MakeGlowQuad(float half, bool flipV, std::uint16_t alphaFlags,
                                           ni::NiSourceTexture* texture);

}  // namespace zov::game
