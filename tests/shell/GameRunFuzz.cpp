// The whole program on the synthetic game copy, played by a fuzzed pad: each input is one
// run of RunGame, frame by frame on the frame clock, its steps read from the input's bytes
// in order. A step holds a pad state, taps a button, walks the Player towards a point of the
// floor, lets the pad rest, or asks for another level of the copy the way a level's script
// does. The pad changes only between frames.
//
// Beside the sanitizers, every frame: a Player in play has an animation playing (none for
// half a second is a Player stuck with no way to move); and the program makes progress.
// When nothing the player could see has changed for 15 s, the harness nudges the pad (A,
// Start, the stick, B twice) as a player would; 30 s more without a change is a hang.
//
// RunGame runs whole once per input: it opens its window and reads the copy each time, and
// everything it makes goes at its end, so that one run leaves nothing behind for the next.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "app/BreakdownScreen.h"
#include "app/Context.h"
#include "app/MemcardManager.h"
#include "app/MenuMode.h"
#include "app/PauseMenu.h"
#include "characters/Player.h"
#include "scene/NiSequence.h"
#include "shell/App.h"
#include "shell/GameMain.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestGameCopy.h"
#include "tests/shell/HeadlessSdl.h"
#include "tests/shell/ScriptedPad.h"
#include "world/Camera.h"
#include "world/LevelData.h"

