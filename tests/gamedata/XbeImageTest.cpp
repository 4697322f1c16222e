#include "gamedata/XbeImage.h"

#include "tests/fixtures/XbeBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using zov::fixtures::XbeBuilder;
using zov::platform::kAcceptedXbeBuilds;
using zov::platform::kNtscUXbeBuild;
using zov::platform::kPalXbeBuild;
using zov::platform::XbeImage;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kCheatTexts = 0x2D615C;
constexpr std::uint32_t kAnimationNames = 0x2D6228;
constexpr std::uint32_t kTexelTable = 0x158864;

std::string LoadError(Bytes file) {
  XbeImage image;
  std::string error;
  EXPECT_FALSE(image.Load(std::move(file), &error));
  EXPECT_TRUE(image.bytes.empty());
  return error;
}

void PutXbe32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Game content in both builds: cheat texts for all 22 cheats, animation names, data in the
// moved part and below it, and the texel table.
XbeBuilder GameContent() {
  XbeBuilder xbe;
  for (std::uint32_t n = 0; n < 22; ++n) {
    const std::uint32_t text = 0x2E0000 + n * 0x20;
    xbe.PlaceU32(kCheatTexts + 8 * n, text).PlaceU32(kCheatTexts + 8 * n + 4, n);
    xbe.PlaceString(text, "cheat" + std::to_string(n) + "=1");
  }
  xbe.PlaceU32(kAnimationNames, 0x2F0000).PlaceString(0x2F0000, "Run");
  xbe.PlaceU32(kAnimationNames + 4, 0x200000).PlaceString(0x200000, "Below");
  Bytes texel(64);
  for (int i = 0; i < 64; ++i) texel[i] = static_cast<std::uint8_t>(i * 3 + 1);
  xbe.Place(kTexelTable, texel);
  xbe.AddSection(0x11000, Bytes(0x100, 0x90), 0x2000, ".text");
  return xbe;
}

TEST(XbeImageTest, BothBuildsReadTheSame) {
  const XbeBuilder content = GameContent();
  XbeImage ntsc, pal;
  std::string error;
  ASSERT_TRUE(ntsc.Load(content.Build(), &error)) << error;
  ASSERT_TRUE(pal.Load(content.BuildPalTwin(), &error)) << error;
  EXPECT_FALSE(ntsc.IsPal());
  EXPECT_TRUE(pal.IsPal());
  for (const XbeImage* image : {&ntsc, &pal}) {
    SCOPED_TRACE(image->IsPal() ? "PAL" : "NTSC-U");
    for (std::uint32_t n = 0; n < 22; ++n) {
      EXPECT_EQ(std::string(image->CStringAt(image->U32At(kCheatTexts + 8 * n))), "cheat" + std::to_string(n) + "=1") << n;
    }
    EXPECT_STREQ(image->CStringAt(image->U32At(kAnimationNames)), "Run");
    EXPECT_STREQ(image->CStringAt(image->U32At(kAnimationNames + 4)), "Below");
    EXPECT_EQ(image->ByteAt(kTexelTable + 63), 190);
    EXPECT_EQ(image->U32At(0x11000), 0x90909090u);
  }
  // The held section headers carry the NTSC-U addresses too.
  bool found = false;
  for (std::uint32_t i = 0; i < pal.Sections().size(); ++i) {
    const std::size_t h = XbeBuilder::kSectionHeadersOffset + i * XbeBuilder::kSectionHeaderSize + 4;
    const std::uint32_t address = pal.bytes[h] | pal.bytes[h + 1] << 8 | pal.bytes[h + 2] << 16 | pal.bytes[h + 3] << 24;
    EXPECT_EQ(address, pal.Sections()[i].address);
    found |= address == 0x2E0000;
  }
  EXPECT_TRUE(found);
}

