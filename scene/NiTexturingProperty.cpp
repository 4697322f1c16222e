#include "scene/NiTexturingProperty.h"

namespace zov::ni {

NiTexturingProperty::NiTexturingProperty() = default;
NiTexturingProperty::~NiTexturingProperty() = default;

void NiTexturingProperty::SetBaseTexture(NiSourceTexture* texture) {
  if (!HasMap(kBaseMap)) {
    if (maps.empty()) maps.resize(1);
    if (presentMaps.empty()) presentMaps.resize(1);
    MapRecord base;
    base.clampMode = 3;
    base.k = -75;
    maps[kBaseMap] = base;
    presentMaps[kBaseMap] = true;
  }
  maps[kBaseMap].texture = texture;
}

void NiTexturingProperty::SetMap(std::uint32_t index, const MapRecord& record) {
  const std::size_t size = std::size_t{index} + 1;
  if (maps.size() < size) maps.resize(size);
  if (presentMaps.size() < size) presentMaps.resize(size);
  maps[index] = record;
  presentMaps[index] = true;
}

}  // namespace zov::ni
