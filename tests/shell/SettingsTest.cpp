#include "shell/Settings.h"

#include "tests/fixtures/TempDir.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zov::platform;
using zov::fixtures::ReadFileBytes;
using zov::fixtures::TempDir;
using zov::fixtures::WriteFile;

std::string ReadSettingsText(const std::filesystem::path& path) {
  const auto bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(SettingsTest, ReadsTheFirstDiscLine) {
  TempDir dir;
  const auto settings = dir / "settings.ini";
  const std::pair<std::string, std::string> cases[] = {
      {"disc=/games/z.iso\r\n", "/games/z.iso"},
      {"disc=/games/z.iso\n", "/games/z.iso"},
      {"disc=/games/z.iso", "/games/z.iso"},
      {"# note\nwidth=3\r\ndisc=/a\r\ndisc=/b\r\n", "/a"},
      {"Disc=/a\ndisc=/b\n", "/b"},  // the key is case-sensitive
      {" disc=/a\nxdisc=/b\n", ""},  // only at the very start of a line
      {"disc=\ndisc=/b\n", ""},      // the first match wins, even empty
      {"disc\n", ""},
      {"disc=/a\r\r\n", "/a\r"},     // one CR is dropped
      {"disc=/my games/Zentrova ä; $(x) `y` 'q\"\n", "/my games/Zentrova ä; $(x) `y` 'q\""},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    WriteFile(settings, text);
    EXPECT_EQ(ReadSettingsDisc(settings).native(), expected) << text;
  }
  EXPECT_TRUE(ReadSettingsDisc(dir / "missing.ini").empty());
  EXPECT_TRUE(ReadSettingsDisc(dir.Path()).empty());  // a folder, not a file
}

TEST(SettingsTest, GarbageIsIgnored) {
  TempDir dir;
  const auto settings = dir / "settings.ini";
  std::vector<unsigned char> garbage;
  for (int i = 0; i < 70000; ++i) garbage.push_back(static_cast<unsigned char>((i * 7919) >> 3));
  WriteFile(settings, garbage);
  EXPECT_TRUE(ReadSettingsDisc(settings).empty());
  // A value with a NUL would open a shorter name than the one stored.
  WriteFile(settings, std::string("disc=/a\0/b\n", 11));
  EXPECT_TRUE(ReadSettingsDisc(settings).empty());
}

TEST(SettingsTest, WritesOneLineAndCreatesTheFolder) {
  TempDir dir;
  const auto settings = dir / "deep" / "er" / "settings.ini";
  const std::string picked = "/my games/Zentrova ä; $(touch x) `id` 'q\"";
  WriteFile(dir / "deep" / "er" / "settings.ini", "disc=/old\r\nother=1\r\n");
  ASSERT_TRUE(WriteSettingsDisc(settings, Utf8ToPath(picked)));
  EXPECT_EQ(ReadSettingsText(settings), "disc=" + picked + "\r\n");
  EXPECT_EQ(PathToUtf8(ReadSettingsDisc(settings)), picked);

  TempDir fresh;
  const auto created = fresh / "a" / "settings.ini";
  ASSERT_TRUE(WriteSettingsDisc(created, "/x"));
  EXPECT_EQ(ReadSettingsText(created), "disc=/x\r\n");

  EXPECT_FALSE(WriteSettingsDisc(created, std::filesystem::path()));  // nothing to remember
  EXPECT_EQ(ReadSettingsText(created), "disc=/x\r\n");
}

TEST(SettingsTest, AFailureAtAnyStepKeepsTheOldFile) {
  const SettingsWriteStep steps[] = {SettingsWriteStep::Open, SettingsWriteStep::Write, SettingsWriteStep::Sync,
                                     SettingsWriteStep::Close, SettingsWriteStep::Rename};
  for (SettingsWriteStep failing : steps) {
    TempDir dir;
    const auto settings = dir / "settings.ini";
    WriteFile(settings, "disc=/old\r\n");
    EXPECT_FALSE(WriteSettingsDisc(settings, "/new", [&](SettingsWriteStep s) { return s == failing; }))
        << static_cast<int>(failing);
    EXPECT_EQ(ReadSettingsText(settings), "disc=/old\r\n") << static_cast<int>(failing);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(entries, 1) << "temporary file left behind at step " << static_cast<int>(failing);
  }

  // Folder creation errors are ignored: an existing folder still takes the file, a missing one
  // makes the write fail harmlessly.
  auto noFolder = [](SettingsWriteStep s) { return s == SettingsWriteStep::CreateFolder; };
  TempDir dir;
  EXPECT_TRUE(WriteSettingsDisc(dir / "settings.ini", "/new", noFolder));
  EXPECT_EQ(ReadSettingsText(dir / "settings.ini"), "disc=/new\r\n");
  EXPECT_FALSE(WriteSettingsDisc(dir / "missing" / "settings.ini", "/new", noFolder));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

  // A settings path that cannot be written at all.
  WriteFile(dir / "file", "x");
  EXPECT_FALSE(WriteSettingsDisc(dir / "file" / "settings.ini", "/new"));
}

TEST(SettingsTest, LivesInThePerUserDataFolder) {
  // SDL names the per-user data folder from its own copy of XDG_DATA_HOME; point that into a
  // temporary folder so the test leaves the real one alone.
  TempDir dir;
  SDL_Environment* env = SDL_GetEnvironment();
  const char* old = SDL_GetEnvironmentVariable(env, "XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ASSERT_TRUE(SDL_SetEnvironmentVariable(env, "XDG_DATA_HOME", dir.Path().c_str(), true));
  const std::filesystem::path settings = SettingsPath();
  if (old) {
    SDL_SetEnvironmentVariable(env, "XDG_DATA_HOME", saved.c_str(), true);
  } else {
    SDL_UnsetEnvironmentVariable(env, "XDG_DATA_HOME");
  }
  EXPECT_EQ(settings, dir.Path() / "ZentrovaRavlon" / "settings.ini");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "ZentrovaRavlon"));
}

}  // namespace
