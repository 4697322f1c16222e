#pragma once
// The 100,000-triangle level of the BSP benchmarks: 200 x 200 cells of rolling terrain over
// 800 x 800 units, two triangles a cell, and 20,000 loose triangles up to 6 units above it.
// The physics benchmark walks bodies over the same level, turned to stand with y up.
#include "tests/fixtures/BspWriter.h"

namespace zov::bench {

inline constexpr int kBspBenchGrid = 200;
inline constexpr float kBspBenchCell = 4.0f;

enum class BspBenchUp { kZ, kY };

// The terrain's height over the ground coordinates (x and the other horizontal axis).
float BspBenchHeight(float x, float ground);

// The level's triangles; with y up the ground plane is x, z and every triangle keeps its
// side facing up.
fixtures::BspSoup MakeBspBenchSoup(BspBenchUp up);

}  // namespace zov::bench
