#include "scene/NiRenderer.h"

#include <algorithm>

namespace zov::ni {

NiRenderer::NiRenderer() { GetRendererList().push_back(this); }

NiRenderer::~NiRenderer() {
  std::vector<NiRenderer*>& list = GetRendererList();
  const auto it = std::find(list.begin(), list.end(), this);
  if (it != list.end()) list.erase(it);
}

bool NiRenderer::PrecacheTexture(NiSourceTexture*) { return true; }

void NiRenderer::PurgeTexture(NiTexture*) {}

void NiRenderer::PrefetchGeometry(NiGeometry*, int) {}

render::xd3d::XD3DDevice* NiRenderer::GetDevice() { return nullptr; }

void NiRenderer::SetTextureDeviceData(NiTexture*, render::xd3d::XD3DResource*) {}

bool NiRenderer::PrecacheTextureAll(NiSourceTexture* texture) {
  for (NiRenderer* renderer : GetRendererList()) {
    if (!renderer->PrecacheTexture(texture)) return false;
  }
  return true;
}

std::vector<NiRenderer*>& NiRenderer::GetRendererList() {
  static std::vector<NiRenderer*> list;
  return list;
}

}  // namespace zov::ni
