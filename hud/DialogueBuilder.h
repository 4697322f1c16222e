#pragma once
#include <memory>

#include "hud/Dialogue.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiVKTFileObject;
}
namespace zov::game::app {
class TextDatabase;
class TextTable;
}  // namespace zov::game::app

namespace zov::game {

class LevelData;
class LipSyncController;
class LipSyncKeyFile;

// Builds a Dialogue step by step from text keys, which the text table resolves into
// lip-sync and voice file names. Every step answers false and does nothing without a
// dialogue under construction; the Add steps also without an open group.
class DialogueBuilder {
 public:
  DialogueBuilder(LevelData* level, app::TextDatabase* text, const app::TextTable* table);
  // Frees the open group and releases an unfinished dialogue.
  ~DialogueBuilder();

  // A new dialogue: priority 3, no groups, no callback.
  bool Begin();
  bool BeginGroup(float start);
  // The key's "<lip-sync name>.key" from the level's lip-sync files.
  bool AddLipTrack(LipSyncController* controller, const char* key);
  bool AddLipTrackFromFile(LipSyncController* controller, LipSyncKeyFile* file);
  // The key's "<sound name>.wav" from the level's sound map (not owned).
  bool AddSoundTrack(const char* key);
  // A new sample from the voice file object, owned by the track.
  bool AddSoundTrackFromFile(const ni::NiVKTFileObject* file);
  // Length -1: as long as the longest track. A group without tracks or length is dropped.
  bool EndGroup(float length);
  // The dialogue, or null when it has no groups or no length.
  ni::NiPointer<Dialogue> Finish();

 private:
  bool Adding() const { return dialogue_ && group_; }

  LevelData* level_;
  app::TextDatabase* text_;
  const app::TextTable* table_;
  ni::NiPointer<Dialogue> dialogue_;
  std::unique_ptr<DialogueGroup> group_;
};

}  // namespace zov::game
