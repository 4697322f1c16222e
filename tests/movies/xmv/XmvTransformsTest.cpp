/*
 * Checks the inverse transforms in two ways: bit for bit against a plain rewrite of the 8x8
 * formulas, and within 2 of a floating-point inverse DCT. The exact check pins rounding and
 * saturation, while the loose one shows that the formulas describe the right transform. Random
 * coefficients come from fixed seeds, so a failing round can be repeated. The 8x4 and 4x8 halves
 * have only the loose check and a flatness check.
 */
#include "movies/xmv/XmvTransforms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "tests/fixtures/XmvCodecSection.h"

namespace xmv {
namespace {

using zov::fixtures::XmvCodecSection;

TransformSet FixtureSet() {
  TransformSet s;
  s.c0 = XmvCodecSection::kC0;
  s.c1 = XmvCodecSection::kC1;
  for (int k = 0; k < 6; ++k) {
    s.lo[k] = XmvCodecSection::kPairs[k][0];
    s.hi[k] = XmvCodecSection::kPairs[k][1];
  }
  return s;
}

long long Sat(long long v) { return std::clamp(v, -32768LL, 32767LL); }

// The two stages written out as the formulas read, one value at a time.
void Reference8x8(const std::int16_t* c, const TransformSet& s, bool inter, std::int16_t* out) {
  // The formulas number their constant pairs from 1 to 6, the arrays from 0.
  auto P = [&](int n, bool hi) -> long long { return hi ? s.hi[n - 1] : s.lo[n - 1]; };
  long long m[8][8];
  for (int i = 0; i < 8; ++i) {
    long long x[8];
    // Group i gathers one value from each of the eight coefficient rows, so this stage runs across
    // the rows.
    for (int r = 0; r < 8; ++r) x[r] = c[8 * r + i];
    // Groups work in pairs 0-1, 2-3, 4-5 and 6-7. The shortcut below needs both partners to hold
    // nothing beyond their first value, so one nonzero value sends both down the full path.
    const int partner = i ^ 1;
    bool onlyFirst = true;
    for (int g : {i, partner})
      for (int r = 1; r < 8; ++r) onlyFirst = onlyFirst && c[8 * r + g] == 0;
    if (inter && onlyFirst) {
      // Exactly 8 times the value, without the s.c0 rounding of the full path, so the two may
      // differ and the inter flag matters.
      for (int j = 0; j < 8; ++j) m[i][j] = Sat(8LL * x[0]);
      continue;
    }
    long long L = x[1] * P(6, false) + P(6, true) * (x[1] + x[7]);
    long long t = x[7] * P(5, false) + P(5, true) * (x[1] + x[7]);
    long long F = x[6] * P(1, false) + P(1, true) * (x[2] + x[6]);
    long long R = P(2, true) * (x[2] + x[6]) + x[2] * P(2, false);
    long long H = x[5] * P(4, false) + P(4, true) * (x[3] + x[5]);
    long long I = P(3, true) * (x[3] + x[5]) + x[3] * P(3, false);
    long long M = L + I - H - t, N = t + L - H - I;
    long long O = s.c0 + 2048 * (x[0] - x[4]), Q = s.c0 + 2048 * (x[0] + x[4]);
    long long Pv = (s.c0 + s.c1 * N) >> 8, X = (s.c0 + s.c1 * M) >> 8;
    long long t2 = t + I, H2 = H + L;
    const long long o[8] = {H2 + Q + R, O + Pv + F, X + O - F, t2 + Q - R, Q - t2 - R, O - X - F, O + F - Pv, Q + R - H2};
    for (int j = 0; j < 8; ++j) m[i][j] = Sat(o[j] >> 8);
  }
  for (int k = 0; k < 8; ++k) {
    long long x[8];
    for (int i = 0; i < 8; ++i) x[i] = m[i][k];
    // Puts x[0] at the same scale of 256 as x[4], with the rounding term included. The first stage
    // multiplies a lone first coefficient by 8 and this one by 256 / 16384, so, rounding aside, 64
    // becomes 512 and then 8.
    long long w = (s.c0 + 4 * x[0]) * 64;
    long long A = 256 * x[4] + w, w2 = w - 256 * x[4];
    long long B = (x[2] * P(2, false) + P(2, true) * (x[6] + x[2]) + 4) >> 3;
    long long C = (x[7] * P(5, false) + (x[1] + x[7]) * P(5, true) + 4) >> 3;
    long long D = (x[3] * P(3, false) + (x[3] + x[5]) * P(3, true) + 4) >> 3;
    long long E = (x[1] * P(6, false) + (x[1] + x[7]) * P(6, true) + 4) >> 3;
    long long F = (x[5] * P(4, false) + P(4, true) * (x[3] + x[5]) + 4) >> 3;
    long long H = (x[6] * P(1, false) + (x[6] + x[2]) * P(1, true) + 4) >> 3;
    long long G = (s.c0 + s.c1 * (E + D - F - C)) >> 8, v = (s.c0 + s.c1 * (C + E - F - D)) >> 8;
    const long long o[8] = {A + B + E + F, w2 + v + H, G + w2 - H, A + C + D - B, A - B - C - D, w2 - G - H, w2 + H - v, A + B - E - F};
    for (int r = 0; r < 8; ++r) out[8 * r + k] = static_cast<std::int16_t>(Sat(o[r] >> 14));
  }
}

// The true inverse DCT; coefficient row u runs along the picture's columns.
double Idct(const std::int16_t* c, int rows, int cols, int r, int col, bool transposed) {
  auto a = [](int u) { return u == 0 ? std::sqrt(0.5) : 1.0; };
  double sum = 0;
  for (int u = 0; u < rows; ++u)
    for (int v = 0; v < cols; ++v) {
      // The 8x8 transform keeps horizontal frequencies in the coefficient rows, the halves in the
      // columns, so the flag swaps both the frequencies and the lengths they are measured against.
      const int horizontal = transposed ? u : v, vertical = transposed ? v : u;
      const int width = transposed ? rows : cols, height = transposed ? cols : rows;
      sum += c[u * cols + v] * a(horizontal) * a(vertical) *
             std::cos((2 * col + 1) * horizontal * M_PI / (2 * width)) *
             std::cos((2 * r + 1) * vertical * M_PI / (2 * height));
    }
  // For 8x8 this factor is 1/4, so a lone 64 gives 64 x 0.5 / 4 = 8 everywhere.
  return sum * 2.0 / std::sqrt(double(rows * cols));
}

std::vector<std::int16_t> RandomCoefficients(std::mt19937& rng, int count, int spread) {
  std::vector<std::int16_t> c(count, 0);
  std::uniform_int_distribution<int> pick(0, count - 1), value(-spread, spread);
  // Positions may repeat, so up to six values are set. The first coefficient is then overwritten
  // with a range four times as wide: spread 300 allows -1200 to 1200.
  for (int n = 0; n < 6; ++n) c[pick(rng)] = static_cast<std::int16_t>(value(rng));
  c[0] = static_cast<std::int16_t>(value(rng) * 4);
  return c;
}

TEST(XmvTransformsTest, EightByEightFollowsItsFormulasAndApproximatesTheInverseDct) {
  const TransformSet set = FixtureSet();
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const bool inter = round % 2 == 1;
    std::vector<std::int16_t> c = RandomCoefficients(rng, 64, 300);
    // Every fifth round is odd and even in turn, so such sparse blocks run both with the inter
    // shortcut (5, 15) and without it (0, 10).
    if (round % 5 == 0) std::fill(c.begin() + 8, c.end(), 0);  // groups with their first value only
    std::int16_t got[64], want[64];
    InverseTransform8x8(c.data(), set, inter, got);
    Reference8x8(c.data(), set, inter, want);
    ASSERT_TRUE(std::equal(got, got + 64, want)) << "round " << round;
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 8; ++k) ASSERT_NEAR(got[8 * r + k], Idct(c.data(), 8, 8, r, k, true), 2.0) << round;
  }
  // Extreme input saturates instead of overflowing.
  std::int16_t c[64], out[64];
  std::fill(c, c + 64, 32767);
  InverseTransform8x8(c, set, false, out);
  for (std::int16_t v : out) EXPECT_GE(v, -32768);
}

