// Runs the real zov_game binary: the start-up paths that end before a window opens, and a
// start that reaches the frame loop.
#include "tests/fixtures/ArchiveBuilder.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestGameCopy.h"
#include "tests/fixtures/XbeBuilder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct RunResult {
  int exitCode = -1;
  std::string stderrText;
  bool madeDataFolder = false;  // in the temporary home
};

struct RunEnvironment {
  const char* audioDriver = "dummy";
  // With the leak checker on, the OpenGL driver's own allocations are left out.
  bool checkLeaks = false;
  // When given, the quit request waits until this path exists (the program is past the point
  // where SDL takes over the quit signal), then `quitAfterMs` more.
  std::filesystem::path startedWhenExists;
};

// Runs the binary directly (no shell), stdout discarded, stderr captured through a pipe.
// After `quitAfterMs` milliseconds (when not 0) the program is asked to quit as a desktop
// would (SIGTERM).
RunResult RunGame(const std::vector<std::string>& args, int quitAfterMs = 0, const RunEnvironment& env = {}) {
  // The program's per-user folders go to a temporary home, never the user's.
  const zov::fixtures::TempDir home;
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    std::string program = ZOV_GAME_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // No display here: the offscreen driver still makes OpenGL windows. Opening one loads the
    // GL driver, whose own allocations would be reported as leaks at exit.
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    setenv("SDL_AUDIO_DRIVER", env.audioDriver, 1);
    // With the leak checker on, the exit code stays the program's: the report is judged by
    // DriverLeaksOnly.
    setenv("ASAN_OPTIONS", env.checkLeaks ? "detect_leaks=1:exitcode=0" : "detect_leaks=0", 1);
    if (env.checkLeaks) setenv("LSAN_OPTIONS", "suppressions=" ZOV_GL_LEAK_SUPPRESSIONS ":print_suppressions=0", 1);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  RunResult result;
  char buffer[4096];
  bool quitSent = quitAfterMs == 0;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point launched = Clock::now();
  bool started = env.startedWhenExists.empty();
  Clock::time_point startedAt = launched;
  for (;;) {
    pollfd fd{fds[0], POLLIN, 0};
    if (poll(&fd, 1, quitSent ? -1 : 100) == 0) {
      const Clock::time_point now = Clock::now();
      if (!started && (std::filesystem::exists(env.startedWhenExists) || !result.stderrText.empty() ||
                       now - launched > std::chrono::minutes(3))) {
        started = true;
        startedAt = now;
      }
      if (started && now - startedAt >= std::chrono::milliseconds(quitAfterMs)) {
        kill(pid, SIGTERM);
        quitSent = true;
      }
      continue;
    }
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.stderrText.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  // Notes on code paths not yet ported are not part of what a test expects.
  std::string kept;
  std::size_t at = 0;
  while (at < result.stderrText.size()) {
    std::size_t end = result.stderrText.find('\n', at);
    end = end == std::string::npos ? result.stderrText.size() : end + 1;
    if (result.stderrText.compare(at, 19, "NOT PORTED reached:") != 0) kept += result.stderrText.substr(at, end - at);
    at = end;
  }
  result.stderrText = kept;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.madeDataFolder = std::filesystem::is_directory(home / "data" / "ZentrovaRavlon");
  return result;
}

// Takes the leak checker's report out of `text`; true when every leak in it is the OpenGL
// driver's. The driver's own are allocated in its libraries, or in modules it unloads at
// exit, which the checker can no longer name ("<unknown module>"); indirect leaks hang off
// direct ones. A leak of the program's own has a stack of its own frames.
bool DriverLeaksOnly(std::string& text) {
  const std::size_t begin = text.find("\n=================================================================\n==");
  if (begin == std::string::npos || text.find("LeakSanitizer", begin) == std::string::npos) return true;
  const std::size_t summary = text.find("SUMMARY: AddressSanitizer:", begin);
  const std::size_t end = summary == std::string::npos ? text.size() : text.find('\n', summary) + 1;
  const std::string report = text.substr(begin, end - begin);
  text.erase(begin, end - begin);
  static const char* const kDriverMarks[] = {"<unknown module>", "libGLX_mesa", "libEGL_mesa", "libgallium",
                                             "swrast_dri", "libLLVM", "libGLdispatch", "libdrm"};
  std::size_t at = 0;
  while ((at = report.find("Direct leak of", at)) != std::string::npos) {
    const std::size_t blockEnd = std::min(report.find("\n\n", at), report.size());
    const std::string block = report.substr(at, blockEnd - at);
    bool driver = false;
    for (const char* mark : kDriverMarks) driver = driver || block.find(mark) != std::string::npos;
    if (!driver) {
      ADD_FAILURE() << "a leak of the program's own:\n" << block;
      return false;
    }
    at = blockEnd;
  }
  return true;
}

TEST(GameBinaryTest, BadOptionsExitWithTwo) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"game.iso", "--Windowed"}, "unknown option (or its value missing): --Windowed\n"},
      {{"game.iso", "--size"}, "unknown option (or its value missing): --size\n"},
      {{"game.iso", "--size", "0x0"}, "--size takes WxH, each side from 1 to 16384\n"},
      {{"game.iso", "--filter", "cubic"}, "--filter takes linear or nearest\n"},
      {{"game.iso", "--aspect", "16:0"}, "--aspect takes auto, 4:3, 16:9, 16:10, 21:9 or <w>:<h>\n"},
      {{"game.iso", "--render-scale", "20"}, "--render-scale takes auto or a factor from 0.25 to 16\n"},
  };
  for (const auto& [args, message] : cases) {
    RunResult r = RunGame(args);
    EXPECT_EQ(r.exitCode, 2) << args[1];
    EXPECT_EQ(r.stderrText, message);
  }
}

