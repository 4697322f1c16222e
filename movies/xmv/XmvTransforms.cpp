/*
 * Turns blocks of video coefficients into 16-bit sample values, for sizes 8x8, 8x4 and 4x8. Each
 * transform runs a one-dimensional pass in one direction into a local array and then a second pass
 * in the other, so the output may overwrite the input. The 8x8 path takes its multipliers from a
 * TransformSet, while the two smaller sizes use fixed constants. Results are limited to 16 bits at
 * the end, and in the 8x8 path between the passes as well.
 */
#include "movies/xmv/XmvTransforms.h"

#include <algorithm>

namespace xmv {

namespace {

// Products and sums are taken in 64 bits: the constants come from the user's file and must
// not make the arithmetic undefined.
using Wide = std::int64_t;

// First stage over one coefficient group; outputs before saturation, each >> 8.
void FirstStage(const TransformSet& s, Wide x0, Wide x1, Wide x2, Wide x3, Wide x4, Wide x5, Wide x6, Wide x7,
                std::int16_t* out) {
  const Wide L = x1 * s.lo[5] + s.hi[5] * (x1 + x7);
  const Wide t = x7 * s.lo[4] + s.hi[4] * (x1 + x7);
  const Wide F = x6 * s.lo[0] + s.hi[0] * (x2 + x6);
  const Wide R = s.hi[1] * (x2 + x6) + x2 * s.lo[1];
  const Wide H = x5 * s.lo[3] + s.hi[3] * (x3 + x5);
  const Wide I = s.hi[2] * (x3 + x5) + x3 * s.lo[2];
  const Wide M = L + I - H - t;
  const Wide N = t + L - H - I;
  // The even half scales by 2048, so after the shift by 8 a lone x0 comes out as 8 * x0 in each
  // position when s.c0 lies between 0 and 255.
  const Wide O = s.c0 + 2048 * (x0 - x4);
  const Wide Q = s.c0 + 2048 * (x0 + x4);
  const Wide P = (s.c0 + s.c1 * N) >> 8;
  const Wide X = (s.c0 + s.c1 * M) >> 8;
  const Wide t2 = t + I;
  const Wide H2 = H + L;
  out[0] = Saturate16((H2 + Q + R) >> 8);
  out[1] = Saturate16((O + P + F) >> 8);
  out[2] = Saturate16((X + O - F) >> 8);
  out[3] = Saturate16((t2 + Q - R) >> 8);
  out[4] = Saturate16((Q - t2 - R) >> 8);
  out[5] = Saturate16((O - X - F) >> 8);
  out[6] = Saturate16((O + F - P) >> 8);
  out[7] = Saturate16((Q + R - H2) >> 8);
}

// Finishes one pixel column; stride is the distance between its rows. Odd and even products are
// brought down by 3 bits to match the factor 256 on x0 and x4. With s.c0 = 128, the term 64 * 128
// = 8192 is half of 1 << 14 and rounds to nearest: a lone x0 of 800 gives (204800 + 8192) >> 14 =
// 13.
void SecondStage(const TransformSet& s, Wide x0, Wide x1, Wide x2, Wide x3, Wide x4, Wide x5, Wide x6, Wide x7,
                 std::int16_t* out, int stride) {
  const Wide w = (s.c0 + 4 * x0) * 64;
  const Wide A = 256 * x4 + w;
  const Wide w2 = w - 256 * x4;
  const Wide B = (x2 * s.lo[1] + s.hi[1] * (x6 + x2) + 4) >> 3;
  const Wide C = (x7 * s.lo[4] + (x1 + x7) * s.hi[4] + 4) >> 3;
  const Wide D = (x3 * s.lo[2] + (x3 + x5) * s.hi[2] + 4) >> 3;
  const Wide E = (x1 * s.lo[5] + (x1 + x7) * s.hi[5] + 4) >> 3;
  const Wide F = (x5 * s.lo[3] + s.hi[3] * (x3 + x5) + 4) >> 3;
  const Wide H = (x6 * s.lo[0] + (x6 + x2) * s.hi[0] + 4) >> 3;
  const Wide G = (s.c0 + s.c1 * (E + D - F - C)) >> 8;
  const Wide v = (s.c0 + s.c1 * (C + E - F - D)) >> 8;
  out[0 * stride] = Saturate16((A + B + E + F) >> 14);
  out[1 * stride] = Saturate16((w2 + v + H) >> 14);
  out[2 * stride] = Saturate16((G + w2 - H) >> 14);
  out[3 * stride] = Saturate16((A + C + D - B) >> 14);
  out[4 * stride] = Saturate16((A - B - C - D) >> 14);
  out[5 * stride] = Saturate16((w2 - G - H) >> 14);
  out[6 * stride] = Saturate16((w2 + H - v) >> 14);
  out[7 * stride] = Saturate16((A + B - E - F) >> 14);
}

// Also true for a group that is zero throughout, which then yields zeros.
bool GroupHasOnlyFirst(const std::int16_t* c, int i) {
  for (int r = 1; r < 8; ++r)
    if (c[8 * r + i] != 0) return false;
  return true;
}

// Wk is 2048 * sqrt(2) * cos(k * pi / 16), rounded.
constexpr Wide W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;

// The 8-point integer inverse DCT's row stage: inputs x[0..7] with the given stride.
void RowStage8(const std::int16_t* in, int inStride, Wide* out) {
  Wide x0 = Wide{in[0]} * 2048 + 128, x1 = Wide{in[4 * inStride]} * 2048;
  Wide x2 = in[6 * inStride], x3 = in[2 * inStride], x4 = in[1 * inStride];
  Wide x5 = in[7 * inStride], x6 = in[5 * inStride], x7 = in[3 * inStride];
  // One shared product saves a multiplication per rotation: x4 becomes W1 * x4 + W7 * x5 and x5
  // becomes W7 * x4 - W1 * x5, in terms of the old values. x8 is scratch and is reused below, so
  // the statements must keep their order.
  Wide x8 = W7 * (x4 + x5);
  x4 = x8 + (W1 - W7) * x4;
  x5 = x8 - (W1 + W7) * x5;
  x8 = W3 * (x6 + x7);
  x6 = x8 - (W3 - W5) * x6;
  x7 = x8 - (W3 + W5) * x7;
  x8 = x0 + x1;
  x0 -= x1;
  x1 = W6 * (x3 + x2);
  x2 = x1 - (W2 + W6) * x2;
  x3 = x1 + (W2 - W6) * x3;
  x1 = x4 + x6;
  x4 -= x6;
  x6 = x5 + x7;
  x5 -= x7;
  x7 = x8 + x3;
  x8 -= x3;
  x3 = x0 + x2;
  x0 -= x2;
  // 181 / 256 approximates 1 / sqrt(2).
  x2 = (181 * (x4 + x5) + 128) >> 8;
  x4 = (181 * (x4 - x5) + 128) >> 8;
  out[0] = (x7 + x1) >> 8;
  out[1] = (x3 + x2) >> 8;
  out[2] = (x0 + x4) >> 8;
  out[3] = (x8 + x6) >> 8;
  out[4] = (x8 - x6) >> 8;
  out[5] = (x0 - x4) >> 8;
  out[6] = (x3 - x2) >> 8;
  out[7] = (x7 - x1) >> 8;
}

// The column stage: the same butterfly with extended precision and a final >> 14.
void ColumnStage8(const Wide* in, int inStride, Wide* out) {
  // The products below lose 3 bits, turning the scale of 2048 into the 256 used here. 8192 is half
  // of the final divisor, 1 << 14.
  Wide x0 = in[0] * 256 + 8192, x1 = in[4 * inStride] * 256;
  Wide x2 = in[6 * inStride], x3 = in[2 * inStride], x4 = in[1 * inStride];
  Wide x5 = in[7 * inStride], x6 = in[5 * inStride], x7 = in[3 * inStride];
  Wide x8 = W7 * (x4 + x5) + 4;
  x4 = (x8 + (W1 - W7) * x4) >> 3;
  x5 = (x8 - (W1 + W7) * x5) >> 3;
  x8 = W3 * (x6 + x7) + 4;
  x6 = (x8 - (W3 - W5) * x6) >> 3;
  x7 = (x8 - (W3 + W5) * x7) >> 3;
  x8 = x0 + x1;
  x0 -= x1;
  x1 = W6 * (x3 + x2) + 4;
  x2 = (x1 - (W2 + W6) * x2) >> 3;
  x3 = (x1 + (W2 - W6) * x3) >> 3;
  x1 = x4 + x6;
  x4 -= x6;
  x6 = x5 + x7;
  x5 -= x7;
  x7 = x8 + x3;
  x8 -= x3;
  x3 = x0 + x2;
  x0 -= x2;
  x2 = (181 * (x4 + x5) + 128) >> 8;
  x4 = (181 * (x4 - x5) + 128) >> 8;
  out[0] = (x7 + x1) >> 14;
  out[1] = (x3 + x2) >> 14;
  out[2] = (x0 + x4) >> 14;
  out[3] = (x8 + x6) >> 14;
  out[4] = (x8 - x6) >> 14;
  out[5] = (x0 - x4) >> 14;
  out[6] = (x3 - x2) >> 14;
  out[7] = (x7 - x1) >> 14;
}

// The 4-point transform, with the rounding and shift of its use.
void Point4(Wide x0, Wide x1, Wide x2, Wide x3, Wide round, int shift, Wide* out) {
  // 1448, 1892 and 784 are 2048 times cos(pi/4), cos(pi/8) and sin(pi/8), rounded.
  const Wide f = (x0 + x2) * 1448, g = 1892 * x1 + 784 * x3;
  const Wide h = (x0 - x2) * 1448, l = 784 * x1 - 1892 * x3;
  out[0] = (f + g + round) >> shift;
  out[1] = (h + l + round) >> shift;
  out[2] = (h - l + round) >> shift;
  out[3] = (f - g + round) >> shift;
}

}  // namespace

// Coefficient 8 * r + i has horizontal frequency r and vertical frequency i, so the groups are the
// columns of c, yet the first stage works along pixel rows. A lone c[0] of 100 becomes 800 in the
// first stage and, with set.c0 = 128, 13 in each sample.
void InverseTransform8x8(const std::int16_t* c, const TransformSet& set, bool inter, std::int16_t* out) {
  // M[i][j]: group i (coefficients i, 8 + i, .., 56 + i) after the first stage.
  std::int16_t m[8][8];
  for (int pair = 0; pair < 4; ++pair) {
    const int i0 = 2 * pair, i1 = 2 * pair + 1;
    // The shortcut ignores the set's constants, so it can differ from FirstStage for some sets. It
    // therefore depends on inter and on both groups of the pair; testing groups singly could
    // change the picture.
    if (inter && GroupHasOnlyFirst(c, i0) && GroupHasOnlyFirst(c, i1)) {
      for (int j = 0; j < 8; ++j) {
        m[i0][j] = Saturate16(Wide{8} * c[i0]);
        m[i1][j] = Saturate16(Wide{8} * c[i1]);
      }
      continue;
    }
    for (int i : {i0, i1})
      FirstStage(set, c[i], c[8 + i], c[16 + i], c[24 + i], c[32 + i], c[40 + i], c[48 + i], c[56 + i], m[i]);
  }
  // Second stage k gives pixel column k, top to bottom.
  for (int k = 0; k < 8; ++k)
    SecondStage(set, m[0][k], m[1][k], m[2][k], m[3][k], m[4][k], m[5][k], m[6][k], m[7][k], out + k, 8);
}

// Here c holds four rows of eight coefficients. A lone c[0] of 100 becomes 800 along the row, then
// (800 * 1448 + 32768) >> 16 = 18.
void InverseTransform8x4(const std::int16_t* c, std::int16_t* out) {
  Wide rows[4][8];
  for (int k = 0; k < 4; ++k) RowStage8(c + 8 * k, 1, rows[k]);
  for (int col = 0; col < 8; ++col) {
    Wide r[4];
    Point4(rows[0][col], rows[1][col], rows[2][col], rows[3][col], 0x8000, 16, r);
    for (int k = 0; k < 4; ++k) out[8 * k + col] = Saturate16(r[k]);
  }
}

// Here c holds eight rows of four. The short pass comes first and shifts by just 7 to keep
// precision for the column pass: 100 becomes 1131, then 18, the same level as in the 8x4 case.
void InverseTransform4x8(const std::int16_t* c, std::int16_t* out) {
  Wide rows[8][4];
  for (int k = 0; k < 8; ++k) Point4(c[4 * k], c[4 * k + 1], c[4 * k + 2], c[4 * k + 3], 64, 7, rows[k]);
  for (int col = 0; col < 4; ++col) {
    Wide r[8];
    ColumnStage8(&rows[0][col], 4, r);
    for (int k = 0; k < 8; ++k) out[4 * k + col] = Saturate16(r[k]);
  }
}

}  // namespace xmv
