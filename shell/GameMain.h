#pragma once
#include <cstdint>
#include <functional>

namespace zov::game::app {
class App;
}

namespace zov::platform {

// What a test may hand the program besides its command line. The program itself passes
// nothing: the performance counter times the frames and the pads are whatever SDL lists.
struct GameRunHooks {
  // Each frame is one game tick: the elapsed counter advances kFrameClockStep ticks of a
  // kFrameClockFrequency clock per frame instead of following the performance counter. The
  // movies keep the same time: a movie moves on by one step of that clock per frame.
  bool frameClock = false;
  // With the frame clock: the ticks each frame carries (2 stands for a 30 fps display).
  int ticksPerFrame = 1;
  // Called once per frame before the pads are polled, with the frame index and the App; a
  // test drives its virtual gamepad from here (and may push a quit event).
  std::function<void(std::uint64_t frame, game::app::App& app)> padScript;
  // The sound hardware runs on the game thread, a tick's worth of output per tick, as when
  // no audio device exists: no device thread renders beside the frames at the wall clock's
  // pace. The sound the game hears back (voices ending, streams completing) is the same.
  bool offlineSound = false;
  // The run begins where the intro leaves, at the front end (IntroContext::skipScreens).
  bool skipIntro = false;

  static constexpr std::uint64_t kFrameClockFrequency = 1000000;
  // A hair over one 60 Hz tick, so that every frame runs exactly one tick; the extra tick
  // each counter tick adds comes to a second tick only after 16666 frames.
  static constexpr std::int64_t kFrameClockStep = 16667;
};

// The whole program: start-up, the main loop and teardown. Returns the exit code (0 normal
// end, 1 a failed start, 2 no game path or a bad option). argv[0] is the program name.
int RunGame(int argc, char** argv, const GameRunHooks& hooks = {});

}  // namespace zov::platform
