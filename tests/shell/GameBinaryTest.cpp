// Runs the real zov_game binary: the start-up paths that end before a window opens, and a
// start that reaches the frame loop.
#include "tests/fixtures/ArchiveBuilder.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestGameCopy.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/shell/DisplayWindows.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct RunResult {
  int exitCode = -1;
  std::string stderrText;
  bool madeDataFolder = false;  // in the temporary home
  // Processes of the run (the program and what it started) when the quit signal went, and
  // those still there once the program had ended; how long the program took to end.
  int processesAtQuit = 0;
  int processesLeft = 0;
  std::chrono::milliseconds quitToExit{-1};
};

struct RunEnvironment {
  const char* audioDriver = "dummy";
  // With the leak checker on, the OpenGL driver's own allocations are left out.
  bool checkLeaks = false;
  // When given, the quit request waits until this path exists (the program is past the point
  // where SDL takes over the quit signal), then `quitAfterMs` more.
  std::filesystem::path startedWhenExists;
  // When given, the quit request waits until stderr holds this text, then `quitAfterMs` more.
  std::string startedWhenSaid = {};
  // A real X display (":N") to run on instead of the offscreen driver, which has no boxes.
  std::string display = {};
  int quitSignal = SIGTERM;
  // When given, the quit request waits until this holds (and for nothing else above), then
  // `quitAfterMs` more.
  std::function<bool()> startedWhen = {};
  // Called just before the quit signal goes, the program still running.
  std::function<void()> beforeQuit = {};
};

