/*
 * Implements the two kinds of dialogue track, which forward start, stop and pause to a lip-sync
 * controller or to the level's sound system. Both tolerate a missing target by doing nothing and
 * reporting what length they can.
 */
#include "hud/DialogueTracks.h"

#include "hud/LipSyncController.h"
#include "hud/LipSyncKeyFile.h"
#include "world/LevelData.h"

namespace zov::game {

LipTrack::LipTrack(LipSyncController* controller, LipSyncKeyFile* file) : controller_(controller), file_(file) {
  // The controller pointer is not owned; ForgetController clears it, which is why the methods
  // below test it.
  if (controller_ != nullptr) controller_->AttachTrack(this);
}

LipTrack::~LipTrack() {
  if (controller_ == nullptr) return;
  controller_->DetachTrack(this);
  controller_->Stop();
  // A file that another track has since put on the controller is left in place.
  if (controller_->CurrentFile() == file_.Get()) controller_->Play(nullptr);
}

void LipTrack::Start() {
  if (controller_ == nullptr) return;
  controller_->Play(file_.Get());
  controller_->state = LipSyncController::kPlaying;
}

void LipTrack::Stop() {
  if (controller_ != nullptr) controller_->Stop();
}

void LipTrack::Pause() {
  if (controller_ != nullptr) controller_->state = LipSyncController::kPaused;
}

void LipTrack::Update(float dt) {
  // Several tracks can share a controller; the check keeps a track whose file is not current from
  // advancing another's playback.
  if (controller_ != nullptr && controller_->CurrentFile() == file_.Get()) controller_->Advance(dt);
}

float LipTrack::GetLength() const { return file_ ? file_->Length() : 0.0f; }

SoundTrack::SoundTrack(LevelData* level, sound::GameSound::SampleHandle sample, bool ownsSample)
    : level_(level), sample_(sample), ownsSample_(ownsSample) {}

SoundTrack::~SoundTrack() {
  sound::GameSound* sound = Sound();
  if (sound == nullptr) return;
  // The voice is stopped before its sample is unloaded.
  if (instance_ != 0 && sound->IsPlaying(instance_)) sound->StopSound(instance_);
  if (ownsSample_) sound->UnloadSound(sample_);
}

sound::GameSound* SoundTrack::Sound() const { return level_ != nullptr ? level_->GetSound() : nullptr; }

void SoundTrack::Start() {
  sound::GameSound* sound = Sound();
  if (sound == nullptr) return;
  bool playing = instance_ != 0 && sound->IsPlaying(instance_);
  // A voice still sounding is stopped before a new one replaces it, while a paused one is resumed
  // under its existing instance.
  if (playing && !paused_) sound->StopSound(instance_);
  if (paused_) {
    sound->PlayResume(instance_, false);
  } else {
    instance_ = sound->PlaySpeech(sample_, false);
  }
  paused_ = false;
}

void SoundTrack::Stop() {
  if (sound::GameSound* sound = Sound()) sound->StopSound(instance_);
  instance_ = 0;
}

void SoundTrack::Pause() {
  sound::GameSound* sound = Sound();
  // Marking a silent voice as paused would make the next Start try to resume it instead of playing
  // the sample.
  if (sound != nullptr && instance_ != 0 && sound->IsPlaying(instance_)) {
    sound->PauseSound(instance_);
    paused_ = true;
  }
}

float SoundTrack::GetLength() const {
  // SoundLength is a callable that may be unset, so it is tested before the call.
  if (level_ == nullptr || !level_->SoundLength) return 0.0f;
  return static_cast<float>(level_->SoundLength(sample_));
}

}  // namespace zov::game
