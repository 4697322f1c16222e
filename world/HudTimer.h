#pragma once

namespace zov::game {

// The level's one countdown timer, shared by the level and the HUD's timer element.
class HudTimer {
 public:
  explicit HudTimer(bool countsDown) : Time(countsDown ? 120.0f : 0.0f), CountsDown(countsDown) {}

  // "play", "pause", "set", "add", "stop", told apart by their first four characters.
  void Command(const char* command, float value);
  // One tick: counts down while running and not paused; a countdown that reaches 0 expires.
  void Update();

  float Time;  // seconds
  bool Running = false;
  bool Paused = false;
  bool CountsDown;
  bool Expired = false;
};

}  // namespace zov::game
