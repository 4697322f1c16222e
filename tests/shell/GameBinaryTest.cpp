// Runs the real zov_game binary: the start-up paths that end before a window opens, and a
// start that reaches the frame loop.
#include "tests/fixtures/ArchiveBuilder.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/XbeBuilder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct RunResult {
  int exitCode = -1;
  std::string stderrText;
};

// Runs the binary directly (no shell), stdout discarded, stderr captured through a pipe.
// After `quitAfterMs` milliseconds (when not 0) the program is asked to quit as a desktop
// would (SIGTERM).
RunResult RunGame(const std::vector<std::string>& args, int quitAfterMs = 0) {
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
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  RunResult result;
  char buffer[4096];
  bool quitSent = quitAfterMs == 0;
  for (;;) {
    pollfd fd{fds[0], POLLIN, 0};
    if (poll(&fd, 1, quitSent ? -1 : quitAfterMs) == 0) {
      kill(pid, SIGTERM);
      quitSent = true;
      continue;
    }
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.stderrText.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

TEST(GameBinaryTest, BadOptionsExitWithTwo) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"game.iso", "--Windowed"}, "unknown option (or its value missing): --Windowed\n"},
      {{"game.iso", "--size"}, "unknown option (or its value missing): --size\n"},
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

TEST(GameBinaryTest, AGoodCopyDrawsFramesUntilAQuitRequest) {
  using zov::fixtures::WriteFile;
  zov::fixtures::TempDir dir;
  zov::fixtures::ArchiveBuilder archive;
  archive.AddFile("a.txt", {1});
  WriteFile(dir / "good/sysNTSC.img", archive.Build());
  WriteFile(dir / "good/Default.XBE", zov::fixtures::XbeBuilder().PlaceU32(0x20000, 1).Build());
  // A start that fails (no window, no device) ends at once with a message; a good one keeps
  // drawing frames, silently, until it is asked to quit.
  RunResult r = RunGame({(dir / "good").string(), "--windowed", "--size", "320x240"}, 3000);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.stderrText, "");
}

}  // namespace
