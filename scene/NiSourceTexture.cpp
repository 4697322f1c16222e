#include "scene/NiSourceTexture.h"

#include "scene/NiPixelData.h"
#include "scene/NiRenderer.h"

namespace zov::ni {

NiSourceTexture::NiSourceTexture() = default;
NiSourceTexture::~NiSourceTexture() = default;

void NiSourceTexture::FinishLoad(NiStream&) { NiRenderer::PrecacheTextureAll(this); }

}  // namespace zov::ni