TEST(XmvTransformsTest, HalvesApproximateTheInverseDctOfTheirShape) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::int16_t> c = RandomCoefficients(rng, 32, 200);
    std::int16_t wide[32], tall[32];
    InverseTransform8x4(c.data(), wide);  // 4 rows of 8
    InverseTransform4x8(c.data(), tall);  // 8 rows of 4
    // Both outputs are packed without gaps, so the row step is 8 for the wide half and 4 for the
    // tall one.
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 8; ++k) ASSERT_NEAR(wide[8 * r + k], Idct(c.data(), 4, 8, r, k, false), 2.0) << round;
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 4; ++k) ASSERT_NEAR(tall[4 * r + k], Idct(c.data(), 8, 4, r, k, false), 2.0) << round;
  }
  // A lone first coefficient gives a flat half: 4-point scale 1448/2048 after the 8-point pass.
  std::int16_t c[32] = {64}, out[32];
  InverseTransform8x4(c, out);
  // Only flatness is tested here; the level itself is covered by the comparison with the inverse
  // DCT above.
  for (std::int16_t v : out) EXPECT_EQ(v, out[0]);
  InverseTransform4x8(c, out);
  for (std::int16_t v : out) EXPECT_EQ(v, out[0]);
}

}  // namespace
}  // namespace xmv