// The processes, zombies aside, of the session `session`.
std::vector<pid_t> SessionProcesses(pid_t session) {
  std::vector<pid_t> found;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::FILE* file = std::fopen((it->path() / "stat").c_str(), "r");
    if (!file) continue;
    char text[1024] = {};
    const std::size_t size = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    // "pid (name) state ppid pgrp session ...": the name may hold spaces and parentheses.
    const char* close = std::strrchr(text, ')');
    char state = 0;
    int parent = 0, group = 0, itsSession = 0;
    if (size == 0 || !close || std::sscanf(close + 1, " %c %d %d %d", &state, &parent, &group, &itsSession) != 4) {
      continue;
    }
    if (itsSession == session && state != 'Z') found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

// Runs the binary directly (no shell), in a session of its own, stdout discarded, stderr
// captured through a pipe. After `quitAfterMs` milliseconds (when not 0) the program is asked
// to quit as a desktop would (SIGTERM, or env.quitSignal); when it has not ended 60 s later,
// it and what it started are killed.
RunResult RunGame(const std::vector<std::string>& args, int quitAfterMs = 0, const RunEnvironment& env = {}) {
  // The program's per-user folders go to a temporary home, never the user's.
  const zov::fixtures::TempDir home;
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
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
    if (env.display.empty()) {
      setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    } else {
      setenv("SDL_VIDEO_DRIVER", "x11", 1);
      setenv("DISPLAY", env.display.c_str(), 1);
    }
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
  bool started = env.startedWhenExists.empty() && !env.startedWhen;
  Clock::time_point startedAt = launched;
  Clock::time_point quitAt = launched;
  int status = 0;
  bool ended = false;
  for (;;) {
    pollfd fd{fds[0], POLLIN, 0};
    if (poll(&fd, 1, quitAfterMs == 0 ? -1 : quitSent ? 20 : 100) != 0) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      result.stderrText.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (quitSent) {
      // A process the program left behind may hold the pipe open: the program's end is what
      // counts.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        result.quitToExit = std::chrono::duration_cast<std::chrono::milliseconds>(now - quitAt);
        break;
      }
      if (now - quitAt > std::chrono::seconds(60)) {
        for (pid_t p : SessionProcesses(pid)) kill(p, SIGKILL);
      }
      continue;
    }
    const bool said = env.startedWhenSaid.empty() ? !result.stderrText.empty()
                                                  : result.stderrText.find(env.startedWhenSaid) != std::string::npos;
    const bool holds = env.startedWhen ? env.startedWhen() : std::filesystem::exists(env.startedWhenExists) || said;
    if (!started && (holds || now - launched > std::chrono::minutes(3))) {
      started = true;
      startedAt = now;
    }
    if (started && now - startedAt >= std::chrono::milliseconds(quitAfterMs)) {
      if (env.beforeQuit) env.beforeQuit();
      result.processesAtQuit = static_cast<int>(SessionProcesses(pid).size());
      kill(pid, env.quitSignal);
      quitSent = true;
      // Taken after beforeQuit, which may run for minutes: the time to end and the time
      // allowed before the kill both count from the signal.
      quitAt = Clock::now();
    }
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
  if (!ended) {
    waitpid(pid, &status, 0);
    if (quitAfterMs != 0) {
      result.quitToExit = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - quitAt);
    }
  }
  // What the program killed on its way out may take a moment to go (a dialog program's own
  // teardown after SIGKILL); what outlives the run is still there after that.
  std::vector<pid_t> left = SessionProcesses(pid);
  for (int wait = 0; wait < 100 && !left.empty(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    left = SessionProcesses(pid);
  }
  result.processesLeft = static_cast<int>(left.size());
  for (pid_t p : left) kill(p, SIGKILL);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.madeDataFolder = std::filesystem::is_directory(home / "data" / "ZentrovaRavlon");
  return result;
}

// An X server of the test's own (Xvfb, on a free display number, with one screen of
// `screen`, "WxHxDepth"), for the boxes the offscreen driver cannot show and for a screen of a
// chosen size. Started() is false when there is no Xvfb.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const char* screen = "800x600x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen,
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display number once it accepts clients.
    std::string number;
    char c = 0;
    pollfd fd{fds[0], POLLIN, 0};
    while (poll(&fd, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool Started() const { return !display_.empty(); }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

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

// A --size that does not read is said in one line and the start goes on, here to a path
// that is not there, which says why it cannot be opened.
TEST(GameBinaryTest, ABadSizeIsSaidAndAMissingPathSaysWhy) {
  zov::fixtures::TempDir dir;
  const std::string missing = (dir / "missing.iso").string();
  const RunResult r = RunGame({missing, "--size", "abc"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.stderrText, "--size abc: takes WxH, each side from 1 to 16384; keeps the size 1280x960 (windowed)\n" +
                              missing + ": cannot open (no such file or folder)\n");
}

// The synthetic copy runs until it is asked to quit, which ends it with 0. What goes wrong on
// the way is said once, and the game plays on.
TEST(GameBinaryTest, TheSyntheticCopyRunsUntilAQuitRequest) {
  // After the window opened: time for the rest of the start and some frames. The run under
  // the leak checker goes on through the intro's screens and movies into the front end: the
  // game's clock is the real one, and the front end came up about 14 s after the start with
  // the sanitizers on two busy cores (a slower machine draws fewer frames of the same screens).
  constexpr int kRunMs = 5000;
  constexpr int kLongRunMs = 30000;
  zov::fixtures::TempDir dir;
  zov::fixtures::TestGameCopyOptions withImage;
  withImage.image = true;
  ASSERT_TRUE(zov::fixtures::WriteTestGameCopyTo(dir / "copy", withImage));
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

// Without a terminal a start-up error opens a box. A quit signal while it is open ends the
// program at once, and the box goes with it: for an error (before SDL is up) as for the saves
// warning (after the window opened, when SDL has its own handlers for these signals).
TEST(GameBinaryTest, AQuitSignalClosesAStartUpBoxAndEndsTheRun) {
  const VirtualDisplay display;
  if (!display.Started()) GTEST_SKIP() << "no Xvfb to show a box on";
  zov::fixtures::TempDir dir;
  ASSERT_TRUE(zov::fixtures::WriteTestGameCopyTo(dir / "copy"));
  zov::fixtures::WriteFile(dir / "saves-file", std::string("not a folder"));
  const std::string missing = (dir / "missing").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string message;  // said before the box opens
  };
  const Case cases[] = {
      {"missing path", {missing}, 1, missing + ": "},
      {"saves warning",
       {(dir / "copy").string(), "--windowed", "--size", "320x240", "--saves", (dir / "saves-file").string()},
       0,
       "saves: "},
  };
  for (const Case& c : cases) {
    for (const int quitSignal : {SIGTERM, SIGINT}) {
      RunEnvironment env;
      env.startedWhenExists = dir / "never";
      env.startedWhenSaid = c.message;
      env.display = display.Display();
      env.quitSignal = quitSignal;
      // The message goes to stderr just before the box opens; the box has this long to map.
      RunResult r = RunGame(c.args, 1500, env);
      const std::string what = std::string(c.name) + (quitSignal == SIGTERM ? " SIGTERM" : " SIGINT");
      EXPECT_GE(r.processesAtQuit, 2) << what << ": no box open";
      EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.stderrText;
      // Unloaded it ends in well under a second (0.2 to 0.7 s, mostly the window's and the
      // device's teardown and the sanitizers' exit); the whole suite on a busy machine has made
      // that over 2 s. Without the fix it waited for the box to be clicked.
      EXPECT_LT(r.quitToExit.count(), 5000) << what;
      EXPECT_EQ(r.processesLeft, 0) << what << ": the box outlived the run";
      EXPECT_NE(r.stderrText.find(c.message), std::string::npos) << what << "\n" << r.stderrText;
    }
  }
}

// On a screen shorter than the default window (1280 x 960), the window opens as the largest
// 4:3 window that fits, centred; a size the player asked for is kept as asked.
TEST(GameBinaryTest, TheDefaultWindowFitsASmallScreen) {
  const VirtualDisplay display("1280x720x24");
  if (!display.Started()) GTEST_SKIP() << "no Xvfb to open a window on";
  zov::fixtures::TempDir dir;
  ASSERT_TRUE(zov::fixtures::WriteTestGameCopyTo(dir / "copy"));
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool placed;  // the position too is the program's
    zov::testing::ShownWindow expected;
  };
  const Case cases[] = {
      {"default", {"--windowed"}, true, {"Zentrova", 160, 0, 960, 720}},
      {"asked for", {"--size", "1280x960"}, false, {"Zentrova", 0, 0, 1280, 960}},
  };
  for (const Case& c : cases) {
    const std::filesystem::path saves = dir / c.name;
    RunEnvironment env;
    env.display = display.Display();
    env.startedWhenExists = saves;  // made once the window is open
    std::vector<zov::testing::ShownWindow> shown;
    // The window shows after the first frame, which may take a while on a loaded machine.
    env.beforeQuit = [&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
      while ((shown = zov::testing::ShownWindows(display.Display())).empty() && std::chrono::steady_clock::now() < until) {
        usleep(100000);
      }
    };
    std::vector<std::string> args = {(dir / "copy").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--saves", saves.string()});
    const RunResult r = RunGame(args, 100, env);
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.stderrText;
    ASSERT_EQ(shown.size(), 1u) << c.name;
    EXPECT_EQ(shown[0].title, c.expected.title) << c.name;
    EXPECT_EQ(shown[0].width, c.expected.width) << c.name;
    EXPECT_EQ(shown[0].height, c.expected.height) << c.name;
    if (c.placed) {
      EXPECT_EQ(shown[0].x, c.expected.x) << c.name;
      EXPECT_EQ(shown[0].y, c.expected.y) << c.name;
    }
  }
}

// The smallest rectangle that holds every pixel of the picture that is not black (title
// empty); all zero when the picture is all black.
zov::testing::ShownWindow PictureBounds(const zov::testing::WindowPicture& picture) {
  int left = picture.width, top = picture.height, right = 0, bottom = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                         static_cast<std::size_t>(x)] == 0) {
        continue;
      }
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x + 1);
      bottom = std::max(bottom, y + 1);
    }
  }
  if (right == 0) return {};
  return {"", left, top, right - left, bottom - top};
}

