#include "hud/LipSyncController.h"

#include <algorithm>

#include "hud/DialogueTracks.h"

namespace zov::game {

LipSyncController::LipSyncController() = default;

LipSyncController::~LipSyncController() { Unload(); }

bool LipSyncController::LoadFace(const ni::NiVKTFileObject* file, ni::NiAVObject* characterNode) {
  face_ = LipSyncFace::Load(file, characterNode);
  return face_ != nullptr;
}

void LipSyncController::Play(LipSyncKeyFile* file) { file_ = file; }

void LipSyncController::Stop() {
  if (face_ && state != kStopped) {
    face_->ResetToRest();
    face_->WriteToScene();
  }
  state = kStopped;
  time = 0.0f;
}

void LipSyncController::Advance(float dt) {
  if (!file_ || state == kStopped) return;
  if (face_) file_->Apply(*face_, time);
  if (state != kPaused) time += dt;
}

void LipSyncController::Unload() {
  for (LipTrack* track : tracks_) track->ForgetController();
  tracks_.clear();
  Stop();
  file_ = nullptr;
  face_.reset();
}

void LipSyncController::AttachTrack(LipTrack* track) { tracks_.push_back(track); }

void LipSyncController::DetachTrack(LipTrack* track) {
  tracks_.erase(std::remove(tracks_.begin(), tracks_.end(), track), tracks_.end());
}

}  // namespace zov::game
