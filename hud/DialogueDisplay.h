#pragma once

namespace zov::ni {
class NiRenderer;
}
namespace zov::game::app {
struct AppServices;
}

namespace zov::game {

// Dialogue subtitles outside and inside levels.
class DialogueDisplay {
 public:
  virtual ~DialogueDisplay() = default;
  virtual void CreateSubtitles(app::AppServices& services, ni::NiRenderer* renderer) = 0;
  // Updates and draws the subtitles.
  virtual void DrawSubtitles() = 0;
  // Drops the current dialogue and clears the subtitle text.
  virtual void Reset() = 0;
};

}  // namespace zov::game
