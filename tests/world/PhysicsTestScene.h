#pragma once
// Loads a physics scene written by fixtures::PhysicsSceneBuilder: the NiBsp joins the
// process-wide list for as long as the scene lives, and the moving platforms are filed in
// it. Keep one scene alive at a time.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "scene/NiBsp.h"
#include "scene/NiNode.h"
#include "scene/NiStream.h"
#include "tests/fixtures/PhysicsScene.h"

namespace zov::phys::testing {

struct PhysicsTestScene {
  ni::NiPointer<ni::NiBsp> bsp;
  ni::NiPointer<ni::NiNode> movers;  // null without moving platforms

  // Moves the platforms' node and files its meshes again where they now are.
  void PlaceMovers(const ni::NiPoint3& at) {
    movers->local.translation = at;
    movers->UpdateDownward(0.0f, false);
    ni::NiBsp::UpdateMovedMeshes();
  }
};

inline PhysicsTestScene LoadPhysicsScene(const fixtures::PhysicsSceneBuilder& builder,
                                         std::uint16_t platformFlags = 0,
                                         std::uint32_t leafSize = 8) {
  const std::vector<std::uint8_t> bytes = builder.Write(leafSize);
  ni::NiStream stream;
  if (!stream.Load(bytes.data(), bytes.size())) std::abort();
  PhysicsTestScene scene;
  const std::vector<std::uint32_t>& top = stream.GetTopLevelLinkIds();
  scene.bsp = dynamic_cast<ni::NiBsp*>(stream.GetObjects().at(top.at(0)).Get());
  if (builder.MovingMeshCount() > 0) {
    scene.movers = dynamic_cast<ni::NiNode*>(stream.GetObjects().at(top.at(1)).Get());
    scene.bsp->AddMeshes(scene.movers.Get(), platformFlags);
  }
  return scene;
}

// Leaves the process-wide query settings as a test found them.
struct QueryStateGuard {
  ~QueryStateGuard() {
    ni::NiBsp::QueryExcludedSubtree = nullptr;
    ni::NiBsp::Candidates.count = 0;
    ni::NiBsp::CollectedTriangles.count = 0;
  }
};

}  // namespace zov::phys::testing
