#include "movies/xmv/XmvVideoCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "movies/xmv/XmvTransforms.h"
#include "tests/fixtures/XmvCodecSection.h"
#include "tests/fixtures/XmvFrameWriter.h"

namespace xmv {
namespace {

using zov::fixtures::XmvBitWriter;
using zov::fixtures::XmvCodecSection;
using zov::fixtures::XmvFrameWriter;
using zov::fixtures::XmvMacroblock;
using zov::fixtures::XmvRunLevel;

constexpr std::uint32_t kSlices1 = 1 << 6;

// A codec over the fixture section, decoding frames as the decoder does: decode, then swap.
struct Rig {
  Rig(std::uint32_t width, std::uint32_t height, std::uint32_t parameters = kSlices1)
      : section(fixture.Copy()), writer(fixture, width, height, parameters), cols((width + 15) / 16),
        rows((height + 15) / 16) {
    EXPECT_TRUE(codec.Init(&section, width, height, 0));
    codec.SetParameters(parameters);
  }
  int Decode(const std::vector<std::uint8_t>& frame) {
    const int result = codec.DecodeFrame(frame.data(), static_cast<std::uint32_t>(frame.size()));
    codec.Swap();
    return result;
  }
  int Pixel(int plane, int x, int y) const { return codec.FrontPlane(plane)[y * codec.PlaneStride(plane) + x]; }
  std::vector<std::uint8_t> Plane(int plane) const {
    const std::uint8_t* p = codec.FrontPlane(plane);
    const std::size_t bytes = codec.PlaneStride(plane) * rows * (plane == 0 ? 16 : 8);
    return {p, p + bytes};
  }
  // An intra frame of flat blocks: luma DCs from `luma(block x, block y)`, chroma from `chroma`.
  template <typename F, typename G>
  std::vector<std::uint8_t> FlatIntra(F luma, G chroma, int q = 4) {
    std::vector<XmvMacroblock> mbs(cols * rows);
    for (std::uint32_t r = 0; r < rows; ++r)
      for (std::uint32_t c = 0; c < cols; ++c) {
        XmvMacroblock& mb = mbs[r * cols + c];
        for (int b = 0; b < 4; ++b) mb.blocks[b].dc = luma(2 * c + (b & 1), 2 * r + (b >> 1));
        mb.blocks[4].dc = chroma(1, c, r);
        mb.blocks[5].dc = chroma(2, c, r);
      }
    XmvFrameWriter::IntraOptions options;
    options.q = q;
    return writer.Intra(options, mbs);
  }

