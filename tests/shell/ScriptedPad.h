#pragma once
// The program in process for tests: a gamepad on SDL's virtual joystick driver that a list
// of steps drives a frame at a time through RunGame's hooks, and the questions the steps ask
// of the App.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/FlowState.h"
#include "app/FrontendSceneContext.h"
#include "app/MemcardManager.h"
#include "characters/Player.h"
#include "shell/App.h"
#include "shell/GameMain.h"
#include "shell/LogicalScreen.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestGameCopy.h"
#include "world/LevelData.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"

namespace zov::testing {

using game::app::App;

// A gamepad on SDL's virtual joystick driver, driven a frame at a time by a list of steps.
// Each step runs once per frame until it reports done; the program then polls the pad.
class ScriptedPad {
 public:
  using Step = std::function<bool(App&)>;

  ScriptedPad() {
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = "scripted pad";
    id_ = SDL_AttachVirtualJoystick(&desc);
    joystick_ = SDL_OpenJoystick(id_);
  }
  ~ScriptedPad() {
    SDL_CloseJoystick(joystick_);
    SDL_DetachVirtualJoystick(id_);
  }

  void Then(Step step) { steps_.push_back(std::move(step)); }
  // Waits until `done` holds, failing the test after `limit` frames.
  void Until(const char* what, std::function<bool(App&)> done, int limit) {
    auto frames = std::make_shared<int>(0);
    Then([=, this](App& app) {
      if (done(app)) return true;
      if (++*frames > limit) {
        ADD_FAILURE() << "never: " << what;
        failed = true;
      }
      return false;
    });
  }
  void Wait(int frames) {
    auto left = std::make_shared<int>(frames);
    Then([=](App&) { return --*left < 0; });
  }
  // One frame down, then `idle` frames up.
  void Press(SDL_GamepadButton button, int idle = 12) {
    Then([=, this](App&) {
      SDL_SetJoystickVirtualButton(joystick_, button, true);
      return true;
    });
    Then([=, this](App&) {
      SDL_SetJoystickVirtualButton(joystick_, button, false);
      return true;
    });
    Wait(idle);
  }
  SDL_Joystick* Joystick() const { return joystick_; }
  void Button(SDL_GamepadButton button, bool down) { SDL_SetJoystickVirtualButton(joystick_, button, down); }
  void Stick(Sint16 y) {
    Then([=, this](App&) {
      SDL_SetJoystickVirtualAxis(joystick_, SDL_GAMEPAD_AXIS_LEFTY, y);
      return true;
    });
  }
  void Quit() {
    Then([](App&) {
      SDL_Event event{};
      event.type = SDL_EVENT_QUIT;
      SDL_PushEvent(&event);
      return false;
    });
  }

  platform::GameRunHooks Hooks() {
    platform::GameRunHooks hooks;
    hooks.frameClock = true;
    hooks.padScript = [this](std::uint64_t, App& app) {
      ++frames;
      // A failed step ends the run.
      if (failed || next_ >= steps_.size()) {
        if (!quitSent) {
          quitSent = true;
          SDL_Event event{};
          event.type = SDL_EVENT_QUIT;
          SDL_PushEvent(&event);
        }
        return;
      }
      if (steps_[next_](app)) ++next_;
    };
    return hooks;
  }
  bool Finished() const { return !failed && next_ >= steps_.size(); }
  // The step the pad is at (the number of steps done).
  std::size_t StepIndex() const { return next_; }

  int frames = 0;
  bool failed = false;
  bool quitSent = false;

 private:
  SDL_JoystickID id_ = 0;
  SDL_Joystick* joystick_ = nullptr;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
};

inline game::app::FrontendSceneContext* Frontend(App& app) {
  return static_cast<game::app::FrontendSceneContext*>(app.frontendContext);
}

// The memory-card prompt waiting for an answer, or null.
inline const game::app::DialogState* OpenPrompt(App& app) {
  game::app::MemcardManager* manager = game::app::GetMemcardManager(app);
  if (manager == nullptr || manager->current == nullptr) return nullptr;
  const auto* prompt = dynamic_cast<const game::app::DialogState*>(manager->current.get());
  return prompt != nullptr && prompt->phase == game::app::FlowState::kUpdate ? prompt : nullptr;
}

inline game::Player* FirstPlayer(App& app) {
  game::LevelData* level = app.GetCurrentLevelData();
  return level != nullptr && !level->Players.empty() ? level->Players.front() : nullptr;
}

inline bool Playing(App& app) {
  game::LoadedLevel* level = app.GetCurrentLoadedLevel();
  game::Session* session = level != nullptr ? level->GetSession() : nullptr;
  return session != nullptr && session->IsPlayable();
}

// The program on `game` in a 320 x 240 window, its saves in `saves`, driven through `hooks`.
// With an `aspect` ("16:9"), the window is that wide (428 x 240 for 16:9) and the game lays
// its screen out for the aspect. Start-up leaves the logical screen's width at the run's;
// it is 640 again after.
inline int RunGameInSmallWindow(const std::string& game, const std::filesystem::path& saves,
                                const platform::GameRunHooks& hooks, const std::string& aspect = {}) {
  std::vector<std::string> args = {"zov_game", game, "--windowed", "--size", "320x240", "--saves", saves.string()};
  if (aspect == "16:9") args[4] = "428x240";
  if (!aspect.empty()) args.insert(args.end(), {"--aspect", aspect});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int code = platform::RunGame(static_cast<int>(args.size()), argv.data(), hooks);
  game::app::LogicalScreenWidth = 640;
  return code;
}

// A suite's game copy: written as "copy" (with `options.image` also as "copy.iso") into a new
// temporary folder. The program makes its per-user data folder at start; SDL names it from
// its own copy of XDG_DATA_HOME, pointed into that folder so that the user's stays untouched.
// Null on failure.
inline fixtures::TempDir* WriteSuiteGameCopy(const fixtures::TestGameCopyOptions& options) {
  auto* dir = new fixtures::TempDir;
  if (!fixtures::WriteTestGameCopyTo(*dir / "copy", options) ||
      !SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "XDG_DATA_HOME", (*dir / "home").c_str(), true)) {
    delete dir;
    return nullptr;
  }
  return dir;
}

}  // namespace zov::testing