std::string Describe(const zov::testing::ShownWindow& r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.x) + "," +
         std::to_string(r.y);
}

// True when each edge of `lit` is within `slack` pixels of the same edge of `expected`.
bool Near(const zov::testing::ShownWindow& lit, const zov::testing::ShownWindow& expected, int slack) {
  return std::abs(lit.x - expected.x) <= slack && std::abs(lit.y - expected.y) <= slack &&
         std::abs(lit.x + lit.width - expected.x - expected.width) <= slack &&
         std::abs(lit.y + lit.height - expected.y - expected.height) <= slack;
}

// A window given a new size shows the whole frame in it, letterboxed: the largest picture of
// the game's shape that fits, centred, black bars on the two other sides. Before, the
// window's picture stayed cut to the size the window was made at. The main menu's 4:3 frame
// reaches all four of its edges, so there the picture's lit pixels span the letterboxed
// rectangle. A fullscreen start with the automatic aspect takes the screen's shape, though
// the window is made at a 4:3 size and takes the screen only when it shows. Every run ends
// promptly on the quit signal, however long the checks before it took.
TEST(GameBinaryTest, AResizedWindowShowsTheWholeFrame) {
  const VirtualDisplay display("1280x720x24");
  if (!display.Started()) GTEST_SKIP() << "no Xvfb to open a window on";
  zov::fixtures::TempDir dir;
  ASSERT_TRUE(zov::fixtures::WriteTestGameCopyTo(dir / "copy"));
  struct Step {
    int width, height;  // the window's new size, placed at the screen's corner
    zov::testing::ShownWindow picture;
    int slack = 0;  // pixels an edge of the lit area may miss by
  };
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      // The frame is 640 x 480: wider windows get bars left and right, taller ones above and
      // below, also when the window shrinks.
      {"windowed",
       {"--windowed", "--size", "640x480"},
       {{1280, 720, {"", 160, 0, 960, 720}}, {700, 700, {"", 0, 87, 700, 525}}, {400, 400, {"", 0, 50, 400, 300}}}},
      // The default start, fullscreen, on a 16:9 screen: the frame is 854 x 480 and fills it
      // (the menu leaves its first column dark at that width); laid out at 4:3 it would stand
      // at 960 x 720 between bars.
      {"fullscreen, automatic aspect", {"--aspect", "auto"}, {{1280, 720, {"", 0, 0, 1280, 720}, 1}}},
  };
  for (const Case& c : cases) {
    const std::filesystem::path saves = dir / "saves";
    std::filesystem::remove_all(saves);
    RunEnvironment env;
    env.display = display.Display();
    env.startedWhenExists = saves;  // made once the window is open
    std::vector<zov::testing::ShownWindow> seen;
    env.beforeQuit = [&] {
      // The window shows after the first frame, which may take a while on a loaded machine;
      // so may the frames after each resize.
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
      while (zov::testing::ShownWindows(display.Display()).empty() && std::chrono::steady_clock::now() < until) {
        usleep(100000);
      }
      for (const Step& step : c.steps) {
        zov::testing::ShownWindow bounds;
        until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do {
          // Placed again while it has another size: the program's own placement when the
          // window shows may come after the first.
          const zov::testing::WindowPicture picture = zov::testing::ShownPicture(display.Display(), "Zentrova");
          if (picture.width != step.width || picture.height != step.height) {
            if (!zov::testing::PlaceWindow(display.Display(), "Zentrova", 0, 0, step.width, step.height)) break;
          } else {
            bounds = PictureBounds(picture);
          }
          usleep(100000);
        } while (!Near(bounds, step.picture, step.slack) && std::chrono::steady_clock::now() < until);
        seen.push_back(bounds);
      }
    };
    std::vector<std::string> args = {(dir / "copy").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--saves", saves.string()});
    const RunResult r = RunGame(args, 100, env);
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.stderrText;
    EXPECT_LT(r.quitToExit.count(), 5000) << c.name;
    ASSERT_EQ(seen.size(), c.steps.size()) << c.name << ": the window was not there to resize";
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_TRUE(Near(seen[i], c.steps[i].picture, c.steps[i].slack))
          << c.name << ": the picture in a " << c.steps[i].width << "x" << c.steps[i].height << " window is "
          << Describe(seen[i]) << ", not " << Describe(c.steps[i].picture);
    }
  }
}