namespace {

using zov::game::app::App;
namespace fs = std::filesystem;

// The copy's levels, as a level's script names the next.
constexpr const char* kLevels[] = {"Level1-1", "Level4-1", "Level6-1", "Level6-2", "Level6-3",
                                   "Level6-4", "Level6-5", "Level6-6", "Level6-7"};
// The pad's buttons by the bits of a step.
constexpr SDL_GamepadButton kButtons[] = {
    SDL_GAMEPAD_BUTTON_SOUTH,      SDL_GAMEPAD_BUTTON_EAST,          SDL_GAMEPAD_BUTTON_WEST,
    SDL_GAMEPAD_BUTTON_NORTH,      SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER,
    SDL_GAMEPAD_BUTTON_START,      SDL_GAMEPAD_BUTTON_BACK,          SDL_GAMEPAD_BUTTON_DPAD_UP,
    SDL_GAMEPAD_BUTTON_DPAD_DOWN,  SDL_GAMEPAD_BUTTON_DPAD_LEFT,     SDL_GAMEPAD_BUTTON_DPAD_RIGHT};
constexpr int kButtonCount = static_cast<int>(std::size(kButtons));

constexpr int kFrameBudget = 5000;    // frames of fuzzed steps per run
constexpr int kStuckFrames = 30;      // a Player in play without an animation
constexpr int kNudgeAfter = 900;      // frames without a change before the nudges
constexpr int kHangAfter = 1800;      // frames of nudges without a change

struct PadState {
  std::uint16_t buttons = 0;
  bool leftTrigger = false, rightTrigger = false;
  float stick[2] = {0.0f, 0.0f};  // x right, y forward
  float look[2] = {0.0f, 0.0f};
};

Sint16 Axis(float v) { return static_cast<Sint16>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

void SetPad(SDL_Joystick* joystick, const PadState& pad) {
  for (int i = 0; i < kButtonCount; ++i) SDL_SetJoystickVirtualButton(joystick, kButtons[i], (pad.buttons >> i & 1u) != 0);
  SDL_SetJoystickVirtualAxis(joystick, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, pad.leftTrigger ? 32767 : -32768);
  SDL_SetJoystickVirtualAxis(joystick, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, pad.rightTrigger ? 32767 : -32768);
  SDL_SetJoystickVirtualAxis(joystick, SDL_GAMEPAD_AXIS_LEFTX, Axis(pad.stick[0]));
  SDL_SetJoystickVirtualAxis(joystick, SDL_GAMEPAD_AXIS_LEFTY, Axis(-pad.stick[1]));
  SDL_SetJoystickVirtualAxis(joystick, SDL_GAMEPAD_AXIS_RIGHTX, Axis(pad.look[0]));
  SDL_SetJoystickVirtualAxis(joystick, SDL_GAMEPAD_AXIS_RIGHTY, Axis(-pad.look[1]));
}

// The stick that walks the Player towards (x, z) as the camera shows the floor.
void Steer(App& app, float x, float z, PadState& pad) {
  pad.stick[0] = pad.stick[1] = 0.0f;
  zov::game::Player* p = zov::testing::FirstPlayer(app);
  zov::game::LevelData* level = app.GetCurrentLevelData();
  if (p == nullptr || level == nullptr || !level->CameraRef) return;
  const auto eye = level->CameraRef->GetPosition();
  const auto at = level->CameraRef->GetLookAt();
  float fx = at.x - eye.x, fz = at.z - eye.z;
  const float f = std::hypot(fx, fz);
  const auto foot = p->GetTranslate();
  float dx = x - foot.x, dz = z - foot.z;
  const float d = std::hypot(dx, dz);
  if (!(f > 1e-4f) || !(d > 0.2f)) return;
  fx /= f, fz /= f, dx /= d, dz /= d;
  pad.stick[1] = dx * fx + dz * fz;
  pad.stick[0] = dx * -fz + dz * fx;
}

bool Animating(const zov::game::Player& p) {
  auto playing = [](const zov::ni::NiSequence* s) { return s != nullptr && s->state != zov::ni::NiSequence::kIdle; };
  return playing(p.currentSequence) || playing(p.overlaySequence);
}

std::string Where(App& app) {
  zov::game::LevelData* level = app.GetCurrentLevelData();
  std::string text = "screen '" + (app.current != nullptr ? app.current->name : std::string()) + "', level '" +
                     (level != nullptr ? level->Name : std::string()) + "'";
  text += zov::testing::Playing(app) ? " playing" : " not playing";
  if (app.pauseMenu && app.pauseMenu->open) text += ", paused";
  if (const auto* manager = zov::game::app::GetMemcardManager(app); manager != nullptr && manager->active) {
    text += ", memory-card flow";
  }
  if (app.breakdownScreen && app.breakdownScreen->visible) text += ", breakdown screen";
  if (zov::game::Player* p = zov::testing::FirstPlayer(app)) {
    const auto f = p->GetTranslate();
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, ", Player at (%.2f, %.2f, %.2f), health %.1f", f.x, f.y, f.z, p->health);
    text += buffer;
  }
  return text;
}

[[noreturn]] void Fail(const std::string& what, std::uint64_t frame, App& app) {
  std::fprintf(stderr, "game run, frame %llu: %s; %s\n", static_cast<unsigned long long>(frame), what.c_str(),
               Where(app).c_str());
  std::fflush(stderr);
  std::abort();
}

// What the player could see change: the screen, the level and its state, the menus, the
// Player's place and animation, the camera.
auto Seen(App& app) {
  zov::game::LevelData* level = app.GetCurrentLevelData();
  zov::game::Player* p = zov::testing::FirstPlayer(app);
  const auto* manager = zov::game::app::GetMemcardManager(app);
  auto q = [](float v) { return std::isfinite(v) ? static_cast<long>(std::lround(v * 20.0f)) : 0L; };
  long px = 0, py = 0, pz = 0, cx = 0, cz = 0;
  const void* sequence = nullptr;
  if (p != nullptr) {
    const auto f = p->GetTranslate();
    px = q(f.x), py = q(f.y), pz = q(f.z);
    sequence = p->currentSequence;
  }
  if (level != nullptr && level->CameraRef) {
    cx = q(level->CameraRef->GetPosition().x), cz = q(level->CameraRef->GetPosition().z);
  }
  return std::make_tuple(static_cast<const void*>(app.current), static_cast<const void*>(level),
                         zov::testing::Playing(app), app.pauseMenu && app.pauseMenu->open, zov::game::app::MenuMode,
                         manager != nullptr && manager->active,
                         manager != nullptr && manager->current ? manager->current->stateId : 0u,
                         app.breakdownScreen && app.breakdownScreen->visible, app.moviePlayer != nullptr, px, py, pz,
                         sequence, cx, cz);
}

// One run: the steps read from the input in order, then a quit.
class Run {
 public:
  Run(const std::uint8_t* data, std::size_t size, SDL_Joystick* joystick)
      : data_(data), size_(size), joystick_(joystick) {}

  void Frame(std::uint64_t frame, App& app) {
    Watch(frame, app);
    if (nudging_ >= 0) {
      Nudge();
    } else {
      while (held_.frames <= 0) {
        if (queue_.empty() && !Next(app)) {
          if (trace_ && !quitSent_) {
            std::printf("game run, frame %llu: the steps are over\n", static_cast<unsigned long long>(frame));
          }
          Quit();
          break;
        }
        if (!queue_.empty()) {
          held_ = queue_.front();
          queue_.pop_front();
        }
      }
      --held_.frames;
      pad_ = held_.pad;
      if (held_.toward) Steer(app, held_.target[0], held_.target[1], pad_);
    }
    SetPad(joystick_, pad_);
  }

