/*
 * Generates the benchmark level as a triangle soup for either up axis. Terrain vertices go in
 * first, row by row, so the cell loop can work out their indices; the loose triangles follow with
 * three vertices of their own each. Two lambdas hold everything that depends on the up axis, so
 * the loops think in z up only.
 */
#include "bench/scene/BspBenchLevel.h"

#include <cmath>
#include <random>

namespace zov::bench {

namespace {
constexpr int kProps = 20000;
}

float BspBenchHeight(float x, float ground) { return 8.0f * std::sin(x / 37.0f) * std::cos(ground / 29.0f); }

fixtures::BspSoup MakeBspBenchSoup(BspBenchUp up) {
  constexpr int kGrid = kBspBenchGrid;
  constexpr float kCell = kBspBenchCell;
  // The seed is fixed and the draws do not depend on `up`, so both layouts get the same loose
  // triangles.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  fixtures::BspSoup soup;
  // (x, ground, height) in the z-up layout.
  auto add = [&soup, up](float x, float ground, float height) {
    if (up == BspBenchUp::kZ) {
      soup.vertices.insert(soup.vertices.end(), {x, ground, height});
    } else {
      soup.vertices.insert(soup.vertices.end(), {x, height, ground});
    }
    return static_cast<std::uint32_t>(soup.vertices.size() / 3 - 1);
  };
  // Swapping the axes mirrors the level, so with y up the last two corners trade places.
  auto corners = [&soup, up](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (up == BspBenchUp::kZ) {
      soup.corners.insert(soup.corners.end(), {a, b, c});
    } else {
      soup.corners.insert(soup.corners.end(), {a, c, b});
    }
  };
  for (int j = 0; j <= kGrid; ++j) {
    for (int i = 0; i <= kGrid; ++i) add(i * kCell, j * kCell, BspBenchHeight(i * kCell, j * kCell));
  }
  for (std::uint32_t j = 0; j < kGrid; ++j) {
    for (std::uint32_t i = 0; i < kGrid; ++i) {
      // A row has 201 vertices: cell i = 0, j = 1 starts at 201 and its opposite corner is 201 +
      // 202 = 403.
      const std::uint32_t a = j * (kGrid + 1) + i;
      corners(a, a + 1, a + kGrid + 2);
      corners(a, a + kGrid + 2, a + kGrid + 1);
    }
  }
  for (int p = 0; p < kProps; ++p) {
    const float x = unit(rng) * kGrid * kCell;
    const float y = unit(rng) * kGrid * kCell;
    // The centre lies 0 to 6 above the ground; each corner then shifts by up to 2 either way, so
    // corners can dip below the terrain.
    const float z = BspBenchHeight(x, y) + unit(rng) * 6.0f;
    std::uint32_t made[3];
    for (int k = 0; k < 3; ++k) {
      made[k] = add(x + (unit(rng) - 0.5f) * 4.0f, y + (unit(rng) - 0.5f) * 4.0f, z + (unit(rng) - 0.5f) * 4.0f);
    }
    corners(made[0], made[1], made[2]);
  }
  return soup;
}

}  // namespace zov::bench
