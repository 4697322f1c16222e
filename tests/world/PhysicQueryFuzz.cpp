// Loads any bytes as a scene file and runs the physics world over the collision it holds:
// the triangle query in both modes, and a character and a box stepped through the middle
// of each tree. A damaged tree (corners or leaf entries out of range, NaN vertices, odd
// node kinds) must never make the physics read outside its arrays or crash.
#include <cstddef>
#include <cstdint>

#include "scene/NiBsp.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiStream.h"
#include "world/CharBody.h"
#include "world/CollisionBox.h"
#include "world/Physic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zov::ni::NiBsp;
  using zov::ni::NiPoint3;
  using zov::phys::Physic;
  zov::ni::NiStream stream;
  stream.Load(data, size);
  for (NiBsp* bsp = NiBsp::GetListHead(); bsp; bsp = bsp->next) {
    for (const auto& object : stream.GetObjects()) {
      auto* shape = dynamic_cast<zov::ni::NiTriShape*>(object.Get());
      if (!shape || !shape->data) continue;
      shape->worldBound = shape->data->modelBound;
      bsp->AddMeshes(shape, 0x10);
    }
  }
  NiBsp::UpdateMovedMeshes();
  for (NiBsp* bsp = NiBsp::GetListHead(); bsp; bsp = bsp->next) {
    const NiPoint3 mid = (bsp->root.boxMin + bsp->root.boxMax) * 0.5f;
    for (std::uint32_t mode : {Physic::kQueryPhysics, Physic::kQueryCamera}) {
      for (const zov::phys::TriangleRef& t : Physic::QueryTriangles(mid, 3.0f, mode)) {
        t.GetNormal();
        t.GetVertex(2);
      }
    }
    Physic world;
    world.enabled = true;
    zov::phys::CharBody character(0.5f, 1.0f, 0.5f, &world);
    character.SetPosition(mid + NiPoint3{0.0f, 1.0f, 0.0f});
    character.velocity = {20.0f, 0.0f, -10.0f};
    zov::phys::CollisionBox box(0.5f, 0.5f, 0.5f, 1.0f, &world);
    box.SetPosition(mid);
    box.SetVelocity({0.0f, -25.0f, 5.0f});
    box.angularMomentum = {0.3f, 0.1f, -0.2f};
    box.UpdateDerived();
    for (int tick = 0; tick < 3; ++tick) {
      world.AddTime(1.0f / 60.0f);
      world.Step();
    }
    for (const auto& object : stream.GetObjects()) {
      if (auto* shape = dynamic_cast<zov::ni::NiTriShape*>(object.Get())) bsp->RemoveMeshes(shape);
    }
  }
  return 0;
}
