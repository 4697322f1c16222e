#include "scene/NiPropertyState.h"

#include <array>

#include "scene/NiRenderStateProperties.h"
#include "scene/NiTexturingProperty.h"

namespace zov::ni {

namespace {

std::array<NiPointer<NiProperty>, NiPropertyState::kSlotCount> MakeDefaults() {
  std::array<NiPointer<NiProperty>, NiPropertyState::kSlotCount> table;
  // Slots 1, 4 and 10 hold plain properties: no class of ours answers their names, except
  // the renderer's own pipeline property, which takes slot 4 when attached.
  table[0] = NiNew<NiAlphaProperty>();
  table[1] = NiNew<NiProperty>();
  table[2] = NiNew<NiFogProperty>();
  table[3] = NiNew<NiMaterialProperty>();
  table[4] = NiNew<NiProperty>();
  NiPointer<NiShadeProperty> shade = NiNew<NiShadeProperty>();
  shade->flags = 1;
  table[5] = shade;
  table[6] = NiNew<NiSpecularProperty>();
  table[7] = NiNew<NiStencilProperty>();
  NiPointer<NiTexturingProperty> texturing = NiNew<NiTexturingProperty>();
  texturing->applyMode = 2;
  table[8] = texturing;
  NiPointer<NiVertexColorProperty> vertexColor = NiNew<NiVertexColorProperty>();
  vertexColor->lightingMode = 1;
  table[9] = vertexColor;
  table[10] = NiNew<NiProperty>();
  NiPointer<NiZBufferProperty> zbuffer = NiNew<NiZBufferProperty>();
  zbuffer->flags = 3;
  zbuffer->testFunction = 3;
  table[11] = zbuffer;
  return table;
}

const std::array<NiPointer<NiProperty>, NiPropertyState::kSlotCount>& Defaults() {
  static const auto table = MakeDefaults();
  return table;
}

}  // namespace

NiPropertyState::NiPropertyState() {
  const auto& defaults = Defaults();
  for (std::uint32_t i = 0; i < kSlotCount; ++i) properties[i] = defaults[i];
}

NiPropertyState::NiPropertyState(const NiPropertyState& source) : NiRefObject() {
  for (std::uint32_t i = 0; i < kSlotCount; ++i) properties[i] = source.properties[i];
}

NiPropertyState::~NiPropertyState() = default;

NiProperty* NiPropertyState::GetDefaultProperty(std::uint32_t index) {
  return index < kSlotCount ? Defaults()[index].Get() : nullptr;
}

}  // namespace zov::ni