 private:
  // A pad state held for some frames; one that walks towards a point steers every frame.
  struct Hold {
    PadState pad;
    int frames = 0;
    bool toward = false;
    float target[2] = {0.0f, 0.0f};
  };

  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  float Signed() { return static_cast<float>(static_cast<std::int8_t>(Byte())) / 127.0f; }

  // Reads the next step into the queue; false at the end of the input or the frame budget.
  bool Next(App& app) {
    if (pos_ >= size_ || budget_ <= 0) return false;
    Hold hold;
    switch (Byte() % 6) {
      case 0: {  // buttons and the stick
        const unsigned mask = Byte() | static_cast<unsigned>(Byte()) << 8;
        hold.pad.buttons = static_cast<std::uint16_t>(mask & ((1u << kButtonCount) - 1));
        hold.pad.leftTrigger = (mask & 0x1000u) != 0;
        hold.pad.rightTrigger = (mask & 0x2000u) != 0;
        hold.pad.stick[0] = Signed();
        hold.pad.stick[1] = Signed();
        hold.frames = 1 + Byte();
        break;
      }
      case 1: {  // a tap: down one frame, then up
        hold.pad.buttons = static_cast<std::uint16_t>(1u << (Byte() % kButtonCount));
        hold.frames = 1;
        queue_.push_back(hold);
        hold = Hold{};
        hold.frames = 1 + Byte() % 32;
        break;
      }
      case 2: {  // towards a point of the floor, maybe with buttons held
        hold.toward = true;
        hold.target[0] = Signed() * 24.0f;
        hold.target[1] = Signed() * 24.0f;
        hold.pad.buttons = static_cast<std::uint16_t>(Byte() & 0x3Fu);
        hold.frames = 1 + Byte();
        break;
      }
      case 3: {  // another level, as a level's script asks for it
        const char* name = kLevels[Byte() % std::size(kLevels)];
        zov::game::LevelData* level = app.GetCurrentLevelData();
        if (level != nullptr && level->PendingLevelCallback) level->PendingLevelCallback(name);
        hold.frames = 1;
        break;
      }
      case 4:  // rest
        hold.frames = 1 + Byte();
        break;
      default:  // the look stick
        hold.pad.look[0] = Signed();
        hold.pad.look[1] = Signed();
        hold.frames = 1 + Byte();
        break;
    }
    queue_.push_back(hold);
    for (const Hold& h : queue_) budget_ -= h.frames;
    return true;
  }

  void Quit() {
    pad_ = PadState{};
    held_ = Hold{};
    if (quitSent_) return;
    quitSent_ = true;
    SDL_Event event{};
    event.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&event);
  }

  // What a player tries on a screen that seems stuck: A, Start, the stick, B and B again.
  void Nudge() {
    static constexpr std::uint16_t kA = 1u << 0, kB = 1u << 1, kStart = 1u << 6;
    const int t = nudging_++ % 300;
    pad_ = PadState{};
    if (t < 2) pad_.buttons = kA;
    if (t >= 60 && t < 62) pad_.buttons = kStart;
    if (t >= 120 && t < 180) pad_.stick[1] = 1.0f;
    // B twice: the first may only fold a panel away to the menu under it (which the next A
    // would open again); the second comes once the fold is over.
    if ((t >= 200 && t < 202) || (t >= 260 && t < 262)) pad_.buttons = kB;
  }

