// Ray casts against a 100,000-triangle level: short rays as characters, weapons and the
// camera cast them, ground probes, and the same short rays tested against every triangle
// for comparison. Each runs against two trees over the same triangles: the "level" tree, as
// a level tool would lay it out, and the "median" tree, which cuts through triangles at
// every split and lists each in several leaves. The allocation counter shows that a cast
// allocates nothing.
#include <benchmark/benchmark.h>

#include "bench/AllocationCounter.h"
#include "bench/scene/BspBenchLevel.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "scene/NiBsp.h"
#include "scene/NiStream.h"
#include "tests/fixtures/BspWriter.h"

namespace zov::ni {
namespace {

constexpr int kGrid = bench::kBspBenchGrid;
constexpr float kCell = bench::kBspBenchCell;
constexpr int kRays = 4096;

float Height(float x, float y) { return bench::BspBenchHeight(x, y); }

NiPointer<NiBsp> MakeLevel(fixtures::BspTreeShape shape) {
  const fixtures::BspSoup soup = bench::MakeBspBenchSoup(bench::BspBenchUp::kZ);
  fixtures::NifWriter writer;
  fixtures::WriteBsp(writer, soup, shape == fixtures::BspTreeShape::kCost ? 4 : 8, {}, {}, shape);
  const std::vector<std::uint8_t> bytes = writer.Finish({0});
  NiStream stream;
  if (!stream.Load(bytes.data(), bytes.size())) std::abort();
  return NiPointer<NiBsp>(dynamic_cast<NiBsp*>(stream.GetObjects().at(0).Get()));
}

// One level is loaded at a time, so ray casts meet only its tree.
NiBsp& GetLevel(fixtures::BspTreeShape shape) {
  static NiPointer<NiBsp> level;
  static fixtures::BspTreeShape loaded;
  if (!level || loaded != shape) {
    level = nullptr;
    level = MakeLevel(shape);
    loaded = shape;
  }
  return *level;
}

// The size of the tree as the file lists it, and of the copy ray casts walk.
void CountTree(benchmark::State& state, const NiBsp& bsp) {
  std::size_t nodes = 0;
  std::size_t entries = 0;
  std::vector<const NiBsp::Node*> open = {&bsp.root};
  while (!open.empty()) {
    const NiBsp::Node* node = open.back();
    open.pop_back();
    ++nodes;
    entries += node->entries.size();
    for (const NiBsp::Node& child : node->children) open.push_back(&child);
  }
  const double triangles = static_cast<double>(bsp.triangles.size());
  const std::size_t bytes = bsp.rayTree.size() * sizeof(NiBsp::RayNode) +
                            bsp.rayBoxes.size() * sizeof(NiBsp::RayBox) +
                            bsp.rayGroups.size() * sizeof(NiBsp::RayTriangleGroup) +
                            bsp.rayEdges.size() * sizeof(NiBsp::RayEdgeGroup) +
                            bsp.rayEntries.size() * sizeof(std::uint32_t) + bsp.rayFlags.size() +
                            bsp.rayStartCells.size() * sizeof(NiBsp::RayStart);
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["lists/tri"] = static_cast<double>(entries) / triangles;
  state.counters["bytes/tri"] = static_cast<double>(bytes) / triangles;
}

struct Ray {
  NiPoint3 origin;
  NiPoint3 direction;
  float maximum;
};

// Rays starting a little above the ground, in random directions (or straight down), all
// over the level or within a square of `area` units at its middle.
std::vector<Ray> MakeRays(bool down, float maximum, float area = kGrid * kCell) {
  const float start = 0.5f * (kGrid * kCell - area);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<Ray> rays;
  while (rays.size() < kRays) {
    const float x = start + unit(rng) * area;
    const float y = start + unit(rng) * area;
    NiPoint3 d{0.0f, 0.0f, -1.0f};
    if (!down) {
      d = {unit(rng) * 2 - 1, unit(rng) * 2 - 1, unit(rng) * 2 - 1};
      const float length = std::sqrt(d.Dot(d));
      if (length < 0.1f || length > 1.0f) continue;
      d = d * (1.0f / length);
    }
    rays.push_back({{x, y, Height(x, y) + 0.5f + unit(rng) * 2.5f}, d, maximum});
  }
  return rays;
}

void CastRays(benchmark::State& state, fixtures::BspTreeShape shape, bool down, float maximum,
              float area = kGrid * kCell) {
  CountTree(state, GetLevel(shape));
  const std::vector<Ray> rays = MakeRays(down, maximum, area);
  std::size_t next = 0;
  long long hits = 0;
  long long casts = 0;
  const long long allocationsBefore = zov::bench::AllocationCount();
  for (auto _ : state) {
    const Ray& ray = rays[next];
    next = (next + 1) % rays.size();
    float t = ray.maximum;
    const NiBsp::RayHit hit = NiBsp::RayCast(ray.origin, ray.direction, t, 1, NiBsp::kRayStatic);
    benchmark::DoNotOptimize(hit);
    hits += hit.IsHit() ? 1 : 0;
    ++casts;
  }
  const long long allocations = zov::bench::AllocationCount() - allocationsBefore;
  state.counters["rays/s"] = benchmark::Counter(static_cast<double>(casts), benchmark::Counter::kIsRate);
  state.counters["hit%"] = casts ? 100.0 * static_cast<double>(hits) / static_cast<double>(casts) : 0.0;
  state.counters["allocs"] = static_cast<double>(allocations);
}

using fixtures::BspTreeShape;

void BM_ShortRays(benchmark::State& state, BspTreeShape shape) { CastRays(state, shape, false, 2.0f); }
BENCHMARK_CAPTURE(BM_ShortRays, level, BspTreeShape::kCost);
// Rays of one neighbourhood, as one character's casts of a frame are: the tree nodes they
// meet stay in the cache.
void BM_LocalShortRays(benchmark::State& state, BspTreeShape shape) {
  CastRays(state, shape, false, 2.0f, 40.0f);
}
BENCHMARK_CAPTURE(BM_LocalShortRays, level, BspTreeShape::kCost);

void BM_GroundProbes(benchmark::State& state, BspTreeShape shape) { CastRays(state, shape, true, 10.0f); }
BENCHMARK_CAPTURE(BM_GroundProbes, level, BspTreeShape::kCost);

void BM_LongRays(benchmark::State& state, BspTreeShape shape) { CastRays(state, shape, false, 200.0f); }
BENCHMARK_CAPTURE(BM_LongRays, level, BspTreeShape::kCost);

BENCHMARK_CAPTURE(BM_ShortRays, median, BspTreeShape::kMedian);
BENCHMARK_CAPTURE(BM_LocalShortRays, median, BspTreeShape::kMedian);
BENCHMARK_CAPTURE(BM_GroundProbes, median, BspTreeShape::kMedian);
BENCHMARK_CAPTURE(BM_LongRays, median, BspTreeShape::kMedian);

// The same short rays against every triangle, with the same one-sided test.
void BM_BruteForceShortRays(benchmark::State& state) {
  const NiBsp& bsp = GetLevel(BspTreeShape::kCost);
  const std::vector<Ray> rays = MakeRays(false, 2.0f);
  std::size_t next = 0;
  long long casts = 0;
  for (auto _ : state) {
    const Ray& ray = rays[next];
    next = (next + 1) % rays.size();
    float best = ray.maximum;
    for (const NiBsp::Triangle& tri : bsp.triangles) {
      const NiPoint3& a = bsp.vertices[tri.a];
      const NiPoint3& b = bsp.vertices[tri.b];
      const NiPoint3& c = bsp.vertices[tri.c];
      const NiPoint3 n = TriangleNormal(a, b, c, tri.normalScale);
      const float s = n.Dot(ray.direction);
      if (!(s <= -1e-6f)) continue;
      const float t = (a - ray.origin).Dot(n) / s;
      if (!(t >= 0.0f && t <= best)) continue;
      const NiPoint3 w = ray.origin + ray.direction * t - a;
      const NiPoint3 e1 = b - a;
      const NiPoint3 e2 = c - a;
      const float e11 = e1.Dot(e1), e12 = e1.Dot(e2), e22 = e2.Dot(e2);
      const float u = e11 * w.Dot(e2) - e12 * w.Dot(e1);
      const float v = e22 * w.Dot(e1) - e12 * w.Dot(e2);
      if (u >= 0.0f && v >= 0.0f && u + v <= e11 * e22 - e12 * e12) best = t;
    }
    benchmark::DoNotOptimize(best);
    ++casts;
  }
  state.counters["rays/s"] = benchmark::Counter(static_cast<double>(casts), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BruteForceShortRays);

}  // namespace
}  // namespace zov::ni
