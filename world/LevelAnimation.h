#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/NiPointer.h"

namespace zov::ni {
class NiAVObject;
class NiKeyframeManager;
class NiSequence;
}  // namespace zov::ni

namespace zov::game {

class Stage;

// The level's counts of the two morph text keys that scripts pop.
struct MorphKeyCounters {
  std::uint32_t barrel = 0;
  std::uint32_t beams = 0;
};
// The one global pair.
MorphKeyCounters& GetMorphKeyCounters();

// One animated piece of scenery: a node of a stage and the named sequences that play on
// it, declared in defs.nif and bound as the stages holding it load.
class LevelAnimation {
 public:
  struct SequenceEntry {
    std::string Name;
    ni::NiPointer<ni::NiSequence> Sequence;  // null until a stage supplies it
    float Length = 0.0f;
  };

  LevelAnimation();
  // Takes the sequences out of the manager first.
  ~LevelAnimation();
  LevelAnimation(const LevelAnimation&) = delete;
  LevelAnimation& operator=(const LevelAnimation&) = delete;

  // Null plays the first entry.
  void Play(const char* sequenceName, bool loop, bool reverse);
  void Stop();
  void Pause();
  void Resume(bool reverse);
  void Rewind();
  void SkipToEnd();
  // The current entry's length, -1 without one.
  float GetLength() const;
  const char* GetSequenceName() const;
  SequenceEntry* FindSequence(const char* name);

  SequenceEntry* AddSequence(const std::string& name, float length);
  void SetSequence(SequenceEntry* entry, ni::NiSequence* sequence);
  void Bind(Stage* stage, ni::NiAVObject* target);
  void CreateManager();
  // With bounds, the parents' world bounds follow up to the first room.
  void UpdateTarget(float time, bool bounds);
  // Counts the morph keys passed between the two times.
  static void CountMorphKeys(ni::NiSequence* sequence, float from, float to, MorphKeyCounters& counters);

  // Deactivates every sequence and starts the entry's own at time 0.
  void ActivateEntry(SequenceEntry& entry);

  std::string Name;
  Stage* OwnerStage = nullptr;
  ni::NiPointer<ni::NiAVObject> Target;
  ni::NiPointer<ni::NiKeyframeManager> Manager;
  bool Auto = false;
  bool Culled = false;
  bool Reverse = false;
  bool Playing = false;
  bool Loop = false;
  float Time = 0.0f;
  bool Advanced = false;
  std::int32_t Current = -1;
  std::vector<std::unique_ptr<SequenceEntry>> Sequences;
};

}  // namespace zov::game
