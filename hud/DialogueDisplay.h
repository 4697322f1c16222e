#pragma once
#include <memory>

#include "hud/Dialogue.h"
#include "hud/TextObject.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiRenderer;
}
namespace zov::game::app {
struct AppServices;
}

namespace zov::game {

// Plays one dialogue at a time, a more important one displacing it. The level's display is
// advanced by the session each tick; the App's display also carries the subtitle text
// object, which nothing fills.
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

  // The virtual operations stay inline, so that code holding a display (the level, the App)
  // needs no link to this library; the subtitle work itself is out of line.
  // Replaces the subtitle text object: the game font, centred, no depth test, no wrapping.
  virtual void CreateSubtitles(app::AppServices& services, ni::NiRenderer* renderer) {
    MakeSubtitles(services, renderer);
  }
  // Updates and draws the subtitles.
  virtual void DrawSubtitles() { DrawSubtitleText(); }
  // Drops the current dialogue without stopping it and clears the subtitle text.
  virtual void Reset() {
    current_ = nullptr;
    ClearSubtitles();
  }

  Dialogue* Current() const { return current_.Get(); }
  TextObject* Subtitles() const { return subtitles_.get(); }

  int queueMode = kReplaceByPriority;

 private:
  void MakeSubtitles(app::AppServices& services, ni::NiRenderer* renderer);
  void DrawSubtitleText();
  void ClearSubtitles();

  ni::NiPointer<Dialogue> current_;
  std::unique_ptr<TextObject> subtitles_;
};

}  // namespace zov::game
