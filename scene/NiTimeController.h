#pragma once
#include <cfloat>
#include <cstdint>

#include "scene/NiObjectNET.h"

namespace zov::ni {

// Base of the controllers that hang in an object's controller chain. Only the fields
// live here; the time mapping and the controller kinds build on them.
class NiTimeController : public NiObject {
 public:
  std::string_view GetClassName() const override { return "NiTimeController"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;

  float firstUpdateTime = -FLT_MAX;
  float lastUpdateTime = -FLT_MAX;  // -FLT_MAX: never updated
  float accumulatedTime = 0.0f;
  float currentTime = -FLT_MAX;
  bool computesOwnTime = true;
  bool forceSample = false;
  std::int8_t priority = -1;
  std::uint32_t nextLinkId = kNoLinkId;
  NiPointer<NiTimeController> next;  // the chain holds one reference per member
  NiObjectNET* target = nullptr;     // not counted: the target holds the controller
  std::uint16_t flags = 0;
  float frequency = 1.0f;
  float phase = 0.0f;
  float beginTime = 0.0f;
  float endTime = 0.0f;
  std::uint32_t targetLinkId = kNoLinkId;

 protected:
  NiTimeController();
  ~NiTimeController() override;
};

}  // namespace zov::ni
