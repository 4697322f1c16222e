#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiMath.h"
#include "scene/NiObjectNET.h"

namespace zov::ni {

// The welded edge graph of outlined geometry.
class NiOutlineData : public NiObject {
 public:
  struct Edge {
    std::uint16_t a = 0;  // welded vertex indices
    std::uint16_t b = 0;
    std::int16_t face1 = -1;  // -1: none
    std::int16_t face2 = -1;
    std::uint16_t flags = 0;
  };
  struct Face {
    std::uint16_t corners[3] = {};
    std::uint16_t geometry = 0;   // index in the outlined-geometry list
    std::uint16_t edges[3] = {};  // corner 0-1, 1-2, 2-0
  };

  NiOutlineData();
  std::string_view GetClassName() const override { return "NiOutlineData"; }
  void ReadFromStream(NiStream& stream) override;

  std::vector<Edge> edges;
  std::vector<Face> faces;
  std::vector<std::vector<std::uint16_t>> vertexEdges;  // per vertex, in edge order
  std::vector<NiColorA> colors;                         // per outlined geometry
  std::uint8_t needsParse = 1;

 protected:
  ~NiOutlineData() override;
};

}  // namespace zov::ni
