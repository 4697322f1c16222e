#pragma once
// The synthetic level the renderer's benchmarks draw: 1,000 textured meshes of 100
// triangles each (a 10 x 5 grid of quads facing the camera) in a 40 x 25 block, sharing
// 300 textures of 32 x 32 texels, lit by one directional light, and a camera that sees
// them all.
#include <vector>

#include "scene/NiCamera.h"
#include "scene/NiGeometry.h"
#include "scene/NiLight.h"
#include "scene/NiNode.h"
#include "scene/NiRenderer.h"
#include "scene/NiTexturingProperty.h"

namespace zov::bench {

struct SyntheticLevel {
  static constexpr int kMeshes = 1000;
  static constexpr int kTrianglesPerMesh = 100;
  static constexpr int kTextures = 300;

  // Loads default.xbe with the fixture's render tables (once per process) and builds the
  // level's objects in `renderer`'s default geometry group, precached.
  explicit SyntheticLevel(ni::NiRenderer& renderer);

  ni::NiPointer<ni::NiNode> root;
  ni::NiPointer<ni::NiCamera> camera;
  ni::NiPointer<ni::NiDirectionalLight> light;
  std::vector<ni::NiPointer<ni::NiTexturingProperty>> texturings;
  std::vector<ni::NiPointer<ni::NiTriShape>> shapes;
};

}  // namespace zov::bench