  void Watch(std::uint64_t frame, App& app) {
    zov::game::Player* p = zov::testing::FirstPlayer(app);
    const bool inPlay = p != nullptr && zov::testing::Playing(app) && !(app.pauseMenu && app.pauseMenu->open);
    if (inPlay && !Animating(*p)) {
      if (++still_ > kStuckFrames) {
        Fail("the Player has had no animation for " + std::to_string(still_) + " frames", frame, app);
      }
    } else {
      still_ = 0;
    }
    if (inPlay) {
      const auto f = p->GetTranslate();
      if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.z)) Fail("the Player is nowhere", frame, app);
    }
    const auto seen = Seen(app);
    if (trace_ && (std::get<0>(seen) != std::get<0>(lastSeen_) || std::get<1>(seen) != std::get<1>(lastSeen_) ||
                   std::get<2>(seen) != std::get<2>(lastSeen_) || std::get<3>(seen) != std::get<3>(lastSeen_) ||
                   std::get<5>(seen) != std::get<5>(lastSeen_) || std::get<7>(seen) != std::get<7>(lastSeen_))) {
      std::printf("game run, frame %llu: %s\n", static_cast<unsigned long long>(frame), Where(app).c_str());
    }
    if (seen != lastSeen_) {
      lastSeen_ = seen;
      unchanged_ = 0;
      if (nudging_ >= 0) nudging_ = -1;  // the steps go on where they were
      return;
    }
    if (quitSent_) return;
    ++unchanged_;
    if (unchanged_ == kNudgeAfter) nudging_ = 0;
    if (unchanged_ > kNudgeAfter + kHangAfter) {
      Fail("nothing has changed for " + std::to_string(unchanged_) + " frames", frame, app);
    }
  }

  const bool trace_ = std::getenv("GAME_RUN_TRACE") != nullptr;  // prints each change of screen or level
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 1;  // the first byte chose the frame rate
  SDL_Joystick* joystick_;
  std::deque<Hold> queue_;
  Hold held_;
  PadState pad_;
  int budget_ = kFrameBudget;
  bool quitSent_ = false;
  int nudging_ = -1;
  int still_ = 0;
  int unchanged_ = 0;
  decltype(Seen(std::declval<App&>())) lastSeen_{};
};

struct Setup {
  Setup() {
    if (!zov::testing::StartHeadlessSdl()) std::abort();
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    zov::fixtures::TestGameCopyOptions options;
    options.flow.courseLevel = true;
    options.flow.countdownLevel = true;
    copy = zov::testing::WriteSuiteGameCopy(options);
    if (copy == nullptr) std::abort();
  }
  zov::fixtures::TempDir* copy;
  zov::fixtures::TempDir saves;
};

}  // namespace

// The same goes for the check at exit: the driver is loaded and unloaded with each run's
// window, so what it kept is reported from a module no longer mapped, which no suppression
// can name, and the empty input would be written out as a crash.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

// libFuzzer plays an input a second time whenever it ended with more allocations than frees,
// to look for a leak; a run always does (the GL driver and SDL keep what they made for the
// next window), so every input would be played twice. The program's leaks are for the
// suites, whose checks know the driver's; here the check is off unless asked for.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char flag[] = "-detect_leaks=0";
  args.assign(*argv, *argv + *argc);
  for (const char* arg : args) {
    if (std::strncmp(arg, "-detect_leaks=", 14) == 0) return 0;
  }
  args.insert(args.begin() + (args.empty() ? 0 : 1), flag);
  *argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The copy is written once; the save folder is emptied for each run.
  static Setup* setup = new Setup;
  const fs::path saves = setup->saves.Path() / "saves";
  std::error_code ec;
  fs::remove_all(saves, ec);
  zov::testing::ScriptedPad pad;
  Run run(data, size, pad.Joystick());
  zov::platform::GameRunHooks hooks;
  hooks.frameClock = true;
  // The intro is the same for every input: the run begins at the front end it leaves. The
  // sound hardware renders on this thread, a tick's worth a tick, instead of on a device
  // thread racing the frames at the wall clock's pace.
  hooks.skipIntro = true;
  hooks.offlineSound = true;
  hooks.ticksPerFrame = size > 0 && (data[0] & 1) != 0 ? 2 : 1;
  hooks.padScript = [&run](std::uint64_t frame, App& app) { run.Frame(frame, app); };
  // The small window drawn at a quarter of the game's 640 x 480: the frames still go through
  // every draw, on a software rasterizer that would otherwise spend a third of the run on
  // pixels no check looks at.
  std::string args[] = {"zov_game", (*setup->copy / "copy").string(), "--windowed", "--size", "320x240",
                        "--render-scale", "0.25", "--saves", saves.string()};
  char* argv[std::size(args) + 1] = {};
  for (std::size_t i = 0; i < std::size(args); ++i) argv[i] = args[i].data();
  const int code = zov::platform::RunGame(static_cast<int>(std::size(args)), argv, hooks);
  if (code != 0) {
    std::fprintf(stderr, "game run: the program ended with %d\n", code);
    std::abort();
  }
  return 0;
}
