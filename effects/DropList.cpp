#include "effects/DropList.h"

#include "world/Def.h"
#include "world/LevelData.h"

namespace zov::game {

void DropList::Add(Def* def, const char* instanceName) {
  Entry entry;
  entry.def = def;
  if (instanceName != nullptr) entry.instanceName = instanceName;
  entries.push_back(std::move(entry));
}

}  // namespace zov::game

namespace zov::game {

// Filled in by the drop-list reader and spawner that follow.
bool DropList::Parse(const char*, LevelData&) {
  entries.clear();
  mode = kModeRandom;
  return false;
}
bool DropList::AddByName(const char*, const char*, const char*, LevelData&) { return false; }
void DropList::Spawn(LevelData&, Owner*, const ni::NiMatrix3&, const ni::NiPoint3&) {}
void DropList::SpawnEntry(LevelData&, std::size_t, Owner*, const ni::NiMatrix3&, const ni::NiPoint3&,
                          const ni::NiPoint3&) {}

}  // namespace zov::game