TEST(XbeImageTest, RefusedFiles) {
  const auto& ntsc = kAcceptedXbeBuilds[kNtscUXbeBuild];
  const auto& pal = kAcceptedXbeBuilds[kPalXbeBuild];
  char expected[240];
  std::snprintf(expected, sizeof expected,
                "default.xbe: not a Zentrova (Xbox) build the port knows (title id %08X, region %X, time stamp %08X; "
                "expected NTSC-U %08X, %X, %08X or PAL %08X, %X, %08X)",
                ntsc.titleId, 1u, ntsc.timeStamp, ntsc.titleId, 1u, ntsc.timeStamp, pal.titleId, 4u, pal.timeStamp);
  const std::string wrongBase = expected;

  Bytes good = XbeBuilder().PlaceU32(0x20000, 1).Build();
  Bytes short511 = good;
  short511.resize(511);
  Bytes badMagic = good;
  badMagic[3] = 'X';
  auto withSectionCount = [&](std::uint32_t count) {
    Bytes b = good;
    PutXbe32(b, 0x11C, count);
    return b;
  };
  auto withFirstSection = [&](std::size_t field, std::uint32_t value) {
    Bytes b = good;
    PutXbe32(b, XbeBuilder::kSectionHeadersOffset + field, value);
    return b;
  };
  Bytes headersBelowBase = good;
  PutXbe32(headersBelowBase, 0x120, 0x100);
  Bytes sixtyFive;
  {
    XbeBuilder many;
    for (std::uint32_t i = 0; i < 65; ++i) many.AddSection(0x20000 + i * 0x100, Bytes(4, 1));
    sixtyFive = many.Build();
  }
  Bytes palNoTables = XbeBuilder(kAcceptedXbeBuilds[kPalXbeBuild]).PlaceU32(0x20000, 1).Build();
  XbeBuilder palTablesOnly(kAcceptedXbeBuilds[kPalXbeBuild]);
  for (const auto& t : zov::platform::kPalPointerTables) palTablesOnly.Place(t.address - 0xA0, Bytes(t.length, 0));
  Bytes palNoTexel = palTablesOnly.Build();
  // The cheat text entries 8 to 21 lie beyond the 64 bytes of the old table: a PAL file
  // that lacks them is refused like any other table.
  XbeBuilder palShortCheats(kAcceptedXbeBuilds[kPalXbeBuild]);
  for (const auto& t : zov::platform::kPalPointerTables) {
    if (t.address != 0x2D619C) palShortCheats.AddSection(t.address - 0xA0, Bytes(t.length, 0));
  }
  palShortCheats.Place(0x1587D4, Bytes(64, 0)).Place(0x158864, Bytes(64, 0));

  const std::pair<const char*, std::pair<Bytes, std::string>> cases[] = {
      {"511 bytes", {short511, "default.xbe: not an XBE file"}},
      {"bad magic", {badMagic, "default.xbe: not an XBE file"}},
      {"base 0x11000", {XbeBuilder().SetBaseAddress(0x11000).PlaceU32(0x20000, 1).Build(), wrongBase}},
      {"title id", {XbeBuilder().SetTitleId(ntsc.titleId + 1).Build(), ""}},
      {"region", {XbeBuilder().SetRegion(0x2).Build(), ""}},
      {"time stamp", {XbeBuilder().SetTimeStamp(ntsc.timeStamp + 1).Build(), ""}},
      {"PAL region on the NTSC-U stamp", {XbeBuilder().SetRegion(0x4).Build(), ""}},
      {"no sections", {withSectionCount(0), "default.xbe: damaged section table"}},
      {"65 sections", {sixtyFive, "default.xbe: damaged section table"}},
      {"headers past the file", {withSectionCount(64), "default.xbe: damaged section table"}},
      {"headers below the base", {headersBelowBase, "default.xbe: damaged section table"}},
      {"raw size above virtual size", {withFirstSection(0x08, 3), "default.xbe: damaged section table"}},
      {"raw data past the file", {withFirstSection(0x0C, static_cast<std::uint32_t>(good.size()) - 3), "default.xbe: damaged section table"}},
      {"raw address wraps", {withFirstSection(0x0C, 0xFFFFFFFEu), "default.xbe: damaged section table"}},
      {"PAL without pointer tables", {palNoTables, "default.xbe: PAL build: a pointer table outside the image"}},
      {"PAL without cheat entries 8-21", {palShortCheats.Build(), "default.xbe: PAL build: a pointer table outside the image"}},
      {"PAL without the texel table", {palNoTexel, "default.xbe: PAL build: a .text table outside the image"}},
  };
  for (const auto& [label, c] : cases) {
    SCOPED_TRACE(label);
    const std::string error = LoadError(c.first);
    if (c.second.empty()) {
      EXPECT_EQ(error.rfind("default.xbe: not a Zentrova (Xbox) build the port knows (title id ", 0), 0u) << error;
    } else {
      EXPECT_EQ(error, c.second);
    }
  }
  XbeImage image;
  EXPECT_FALSE(image.Load(short511, nullptr));
}

