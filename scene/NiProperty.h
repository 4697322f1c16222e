#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiObjectNET.h"

namespace zov::ni {

// A render-state property. Its kind is its class name; GetTypeIndex turns that name
// into the property state's slot.
class NiProperty : public NiObjectNET {
 public:
  static constexpr std::uint32_t kNoTypeIndex = 0xFFFFFFFF;

  NiProperty();
  std::string_view GetClassName() const override { return "NiProperty"; }
  void ReadFromStream(NiStream& stream) override;

  // The slot of this property's class name (0 to 11), or kNoTypeIndex.
  std::uint32_t GetTypeIndex() const;

  std::uint16_t flags = 0;

 protected:
  ~NiProperty() override;
};

// Replaces the first property of the list whose class name is the new property's, or
// appends the property. A null property does nothing.
void AttachPropertyByClassName(std::vector<NiPointer<NiProperty>>& list, NiProperty* property);

}  // namespace zov::ni