  XmvCodecSection fixture;
  std::vector<std::uint8_t> section;
  XmvVideoCodec codec;
  XmvFrameWriter writer;
  std::uint32_t cols, rows;
};

int LumaPattern(int bx, int by) { return (bx * 37 + by * 91 + 20) % 236 + 10; }
int ChromaPattern(int plane, int c, int r) { return (c * 53 + r * 29 + plane * 70) % 200 + 28; }

TEST(XmvVideoCodecTest, InitRefusesMissingSectionAndBadSizes) {
  XmvCodecSection fixture;
  const std::vector<std::uint8_t> section = fixture.Copy(), empty;
  XmvVideoCodec codec;
  EXPECT_FALSE(codec.Init(nullptr, 16, 16, 0));
  EXPECT_FALSE(codec.Init(&empty, 16, 16, 0));
  EXPECT_FALSE(codec.Init(&section, 0, 16, 0));
  EXPECT_FALSE(codec.Init(&section, 16, 0, 0));
  EXPECT_FALSE(codec.Init(&section, 4097, 16, 0));
  EXPECT_TRUE(codec.Init(&section, 4096, 16, 0));
  XmvVideoCodec bare;
  std::uint8_t frame[4] = {};
  EXPECT_EQ(bare.DecodeFrame(frame, 4), 2);
}

TEST(XmvVideoCodecTest, FlatIntraBlocksDecodeToTheirDcAcrossEveryPrediction) {
  // At q 4 the DC scale is 8, so a flat block shows its DC. Values far apart make the DC
  // predictions and escapes (differences of 119 and more) run. At q 31 (luma scale 21, chroma
  // 22) the DCs are a third of that, so that the pixels stay below 255.
  struct Case {
    int q, divisor, lumaScale, chromaScale;
  };
  for (const Case& c : {Case{4, 1, 8, 8}, Case{31, 3, 21, 22}}) {
    Rig rig(64, 48);
    auto luma = [&](int bx, int by) { return LumaPattern(bx, by) / c.divisor; };
    auto chroma = [&](int plane, int mx, int my) { return ChromaPattern(plane, mx, my) / c.divisor; };
    rig.Decode(rig.FlatIntra(luma, chroma, c.q));
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(rig.Pixel(0, x, y), (luma(x / 8, y / 8) * c.lumaScale + 4) >> 3) << "q " << c.q << " at " << x << "," << y;
    for (int plane = 1; plane < 3; ++plane)
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
          ASSERT_EQ(rig.Pixel(plane, x, y), (chroma(plane, x / 8, y / 8) * c.chromaScale + 4) >> 3)
              << "q " << c.q << " plane " << plane << " at " << x << "," << y;
  }
}

TEST(XmvVideoCodecTest, DcScalesAndDefaultsFollowTheQuantizerPerPlane) {
  // One intra macroblock, alone in an intra frame or in a predicted frame: luma block 0 and
  // Cb carry DC d0 + 40, Cr d0 - 40, the other luma blocks d0. A flat block's pixels are
  // (DC x scale + 4) / 8. Luma scales by 8 below q 5, else q / 2 + 6; chroma by 8 below q 5,
  // else (q + 1) / 2 + 6, so the two part at odd quantizers; each plane's d0 is
  // (scale / 2 + 1024) / scale. Worked by hand, e.g. q 31: luma 21, d0 49, (89 x 21 + 4) / 8
  // = 234; chroma 22, d0 47, (87 x 22 + 4) / 8 = 239 and (7 x 22 + 4) / 8 = 19.
  struct Case {
    int q, luma, cb, cr;
  };
  const Case cases[] = {{4, 168, 168, 88}, {5, 168, 173, 83},  {6, 173, 173, 83},
                        {7, 173, 178, 78}, {9, 178, 183, 73}, {31, 234, 239, 19}};
  for (const bool predicted : {false, true})
    for (const Case& c : cases) {
      Rig rig(16, 16);
      XmvBitWriter bits;
      const auto q = static_cast<std::uint32_t>(c.q);
      if (predicted) {
        bits.Put(1, 1);
        bits.Put(q, 5);
        bits.Put(0, 2);  // nothing skipped
        bits.Put012(0);  // coded-block-pattern table
        bits.Put012(0);  // run/level tables
        bits.Put(0, 2);  // DC and motion tables 0
        bits.Put(rig.fixture.InterMacroblock(XmvFrameWriter::CbpTable(0, c.q), 0));  // intra, nothing coded
      } else {
        bits.Put(0, 8);
        bits.Put(q, 5);
        bits.Put012(0);  // chroma run/level table
        bits.Put012(0);  // luma run/level table
        bits.Put(0, 1);  // DC table 0
        bits.Put(rig.fixture.IntraCbp(0));
      }
      bits.Put(0, 1);  // no AC prediction
      bits.Put(rig.fixture.Dc(true, 0, 40));
      bits.Put(0, 1);  // positive
      for (int b = 1; b < 4; ++b) bits.Put(rig.fixture.Dc(true, 0, 0));
      bits.Put(rig.fixture.Dc(false, 0, 40));
      bits.Put(0, 1);
      bits.Put(rig.fixture.Dc(false, 0, 40));
      bits.Put(1, 1);  // negative
      rig.Decode(bits.Bytes());
      SCOPED_TRACE((predicted ? "predicted frame, q " : "intra frame, q ") + std::to_string(c.q));
      EXPECT_EQ(rig.Pixel(0, 3, 3), c.luma);
      EXPECT_EQ(rig.Pixel(1, 3, 3), c.cb);
      EXPECT_EQ(rig.Pixel(2, 3, 3), c.cr);
    }
}

// The coefficient picture of one coded intra block, with the plain scan and no AC prediction:
// every code lands at its scan position, dequantized.
TEST(XmvVideoCodecTest, IntraCoefficientCodesWithEveryEscapeLandAtTheirScanPositions) {
  for (int q : {4, 9}) {
    Rig rig(16, 16);
    XmvMacroblock mb;
    for (int b = 0; b < 6; ++b) mb.blocks[b].dc = 100;
    mb.blocks[0].codes = {{0, 3, false, 0}, {2, -13, false, 1}, {0, 12, false, 1}, {17, -2, false, 2},
                          {1, 40, false, 3}, {3, -7, true, 0}};
    XmvFrameWriter::IntraOptions options;
    options.q = q;
    rig.Decode(rig.writer.Intra(options, {mb}));
    // Positions: 1 + 0 = 1; 2 + 2 = 4; 5 + 0 = 5; 6 + 17 = 23; 24 + 1 = 25; 26 + 3 = 29.
    const std::uint8_t* zigzag = rig.fixture.Raw().data() + (0x26CA80 - 0x264400);
    const int k = q % 2 == 1 ? q : q - 1;
    auto dequant = [&](int level) { return level < 0 ? -(2 * q * -level + k) : 2 * q * level + k; };
    std::int16_t c[64] = {};
    const int scale = q < 5 ? 8 : q / 2 + 6;
    c[0] = static_cast<std::int16_t>(100 * scale);
    const std::pair<int, int> placed[] = {{1, 3}, {4, -13}, {5, 12}, {23, -2}, {25, 40}, {29, -7}};
    for (auto [position, level] : placed) c[zigzag[position]] = static_cast<std::int16_t>(dequant(level));
    std::vector<std::uint8_t> section = rig.fixture.Copy();
    CodecTables tables;
    LoadCodecTables(section, tables);
    std::int16_t pixels[64];
    InverseTransform8x8(c, tables.intra, false, pixels);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        ASSERT_EQ(rig.Pixel(0, x, y), std::clamp<int>(pixels[8 * y + x], 0, 255)) << "q " << q << " " << x << "," << y;
  }
}

// Prediction of an 8x8 block from a plane, with the edge pixels repeating outside it.
std::vector<int> ReferencePrediction(const std::vector<std::uint8_t>& plane, int stride, int height, int x, int y,
                                     int hx, int hy, int rounding) {
  auto at = [&](int px, int py) {
    return int{plane[std::clamp(py, 0, height - 1) * stride + std::clamp(px, 0, stride - 1)]};
  };
  std::vector<int> out(64);
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) {
      const int a = at(x + i, y + j), b = at(x + i + 1, y + j), c = at(x + i, y + j + 1), d = at(x + i + 1, y + j + 1);
      const int r = 1 - rounding;
      out[8 * j + i] = hx && hy ? (a + b + c + d + r + 1) >> 2 : hx ? (a + b + r) >> 1 : hy ? (a + c + r) >> 1 : a;
    }
  return out;
}

void ExpectBlock(const Rig& rig, int plane, int bx, int by, const std::vector<int>& want, const char* what) {
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i)
      ASSERT_EQ(rig.Pixel(plane, bx + i, by + j), want[8 * j + i]) << what << " plane " << plane << " at " << bx + i
                                                                    << "," << by + j;
}

