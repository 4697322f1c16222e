#pragma once
#include <cstdint>

#include "scene/NiMath.h"

namespace zov::ni {
class NiBsp;
}

namespace zov::phys {

// Triangle flag bits read by the physics world and the camera.
constexpr std::uint32_t kTriangleSpecial = 0x10;        // special surface
constexpr std::uint32_t kTriangleCameraPasses = 0x20;   // the camera passes through it
constexpr std::uint32_t kTriangleNonBlocking = 0x40;    // characters record it, no push
constexpr std::uint32_t kTriangleEdge0 = 0x10000;       // first to second vertex is active
constexpr std::uint32_t kTriangleEdge1 = 0x20000;       // second to third
constexpr std::uint32_t kTriangleEdge2 = 0x40000;       // third to first

// A world triangle found by Physic::QueryTriangles: a triangle of a NiBsp's static tree,
// or an entry of the moving-mesh table that the query filled (valid until the next
// query). Both sources are read only: the level's triangles never change after loading.
struct TriangleRef {
  ni::NiBsp* bsp = nullptr;   // null for a moving-mesh table entry
  std::uint32_t index = 0;    // into the NiBsp's triangles or the table
  std::uint8_t table = 0;     // 1 for a moving-mesh table entry

  const std::uint32_t* GetFlags() const;
  ni::NiPoint3 GetNormal() const;
  // Vertex 0 to 2.
  const ni::NiPoint3* GetVertex(int i) const;

  bool operator==(const TriangleRef& o) const {
    return bsp == o.bsp && index == o.index && table == o.table;
  }
};
static_assert(sizeof(TriangleRef) == 16);

// Moves the point onto the triangle when its projection falls outside it: to the nearest
// vertex, or onto the line of the nearest edge. A point over the inside stays as it is.
void ClosestPointOnTriangle(ni::NiPoint3& point, const ni::NiPoint3 triangle[3]);

}  // namespace zov::phys