TEST(GameBinaryTest, GameCopyFailuresExitWithOne) {
  using zov::fixtures::ArchiveBuilder;
  using zov::fixtures::WriteFile;
  zov::fixtures::TempDir dir;
  ArchiveBuilder archive;
  archive.AddFile("a.txt", {1});
  WriteFile(dir / "none/readme.txt", std::string("x"));
  WriteFile(dir / "noxbe/sysNTSC.img", archive.Build());
  WriteFile(dir / "badxbe/sysNTSC.img", archive.Build());
  WriteFile(dir / "badxbe/default.xbe", std::string("MZ"));
  const std::pair<std::string, std::string> cases[] = {
      {"none", ": no game archives (sys*.img / Zov*.img) on the disc\n"},
      {"noxbe", ": default.xbe not found (the port needs a Zentrova (Xbox, NTSC-U or PAL) disc image or its extracted "
                "folder)\n"},
      {"badxbe", ": default.xbe: not an XBE file\n"},
  };
  for (const auto& [name, message] : cases) {
    const std::string path = (dir / name).string();
    RunResult r = RunGame({path});
    EXPECT_EQ(r.exitCode, 1) << name;
    EXPECT_EQ(r.stderrText, path + message);
  }
}

// The synthetic copy runs until it is asked to quit, which ends it with 0. What goes wrong on
// the way is said once, and the game plays on.
TEST(GameBinaryTest, TheSyntheticCopyRunsUntilAQuitRequest) {
  // After the window opened: time for the rest of the start and some frames; the run under
  // the leak checker goes on for over 600 frames (under the sanitizers on llvmpipe the game
  // ran about 17 frames a second on a loaded eight-core machine).
  constexpr int kRunMs = 5000;
  constexpr int kLongRunMs = 45000;
  zov::fixtures::TempDir dir;
  ASSERT_TRUE(zov::fixtures::WriteTestGameCopyTo(dir / "copy"));
  zov::fixtures::TestGameCopyOptions scrambled;
  scrambled.scrambledEffectsImage = true;
  ASSERT_TRUE(zov::fixtures::WriteTestGameCopyTo(dir / "scrambled", scrambled));
  zov::fixtures::WriteFile(dir / "saves-file", std::string("not a folder"));
  struct Case {
    const char* name;
    std::string copy;
    std::string saves;
    RunEnvironment env;
    std::string expected;
  };
  // The saves folder appears once the window is open: SDL then turns the quit signal into a
  // quit request.
  const std::filesystem::path savesPath = dir / "saves";
  const std::string saves = savesPath.string();
  const Case cases[] = {
      // Also the leak check: everything the program made is gone at exit.
      {"good copy", "copy", saves, {"dummy", true, savesPath}, ""},
      {"good image", "copy.iso", saves, {"dummy", false, savesPath}, ""},
      {"no audio device", "copy", saves, {"no-such-driver", false, savesPath},
       "audio: SDL_InitSubSystem failed (Audio target 'no-such-driver' not available)\n"
       "audio output unavailable: the sound layer runs offline (silent)\n"},
      {"scrambled effects", "scrambled", saves, {"dummy", false, savesPath},
       "audio: hardware path unavailable (AudioDsp: dsstdfx.bin: descrambling failed (wrong image?)): the game runs "
       "silent\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(savesPath);
    RunResult r = RunGame({(dir / c.copy).string(), "--windowed", "--size", "320x240", "--saves", c.saves},
                          c.env.checkLeaks ? kLongRunMs : kRunMs, c.env);
    EXPECT_TRUE(DriverLeaksOnly(r.stderrText)) << c.name;
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.stderrText;
    EXPECT_EQ(r.stderrText, c.expected) << c.name;
    EXPECT_TRUE(r.madeDataFolder) << c.name;
  }

  // A saves folder that cannot be listed: said once, and the game plays; the path is left
  // as it was.
  const std::string blocked = (dir / "saves-file").string();
  RunResult r = RunGame({(dir / "copy").string(), "--windowed", "--size", "320x240", "--saves", blocked}, kRunMs,
                        {"dummy", false, dir / "never"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.stderrText.rfind("saves: ", 0), 0u) << r.stderrText;
  EXPECT_NE(r.stderrText.find("(saving is off for this run)\n"), std::string::npos) << r.stderrText;
  EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1);
  EXPECT_EQ(zov::fixtures::ReadFileBytes(dir / "saves-file"), std::vector<unsigned char>({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'l', 'd', 'e', 'r'}));
}

}  // namespace
