/*
 * Keeps the one current dialogue and drives its groups from the tick's time step. Play rewinds a
 * dialogue, Update starts and stops its groups as their time windows pass, and Stop ends it early.
 * The end callback runs from inside these calls and may change current_, so they hold their own
 * reference around it.
 */
#include "hud/DialogueDisplay.h"

namespace zov::game {

DialogueDisplay::DialogueDisplay() = default;
DialogueDisplay::~DialogueDisplay() = default;

bool DialogueDisplay::Play(Dialogue* dialogue) {
  if (dialogue == nullptr || dialogue->groups.empty()) return false;
  if (current_) {
    // The number must be strictly lower: 2 displaces 3, but 3 does not displace 3, so playing the
    // current dialogue again is refused too.
    if (!(dialogue->priority < current_->priority)) return false;
    ni::NiPointer<Dialogue> displaced = current_;
    displaced->Stop();
  }
  current_ = dialogue;
  // Rewinds groups left over from an earlier play, silencing active ones so that Update can start
  // them afresh.
  for (auto& group : dialogue->groups) {
    if (group->active) {
      group->active = false;
      for (auto& track : group->tracks) track->Stop();
    }
    group->elapsed = 0.0f;
  }
  dialogue->elapsed = 0.0f;
  return true;
}

void DialogueDisplay::Update(float dt) {
  if (!current_) return;
  // Held here: an end callback or a track may release the display's own reference.
  ni::NiPointer<Dialogue> dialogue = current_;
  for (auto& group : dialogue->groups) {
    group->elapsed += dt;
    // A window that falls wholly between two ticks is skipped: with a group from 1.0 to 1.2, a
    // step from 0.9 to 1.4 never starts it.
    if (!group->active && group->start <= group->elapsed && group->elapsed < group->end) {
      group->active = true;
      for (auto& track : group->tracks) track->Start();
    }
    if (group->active) {
      for (auto& track : group->tracks) track->Update(dt);
      if (group->end <= group->elapsed) {
        group->active = false;
        for (auto& track : group->tracks) track->Stop();
      }
    }
  }
  dialogue->elapsed += dt;
  if (dialogue->elapsed > dialogue->length) {
    dialogue->Stop();
    // If the callback put another dialogue in place, that one stays.
    if (current_ == dialogue) current_ = nullptr;
  }
}

void DialogueDisplay::Stop() {
  if (current_) {
    ni::NiPointer<Dialogue> dialogue = current_;
    dialogue->Stop();
  }
  ClearSubtitles();
  current_ = nullptr;
}

void DialogueDisplay::Reset() {
  // Unlike Stop, this neither stops the tracks nor runs the end callback itself; it just lets go
  // of the reference.
  current_ = nullptr;
  ClearSubtitles();
}

void DialogueDisplay::CreateSubtitles(const FileReader& readFile, ni::NiRenderer* renderer) {
  subtitles_.reset(TextObject::Create(0, readFile, renderer));
  if (!subtitles_) return;
  subtitles_->scaleX = 0.85f;
  subtitles_->scaleY = 1.1f;
  subtitles_->hAlign = 0;    // centred
  subtitles_->flowMode = 0;  // the block centred vertically
  subtitles_->SetDepthTest(false);
  subtitles_->wordWrap = false;
  subtitles_->SetRenderer(renderer);
}

void DialogueDisplay::DrawSubtitles() {
  if (!subtitles_) return;
  subtitles_->Update();
  subtitles_->Draw();
}

void DialogueDisplay::ClearSubtitles() {
  if (subtitles_) subtitles_->Clear();
}

}  // namespace zov::game
