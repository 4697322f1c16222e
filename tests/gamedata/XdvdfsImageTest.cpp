#include "gamedata/XdvdfsImage.h"

#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/XdvdfsImageBuilder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using zov::fixtures::TempDir;
using zov::fixtures::WriteFile;
using zov::fixtures::XdvdfsImageBuilder;
using zov::platform::CannotOpenText;
using zov::platform::NormalizeDiscPath;
using zov::platform::XdvdfsImage;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kDir = 0x10;
constexpr std::uint8_t kFile = 0x20;

std::set<std::string> Keys(const XdvdfsImage& image) {
  std::set<std::string> keys;
  for (const auto& [key, entry] : image.Entries()) keys.insert(key);
  return keys;
}

Bytes ReadEntry(const XdvdfsImage& image, const std::string& name) {
  const zov::platform::XdvdfsEntry* e = image.Find(name);
  if (!e) return {};
  Bytes out(e->size);
  EXPECT_TRUE(image.Read(e->offset, out.data(), out.size()));
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(XdvdfsImageTest, OpensTheVolumeAtEveryBase) {
  XdvdfsImageBuilder builder;
  builder.AddFile("default.xbe", Bytes(3000, 0x5A));
  builder.AddFile("Media/Sound/Music.wav", {1, 2, 3});
  TempDir dir;
  for (std::uint64_t base : {0ull, 0x18300000ull, 0x0FD90000ull, 0x02080000ull}) {
    SCOPED_TRACE(base);
    ASSERT_TRUE(builder.Write(dir / "game.iso", base));
    XdvdfsImage image;
    std::string error;
    ASSERT_TRUE(image.Open((dir / "game.iso").string(), error)) << error;
    EXPECT_EQ(image.Base(), base);
    EXPECT_EQ(Keys(image), (std::set<std::string>{"default.xbe", "media", "media/sound", "media/sound/music.wav"}));
    EXPECT_GE(image.Find("default.xbe")->offset, base + 0x10000);
    EXPECT_EQ(ReadEntry(image, "default.xbe"), Bytes(3000, 0x5A));
    EXPECT_EQ(ReadEntry(image, "media/sound/music.wav"), (Bytes{1, 2, 3}));
    EXPECT_TRUE(image.Find("media")->directory);
  }
}

TEST(XdvdfsImageTest, AnImageNamedWithoutAFolderIsWrittenInTheCurrentOne) {
  // make_test_copy writes "<folder>.iso" beside the folder it is given, which may be a bare name.
  XdvdfsImageBuilder builder;
  builder.AddFile("default.xbe", Bytes(16, 0x5A));
  TempDir dir;
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const bool written = builder.Write("bare.iso");
  std::filesystem::current_path(was);
  ASSERT_TRUE(written);
  XdvdfsImage image;
  std::string error;
  ASSERT_TRUE(image.Open((dir / "bare.iso").string(), error)) << error;
  EXPECT_EQ(ReadEntry(image, "default.xbe"), Bytes(16, 0x5A));
}

TEST(XdvdfsImageTest, OpenFailures) {
  TempDir dir;
  Bytes noMagic(0x20000, 0);
  Bytes truncated(0x10000, 0);
  for (char c : std::string("MICROSOFT*XBOX*MEDIA")) truncated.push_back(static_cast<std::uint8_t>(c));
  Bytes sevenAfterMagic = truncated;
  sevenAfterMagic.resize(sevenAfterMagic.size() + 7, 0);
  WriteFile(dir / "zero.iso", noMagic);
  WriteFile(dir / "short.iso", truncated);
  WriteFile(dir / "seven.iso", sevenAfterMagic);
  const std::pair<std::string, std::string> cases[] = {
      {"missing.iso", "cannot open (no such file or folder)"},
      {"zero.iso/copy.iso", "cannot open (a part of the path is not a folder)"},
      {"zero.iso", "not an Xbox disc image (XDVDFS volume descriptor not found)"},
      {"short.iso", "truncated volume descriptor"},
      {"seven.iso", "truncated volume descriptor"},
  };
  for (const auto& [name, message] : cases) {
    XdvdfsImage image;
    std::string error;
    EXPECT_FALSE(image.Open((dir / name).string(), error)) << name;
    EXPECT_EQ(error, message);
  }
}

// The path is the caller's to name; the reason is what the player can act on.
TEST(XdvdfsImageTest, CannotOpenSaysWhy) {
  const std::pair<int, std::string> cases[] = {
      {ENOENT, "cannot open (no such file or folder)"},
      {EACCES, "cannot open (permission denied)"},
      {EPERM, "cannot open (permission denied)"},
      {ENOTDIR, "cannot open (a part of the path is not a folder)"},
      {EIO, "cannot open (input/output error)"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(CannotOpenText(number), text) << number;
}

// Damaged and hostile trees end without looping and list what they can.
TEST(XdvdfsImageTest, DamagedTreesEndAndListWhatTheyCan) {
  struct Case {
    const char* label;
    Bytes image;
    std::set<std::string> keys;
  };
  const Case cases[] = {
      {"child position points at itself",
       XdvdfsImageBuilder::RawVolume(33, 2048,
                                     {{33, Concat({XdvdfsImageBuilder::Entry(4, 0, 40, 1, kFile, "a"),
                                                   XdvdfsImageBuilder::Entry(4, 0, 40, 1, kFile, "b")})}}),
       {"a", "b"}},
      {"child positions form a cycle",
       XdvdfsImageBuilder::RawVolume(33, 2048,
                                     {{33, Concat({XdvdfsImageBuilder::Entry(4, 0, 40, 1, kFile, "a"),
                                                   XdvdfsImageBuilder::Entry(0, 8, 40, 1, kFile, "b"),
                                                   XdvdfsImageBuilder::Entry(4, 0, 40, 1, kFile, "c")})}}),
       {"a", "b", "c"}},
      {"directory is itself",
       XdvdfsImageBuilder::RawVolume(33, 2048, {{33, XdvdfsImageBuilder::Entry(0, 0, 33, 2048, kDir, "self")}}),
       {"self"}},
      {"directory is its grandparent",
       XdvdfsImageBuilder::RawVolume(33, 2048,
                                     {{33, XdvdfsImageBuilder::Entry(0, 0, 34, 2048, kDir, "a")},
                                      {34, XdvdfsImageBuilder::Entry(0, 0, 33, 2048, kDir, "up")}}),
       {"a", "a/up"}},
      {"directory larger than the image",
       XdvdfsImageBuilder::RawVolume(33, 2048,
                                     {{33, XdvdfsImageBuilder::Entry(0, 0, 34, 0xFFFFFFF0u, kDir, "huge")},
                                      {34, XdvdfsImageBuilder::Entry(0, 0, 40, 1, kFile, "lost")}}),
       {"huge"}},
      {"root directory past the image",
       XdvdfsImageBuilder::RawVolume(0xFFFFFFFFu, 0xFFFFFFFFu, {}), {}},
      {"filler entry", XdvdfsImageBuilder::RawVolume(33, 2048, {{33, Bytes(2048, 0xFF)}}), {}},
      {"name runs past the directory",
       XdvdfsImageBuilder::RawVolume(33, 16, {{33, XdvdfsImageBuilder::Entry(0, 0, 40, 1, kFile, "abc")}}), {}},
      {"child position past the directory",
       XdvdfsImageBuilder::RawVolume(33, 20, {{33, XdvdfsImageBuilder::Entry(0, 0xFFF0, 40, 1, kFile, "abc")}}),
       {"abc"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(dir / "bad.iso", c.image);
    XdvdfsImage image;
    std::string error;
    ASSERT_TRUE(image.Open((dir / "bad.iso").string(), error)) << error;
    EXPECT_EQ(Keys(image), c.keys);
  }
}

TEST(XdvdfsImageTest, ListsDirectoriesDownToDepth64) {
  XdvdfsImageBuilder builder;
  std::string path;
  for (int depth = 1; depth <= 65; ++depth) {
    path += (depth > 1 ? "/d" : "d") + std::to_string(depth);
    builder.AddFile(path + "/f", {static_cast<std::uint8_t>(depth)});
  }
  TempDir dir;
  ASSERT_TRUE(builder.Write(dir / "deep.iso"));
  XdvdfsImage image;
  std::string error;
  ASSERT_TRUE(image.Open((dir / "deep.iso").string(), error));
  const std::string d64 = path.substr(0, path.rfind('/'));
  EXPECT_NE(image.Find(d64 + "/f"), nullptr);
  EXPECT_NE(image.Find(path), nullptr);
  EXPECT_EQ(image.Find(path + "/f"), nullptr);
}

TEST(XdvdfsImageTest, DirectoriesReadNoMoreThanTheImageHolds) {
  // 1024 directories, each in a sector of its own, each sized to run on over the rest of a
  // 64 MiB image (holes past the written part). Each size passes the image check alone;
  // read whole they are 60 GiB.
  constexpr int kChildren = 1024;
  constexpr std::uint32_t kFirstChild = 48;
  constexpr std::uint64_t kImageSize = 64ull << 20;
  Bytes root;
  for (int i = 0; i < kChildren; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "d%03x", i);
    const auto right = static_cast<std::uint16_t>(i + 1 < kChildren ? 5 * (i + 1) : 0);  // 20-byte entries
    const Bytes entry = XdvdfsImageBuilder::Entry(0, right, kFirstChild + i, 60u << 20, kDir, name);
    ASSERT_EQ(entry.size(), 20u);
    root.insert(root.end(), entry.begin(), entry.end());
  }
  std::vector<std::pair<std::uint32_t, Bytes>> sectors{{33, root}};
  for (int i = 0; i < kChildren; ++i) {
    sectors.push_back({kFirstChild + i, XdvdfsImageBuilder::Entry(0, 0, 40, 1, kFile, "f")});
  }
  TempDir dir;
  WriteFile(dir / "spread.iso", XdvdfsImageBuilder::RawVolume(33, static_cast<std::uint32_t>(root.size()), sectors));
  std::filesystem::resize_file(dir / "spread.iso", kImageSize);

  XdvdfsImage image;
  std::string error;
  ASSERT_TRUE(image.Open((dir / "spread.iso").string(), error)) << error;
  int directories = 0;
  int listedInside = 0;
  for (int i = 0; i < kChildren; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "d%03x", i);
    const zov::platform::XdvdfsEntry* child = image.Find(name);
    directories += child != nullptr && child->directory ? 1 : 0;
    listedInside += image.Find(std::string(name) + "/f") != nullptr ? 1 : 0;
  }
  EXPECT_EQ(directories, kChildren);
  // A directory reads only the bytes its entries can reach (16-bit word positions), and
  // all of them together no more bytes than the image has: the first few hundred are
  // listed, the rest not walked.
  EXPECT_GT(listedInside, kChildren / 8);
  EXPECT_LT(listedInside, kChildren);
}

TEST(XdvdfsImageTest, LookupNormalisesTheName) {
  const std::pair<std::string, std::string> cases[] = {
      {"\\Media\\Sound\\A.WAV", "media/sound/a.wav"},
      {"//media/sound", "media/sound"},
      {"Media//x", "media//x"},
      {"\xC4Name/B", "\xC4name/b"},
      {"", ""},
  };
  for (const auto& [text, normal] : cases) EXPECT_EQ(NormalizeDiscPath(text), normal) << text;

  XdvdfsImageBuilder builder;
  builder.AddFile("Media/Sound/A.wav", {7});
  TempDir dir;
  ASSERT_TRUE(builder.Write(dir / "g.iso"));
  XdvdfsImage image;
  std::string error;
  ASSERT_TRUE(image.Open((dir / "g.iso").string(), error));
  for (const char* name : {"\\MEDIA\\SOUND\\a.wav", "/media/sound/A.WAV", "Media/Sound/A.wav"}) {
    ASSERT_NE(image.Find(name), nullptr) << name;
    EXPECT_EQ(image.Find(name)->size, 1u);
  }
  EXPECT_EQ(image.Find("media\\sound\\b.wav"), nullptr);
}

TEST(XdvdfsImageTest, SameKeyTwiceKeepsTheEntryVisitedLast) {
  // Root "x" with "A" on the left and "a" on the right: the right subtree is walked first,
  // so the left entry is stored last.
  const Bytes root = Concat({XdvdfsImageBuilder::Entry(4, 8, 40, 1, kFile, "x"), XdvdfsImageBuilder::Entry(0, 0, 40, 2, kFile, "A"),
                             XdvdfsImageBuilder::Entry(0, 0, 40, 3, kFile, "a")});
  TempDir dir;
  WriteFile(dir / "dup.iso", XdvdfsImageBuilder::RawVolume(33, 2048, {{33, root}}));
  XdvdfsImage image;
  std::string error;
  ASSERT_TRUE(image.Open((dir / "dup.iso").string(), error));
  ASSERT_NE(image.Find("a"), nullptr);
  EXPECT_EQ(image.Find("a")->size, 2u);
}

}  // namespace
