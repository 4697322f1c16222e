// Loads any bytes as a scene file and runs every BSP query over what it holds: ray casts
// along and across the trees' boxes, the sphere query over a tree walk, and the upkeep of
// mesh records for every shape in the file. A damaged tree must give a load error or a
// miss, never a read outside its arrays.
#include <cstddef>
#include <cstdint>

#include "scene/NiBsp.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiStream.h"

namespace {

using zov::ni::NiBsp;
using zov::ni::NiPoint3;

void CollectSphere(const NiBsp::Node& node, const NiPoint3& c, float r, int depth) {
  NiBsp::CollectNodeMeshes(node);
  if (node.kind == 3 || node.children.size() < 2 || depth > 300) return;
  const float x = node.kind == 1 ? c.y : (node.kind == 2 ? c.z : c.x);
  if (node.split > x - r) CollectSphere(node.children[0], c, r, depth + 1);
  if (x + r >= node.split) CollectSphere(node.children[1], c, r, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zov::ni::NiStream stream;
  stream.Load(data, size);
  for (NiBsp* bsp = NiBsp::GetListHead(); bsp; bsp = bsp->next) {
    for (const auto& object : stream.GetObjects()) {
      auto* shape = dynamic_cast<zov::ni::NiTriShape*>(object.Get());
      if (!shape || !shape->data) continue;
      shape->worldBound = shape->data->modelBound;
      bsp->AddMeshes(shape, 1);
    }
  }
  NiBsp::UpdateMovedMeshes();
  for (NiBsp* bsp = NiBsp::GetListHead(); bsp; bsp = bsp->next) {
    const NiPoint3 lo = bsp->root.boxMin;
    const NiPoint3 hi = bsp->root.boxMax;
    const NiPoint3 mid = (lo + hi) * 0.5f;
    const NiPoint3 rays[][2] = {{lo, hi - lo}, {hi, lo - hi}, {mid, {0, 0, -1}}, {mid, {1, 0, 0}}};
    for (const auto& ray : rays) {
      float maximum = 1.0f;
      const NiBsp::RayHit hit = NiBsp::RayCast(ray[0], ray[1], maximum, 0, 3);
      if (hit.IsHit()) NiBsp::GetHitNormal(hit);
    }
    NiBsp::BeginTriangleQuery(0, 0);
    NiBsp::Candidates.count = 0;
    CollectSphere(bsp->root, mid, 4.0f, 0);
    bsp->QuerySphere(mid, 4.0f, 0);
    for (const auto& object : stream.GetObjects()) {
      if (auto* shape = dynamic_cast<zov::ni::NiTriShape*>(object.Get())) bsp->RemoveMeshes(shape);
    }
  }
  return 0;
}
