#pragma once

namespace zov::game {

// What the App reads of a level's session.
class Session {
 public:
  enum Phase { kLoading = 2, kRunning = 4 };

  virtual ~Session() = default;
  int phase = 0;
};

}  // namespace zov::game