TEST(XmvVideoCodecTest, MotionVectorsCopyAverageAndWrap) {
  // One row of three macroblocks over a patterned intra frame; the first row of a slice
  // predicts each vector from its left neighbour: 0 + 63 - 32 = 31, 31 + 41 - 32 = 40,
  // 40 + 60 - 32 = 68, which wraps to 4. Vertical components: 1, 1 + 0 = 1 (both halves),
  // then 1 - 1 = 0.
  Rig rig(48, 16);
  rig.Decode(rig.FlatIntra(LumaPattern, ChromaPattern));
  const std::vector<std::uint8_t> luma = rig.Plane(0), cb = rig.Plane(1);
  std::vector<XmvMacroblock> mbs(3);
  const int escapes[3][2] = {{63, 33}, {41, 32}, {60, 31}};
  for (int i = 0; i < 3; ++i) {
    mbs[i].kind = XmvMacroblock::kInter;
    mbs[i].motionEscape = true;
    mbs[i].escapeX = escapes[i][0];
    mbs[i].escapeY = escapes[i][1];
  }
  XmvFrameWriter::PredictedOptions options;
  rig.Decode(rig.writer.Predicted(options, mbs));
  const int vectors[3][2] = {{31, 1}, {40, 1}, {4, 0}};
  for (int i = 0; i < 3; ++i) {
    const int vx = vectors[i][0], vy = vectors[i][1];
    for (int b = 0; b < 4; ++b) {
      const int bx = 16 * i + (b & 1) * 8, by = (b >> 1) * 8;
      ExpectBlock(rig, 0, bx, by,
                  ReferencePrediction(luma, 48, 16, (vx + 2 * bx) >> 1, (vy + 2 * by) >> 1, vx & 1, vy & 1, 0),
                  "luma");
    }
    const int cx = (vx >> 1) | (vx & 1), cy = (vy >> 1) | (vy & 1);
    ExpectBlock(rig, 1, 8 * i, 0,
                ReferencePrediction(cb, 24, 8, (cx + 16 * i) >> 1, cy >> 1, cx & 1, cy & 1, 0), "chroma");
  }
}

