#include "gamedata/GameSource.h"

#include "tests/fixtures/ArchiveBuilder.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/XdvdfsImageBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zov::fixtures::ArchiveBuilder;
using zov::fixtures::TempDir;
using zov::fixtures::WriteFile;
using zov::fixtures::XdvdfsImageBuilder;
using zov::platform::GameSource;
using Bytes = std::vector<std::uint8_t>;

Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

Bytes Archive(const std::string& member, const Bytes& bytes) {
  ArchiveBuilder a;
  a.AddFile(member, bytes);
  return a.Build();
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::vector<std::string> Mounted(const GameSource& source) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < source.Archives().Size(); ++i) names.push_back(source.Archives().NameAt(i));
  return names;
}

// A game copy with archives, loose files in nested folders and names in mixed case.
XdvdfsImageBuilder SampleCopy() {
  ArchiveBuilder sys;
  sys.AddFile("levels\\level1\\scene.nif", Pattern(1000, 1));
  sys.AddFile("Shared.txt", Pattern(10, 2));
  sys.AddFile("empty.bin", {});
  ArchiveBuilder numbered;
  numbered.AddFile("shared.txt", Pattern(20, 3));
  numbered.AddFile("sound\\Boom.wav", Pattern(5000, 4));
  XdvdfsImageBuilder copy;
  copy.AddFile("sysNTSC.img", sys.Build());
  copy.AddFile("ZovNTSC00.img", numbered.Build());
  copy.AddFile("default.xbe", Pattern(4096, 5));
  copy.AddFile("Shared.txt", Pattern(30, 6));  // hidden behind the archives
  copy.AddFile("Video/Intro.XMV", Pattern(70000, 7));
  copy.AddFile("scripts/Level1-1.Zul", Pattern(2049, 8));
  copy.AddFile("xbox/dsstdfx.bin", Pattern(2048, 9));
  copy.AddFile("Empty.dat", {});
  copy.AddDirectory("saves/Icons");
  return copy;
}

