#pragma once
#include <cstdint>

#include "scene/NiPointer.h"
#include "scene/NiRefObject.h"

namespace zov::ni {

class NiProperty;

// The render state of one geometry: per property type index the nearest property on
// the path from the root, or the default property of that index.
class NiPropertyState : public NiRefObject {
 public:
  static constexpr std::uint32_t kSlotCount = 12;
  // The type indices the renderer reads by name.
  static constexpr std::uint32_t kAlphaSlot = 0;
  static constexpr std::uint32_t kRendererSpecificSlot = 4;
  static constexpr std::uint32_t kTexturingSlot = 8;
  static constexpr std::uint32_t kVertexColorSlot = 9;

  // Holds the twelve default properties.
  NiPropertyState();
  // A new state holding the source's properties.
  NiPropertyState(const NiPropertyState& source);

  // The process-wide default of a type index, built on first use; null above 11.
  static NiProperty* GetDefaultProperty(std::uint32_t index);

  NiPointer<NiProperty> properties[kSlotCount];

 protected:
  ~NiPropertyState() override;
};

}  // namespace zov::ni