TEST(XmvVideoCodecTest, ChromaVectorsRoundHalfPelsAwayFromWholePixels) {
  // Chroma vector (v >> 1) | (v & 1): 3 -> 1, -3 -> -1, 5 -> 3, -5 -> -3.
  for (auto [v, chroma] : {std::pair{3, 1}, {-3, -1}, {5, 3}, {-5, -3}}) {
    Rig rig(16, 16);
    rig.Decode(rig.FlatIntra(LumaPattern, ChromaPattern));
    const std::vector<std::uint8_t> cb = rig.Plane(1), cr = rig.Plane(2);
    XmvMacroblock mb;
    mb.kind = XmvMacroblock::kInter;
    mb.motionDx = v;
    XmvFrameWriter::PredictedOptions options;
    rig.Decode(rig.writer.Predicted(options, {mb}));
    ExpectBlock(rig, 1, 0, 0, ReferencePrediction(cb, 8, 8, chroma >> 1, 0, chroma & 1, 0, 0), "cb");
    ExpectBlock(rig, 2, 0, 0, ReferencePrediction(cr, 8, 8, chroma >> 1, 0, chroma & 1, 0, 0), "cr");
  }
}

TEST(XmvVideoCodecTest, SkippedRowsCopyAndRoundingAlternates) {
  // Frame 1 intra; frame 2: row 0 intra with new DCs, row 1 skipped whole (skip mode 2);
  // frame 3: both rows half-pel to the right, which rounds down after one predicted frame.
  Rig rig(32, 32);
  rig.Decode(rig.FlatIntra(LumaPattern, ChromaPattern));
  const std::vector<std::uint8_t> first = rig.Plane(0);
  std::vector<XmvMacroblock> mbs(4);
  for (int i = 0; i < 2; ++i)
    for (int b = 0; b < 6; ++b) mbs[i].blocks[b].dc = 40 + 30 * i + b;
  mbs[2].kind = mbs[3].kind = XmvMacroblock::kSkipped;
  XmvFrameWriter::PredictedOptions options;
  options.skipMode = 2;
  options.wholeLines = {0, 1};
  rig.Decode(rig.writer.Predicted(options, mbs));
  for (int x = 0; x < 32; ++x) {
    EXPECT_EQ(rig.Pixel(0, x, 3), 40 + 30 * (x / 16) + (x / 8) % 2);
    for (int y = 16; y < 32; ++y) ASSERT_EQ(rig.Pixel(0, x, y), first[y * 32 + x]);
  }
  const std::vector<std::uint8_t> second = rig.Plane(0);
  std::vector<XmvMacroblock> shifted(4);
  for (auto& mb : shifted) {
    mb.kind = XmvMacroblock::kInter;
    mb.motionEscape = true;
    mb.escapeX = 33;
  }
  // Left prediction in the first row, then the median of (1, 1, 0) in the second.
  shifted[1].escapeX = 32;
  shifted[2].escapeX = 32;
  shifted[3].escapeX = 32;
  options = {};
  rig.Decode(rig.writer.Predicted(options, shifted));
  ExpectBlock(rig, 0, 8, 8, ReferencePrediction(second, 32, 32, 8, 8, 1, 0, 1), "rounded down");
}

