#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiMath.h"
#include "scene/NiObjectNET.h"

namespace zov::ni {

class NiSkinPartition;

// The bind pose of a skinned geometry: the skin transform and, per bone, its transform,
// bound and vertex weights.
class NiSkinData : public NiObject {
 public:
  struct Weight {
    std::uint16_t vertex = 0;
    float weight = 0.0f;
  };
  struct Bone {
    NiTransform transform;
    NiBoundingSphere bound;
    std::uint16_t weightCount = 0;  // as stored, also when the weights are not
    std::vector<Weight> weights;
  };

  NiSkinData();
  std::string_view GetClassName() const override { return "NiSkinData"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;

  NiTransform skinTransform;
  std::uint32_t partitionLinkId = kNoLinkId;
  NiPointer<NiSkinPartition> partition;
  std::uint8_t hasWeights = 1;
  std::vector<Bone> bones;

 protected:
  ~NiSkinData() override;
};

}  // namespace zov::ni
