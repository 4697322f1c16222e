#pragma once
#include <cstdint>

#include "audio/GameSound.h"
#include "hud/Dialogue.h"
#include "scene/NiPointer.h"

namespace zov::game {

class LevelData;
class LipSyncController;
class LipSyncKeyFile;

// Plays a key file on a character's lip-sync controller. It registers with the controller
// on creation; a controller that unloads lets it go.
class LipTrack : public DialogueTrack {
 public:
  LipTrack(LipSyncController* controller, LipSyncKeyFile* file);
  // Unregisters, stops the controller and clears its file when it is this track's.
  ~LipTrack() override;

  void Start() override;
  void Stop() override;
  void Pause() override;
  void Update(float dt) override;
  // The latest key time or shape end of the file.
  float GetLength() const override;

  // Called by the controller when it unloads.
  void ForgetController() { controller_ = nullptr; }
  LipSyncController* Controller() const { return controller_; }
  LipSyncKeyFile* File() const { return file_.Get(); }

 private:
  LipSyncController* controller_;
  ni::NiPointer<LipSyncKeyFile> file_;
};

// A voice in the speech category.
class SoundTrack : public DialogueTrack {
 public:
  SoundTrack(LevelData* level, sound::GameSound::SampleHandle sample, bool ownsSample);
  // Stops a playing voice and unloads an owned sample.
  ~SoundTrack() override;

  void Start() override;
  void Stop() override;
  void Pause() override;
  void Update(float) override {}
  // The level's sound-length function of the sample; 0 without one.
  float GetLength() const override;

  sound::GameSound::SampleHandle Sample() const { return sample_; }
  sound::GameSound::VoiceId Instance() const { return instance_; }

 private:
  sound::GameSound* Sound() const;

  LevelData* level_;
  sound::GameSound::SampleHandle sample_;
  sound::GameSound::VoiceId instance_ = 0;
  bool ownsSample_;
  bool paused_ = false;
};

}  // namespace zov::game
