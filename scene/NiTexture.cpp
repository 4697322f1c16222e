#include "scene/NiTexture.h"

#include "scene/NiRenderer.h"

namespace zov::ni {

NiTexture::NiTexture() = default;

NiTexture::~NiTexture() {
  for (NiRenderer* renderer : NiRenderer::GetRendererList()) renderer->PurgeTexture(this);
}

}  // namespace zov::ni
