#pragma once
#include <string>

namespace zov::game {

// What the App reads of a level's session.
class Session {
 public:
  enum Phase { kLoading = 2, kRunning = 4 };

  virtual ~Session() = default;
  int phase = 0;

  // The progress text of a game save: with `out`, behind a "Level=" line naming `levelName`
  // (the level's own name when empty). Answers its length with the final NUL, 0 when the
  // level has no player and nothing is written.
  virtual int WriteSaveText(std::string* out, const char* levelName) {
    (void)out;
    (void)levelName;
    return 0;
  }
  // The whole-game play clock: seconds within the hour and whole hours.
  float ageSeconds = 0.0f;
  int ageHours = 0;
};

}  // namespace zov::game
