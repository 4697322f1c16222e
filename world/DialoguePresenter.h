#pragma once

namespace zov::ni {
class NiRenderer;
}
namespace zov::game::app {
struct AppServices;
}

namespace zov::game {

class Dialogue;

// What the level, the session and the App hold of a dialogue display. The display itself
// lives with the HUD, above this library: holders call it only through this interface, so
// that neither the world library nor the App core link the HUD's code.
class DialoguePresenter {
 public:
  virtual ~DialoguePresenter() = default;

  // False for a dialogue without groups, and for one no more important than the current.
  virtual bool Play(Dialogue* dialogue) = 0;
  // One tick of the current dialogue (the session calls it with the tick length).
  virtual void Update(float dt) = 0;
  // Stops the current dialogue (running its end callback) and clears the subtitle text.
  virtual void Stop() = 0;
  // Drops the current dialogue without stopping it and clears the subtitle text (level
  // teardown).
  virtual void Reset() = 0;
  // Makes the subtitle text object (the App's display, at start-up).
  virtual void CreateSubtitles(app::AppServices& services, ni::NiRenderer* renderer) = 0;
  // Updates and draws the subtitles (every App step).
  virtual void DrawSubtitles() = 0;
};

}  // namespace zov::game
