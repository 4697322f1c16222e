#include "scene/NiProperty.h"

#include "scene/NiStream.h"

namespace zov::ni {

namespace {

// The property state's slots, by class name. "NiDitherProperty" and
// "NiWireframeProperty" name no class of ours, so their slots keep the defaults.
constexpr std::string_view kTypeNames[] = {
    "NiAlphaProperty",       "NiDitherProperty",           "NiFogProperty",
    "NiMaterialProperty",    "NiRendererSpecificProperty", "NiShadeProperty",
    "NiSpecularProperty",    "NiStencilProperty",          "NiTexturingProperty",
    "NiVertexColorProperty", "NiWireframeProperty",        "NiZBufferProperty",
};

}  // namespace

NiProperty::NiProperty() = default;
NiProperty::~NiProperty() = default;

std::uint32_t NiProperty::GetTypeIndex() const {
  const std::string_view name = GetClassName();
  for (std::uint32_t i = 0; i < std::size(kTypeNames); ++i) {
    if (kTypeNames[i] == name) return i;
  }
  return kNoTypeIndex;
}

void AttachPropertyByClassName(std::vector<NiPointer<NiProperty>>& list, NiProperty* property) {
  if (!property) return;
  const std::string_view className = property->GetClassName();
  for (NiPointer<NiProperty>& entry : list) {
    if (entry && entry->GetClassName() == className) {
      entry = property;
      return;
    }
  }
  list.emplace_back(property);
}

// NiShadeProperty, NiSpecularProperty and NiFogProperty have nothing more.
void NiProperty::ReadFromStream(NiStream& stream) {
  NiObjectNET::ReadFromStream(stream);
  flags = stream.ReadU16();
}

}  // namespace zov::ni
