#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scene/NiMath.h"

namespace zov::game {

class Def;
class LevelData;
class Owner;

// The pickups a broken object or a dead NPC throws out. Built from a level's drop-list
// text, "{mode_all;Ammo:_ammo_pistol();Pickup:_gem(gem01)}", or entry by entry.
class DropList {
 public:
  static constexpr std::int32_t kModeAll = 0;     // every entry drops
  static constexpr std::int32_t kModeRandom = 1;  // one entry drops

  struct Entry {
    std::optional<std::string> instanceName;
    Def* def = nullptr;  // owned by the level's Def library
  };

  // Clears the list and reads the text. A malformed text leaves it empty in random mode
  // and answers false; entries whose Def the level lacks are skipped.
  bool Parse(const char* text, LevelData& level);
  // Appends the first Def of the library of the kind word ("Weapon", "Pickup", "Powerup",
  // "Ammo", "Charge", any case) named exactly `defName`; false when there is none.
  bool AddByName(const char* kind, const char* defName, const char* instanceName, LevelData& level);
  void Add(Def* def, const char* instanceName);
  // Throws the drops: one at random (mode random or a single entry) straight up, else all
  // of them in a fan about y.
  void Spawn(LevelData& level, Owner* owner, const ni::NiMatrix3& rotation, const ni::NiPoint3& position);
  // Spawns entry `index` as a dropping pickup numbered (list id, index); nothing when that
  // collectable was taken before.
  void SpawnEntry(LevelData& level, std::size_t index, Owner* owner, const ni::NiMatrix3& rotation,
                  const ni::NiPoint3& position, const ni::NiPoint3& velocity);

  std::vector<Entry> entries;
  std::int32_t mode = kModeRandom;
  std::int32_t listId = 0;  // the owning object's instance id
};

}  // namespace zov::game
