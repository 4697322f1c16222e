#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zov::ni {
class NiRenderer;
}

namespace zov::game {

class Dialogue;

// What the level, the session and the App hold of a dialogue display (hud/DialogueDisplay.h);
// the App gets its own from its AppFlow.
class DialoguePresenter {
 public:
  using FileReader = std::function<bool(const std::string&, std::vector<std::uint8_t>&)>;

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
  // Makes the subtitle text object (the App's display, at start-up), its font read through
  // readFile.
  virtual void CreateSubtitles(const FileReader& readFile, ni::NiRenderer* renderer) = 0;
  // Updates and draws the subtitles (every App step).
  virtual void DrawSubtitles() = 0;
};

}  // namespace zov::game
