// One frame of lip sync on a speaking face: the key file poses a 2,000-vertex face with 38
// morphs of 200 deltas each while 10 shapes are active, and the face writes itself into
// its scene geometry. Goal: under 20 us per face per frame on one core.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/AllocationCounter.h"
#include "hud/LipSyncFace.h"
#include "hud/LipSyncKeyFile.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiNode.h"
#include "scene/NiVKTObjects.h"
#include "tests/fixtures/LipSyncFiles.h"

namespace {

using namespace zov;

// Builds a synthetic face in memory and times one key file application per frame. The SpeakingFace
// constructor makes the scene nodes first, then loads the face against them, then loads the keys.
// The benchmark advances a clock by a sixtieth of a second and applies the keys to the face at
// that time. The two vertex counts tie the scene shapes to the face file, so they must be changed
// through these constants.
constexpr int kFaceVertices = 1900;
constexpr int kEyeVertices = 100;
constexpr int kDeltas = 200;

ni::NiPointer<ni::NiTriShape> Shape(int vertices, float z) {
  ni::NiPointer<ni::NiTriShape> shape = ni::NiNew<ni::NiTriShape>();
  ni::NiPointer<ni::NiTriShapeData> data = ni::NiNew<ni::NiTriShapeData>();
  data->vertexCount = static_cast<std::uint16_t>(vertices);
  data->vertices.resize(vertices);
  // Lays the vertices out in rows of 50. The division is done on integers before the cast, so
  // vertex 123 lands at x = 23, y = 2.
  for (int i = 0; i < vertices; ++i) data->vertices[i] = {static_cast<float>(i % 50), static_cast<float>(i / 50), z};
  data->textureSetCount = 1;
  data->textureCoords.resize(vertices);
  shape->data = data;
  return shape;
}

struct SpeakingFace {
  SpeakingFace() {
    // The node tree has to be complete before the face is loaded, because Load is handed this
    // head.
    head = ni::NiNew<ni::NiNode>();
    ni::NiPointer<ni::NiNode> mesh = ni::NiNew<ni::NiNode>();
    mesh->name = "Head_Mesh";
    head->AttachChild(mesh.Get());
    mesh->AttachChild(Shape(kFaceVertices, 0.0f).Get());
    mesh->AttachChild(Shape(kEyeVertices, 1.0f).Get());

    fixtures::FaceFileContent face;
    face.version = fixtures::FaceFileContent::kV11;
    // Face vertices are numbered through both shapes, head first, so the eye begins at 1900. This
    // matches the order in which the shapes were attached.
    face.eyeOffsets = {kFaceVertices};
    face.morphs.resize(37);
    for (std::size_t m = 0; m < face.morphs.size(); ++m) {
      face.morphs[m].scale = 256.0f;
      for (int d = 0; d < kDeltas; ++d) {
        // Within one morph the step of 9 covers at most 199 * 9 = 1791, less than 2000, so no
        // vertex is hit twice. The offset of 53 shifts each morph, and some reach the eye: morph
        // 36 starts at 1908.
        auto vertex = static_cast<std::uint16_t>((m * 53 + d * 9) % (kFaceVertices + kEyeVertices));
        face.morphs[m].deltas.push_back({vertex, 12, -7, 3});
      }
    }
    ni::NiPointer<ni::NiVKTFileObject> file = ni::NiNew<ni::NiVKTFileObject>();
    file->file = fixtures::WriteLipSyncFaceFile(face);
    lips = game::LipSyncFace::Load(file.Get(), head.Get());

    // Keys every 80 ms, and ten expression shapes that stay up for the whole line.
    fixtures::KeyFileContent content;
    const char phonemes[] = "AOUCFLM";
    // The modulo is 7 because the array holds seven letters and a terminator, which must not
    // become a key. The last key is at 49 * 0.08 = 3.92 seconds.
    for (int k = 0; k < 50; ++k) content.keys.push_back({phonemes[k % 7], k * 0.08f, 0.8f});
    const char shapes[] = "QWERTYUIZH";
    for (char id : shapes) {
      // The loop runs over the whole array, so the terminator of the literal has to be skipped to
      // leave ten shapes.
      if (id != '\0') content.shapes.push_back({id, 2.0f, 0.6f, 2.0f, 0.5f, 0.5f});
    }
    for (int p = 0; p < 20; ++p) content.curve.push_back({p * 0.01f, -p * 0.01f, p * 0.2f});
    keys = ni::NiNew<game::LipSyncKeyFile>();
    keys->Load(fixtures::WriteLipSyncKeyFile(content));
  }

  // Members are destroyed in reverse order, so the face goes before this reference to the head it
  // was loaded against is dropped.
  ni::NiPointer<ni::NiNode> head;
  std::unique_ptr<game::LipSyncFace> lips;
  ni::NiPointer<game::LipSyncKeyFile> keys;
};

void BM_LipSyncFrame(benchmark::State& state) {
  SpeakingFace face;
  if (!face.lips) {
    state.SkipWithError("face not built");
    return;
  }
  float t = 0.0f;
  // Counted from here, so the allocations of building the face stay out of the per-frame figure.
  const long long allocations = bench::AllocationCount();
  for (auto _ : state) {
    face.keys->Apply(*face.lips, t);
    // Makes the compiler treat the written geometry as observed, so it cannot drop those stores.
    benchmark::ClobberMemory();
    t += 1.0f / 60.0f;
    // Wraps just before the last key at 3.92 seconds, so the time stays inside the keyed line.
    if (t > 3.9f) t = 0.0f;
  }
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(bench::AllocationCount() - allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LipSyncFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
