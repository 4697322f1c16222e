// One frame of an animated level-sized scene: the controller and transform update, then
// the cull traversal with every visible geometry handed to a renderer that only counts.
#include <benchmark/benchmark.h>

#include <cmath>

#include "scene/NiAnimationData.h"
#include "scene/NiCamera.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiNode.h"
#include "scene/NiRenderer.h"
#include "scene/NiSingleDataController.h"
#include "tests/scene/SceneTestObjects.h"

namespace zov::ni {
namespace {

// Counts the shapes the cull walk hands over; the rest is the tests' recording renderer.
class CountingRenderer : public test::RecordingRenderer {
 public:
  // A running total over all frames, never reset; the benchmarks that report it divide by the
  // iteration count.
  long long shapes = 0;
  void RenderShape(NiGeometry*) override { ++shapes; }
};

constexpr int kGroups = 100;
constexpr int kNodesPerGroup = 50;
constexpr int kShapesPerNode = 3;  // 100 + 5,000 nodes and 15,000 shapes
constexpr int kAnimatedEvery = 5;  // 1,000 of the 5,000 nodes, two controllers each

NiPointer<NiKeyframeData> BobKeys() {
  NiPointer<NiKeyframeData> data = NiNew<NiKeyframeData>();
  data->positions.type = 1;
  for (int i = 0; i <= 8; ++i) {
    NiPosKey key;
    key.time = static_cast<float>(i) * 0.25f;
    key.value = {0, std::sin(key.time * 3.0f) * 2.0f, 0};
    data->positions.keys.push_back(key);
  }
  data->rotations.type = 4;
  data->rotations.eulerKeys.resize(1);
  NiFloatKeyGroup& yaw = data->rotations.eulerKeys[0].angles[1];
  yaw.type = 2;
  for (int i = 0; i <= 8; ++i) yaw.keys.push_back({static_cast<float>(i) * 0.25f, i * 0.8f, 0.5f, 0.5f});
  data->scales.type = 1;
  data->scales.keys = {{0, 1, 0, 0}, {1, 1.2f, 0, 0}, {2, 1, 0, 0}};
  return data;
}

struct Scene {
  NiPointer<NiNode> root = NiNew<NiNode>();
  NiPointer<NiCamera> camera = NiNew<NiCamera>();
  CountingRenderer renderer;
  int controllers = 0;

  Scene() {
    NiPointer<NiTriShapeData> shapeData = NiNew<NiTriShapeData>();
    // All shapes share this one data object. It gets a bound but no vertices, which is enough for
    // culling and a renderer that just counts.
    shapeData->modelBound = {{0, 0, 0}, 1.5f};
    NiPointer<NiKeyframeData> keys = BobKeys();
    int node = 0;
    for (int g = 0; g < kGroups; ++g) {
      auto* group = new NiNode;
      // Groups form a 10 x 10 grid over x and z from -450 to 450; group 37 lands at x = 250, z =
      // -150.
      group->local.translation = {static_cast<float>(g % 10) * 100.0f - 450.0f, 0,
                                  static_cast<float>(g / 10) * 100.0f - 450.0f};
      root->AttachChild(group);
      for (int n = 0; n < kNodesPerGroup; ++n, ++node) {
        auto* child = new NiNode;
        // Node 37 of a group gets (-12, 15, 0). The x and z pattern repeats after 35 nodes, but by
        // then the height has risen by 15, so no two nodes of a group coincide.
        child->local.translation = {static_cast<float>(n % 7) * 12.0f - 36.0f,
                                    static_cast<float>(n / 7) * 3.0f,
                                    static_cast<float>(n % 5) * 15.0f - 30.0f};
        group->AttachChild(child);
        for (int s = 0; s < kShapesPerNode; ++s) {
          auto* shape = new NiTriShape;
          shape->data = shapeData;
          shape->local.translation = {static_cast<float>(s) * 3.0f, 0, 0};
          child->AttachChild(shape);
        }
        if (node % kAnimatedEvery != 0) continue;
        for (int c = 0; c < 2; ++c) {
          // The second controller of a node has another phase; both drive the node, the
          // later one winning, as stacked animations do.
          NiPointer<NiKeyframeController> controller = NiNew<NiKeyframeController>();
          controller->data = keys;
          controller->flags = NiTimeController::kActive;  // loop
          controller->endTime = 2.0f;
          // Thirteen phase steps keep the animated nodes from all moving in step: node 5 gets 0.5
          // for its first controller and 1.5 for its second.
          controller->phase = static_cast<float>(node % 13) * 0.1f + static_cast<float>(c);
          // The first controller targets the node, the second the node's first shape, so the
          // shapes must be attached before this runs.
          controller->SetTarget(c == 0 ? static_cast<NiAVObject*>(child) : child->GetAt(0));
          ++controllers;
        }
      }
    }
    camera->SetFrustum({-0.6f, 0.6f, 0.45f, -0.45f, 1.0f, 2000.0f});
    camera->local.translation = {-600, 20, 0};
    // The camera is not attached to the root, so the per-frame updates do not reach it and its
    // world transform is computed here once.
    camera->UpdateWorldTransform();
    // The camera points at this object's own member, so a Scene must stay where it was built.
    camera->renderer = &renderer;
  }
};

void BM_AnimatedSceneFrame(benchmark::State& state) {
  Scene scene;
  float time = 0.0f;
  for (auto _ : state) {
    time += 1.0f / 60.0f;
    scene.root->UpdateDownward(time, true);
    scene.camera->DrawScene(scene.root.Get());
  }
  state.counters["controllers"] = scene.controllers;
  state.counters["drawn/frame"] =
      static_cast<double>(scene.renderer.shapes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AnimatedSceneFrame)->Unit(benchmark::kMicrosecond);

// Times the same frame as BM_AnimatedSceneFrame, but updated through UpdateSelective. The full
// update and the flag pass run once before the loop; once is enough because the loop adds and
// removes no objects or controllers.
void BM_AnimatedSceneSelectiveFrame(benchmark::State& state) {
  Scene scene;
  scene.root->UpdateDownward(0.0f, true);
  bool selective = false;
  bool rigid = false;
  scene.root->ComputeSelectiveFlags(selective, false, rigid);
  float time = 0.0f;
  for (auto _ : state) {
    time += 1.0f / 60.0f;
    scene.root->UpdateSelective(time);
    scene.camera->DrawScene(scene.root.Get());
  }
  state.counters["drawn/frame"] =
      static_cast<double>(scene.renderer.shapes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AnimatedSceneSelectiveFrame)->Unit(benchmark::kMicrosecond);

// One update at time 0 places the tree; the loop then times the cull walk alone over a still
// scene.
void BM_CullOnly(benchmark::State& state) {
  Scene scene;
  scene.root->UpdateDownward(0.0f, true);
  for (auto _ : state) scene.camera->DrawScene(scene.root.Get());
}
BENCHMARK(BM_CullOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zov::ni
