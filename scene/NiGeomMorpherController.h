#pragma once
#include <cstdint>

#include "scene/NiTimeController.h"

namespace zov::ni {

class NiMorphData;

// Blends the target geometry's vertices between morph targets.
class NiGeomMorpherController : public NiTimeController {
 public:
  NiGeomMorpherController();
  std::string_view GetClassName() const override { return "NiGeomMorpherController"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;
  // Only marks the morph as pending: no part of the system applies morph targets.
  void Update(float time) override;

  std::uint32_t dataLinkId = kNoLinkId;
  NiPointer<NiMorphData> data;
  bool alwaysUpdate = false;
  bool pending = false;

 protected:
  ~NiGeomMorpherController() override;
};

}  // namespace zov::ni
