#pragma once
// What the tests that play several mechanisms together on the gun's level share: Krosso at
// its start, a level script that acts on the signals a test raises between ticks, the view
// toggled by the pad, and the ticks where what shows is wrong, listed as runs.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "characters/Cannon.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/script/LevelScriptHarness.h"
#include "tests/script/NativeRowsKit.h"
#include "world/Camera.h"

namespace zov::script::test {

// What the script does when a signal is raised, by the event the signal stands for.
template <typename Event>
using SignalActions = std::vector<std::pair<Event, std::function<void(fixtures::ScriptImageBuilder&)>>>;

// A level script with `globalsSize` bytes of globals that keeps the gun's handle in the global
// at `cannonAt` (ZsGetCannonCtrl), then each tick looks at its signals (the global at 4 times
// an event's number) and acts on each raised one once, lowering it.
template <typename Event>
fixtures::ScriptImageBuilder SignalScript(std::uint32_t globalsSize, std::uint32_t cannonAt,
                                          const SignalActions<Event>& actions) {
  fixtures::ScriptImageBuilder b;
  b.GlobalsSize(globalsSize);
  CallNative(b, 155, {}, cannonAt, 4);  // ZsGetCannonCtrl
  auto loop = b.Here();
  WaitForNextTick(b);
  for (const auto& [event, act] : actions) {
    const std::uint32_t signal = 4 * static_cast<std::uint32_t>(event);
    auto skip = b.NewLabel();
    b.Push(fixtures::ScriptImageBuilder::kGlobals, signal);
    b.JumpIfZero(skip);
    SetGlobal(b, signal, 0);
    act(b);
    b.Bind(skip);
  }
  b.Jump(loop);
  return b;
}

// Ticks listed as runs: "31-69 shown in the view, 70-90 hidden".
struct TickRuns {
  struct Run {
    int first, last;
    std::string what;
  };
  void Add(int tick, const std::string& what) {
    if (!runs.empty() && runs.back().last == tick - 1 && runs.back().what == what) {
      runs.back().last = tick;
    } else {
      runs.push_back({tick, tick, what});
    }
  }
  std::string Text() const {
    std::string text;
    for (const Run& r : runs) {
      if (!text.empty()) text += ", ";
      text += std::to_string(r.first);
      if (r.last != r.first) text += "-" + std::to_string(r.last);
      text += " " + r.what;
    }
    return text;
  }
  std::vector<Run> runs;
};

// Krosso on the gun's level, standing at its start, the level's script the given one.
struct GunLevelRig {
  explicit GunLevelRig(const fixtures::ScriptImageBuilder& script, fixtures::TestLevelOptions options = Options())
      : h(script, std::move(options)) {}
  static fixtures::TestLevelOptions Options() {
    fixtures::TestLevelOptions options;
    options.levelName = "level2-5";
    options.walkerAndCannon = true;
    options.hero = "krosso";
    options.combatMoves = true;  // his archive
    return options;
  }
  game::Player& Player() { return *h.level().Player; }
  game::Camera& Camera() { return *h.level().CameraRef; }
  input::Pad& Pad() { return *h.level().Pads->pads[0]; }
  bool InView() { return Camera().GetMode() == game::Camera::kPlayerView; }
  bool AtTheGun() { return Player().cannon != nullptr && Player().cannon->IsMounted(); }
  // The script acts on the event's signal at its next look.
  template <typename Event>
  void Raise(Event event) {
    const std::uint32_t one = 1;
    std::memcpy(FromVmAddr(h.level().Script->globals + 4 * static_cast<std::uint32_t>(event)), &one, 4);
  }
  // One tick, the view's button held for it when `toggle` is set and let go otherwise, so that
  // a toggle on one tick is one press. False when that press did not toggle the view.
  bool Tick(bool toggle) {
    Pad().buttons[Player().controlMap.current[20]].value = toggle ? 1.0f : 0.0f;
    const bool wasInView = InView();
    h.Tick();
    return !toggle || InView() != wasInView;
  }

  LevelScriptHarness h;
};

}  // namespace zov::script::test