// Started without a game path and with nothing to find, the game opens the file chooser. A
// quit signal while it is open ends the chooser, everything it started, and the run, which
// ends as on any quit request.
TEST(GameBinaryTest, AQuitSignalEndsTheFileChooserAndTheRun) {
  const VirtualDisplay display;
  if (!display.Started()) GTEST_SKIP() << "no Xvfb to show the chooser on";
  for (const int quitSignal : {SIGTERM, SIGINT}) {
    const std::string what = quitSignal == SIGTERM ? "SIGTERM" : "SIGINT";
    RunEnvironment env;
    env.display = display.Display();
    env.quitSignal = quitSignal;
    std::vector<zov::testing::ShownWindow> shown;
    env.startedWhen = [&] { return !(shown = zov::testing::ShownWindows(display.Display())).empty(); };
    const RunResult r = RunGame({}, 500, env);
    ASSERT_EQ(shown.size(), 1u) << what << ": no chooser shown\n" << r.stderrText;
    EXPECT_EQ(shown[0].title, "Select your Zentrova (Xbox) disc image") << what;
    EXPECT_GE(r.processesAtQuit, 3) << what << ": the game, the chooser's process and the chooser program";
    EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.stderrText;
    // Without the fix the chooser stayed open and the game waited for it.
    EXPECT_LT(r.quitToExit.count(), 5000) << what;
    EXPECT_EQ(r.processesLeft, 0) << what << ": the chooser outlived the run";
    EXPECT_EQ(r.stderrText.find("usage:"), std::string::npos) << what << "\n" << r.stderrText;
  }
}

}  // namespace
