/*
 * Assembles a Dialogue in steps: Begin, then BeginGroup, the Add calls and EndGroup for a group,
 * and Finish at the end. The group being built sits apart in group_ until EndGroup gives it an end
 * time and sorts it into the dialogue. The key-based Add calls turn a text key into a name, look
 * that name up in the level, and leave the group unchanged when a step fails.
 */
#include "hud/DialogueBuilder.h"

#include <algorithm>
#include <string>

#include "audio/GameSound.h"
#include "base/CaseInsensitiveCompare.h"
#include "gamedata/TextDatabase.h"
#include "hud/DialogueTracks.h"
#include "hud/LipSyncKeyFile.h"
#include "scene/NiVKTObjects.h"
#include "world/LevelData.h"

namespace zov::game {

DialogueBuilder::DialogueBuilder(LevelData* level, app::TextDatabase* text, const app::TextTable* table)
    : level_(level), text_(text), table_(table) {}

DialogueBuilder::~DialogueBuilder() = default;

bool DialogueBuilder::Begin() {
  // Assigning here releases a dialogue that was begun but never finished.
  dialogue_ = new Dialogue;
  group_.reset();
  return true;
}

bool DialogueBuilder::BeginGroup(float start) {
  if (!dialogue_) return false;
  // A group still open is replaced, and its tracks are destroyed with it.
  group_ = std::make_unique<DialogueGroup>();
  group_->start = group_->end = start;
  return true;
}

bool DialogueBuilder::AddLipTrack(LipSyncController* controller, const char* key) {
  if (!Adding() || text_ == nullptr || key == nullptr || level_ == nullptr) return false;
  if (text_->FindEntry(key, table_) == nullptr) return false;
  const char* name = text_->LookupLipSync(key, table_);
  if (name == nullptr || *name == '\0') return false;
  const std::string fileName = std::string(name) + ".key";

  // The track shares this file object, so keys loaded into it further down reach the track. Its
  // constructor also registers it with the controller before a match is known.
  ni::NiPointer<LipSyncKeyFile> file = new LipSyncKeyFile;
  auto track = std::make_unique<LipTrack>(controller, file.Get());
  for (const auto& [entryName, object] : level_->LipSyncFiles) {
    if (!object || !EqualsIgnoreCase(entryName, fileName)) continue;
    // The first entry with a matching name decides: if it does not load, later entries are not
    // tried.
    if (!file->Load(object->file)) break;
    group_->tracks.push_back(std::move(track));
    return true;
  }
  return false;  // the track goes, unregistering itself
}

bool DialogueBuilder::AddLipTrackFromFile(LipSyncController* controller, LipSyncKeyFile* file) {
  if (!Adding()) return false;
  group_->tracks.push_back(std::make_unique<LipTrack>(controller, file));
  return true;
}

bool DialogueBuilder::AddSoundTrack(const char* key) {
  if (!Adding() || text_ == nullptr || key == nullptr || level_ == nullptr) return false;
  if (text_->FindEntry(key, table_) == nullptr) return false;
  const char* name = text_->LookupSound(key, table_);
  if (name == nullptr || *name == '\0') return false;
  auto found = level_->SoundDirIds.find(std::string(name) + ".wav");
  // Id 0 counts as no sound, the same as a missing name.
  if (found == level_->SoundDirIds.end() || found->second == 0) return false;
  group_->tracks.push_back(std::make_unique<SoundTrack>(level_, found->second, false));
  return true;
}

bool DialogueBuilder::AddSoundTrackFromFile(const ni::NiVKTFileObject* file) {
  if (!Adding() || file == nullptr || level_ == nullptr) return false;
  sound::GameSound* sound = level_->GetSound();
  if (sound == nullptr) return false;
  sound::GameSound::SampleHandle sample = sound->LoadSoundFromFileObject(*file);
  if (sample == 0) return false;
  // Passing true hands the new sample to the track, whose destructor unloads it.
  group_->tracks.push_back(std::make_unique<SoundTrack>(level_, sample, true));
  return true;
}

bool DialogueBuilder::EndGroup(float length) {
  if (!dialogue_) return false;
  // Moved out first, so every return below closes the group, and a rejected one is destroyed with
  // its tracks.
  std::unique_ptr<DialogueGroup> group = std::move(group_);
  if (!group || group->tracks.empty()) return false;
  if (length == -1.0f) {
    length = -1.0f;
    // Tracks of 1.5 and 2.25 seconds give 2.25; with a start of 4 the group then ends at 6.25.
    for (const auto& track : group->tracks) length = std::max(length, track->GetLength());
    if (length == -1.0f) return false;
  } else if (!(length > 0.0f)) {
    // Written as a negation so that NaN is refused along with zero and negative lengths.
    return false;
  }
  group->end = group->start + length;
  auto& groups = dialogue_->groups;
  // upper_bound places the group after those with the same start, so equal starts keep the order
  // they were added in.
  auto at = std::upper_bound(groups.begin(), groups.end(), group->start,
                             [](float start, const std::unique_ptr<DialogueGroup>& g) { return start < g->start; });
  groups.insert(at, std::move(group));
  return true;
}

ni::NiPointer<Dialogue> DialogueBuilder::Finish() {
  if (!dialogue_) return nullptr;
  // Moving the pointer out leaves the builder without a dialogue, so the next one needs Begin
  // again. A group not closed by EndGroup is discarded.
  ni::NiPointer<Dialogue> dialogue = std::move(dialogue_);
  group_.reset();
  float length = 0.0f;
  // Groups are sorted by start, not end, so all are checked: spans 0 to 5 and 2 to 3 give a length
  // of 5.
  for (const auto& group : dialogue->groups) length = std::max(length, group->end);
  dialogue->length = length;
  if (dialogue->groups.empty() || length == 0.0f) return nullptr;
  return dialogue;
}

}  // namespace zov::game
