#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gamedata/KeyValueList.h"
#include "scene/NiPointer.h"
#include "scene/NiVKTObjects.h"

namespace zov::game {

// The level's sound events: what each event name of the animations' text keys plays, read
// from the level's event file. Each line names an event and a value: "PlaySound <file>
// [numbers]" (2D), "PlaySound3D <file> [numbers]" (3D) or "PlayFootstepSound".
class SoundEventTable {
 public:
  // Loads or finds a sample by file name (second argument 0) and answers its handle.
  using SoundLookup = std::function<std::uint32_t(const std::string&, std::uint32_t)>;

  struct Event {
    std::int32_t footstep = 0;
    std::string name;
    std::vector<std::uint32_t> handles;
    std::uint8_t is3D = 0;
    // Kept with the event; nothing plays them.
    float first = 1.0f;
    float second = 0.5f;
    float third = 0.0f;
  };

  static constexpr std::size_t kMaxFileName = 255;

  // Holds the level's event file; with a file, its text replaces the key list. Events
  // already resolved stay.
  void SetSource(ni::NiVKTFileObject* file);
  // The event index of every line named `name` (the last that matched), or -1.
  std::int32_t ResolveEvent(const std::string& name, const SoundLookup& lookup);
  std::int32_t AddEvent(const std::string& name, std::uint32_t handle, bool is3D, float first, float second,
                        float third);
  static std::uint32_t LookupSound(const SoundLookup& lookup, const std::string& file);

  // The event at an index, or null.
  const Event* At(std::int32_t index) const;
  std::size_t EventCount() const { return events_.size(); }

 private:
  ni::NiPointer<ni::NiVKTFileObject> source_;
  std::unique_ptr<KeyValueList> keys_;
  std::vector<std::unique_ptr<Event>> events_;
};

}  // namespace zov::game
