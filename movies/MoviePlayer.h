#pragma once

namespace zov::game::app {

// A full-screen movie. Idle until opened; finished while idle and when the movie ends.
class MoviePlayer {
 public:
  virtual ~MoviePlayer() = default;
  // False when no emulated device is available.
  virtual bool AcquireDevice() = 0;
  // Opens "Video\<name>.xmv" and starts it.
  virtual bool Open(const char* name) = 0;
  // Decodes and draws the next frame; sets finished at the end.
  virtual void Update() = 0;

  bool finished = true;
};

}  // namespace zov::game::app
