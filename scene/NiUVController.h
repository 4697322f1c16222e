#pragma once
#include <cstdint>

#include "scene/NiTimeController.h"

namespace zov::ni {

class NiUVData;

// Scrolls and tiles one texture-coordinate set of the target geometry.
class NiUVController : public NiTimeController {
 public:
  NiUVController();
  std::string_view GetClassName() const override { return "NiUVController"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;
  // Marks the coordinates for change; the renderer applies it in ApplyDeferred.
  void Update(float time) override;
  bool RequiresWorldUpdate() const override { return true; }
  void ApplyDeferred() override;
  void ComputeKeyRange();

  std::uint16_t textureSet = 0;
  std::uint32_t dataLinkId = kNoLinkId;
  NiPointer<NiUVData> data;
  bool pending = false;
  std::uint32_t cursors[4] = {};
  // U offset, V offset, U tiling, V tiling as last applied.
  float applied[4] = {0.0f, 0.0f, 1.0f, 1.0f};

 protected:
  ~NiUVController() override;
};

}  // namespace zov::ni
