#include "scene/NiScreenTexture.h"

#include "scene/NiTexturingProperty.h"

namespace zov::ni {

static_assert(sizeof(NiScreenTexture::Rect) == 28, "a rectangle is a 28-byte record");

NiScreenTexture::NiScreenTexture(NiSourceTexture* texture)
    : texturingProperty(NiNew<NiTexturingProperty>()) {
  texturingProperty->applyMode = 0;
  texturingProperty->SetBaseTexture(texture);
  texturingProperty->maps[NiTexturingProperty::kBaseMap].clampMode = 0;
}

NiScreenTexture::~NiScreenTexture() = default;

std::uint32_t NiScreenTexture::AddRect(std::int16_t top, std::int16_t left, std::uint16_t width,
                                       std::uint16_t height, std::uint16_t textureTop,
                                       std::uint16_t textureLeft, const NiColorA& color) {
  rects.push_back({top, left, width, height, textureTop, textureLeft, color});
  return static_cast<std::uint32_t>(rects.size() - 1);
}

}  // namespace zov::ni
