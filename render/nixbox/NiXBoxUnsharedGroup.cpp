/*
 * Creates one vertex buffer per geometry, stride times vertex count bytes long, and wraps it in a
 * heap-allocated chip. AddObject returns the chip, or null without a buffer; RemoveObject releases
 * both and nulls the geometry's pointer, so a repeated call returns at once.
 */
#include "render/nixbox/NiXBoxUnsharedGroup.h"

#include "render/nixbox/NiGeometryBufferData.h"
#include "render/xd3d/XD3DDevice.h"

namespace zov::render::nixbox {

NiXBoxUnsharedGroup::~NiXBoxUnsharedGroup() {
  for (NiGeometryBufferData* member : members_) delete member->chip;
}

NiXBoxChip* NiXBoxUnsharedGroup::AddObject(NiGeometryBufferData* renderData) {
  const std::uint32_t bytes = renderData->stride * renderData->vertexCount;
  xd3d::XD3DResource* buffer = device_->CreateVertexBuffer(bytes);
  if (!buffer) return nullptr;
  return new NiXBoxChip{0, nullptr, buffer, 0, bytes};
}

void NiXBoxUnsharedGroup::RemoveObject(NiGeometryBufferData* renderData) {
  if (!renderData->chip) return;
  if (renderData->chip->buffer) device_->Release(renderData->chip->buffer);
  delete renderData->chip;
  renderData->chip = nullptr;
}

}  // namespace zov::render::nixbox
