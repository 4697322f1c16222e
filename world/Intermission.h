#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "scene/NiCamera.h"
#include "scene/NiPointer.h"

namespace zov::input {
class PadSet;
}
namespace zov::ni {
class NiRenderer;
}  // namespace zov::ni

namespace zov::game {

// The cutscene record: a level script prepares a cutscene by name and starts it. Movies
// (names ending ".avi") are played by the host; the record starts the movie on the first
// update, watches it and ends itself once the host says it has ended. Other cutscenes are
// not carried out and run until the host resets them. The App owns one; a level without a
// host uses its own.
struct Intermission {
  // A cutscene that cannot be skipped on its first showing by this record.
  struct Entry {
    bool matched = false;  // the prepared cutscene is this one
    int count = 0;         // how often it has been prepared
    const char* name = nullptr;
  };

  void Prepare(const char* name);
  void Start();
  // One tick; false when no intermission runs.
  bool Update();
  // Whether the running cutscene may end now at the player's request.
  bool IsDone() const;
  // Ends the intermission at once.
  void Reset();
  // The intermission camera, with whatever the host put on it.
  void Draw();
  // A 90-degree camera over the whole target, with no scene.
  ni::NiPointer<ni::NiCamera> CreateCamera();

  Entry entries[2] = {{false, 0, "1-1-01.avi"}, {false, 0, "1-1-02.avi"}};
  bool running = false;
  bool stepPending = true;  // the movie's start or end is due at the next update
  bool isNull = false;      // the prepared cutscene is "NULL"
  bool movie = false;
  bool movieStarted = false;
  std::uint64_t startTicks = 0;
  std::string movieName;  // without its extension
  std::function<bool(const char* name)> playMovie;  // null name: stop
  std::function<bool()> isMoviePlaying;
  std::function<std::int64_t()> clock;  // counter ticks
  std::uint64_t ticksPerSecond = 1000000;
  input::PadSet* padSet = nullptr;
  ni::NiRenderer* renderer = nullptr;
  ni::NiPointer<ni::NiCamera> camera;
  bool forceDone = false;  // the running intermission finishes at once (a cheat toggles it)
};

}  // namespace zov::game