TEST(XmvVideoCodecTest, InterResidualsOfEachTransformAddToThePrediction) {
  for (int type = 0; type < 3; ++type) {
    Rig rig(16, 16, kSlices1 | 4);  // adaptive transform
    rig.Decode(rig.FlatIntra([](int, int) { return 120; }, [](int, int, int) { return 128; }));
    XmvMacroblock mb;
    mb.kind = XmvMacroblock::kInter;
    mb.transformMode = 3;  // each block reads its type
    mb.blocks[0].type = type;
    if (type == 0)
      mb.blocks[0].codes = {{0, 4, false, 0}, {3, -2, true, 0}};
    else {
      mb.blocks[0].halves[0] = {{1, 3, true, 0}};
      mb.blocks[0].halves[1] = {{0, -6, false, 0}, {2, 2, true, 3}};
    }
    XmvFrameWriter::PredictedOptions options;
    options.frameTransform = -1;
    rig.Decode(rig.writer.Predicted(options, {mb}));
    std::vector<std::uint8_t> section = rig.fixture.Copy();
    CodecTables tables;
    LoadCodecTables(section, tables);
    const int q = 4, k = 3;
    auto dequant = [&](int level) { return static_cast<std::int16_t>(level < 0 ? -(2 * q * -level + k) : 2 * q * level + k); };
    std::int16_t residual[64] = {};
    if (type == 0) {
      const std::uint8_t* zigzag = rig.fixture.Raw().data() + (0x26CAC0 - 0x264400);
      std::int16_t c[64] = {};
      c[zigzag[0]] = dequant(4);
      c[zigzag[4]] = dequant(-2);
      InverseTransform8x8(c, tables.inter, true, residual);
    } else {
      std::int16_t halves[2][32] = {}, out[32];
      halves[0][1] = dequant(3);
      halves[1][0] = dequant(-6);
      halves[1][3] = dequant(2);
      for (int a = 0; a < 2; ++a) {
        if (type == 1) {
          InverseTransform8x4(halves[a], out);
          for (int i = 0; i < 32; ++i) residual[(4 * a + i / 8) * 8 + i % 8] = out[i];
        } else {
          InverseTransform4x8(halves[a], out);
          for (int i = 0; i < 32; ++i) residual[(i / 4) * 8 + 4 * a + i % 4] = out[i];
        }
      }
    }
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        ASSERT_EQ(rig.Pixel(0, x, y), std::clamp(120 + residual[8 * y + x], 0, 255)) << "type " << type;
    EXPECT_EQ(rig.Pixel(0, 12, 12), 120);
  }
}

TEST(XmvVideoCodecTest, SubPixelFilterModes) {
  // Vector (hx, hy) in half pixels with the shift bit; the filter taps are K1 = 9, K2 = 8.
  struct Case {
    int dx, dy;
    bool shift;
  };
  for (const Case& c : {Case{1, 0, false}, Case{1, 0, true}, Case{0, 1, false}, Case{0, 1, true},
                        Case{1, 1, false}, Case{1, 1, true}}) {
    Rig rig(32, 32, kSlices1 | 1);
    rig.Decode(rig.FlatIntra(LumaPattern, ChromaPattern));
    const std::vector<std::uint8_t> luma = rig.Plane(0);
    std::vector<XmvMacroblock> mbs(4);
    for (auto& mb : mbs) mb.kind = XmvMacroblock::kSkipped;
    mbs[3].kind = XmvMacroblock::kInter;
    mbs[3].motionDx = c.dx;
    mbs[3].motionDy = c.dy;
    mbs[3].sendShift = true;
    mbs[3].shiftBit = c.shift;
    XmvFrameWriter::PredictedOptions options;
    options.skipMode = 1;
    options.filter = true;
    rig.Decode(rig.writer.Predicted(options, mbs));
    auto s = [&](int x, int y) { return int{luma[std::clamp(y, 0, 31) * 32 + std::clamp(x, 0, 31)]}; };
    auto tap = [](int m1, int a, int b, int p2) { return std::clamp(((a + b) * 9 - m1 - p2 + 8) >> 4, 0, 255); };
    auto H = [&](int x, int y) { return tap(s(x - 1, y), s(x, y), s(x + 1, y), s(x + 2, y)); };
    auto V = [&](int x, int y) { return tap(s(x, y - 1), s(x, y), s(x, y + 1), s(x, y + 2)); };
    auto HV = [&](int x, int y) { return tap(H(x, y - 1), H(x, y), H(x, y + 1), H(x, y + 2)); };
    auto avg = [](int a, int b) { return (a + b + 1) >> 1; };
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i) {
        const int x = 16 + i, y = 16 + j;  // block 0 of the last macroblock; whole-pixel part 0
        int want;
        if (c.dy == 0)
          want = c.shift ? avg(H(x, y), s(x + 1, y)) : H(x, y);
        else if (c.dx == 0)
          want = c.shift ? avg(V(x, y), HV(x, y)) : V(x, y);
        else
          want = c.shift ? avg(HV(x, y), V(x + 1, y)) : HV(x, y);
        ASSERT_EQ(rig.Pixel(0, x, y), want) << c.dx << c.dy << c.shift << " at " << i << "," << j;
      }
  }
}