TEST(GameSourceTest, FolderAndImageReadTheSameBytes) {
  const XdvdfsImageBuilder copy = SampleCopy();
  TempDir dir;
  copy.WriteFolder(dir / "folder");
  ASSERT_TRUE(copy.Write(dir / "game.iso", 0x18300000));
  GameSource folder, image;
  std::string error;
  ASSERT_TRUE(folder.Open((dir / "folder").string(), error)) << error;
  ASSERT_TRUE(image.Open((dir / "game.iso").string(), error)) << error;
  EXPECT_FALSE(folder.IsPal());
  EXPECT_EQ(Mounted(folder), (std::vector<std::string>{"sysNTSC.img", "ZovNTSC00.img"}));
  EXPECT_EQ(Mounted(image), Mounted(folder));

  for (const auto& [path, bytes] : copy.Files()) {
    SCOPED_TRACE(path);
    Bytes a, b;
    ASSERT_TRUE(folder.ReadFile(path, a));
    ASSERT_TRUE(image.ReadFile(path, b));
    EXPECT_EQ(a, b);
    if (path != "Shared.txt") {
      EXPECT_EQ(a, bytes);
    }
  }
  // Archives first: the member of the first archive that holds it, then loose files.
  const std::pair<std::string, Bytes> members[] = {
      {"LEVELS/level1/Scene.nif", Pattern(1000, 1)},
      {"shared.TXT", Pattern(10, 2)},
      {"sound\\boom.wav", Pattern(5000, 4)},
      {"\\video\\intro.xmv", Pattern(70000, 7)},
      {"empty.bin", {}},
  };
  for (const auto& [name, expected] : members) {
    SCOPED_TRACE(name);
    Bytes a{1}, b{1};
    ASSERT_TRUE(folder.ReadFile(name, a));
    ASSERT_TRUE(image.ReadFile(name, b));
    EXPECT_EQ(a, expected);
    EXPECT_EQ(b, expected);
  }
  for (GameSource* source : {&folder, &image}) {
    Bytes out{1, 2};
    EXPECT_FALSE(source->ReadFile("missing.txt", out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(source->ReadFile("saves/icons", out));  // a folder is not a file
    std::uint64_t size = 0;
    EXPECT_FALSE(source->FileSize("sound/boom.wav", size));  // members are no plain files
    ASSERT_TRUE(source->FileSize("VIDEO\\intro.xmv", size));
    EXPECT_EQ(size, 70000u);
    std::uint8_t piece[4];
    ASSERT_TRUE(source->ReadAt("video/intro.xmv", 69996, piece, 4));
    const Bytes movie = Pattern(70000, 7);
    EXPECT_EQ(Bytes(piece, piece + 4), Bytes(movie.end() - 4, movie.end()));
  }
}

TEST(GameSourceTest, MountsTheArchiveSeries) {
  struct Case {
    const char* label;
    std::vector<std::string> files;
    bool pal;
    std::vector<std::string> mounted;
  };
  const Case cases[] = {
      {"NTSC", {"sysNTSC.img", "ZovNTSC00.img", "ZovNTSC01.img"}, false,
       {"sysNTSC.img", "ZovNTSC00.img", "ZovNTSC01.img"}},
      {"sysPAL without numbered PAL", {"sysPAL.img", "ZovNTSC00.img"}, true, {"sysPAL.img", "ZovNTSC00.img"}},
      {"PAL series with a gap", {"ZovPAL00.img", "ZovPAL01.img", "ZovPAL03.img", "ZovNTSC00.img"}, true,
       {"ZovPAL00.img", "ZovPAL01.img"}},
      {"both sys archives", {"sysPAL.img", "sysNTSC.img"}, true, {"sysPAL.img"}},
      {"names in other case", {"SYSNTSC.IMG", "zovntsc00.img"}, false, {"sysNTSC.img", "ZovNTSC00.img"}},
      {"NTSC series starting at 01", {"sysNTSC.img", "ZovNTSC01.img"}, false, {"sysNTSC.img"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    for (const std::string& name : c.files) WriteFile(dir / name, Archive("a.txt", {1}));
    GameSource source;
    std::string error;
    ASSERT_TRUE(source.Open(dir.Path().string(), error)) << error;
    EXPECT_EQ(source.IsPal(), c.pal);
    EXPECT_EQ(Mounted(source), c.mounted);
  }
}

TEST(GameSourceTest, DamagedArchivesAreNotMounted) {
  Bytes tooShort{8, 0, 0};
  Bytes sizeBelowFour{3, 0, 0, 0, 0, 0, 0, 0};
  Bytes sizePastEnd = Archive("a.txt", {1});
  sizePastEnd[1] = 0x10;
  for (const Bytes& damaged : {tooShort, sizeBelowFour, sizePastEnd}) {
    TempDir dir;
    WriteFile(dir / "sysNTSC.img", damaged);
    WriteFile(dir / "ZovNTSC00.img", Archive("a.txt", {1}));
    WriteFile(dir / "ZovNTSC01.img", damaged);
    WriteFile(dir / "ZovNTSC02.img", Archive("a.txt", {1}));
    GameSource source;
    std::string error;
    ASSERT_TRUE(source.Open(dir.Path().string(), error));
    EXPECT_EQ(Mounted(source), (std::vector<std::string>{"ZovNTSC00.img"}));
  }
}

TEST(GameSourceTest, OpenFailures) {
  TempDir dir;
  WriteFile(dir / "empty/readme.txt", std::string("no archives here"));
  WriteFile(dir / "plain.bin", Bytes(100, 0));
  XdvdfsImageBuilder noArchives;
  noArchives.AddFile("default.xbe", {1});
  ASSERT_TRUE(noArchives.Write(dir / "bare.iso"));
  const std::pair<std::string, std::string> cases[] = {
      {"empty", "no game archives (sys*.img / Zov*.img) on the disc"},
      {"bare.iso", "no game archives (sys*.img / Zov*.img) on the disc"},
      {"plain.bin", "not an Xbox disc image (XDVDFS volume descriptor not found)"},
      {"missing.iso", "cannot open (no such file or folder)"},
      {"plain.bin/copy.iso", "cannot open (a part of the path is not a folder)"},
  };
  for (const auto& [name, message] : cases) {
    GameSource source;
    std::string error;
    EXPECT_FALSE(source.Open((dir / name).string(), error)) << name;
    EXPECT_EQ(error, message);
  }
}

// Member and entry words come from the game files: ranges beyond the file that holds them
// fail before anything is sized by them.
TEST(GameSourceTest, RangesBeyondTheirFileFail) {
  TempDir dir;
  Bytes archive = ArchiveBuilder::Block({ArchiveBuilder::FileRecord("huge.bin", 0xFFFFFF00u, 64),
                                         ArchiveBuilder::FileRecord("past.bin", 8, 0xFFFFFFF0u),
                                         ArchiveBuilder::FileRecord("edge.bin", 8, 0)});
  WriteFile(dir / "folder/sysNTSC.img", archive);
  WriteFile(dir / "folder/huge.bin", Bytes(3, 3));
  GameSource source;
  std::string error;
  ASSERT_TRUE(source.Open((dir / "folder").string(), error)) << error;
  Bytes out{1};
  EXPECT_FALSE(source.ReadFile("huge.bin", out));  // the archive decides; the loose file is not tried
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(source.ReadFile("past.bin", out));
  EXPECT_TRUE(source.ReadFile("edge.bin", out));
  EXPECT_EQ(out, Bytes(archive.begin(), archive.begin() + 8));

  // An image whose entry claims more bytes than the image holds.
  Bytes root = XdvdfsImageBuilder::Entry(0, 8, 34, 0xFFFFFFF0u, 0x20, "big.bin");
  const Bytes sys = XdvdfsImageBuilder::Entry(0, 0, 35, static_cast<std::uint32_t>(archive.size()), 0x20, "sysNTSC.img");
  root.resize(32, 0xFF);
  root.insert(root.end(), sys.begin(), sys.end());
  WriteFile(dir / "lying.iso", XdvdfsImageBuilder::RawVolume(33, 2048, {{33, root}, {34, Bytes(100, 4)}, {35, archive}}));
  GameSource image;
  ASSERT_TRUE(image.Open((dir / "lying.iso").string(), error)) << error;
  EXPECT_FALSE(image.ReadFile("big.bin", out));
  EXPECT_TRUE(out.empty());
  std::uint8_t byte;
  EXPECT_TRUE(image.ReadAt("sysNTSC.img", archive.size() - 1, &byte, 1));
  EXPECT_FALSE(image.ReadAt("sysNTSC.img", archive.size(), &byte, 1));
  EXPECT_FALSE(image.ReadAt("sysNTSC.img", ~0ull, &byte, 2));

  // An archive entry that claims a gigabyte, with a directory size to match, is not mounted.
  Bytes bigArchive = archive;
  Put32(bigArchive, 0, 0x40000000u);
  Bytes entries = XdvdfsImageBuilder::Entry(0, 8, 34, 0x40000000u, 0x20, "sysNTSC.img");
  entries.resize(32, 0xFF);
  const Bytes numbered = XdvdfsImageBuilder::Entry(0, 0, 35, static_cast<std::uint32_t>(archive.size()), 0x20, "ZovNTSC00.img");
  entries.insert(entries.end(), numbered.begin(), numbered.end());
  WriteFile(dir / "claims.iso", XdvdfsImageBuilder::RawVolume(33, 2048, {{33, entries}, {34, bigArchive}, {35, archive}}));
  GameSource claims;
  ASSERT_TRUE(claims.Open((dir / "claims.iso").string(), error)) << error;
  EXPECT_EQ(Mounted(claims), (std::vector<std::string>{"ZovNTSC00.img"}));
}

TEST(GameSourceTest, LongNamesSkipTheArchives) {
  const std::string longest = "dir/" + std::string(251, 'n');  // 255 bytes: still looked up
  const std::string tooLong = "dir/" + std::string(252, 'n');  // 256 bytes: never in an archive
  ArchiveBuilder sys;
  sys.AddFile(longest, {1});
  sys.AddFile(tooLong, {1});
  TempDir dir;
  WriteFile(dir / "sysNTSC.img", sys.Build());
  WriteFile(dir / longest, Bytes{2, 2});
  WriteFile(dir / tooLong, Bytes{2, 2});
  GameSource source;
  std::string error;
  ASSERT_TRUE(source.Open(dir.Path().string(), error));
  Bytes out;
  ASSERT_TRUE(source.ReadFile(longest, out));
  EXPECT_EQ(out, (Bytes{1}));
  ASSERT_TRUE(source.ReadFile(tooLong, out));
  EXPECT_EQ(out, (Bytes{2, 2}));
}

}  // namespace
