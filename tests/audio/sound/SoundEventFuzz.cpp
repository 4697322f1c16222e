// Resolves events of an arbitrary sound-event file: the file comes with the player's level
// data, so no text may crash the table.

#include <cstdint>
#include <string>

#include "audio/sound/SoundEventTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zov::game::SoundEventTable;
  zov::ni::NiPointer<zov::ni::NiVKTFileObject> file = zov::ni::NiNew<zov::ni::NiVKTFileObject>();
  file->file.assign(data, data + size);
  SoundEventTable table;
  table.SetSource(file.Get());
  std::uint32_t next = 1;
  const SoundEventTable::SoundLookup lookup = [&next](const std::string& name, std::uint32_t) {
    return name.size() > 255 ? 0u : next++;
  };
  // Every name the file holds, and one it does not.
  zov::game::KeyValueList names;
  names.Parse(data, size);
  for (std::size_t i = 0; i < names.Size(); ++i) {
    if (const char* name = names.NameAt(static_cast<int>(i))) table.ResolveEvent(name, lookup);
  }
  table.ResolveEvent("step", lookup);
  return 0;
}
