#include "hud/IngameVoiceQueue.h"

#include "hud/IngameEventLines.h"
#include "scene/NiVKTObjects.h"
#include "world/LevelData.h"
#include "world/Session.h"
#include "world/Stage.h"

namespace zov::game {

IngameVoiceQueue& IngameVoiceQueue::Get() {
  static IngameVoiceQueue queue;
  return queue;
}

void IngameVoiceQueue::Push(std::string path, RandomLine* line) { entries_.push_back({std::move(path), line}); }

void IngameVoiceQueue::Remove(RandomLine* line) {
  if (line == nullptr || entries_.empty()) return;
  if (entries_.front().line == line) entries_.front().line = nullptr;
  for (auto it = entries_.begin() + 1; it != entries_.end();) {
    it = it->line == line ? entries_.erase(it) : it + 1;
  }
}

void IngameVoiceQueue::Clear() {
  entries_.clear();
  inProgress_ = false;
  failed_ = false;
  buffer_.clear();
}

void IngameVoiceQueue::Pump(LevelData* level, int sessionPhase, const IngameEventFileReader& reader) {
  if (level == nullptr || sessionPhase == Session::kLoading) return;
  if (sessionPhase == Session::kRunning) {
    for (const auto& stage : level->Stages) {
      if (stage && !stage->Loaded) return;
    }
  }
  if (!inProgress_) {
    if (entries_.empty()) return;
    inProgress_ = true;
    failed_ = true;
    buffer_.clear();
    if (reader && reader(entries_.front().path, buffer_)) failed_ = false;
  }
  if (failed_) {
    // Left in place, the entry would stall the queue for the rest of the run: it goes, and
    // its line is released as if its file did not exist.
    RandomLine* line = entries_.front().line;
    entries_.pop_front();
    inProgress_ = false;
    failed_ = false;
    buffer_.clear();
    if (line != nullptr) line->Release();
    return;
  }
  ni::NiPointer<ni::NiVKTFileObject> file = new ni::NiVKTFileObject;
  file->name = entries_.front().path;
  file->file = std::move(buffer_);
  if (RandomLine* line = entries_.front().line) line->OnFileLoaded(file.Get());
  inProgress_ = false;
  buffer_.clear();
  entries_.pop_front();
}

void PumpIngameVoiceQueue(LevelData* level, int sessionPhase, const IngameEventFileReader& reader) {
  IngameVoiceQueue::Get().Pump(level, sessionPhase, reader);
}

}  // namespace zov::game
