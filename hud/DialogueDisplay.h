#pragma once
#include <memory>

#include "hud/Dialogue.h"
#include "hud/TextObject.h"
#include "scene/NiPointer.h"
#include "world/DialoguePresenter.h"

namespace zov::game {

// Plays one dialogue at a time, a more important one displacing it. The level's display is
// advanced by the session each tick; the App's display also carries the subtitle text
// object, which nothing fills.
class DialogueDisplay : public DialoguePresenter {
 public:
  enum QueueMode { kReplaceByPriority = 2 };

  DialogueDisplay();
  ~DialogueDisplay() override;
  DialogueDisplay(const DialogueDisplay&) = delete;
  DialogueDisplay& operator=(const DialogueDisplay&) = delete;

  bool Play(Dialogue* dialogue) override;
  // Starts, updates and stops the groups by the dialogue's time; a dialogue ends once its
  // time exceeds its length.
  void Update(float dt) override;
  void Stop() override;
  void Reset() override;
  // Replaces the subtitle text object: the game font, centred, no depth test, no wrapping.
  void CreateSubtitles(const FileReader& readFile, ni::NiRenderer* renderer) override;
  void DrawSubtitles() override;

  Dialogue* Current() const { return current_.Get(); }
  TextObject* Subtitles() const { return subtitles_.get(); }

  int queueMode = kReplaceByPriority;

 private:
  void ClearSubtitles();

  ni::NiPointer<Dialogue> current_;
  std::unique_ptr<TextObject> subtitles_;
};

}  // namespace zov::game
