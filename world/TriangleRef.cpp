/*
 * Reads flags, normal and vertices of a triangle from either of two stores, chosen by the table
 * flag, and moves a point onto a triangle's border when it lies outside. The accessors hand out
 * pointers into the store itself, not copies.
 */
#include "world/TriangleRef.h"

#include <cmath>

#include "scene/NiBsp.h"

namespace zov::phys {

using ni::NiBsp;
using ni::NiPoint3;

const std::uint32_t* TriangleRef::GetFlags() const {
  if (table) return &NiBsp::CollectedTriangles.triangles[index].flags;
  return &bsp->triangles[index].flags;
}

NiPoint3 TriangleRef::GetNormal() const {
  if (table) {
    const NiBsp::HitTriangle& t = NiBsp::CollectedTriangles.triangles[index];
    return ni::TriangleNormal(*t.vertices[0], *t.vertices[1], *t.vertices[2], t.normalScale);
  }
  return bsp->GetTriangleNormal(bsp->triangles[index]);
}

// Keep i within 0 to 2: the table branch indexes with it directly, while the tree branch takes any
// other value as the third corner.
const NiPoint3* TriangleRef::GetVertex(int i) const {
  if (table) return NiBsp::CollectedTriangles.triangles[index].vertices[i];
  const NiBsp::Triangle& t = bsp->triangles[index];
  const std::uint32_t corner = i == 0 ? t.a : (i == 1 ? t.b : t.c);
  return &bsp->vertices[corner];
}

namespace {

// Projects onto the endless line, without clamping to the edge. A zero-length edge leaves d zero,
// so the point becomes start.
void OntoEdgeLine(NiPoint3& point, const NiPoint3& start, const NiPoint3& end) {
  NiPoint3 d = end - start;
  const float length = std::sqrt(d.Dot(d));
  if (length > 0.0f) d = d * (1.0f / length);
  point = start + d * (point - start).Dot(d);
}

}  // namespace

void ClosestPointOnTriangle(NiPoint3& point, const NiPoint3 triangle[3]) {
  const NiPoint3& a = triangle[0];
  const NiPoint3& b = triangle[1];
  const NiPoint3& c = triangle[2];
  const NiPoint3 ab = b - a;
  const NiPoint3 ac = c - a;
  const NiPoint3 ap = point - a;
  const float d1 = ab.Dot(ap);
  const float d2 = ac.Dot(ap);
  if (d1 <= 0.0f && d2 <= 0.0f) {
    point = a;
    return;
  }
  const NiPoint3 bp = point - b;
  const float d3 = ab.Dot(bp);
  const float d4 = ac.Dot(bp);
  if (d3 >= 0.0f && d4 <= d3) {
    point = b;
    return;
  }
  // With a (0,0,0), b (4,0,0), c (0,4,0) and point (1,-1,0), vc is 4*-4 - -12*-4 = -64, so the
  // point lands on ab at (1,0,0).
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
    OntoEdgeLine(point, a, b);
    return;
  }
  const NiPoint3 cp = point - c;
  const float d5 = ab.Dot(cp);
  const float d6 = ac.Dot(cp);
  if (d6 >= 0.0f && d5 <= d6) {
    point = c;
    return;
  }
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
    OntoEdgeLine(point, a, c);
    return;
  }
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
    OntoEdgeLine(point, b, c);
    return;
  }
}

}  // namespace zov::phys