TEST(XmvVideoCodecTest, FramesThatAreNotDecodedLeaveThePicture) {
  Rig rig(32, 32, kSlices1 | 8);  // j-type frames possible
  rig.Decode(rig.FlatIntra(LumaPattern, ChromaPattern));
  const std::vector<std::uint8_t> before = rig.Plane(0);
  XmvFrameWriter::IntraOptions jType;
  jType.jType = true;
  const std::vector<std::uint8_t> frame = rig.writer.Intra(jType, {});
  EXPECT_EQ(rig.codec.DecodeFrame(frame.data(), static_cast<std::uint32_t>(frame.size())), 1);
  // Predicted frames with no slices, or more slices than macroblock rows.
  for (std::uint32_t slices : {0u, 3u}) {
    rig.codec.SetParameters(slices << 6);
    XmvBitWriter bits;
    bits.Put(1, 1);
    bits.Put(4, 5);
    bits.Put(1, 2);
    const std::vector<std::uint8_t> p = bits.Bytes();
    EXPECT_EQ(rig.codec.DecodeFrame(p.data(), 4), 1);
  }
  rig.codec.Swap();
  rig.codec.Swap();
  EXPECT_EQ(rig.Plane(0), before);
}

TEST(XmvVideoCodecTest, DamagedFramesStopAtTheirEnd) {
  // Frames cut short or filled with codes the tables lack end without running past the data.
  Rig rig(64, 64, kSlices1 | 63);
  std::mt19937 rng(3);
  XmvMacroblock mb;
  for (int b = 0; b < 6; ++b) mb.blocks[b].codes = {{0, 1, false, 0}, {1, 1, false, 0}, {2, 2, true, 0}};
  const std::vector<std::uint8_t> whole = rig.writer.Intra({}, std::vector<XmvMacroblock>(16, mb));
  for (std::size_t words = 1; words < whole.size() / 4; words += 3) {
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(words * 4));
    rig.codec.DecodeFrame(cut.data(), static_cast<std::uint32_t>(cut.size()));
  }
  for (int round = 0; round < 50; ++round) {
    std::vector<std::uint8_t> noise(64);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    noise[3] = round % 2 == 0 ? 0x80 : 0x00;
    rig.codec.DecodeFrame(noise.data(), static_cast<std::uint32_t>(noise.size()));
  }
  SUCCEED();
}

TEST(XmvVideoCodecTest, Yuy2OutputStopsAtTheRealWidth) {
  Rig rig(40, 24);
  rig.Decode(rig.FlatIntra(LumaPattern, ChromaPattern));
  const std::uint32_t pitch = 96;
  std::vector<std::uint8_t> out(pitch * 24 + 16, 0xEE);
  rig.codec.ToYuy2(out.data(), pitch);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 40; x += 2) {
      const std::uint8_t* p = &out[y * pitch + 2 * x];
      ASSERT_EQ(p[0], LumaPattern(x / 8, y / 8));
      ASSERT_EQ(p[1], ChromaPattern(1, x / 16, y / 16));
      ASSERT_EQ(p[2], LumaPattern((x + 1) / 8, y / 8));
      ASSERT_EQ(p[3], ChromaPattern(2, x / 16, y / 16));
    }
    for (std::uint32_t b = 80; b < pitch; ++b) ASSERT_EQ(out[y * pitch + b], 0xEE);
  }
  EXPECT_EQ(out[pitch * 24], 0xEE);
}

}  // namespace
}  // namespace xmv
