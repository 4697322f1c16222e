#pragma once
#include "hud/Dialogue.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiRenderer;
}
namespace zov::game::app {
struct AppServices;
}

namespace zov::game {

// Plays one dialogue at a time, a more important one displacing it. The level's display is
// advanced by the session each tick; the App's display also carries the subtitle text,
// which nothing fills.
class DialogueDisplay {
 public:
  enum QueueMode { kReplaceByPriority = 2 };

  DialogueDisplay() = default;
  virtual ~DialogueDisplay() = default;
  DialogueDisplay(const DialogueDisplay&) = delete;
  DialogueDisplay& operator=(const DialogueDisplay&) = delete;

  // False for a dialogue without groups, and for one no more important than the current.
  bool Play(Dialogue* dialogue);
  // One tick: starts, updates and stops the groups by the dialogue's time; a dialogue
  // ends once its time exceeds its length.
  void Update(float dt);
  // Stops the current dialogue (running its end callback) and clears the subtitle text.
  void Stop();

  // The subtitle text object of the App's display. The screen text classes are not in
  // this build yet: creating, drawing and clearing the subtitles does nothing so far.
  // These stay inline, so that code holding a display (the level) needs no link to it.
  virtual void CreateSubtitles(app::AppServices&, ni::NiRenderer*) {}
  // Updates and draws the subtitles.
  virtual void DrawSubtitles() {}
  // Drops the current dialogue without stopping it and clears the subtitle text.
  virtual void Reset() {
    current_ = nullptr;
    ClearSubtitles();
  }

  Dialogue* Current() const { return current_.Get(); }

  int queueMode = kReplaceByPriority;

 private:
  void ClearSubtitles() {}

  ni::NiPointer<Dialogue> current_;
};

}  // namespace zov::game
