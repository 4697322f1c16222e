/*
 * Plays named sequences on one scenery node through a keyframe manager. Current picks the entry,
 * Playing says whether its time moves, and Time is the position in seconds; this class sets them,
 * but the step from tick to tick is made by its user. Sequences and target may arrive in either
 * order: the manager is created once a target is there, and takes in whatever sequences exist by
 * then.
 */
#include "world/LevelAnimation.h"

#include "base/CaseInsensitiveCompare.h"
#include "scene/NiAVObject.h"
#include "scene/NiExtraData.h"
#include "scene/NiKeyframeManager.h"
#include "scene/NiNode.h"
#include "scene/NiRoom.h"
#include "scene/NiSequence.h"
#include "scene/NiTimeController.h"

namespace zov::game {

namespace {

// Controllers sample just inside the end so that a clamped sequence shows its last pose.
float SampleTime(float time) { return time > 0.0001f ? time - 0.0001f : time; }

}  // namespace

MorphKeyCounters& GetMorphKeyCounters() {
  static MorphKeyCounters counters;
  return counters;
}

LevelAnimation::LevelAnimation() = default;

LevelAnimation::~LevelAnimation() {
  if (Manager) {
    for (const auto& entry : Sequences) {
      if (entry->Sequence) Manager->RemoveSequence(entry->Sequence.Get());
    }
  }
  Sequences.clear();
  Target = nullptr;
  Manager = nullptr;
}

LevelAnimation::SequenceEntry* LevelAnimation::AddSequence(const std::string& name, float length) {
  // Entries are allocated one by one, so the pointer returned here stays valid when the vector
  // grows.
  Sequences.push_back(std::make_unique<SequenceEntry>());
  SequenceEntry* entry = Sequences.back().get();
  entry->Name = name;
  entry->Length = length;
  return entry;
}

LevelAnimation::SequenceEntry* LevelAnimation::FindSequence(const char* name) {
  if (name == nullptr) return nullptr;
  for (const auto& entry : Sequences) {
    if (EqualsIgnoreCase(entry->Name, name)) return entry.get();
  }
  return nullptr;
}

void LevelAnimation::SetSequence(SequenceEntry* entry, ni::NiSequence* sequence) {
  entry->Sequence = sequence;
  // Without a manager the sequence is only stored, and CreateManager adds it later.
  if (Manager && sequence != nullptr) Manager->AddSequence(sequence, true);
}

void LevelAnimation::Bind(Stage* stage, ni::NiAVObject* target) {
  OwnerStage = stage;
  Target = target;
}

void LevelAnimation::CreateManager() {
  Manager = ni::NiNew<ni::NiKeyframeManager>(Target.Get());
  for (const auto& entry : Sequences) {
    if (entry->Sequence) Manager->AddSequence(entry->Sequence.Get(), true);
  }
}

void LevelAnimation::ActivateEntry(SequenceEntry& entry) {
  Manager->DeactivateAll();
  entry.Sequence->timeOffset = 0.0f;
  ni::NiSequence::Activate(Manager.Get(), entry.Sequence.Get(), 0);
  // Cleared again after the activation, so that the sequence runs from 0 whatever Activate did to
  // the offset.
  entry.Sequence->timeOffset = 0.0f;
}

void LevelAnimation::Play(const char* sequenceName, bool loop, bool reverse) {
  if (Playing) {
    if (Manager) Manager->DeactivateAll();
    Playing = false;
  }
  SequenceEntry* entry = nullptr;
  std::int32_t index = -1;
  for (std::size_t i = 0; i < Sequences.size(); ++i) {
    if (sequenceName == nullptr || EqualsIgnoreCase(Sequences[i]->Name, sequenceName)) {
      entry = Sequences[i].get();
      index = static_cast<std::int32_t>(i);
      break;
    }
  }
  if (entry == nullptr) return;
  // A named entry of length 0 cannot loop. The earlier playback has already been stopped by now,
  // but Current still names the old entry.
  if (sequenceName != nullptr && entry->Length == 0.0f && loop) return;
  if (Target && !Manager) CreateManager();
  if (Manager && entry->Sequence) ActivateEntry(*entry);
  Current = index;
  Playing = true;
  Loop = loop;
  if (entry->Sequence) {
    const std::uint16_t wanted = loop ? ni::NiTimeController::kLoop : ni::NiTimeController::kClamp;
    for (std::uint32_t i = 0; i < entry->Sequence->entries.size(); ++i) {
      ni::NiTimeController* controller = entry->Sequence->GetController(i);
      if (controller == nullptr) continue;
      if (controller->GetCycleType() == wanted) break;
      // The cycle type sits in bits 1 and 2 of the flags, so a type of 2 is stored as 4 and the
      // other bits are kept. The loop ends at the first controller that already has the wanted
      // type; those after it are left untouched.
      controller->flags = static_cast<std::uint16_t>((controller->flags & ~0x6u) | (wanted << 1));
    }
  }
  Reverse = reverse;
  Time = reverse ? entry->Length : 0.0f;
}

void LevelAnimation::Stop() {
  if (!Playing) return;
  if (Manager) Manager->DeactivateAll();
  Playing = false;
}

// Unlike Stop, this leaves the sequence active in the manager, so Resume can go on from the same
// Time.
void LevelAnimation::Pause() { Playing = false; }

void LevelAnimation::Resume(bool reverse) {
  if (Playing || Current == -1) return;
  Reverse = reverse;
  Playing = true;
}

void LevelAnimation::Rewind() {
  Time = 0.0f;
  // The pose is taken before the sequences are deactivated, while they can still move the target.
  // With Current at -1 afterwards, Resume does nothing until the next Play.
  if (Target) UpdateTarget(0.0f, true);
  Culled = Reverse = Playing = false;
  Advanced = true;
  Current = -1;
  if (Manager) Manager->DeactivateAll();
}

void LevelAnimation::SkipToEnd() {
  if (!Playing) return;
  // The length must be read before Current is reset, since GetLength then returns -1.
  Time = GetLength();
  if (Target) UpdateTarget(SampleTime(Time), true);
  Reverse = Playing = Culled = false;
  Advanced = true;
  Current = -1;
  if (Manager) Manager->DeactivateAll();
}

float LevelAnimation::GetLength() const {
  return Current == -1 ? -1.0f : Sequences[static_cast<std::size_t>(Current)]->Length;
}

const char* LevelAnimation::GetSequenceName() const {
  return Current == -1 ? nullptr : Sequences[static_cast<std::size_t>(Current)]->Name.c_str();
}

void LevelAnimation::UpdateTarget(float time, bool bounds) {
  Target->UpdateDownward(time, true);
  if (!bounds) return;
  for (ni::NiNode* parent = Target->GetParent(); parent != nullptr; parent = parent->GetParent()) {
    // Bounds are refreshed from the target outwards, each parent after its child; the room itself
    // is not touched.
    if (dynamic_cast<ni::NiRoom*>(parent) != nullptr) break;
    parent->UpdateWorldBound();
  }
}

void LevelAnimation::CountMorphKeys(ni::NiSequence* sequence, float from, float to, MorphKeyCounters& counters) {
  if (sequence == nullptr || !sequence->textKeys || sequence->textKeys->keys.empty()) return;
  ni::NiTimeController* reference = sequence->GetReferenceController();
  if (reference == nullptr) return;
  const float lo = static_cast<float>(reference->ComputeScaledTime(std::min(from, to)));
  const float hi = static_cast<float>(reference->ComputeScaledTime(std::max(from, to)));
  for (const ni::NiTextKeyExtraData::TextKey& key : sequence->textKeys->keys) {
    const float k = key.time;
    // The interval leaves out its start and includes its end, so a key at 1.5 counts in the step
    // from 1.0 to 1.5 and not again in the step from 1.5 on. When scaling wraps the end round, say
    // from 1.8 to 0.2, keys after 1.8 or up to 0.2 count.
    const bool passed = lo <= hi ? (lo < k && k <= hi) : (lo < k || k <= hi);
    if (!passed) continue;
    if (EqualsIgnoreCase(key.text, "morph:barrel")) ++counters.barrel;
    else if (EqualsIgnoreCase(key.text, "morph:beams")) ++counters.beams;
  }
}

}  // namespace zov::game
