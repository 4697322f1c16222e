#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "hud/IngameEvents.h"

namespace zov::game {

class LevelData;
class RandomLine;

// The voice files that random event lines wait for, read from the disc one per App tick
// while the level runs. One queue serves the whole run.
class IngameVoiceQueue {
 public:
  struct Entry {
    std::string path;
    RandomLine* line = nullptr;  // null when the line went while its file was being read
  };

  static IngameVoiceQueue& Get();

  void Push(std::string path, RandomLine* line);
  // Removes the line's entries; the first entry only forgets the line, so that a read in
  // progress stays in place.
  void Remove(RandomLine* line);
  // One tick: nothing without a level, while it loads, or while a stage is still coming;
  // otherwise reads the first file and hands it to its line. A file that cannot be read
  // is dropped and its line released, and the next one is read on the next tick.
  void Pump(LevelData* level, int sessionPhase, const IngameEventFileReader& reader);
  void Clear();

  const std::deque<Entry>& Entries() const { return entries_; }

 private:
  std::deque<Entry> entries_;
  bool inProgress_ = false;
  bool failed_ = false;
  std::vector<std::uint8_t> buffer_;
};

// Loads the next queued voice file of the in-game events through the reader; does nothing
// while the session is loading. The App calls it every step.
void PumpIngameVoiceQueue(LevelData* level, int sessionPhase, const IngameEventFileReader& reader);

}  // namespace zov::game
