#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "hud/LipSyncFace.h"
#include "hud/LipSyncKeyFile.h"

namespace zov::ni {
class NiAVObject;
class NiVKTFileObject;
}  // namespace zov::ni

namespace zov::game {

class LipTrack;

// Plays one key file at a time on a character's face. Every character has one; dialogue
// lip tracks register with it, and the HUD portrait reads its file and time.
class LipSyncController {
 public:
  enum State : std::int32_t { kPlaying = 0, kStopped = 1, kPaused = 2 };

  LipSyncController();
  ~LipSyncController();
  LipSyncController(const LipSyncController&) = delete;
  LipSyncController& operator=(const LipSyncController&) = delete;

  // Replaces the face (the old one is destroyed); true when there is a face now.
  bool LoadFace(const ni::NiVKTFileObject* file, ni::NiAVObject* characterNode);
  // Makes the file current; state and time stay.
  void Play(LipSyncKeyFile* file);
  // Puts the face back to rest (unless already stopped); state stopped, time 0.
  void Stop();
  // Drives the face at the current time, then moves the time on unless paused.
  void Advance(float dt);
  // Lets every lip track go, stops, and releases the key file and the face.
  void Unload();

  void AttachTrack(LipTrack* track);
  void DetachTrack(LipTrack* track);

  LipSyncKeyFile* CurrentFile() const { return file_.Get(); }
  LipSyncFace* Face() const { return face_.get(); }
  const std::vector<LipTrack*>& Tracks() const { return tracks_; }

  float time = 0.0f;  // seconds
  std::int32_t state = kStopped;

 private:
  ni::NiPointer<LipSyncKeyFile> file_;
  std::unique_ptr<LipSyncFace> face_;
  std::vector<LipTrack*> tracks_;  // not owned
};

}  // namespace zov::game