TEST(XbeImageTest, ReadsByAddress) {
  XbeBuilder xbe;
  Bytes first(16);
  for (int i = 0; i < 16; ++i) first[i] = static_cast<std::uint8_t>(0xA0 + i);
  xbe.AddSection(0x30000, first, 0x100);                      // 16 bytes held, 240 zero-filled
  xbe.AddSection(0x3000D, {0x11, 0x22, 0x33, 0x44, 0x55});    // maps the first section's last bytes again
  xbe.AddSection(0x40000, {'a', 'b', 'c'});                   // no NUL before the end
  xbe.AddSection(0x50000, {'x', 'y', 0, 'z'});
  XbeImage image;
  std::string error;
  ASSERT_TRUE(image.Load(xbe.Build(), &error)) << error;

  EXPECT_EQ(image.ByteAt(0x30000), 0xA0);
  EXPECT_EQ(image.ByteAt(0x3000F), 0xAF);                     // the first section decides
  EXPECT_EQ(image.U32At(0x3000C), 0xAFAEADACu);
  EXPECT_EQ(image.U32At(0x3000D), 0x44332211u);               // 3 bytes left: the later section
  EXPECT_EQ(image.U32At(0x3000F), 0u);                        // 1 and 3 bytes left
  EXPECT_EQ(image.ByteAt(0x30010), 0x44);
  EXPECT_EQ(image.ByteAt(0x30020), 0);                        // zero-filled tail
  EXPECT_EQ(image.U32At(0x30020), 0u);
  EXPECT_EQ(image.ByteAt(0x2FFFF), 0);
  EXPECT_EQ(image.U32At(0x40000), 0u);                        // 3 bytes only
  EXPECT_STREQ(image.CStringAt(0x40000), "");
  EXPECT_STREQ(image.CStringAt(0x50000), "xy");
  EXPECT_STREQ(image.CStringAt(0x50003), "");
  EXPECT_STREQ(image.CStringAt(0xFFFFFFFFu), "");
  EXPECT_EQ(image.U32At(0xFFFFFFFEu), 0u);
}

TEST(XbeImageTest, PalPointersAndSectionsMoveOnlyInsideTheRange) {
  XbeBuilder xbe(kAcceptedXbeBuilds[kPalXbeBuild]);
  for (const auto& t : zov::platform::kPalPointerTables) xbe.Place(t.address - 0xA0, Bytes(t.length, 0));
  xbe.Place(0x1587D4, Bytes(64, 7)).Place(0x158864, Bytes(64, 0));
  // The first words of one table, at its PAL address.
  const std::uint32_t table = 0x26C9D8;
  xbe.PlaceU32(table - 0xA0, 0x2342C0).PlaceU32(table - 0xA0 + 4, 0x31A2F7);
  xbe.PlaceU32(table - 0xA0 + 8, 0x31A2F8).PlaceU32(table - 0xA0 + 12, 0x2342BF);
  xbe.AddSection(0x2342BF, {0x42});
  xbe.AddSection(0x2342C0, {0x43});
  XbeImage image;
  std::string error;
  ASSERT_TRUE(image.Load(xbe.Build(), &error)) << error;
  EXPECT_EQ(image.U32At(table), 0x234360u);
  EXPECT_EQ(image.U32At(table + 4), 0x31A397u);
  EXPECT_EQ(image.U32At(table + 8), 0x31A2F8u);
  EXPECT_EQ(image.U32At(table + 12), 0x2342BFu);
  EXPECT_EQ(image.ByteAt(0x2342BF), 0x42);
  EXPECT_EQ(image.ByteAt(0x234360), 0x43);
  EXPECT_EQ(image.ByteAt(0x2342C0), 0);
  EXPECT_EQ(image.ByteAt(0x158864), 7);
  EXPECT_EQ(image.ByteAt(0x1587D4), 7);
}

// The only test of this program that touches the process-wide image.
TEST(XbeImageTest, ProcessImageLoadsOnce) {
  std::string error;
  EXPECT_FALSE(zov::platform::LoadXbeImage(Bytes(100, 0), &error));
  EXPECT_EQ(error, "default.xbe: not an XBE file");
  EXPECT_TRUE(zov::platform::GetXbeImage().bytes.empty());

  ASSERT_TRUE(zov::platform::LoadXbeImage(GameContent().BuildPalTwin(), &error)) << error;
  const Bytes held = zov::platform::GetXbeImage().bytes;
  EXPECT_FALSE(zov::platform::LoadXbeImage(GameContent().Build(), &error));
  EXPECT_EQ(error, "default.xbe: already loaded");
  EXPECT_TRUE(zov::platform::GetXbeImage().IsPal());
  EXPECT_EQ(zov::platform::GetXbeImage().bytes, held);
  // The same executable again (a second start in one process) is no error: a PAL file
  // is compared as read, not as relocated.
  EXPECT_TRUE(zov::platform::LoadXbeImage(GameContent().BuildPalTwin(), &error)) << error;
  EXPECT_EQ(zov::platform::GetXbeImage().bytes, held);
  EXPECT_STREQ(zov::platform::GetXbeImage().CStringAt(zov::platform::GetXbeImage().U32At(kCheatTexts + 8 * 21)), "cheat21=1");
}

}  // namespace
