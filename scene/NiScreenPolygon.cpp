#include "scene/NiScreenPolygon.h"

#include "scene/NiProperty.h"
#include "scene/NiPropertyState.h"

namespace zov::ni {

NiScreenPolygon::NiScreenPolygon(std::uint16_t vertexCount, const NiPoint3* positions,
                                 const NiTexCoord* textureCoords, const NiColorA* colors)
    : vertexCount(vertexCount), positions(positions, positions + vertexCount) {
  if (textureCoords) this->textureCoords.assign(textureCoords, textureCoords + vertexCount);
  if (colors) this->colors.assign(colors, colors + vertexCount);
}

NiScreenPolygon::~NiScreenPolygon() = default;

void NiScreenPolygon::AttachProperty(NiProperty* property) {
  AttachPropertyByClassName(properties, property);
}

NiPropertyState* NiScreenPolygon::GetPropertyState() {
  if (!propertyState) propertyState = NiNew<NiPropertyState>();
  for (const NiPointer<NiProperty>& property : properties) {
    if (!property) continue;
    const std::uint32_t index = property->GetTypeIndex();
    if (index < NiPropertyState::kSlotCount) propertyState->properties[index] = property;
  }
  return propertyState.Get();
}

}  // namespace zov::ni
