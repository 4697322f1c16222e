#include "render/xd3d/TextureFormats.h"

#include <gtest/gtest.h>

#include "tests/render/RenderTestXbe.h"

namespace {

using namespace zov::render::xd3d;

TEST(TextureFormatsTest, BitsPerTexelFixedCodesAndExecutableTable) {
  const zov::fixtures::RenderTables& tables = zov::render::test::LoadRenderXbe();
  struct Case {
    std::uint32_t format;
    std::uint32_t bits;
  };
  // Fixed whatever the table says (the typical table holds class 2 at 12, 14, 15 and 36).
  for (const Case& c : {Case{12, 4}, Case{14, 8}, Case{15, 8}, Case{36, 16}, Case{102, 32}, Case{0xFFFFFFFF, 32}}) {
    EXPECT_EQ(BitsPerTexel(c.format), c.bits) << c.format;
  }
  // Table classes: 0 is 8 bits, 1 is 16, anything else 32; codes past the table read 0.
  for (const Case& c : {Case{0, 8}, Case{5, 16}, Case{6, 32}, Case{11, 8}, Case{30, 32}, Case{101, 8}}) {
    EXPECT_EQ(BitsPerTexel(c.format), c.bits) << c.format;
  }
  EXPECT_EQ(tables.texelSizeClasses[12], 2);
}

TEST(TextureFormatsTest, SurfaceSizes) {
  zov::render::test::LoadRenderXbe();
  struct Case {
    std::uint32_t format, width, height;
    std::uint64_t bytes;
  };
  const Case cases[] = {
      {12, 2, 2, 8},          // one DXT1 block
      {14, 5, 4, 32},         // two DXT3 blocks
      {15, 0, 0, 16},         // never less than one block
      {12, 256, 128, 16384},  // 64 x 32 blocks of 8
      {6, 4, 2, 32},          {5, 4, 2, 16},  {36, 720, 480, 691200},
      {6, 0, 3, 12},          // sides below 1 count as 1
      {6, 4096, 4096, 67108864},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SurfaceSize(c.format, c.width, c.height), c.bytes) << c.format << " " << c.width << "x" << c.height;
  }
  // Level offsets: a 4 x 4 A8R8G8B8 chain is 64 + 16, then 1 x 1 levels of 4 bytes each.
  EXPECT_EQ(LevelOffset(6, 4, 4, 0), 0u);
  EXPECT_EQ(LevelOffset(6, 4, 4, 2), 80u);
  EXPECT_EQ(LevelOffset(6, 4, 4, 5), 92u);
  EXPECT_EQ(LevelOffset(6, 4, 4, 0xFFFFFFFF), 80 + 4 * std::uint64_t{0xFFFFFFFD});
}

TEST(TextureFormatsTest, SwizzledFormats) {
  for (std::uint32_t format = 0; format < 70; ++format) {
    const bool expected = format <= 7 || format == 25 || format == 26 || (format >= 40 && format <= 45) ||
                          format == 50 || (format >= 56 && format <= 60);
    EXPECT_EQ(IsSwizzledFormat(format), expected) << format;
  }
}

TEST(TextureFormatsTest, SwizzleIndexInterleavesXThenY) {
  struct Case {
    std::uint32_t x, y, width, height, index;
  };
  const Case cases[] = {
      {1, 0, 4, 2, 1}, {0, 1, 4, 2, 2}, {1, 1, 4, 2, 3}, {2, 0, 4, 2, 4}, {3, 1, 4, 2, 7},
      // Once the shorter side runs out of bits, the longer one takes every further bit.
      {0, 3, 2, 8, 6}, {1, 7, 2, 8, 15}, {7, 0, 8, 1, 7},
      {5, 6, 8, 8, 0b111001},  // x = 101, y = 110 -> y2 x2 y1 x1 y0 x0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SwizzledTexelIndex(c.x, c.y, c.width, c.height), c.index)
        << "(" << c.x << "," << c.y << ") in " << c.width << "x" << c.height;
  }
  // Every texel of a 16 x 4 level gets its own index inside the level.
  std::vector<bool> seen(64);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      const std::uint32_t i = SwizzledTexelIndex(x, y, 16, 4);
      ASSERT_LT(i, 64u);
      EXPECT_FALSE(seen[i]);
      seen[i] = true;
    }
  }
}

}  // namespace
