#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiObjectNET.h"

namespace zov::ni {

// A skinned mesh cut into pieces that each use few enough bones for one draw.
class NiSkinPartition : public NiObject {
 public:
  struct Partition {
    std::uint16_t vertexCount = 0;
    std::uint16_t triangleCount = 0;
    std::uint16_t boneCount = 0;
    std::uint16_t stripCount = 0;
    std::uint16_t weightsPerVertex = 0;
    std::vector<std::uint16_t> bones;
    std::vector<std::uint16_t> vertexMap;
    std::vector<float> weights;  // weightsPerVertex per vertex
    std::vector<std::uint16_t> stripLengths;
    // The strips one after the other, or three per triangle when there are no strips.
    std::vector<std::uint16_t> indices;
    std::uint8_t hasBoneIndices = 0;
    std::vector<std::uint8_t> boneIndices;  // weightsPerVertex per vertex
  };

  NiSkinPartition();
  std::string_view GetClassName() const override { return "NiSkinPartition"; }
  void ReadFromStream(NiStream& stream) override;

  std::vector<Partition> partitions;

 protected:
  ~NiSkinPartition() override;
};

}  // namespace zov::ni
