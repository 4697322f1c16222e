/*
 * Keeps a timer in seconds that text commands start, hold and adjust, and that loses one
 * TickLength per update while it runs.
 */
#include "world/HudTimer.h"

#include <cstring>

#include "base/GameGlobals.h"

namespace zov::game {

void HudTimer::Command(const char* command, float value) {
  if (command == nullptr) return;
  // Four characters are compared, the NUL included: "set" and "add" must stand alone.
  if (std::strncmp(command, "play", 4) == 0) {
    Running = true;
    Paused = false;
  } else if (std::strncmp(command, "pause", 4) == 0) {
    Running = true;
    Paused = true;
  } else if (std::strncmp(command, "set", 4) == 0) {
    Time = value;
    if (value > 0.0f) Expired = false;
  } else if (std::strncmp(command, "add", 4) == 0) {
    Time += value;
    if (value > 0.0f) Expired = false;
  } else if (std::strncmp(command, "stop", 4) == 0) {
    Running = false;
    Paused = false;
  }
}

void HudTimer::Update() {
  if (!Running || Paused) return;
  Time -= TickLength;
  // The timer keeps running at 0, so adding a positive value restarts the count without another
  // "play".
  if (Time <= 0.0f) {
    Time = 0.0f;
    if (CountsDown) Expired = true;
  }
}

}  // namespace zov::game
