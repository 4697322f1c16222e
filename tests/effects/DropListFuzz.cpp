// Drop-list texts come from the level's instance records and a script native; pickup ids
// from quick-save texts. The first byte picks the reader, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "effects/DropList.h"
#include "effects/Pickup.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/PickupDefs.h"

using namespace zov::game;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static DefLibrary* library = [] {
    auto* made = new DefLibrary;
    made->Add(std::make_unique<AmmoDef>("ammo_pistol"));
    made->Add(std::make_unique<PickupDef>("gem"));
    made->Add(std::make_unique<PowerupDef>("health_small"));
    made->Add(std::make_unique<ChargeDef>("charge_orb"));
    return made;
  }();
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  LevelData level;
  level.Defs = library;
  if (data[0] & 1) {
    Pickup pickup(&level, library->Defs[1].get());
    pickup.SetId(text.c_str());
    std::string id;
    pickup.GetId(id);
    pickup.StoreState(1);
  } else {
    DropList list;
    const bool ok = list.Parse(text.c_str(), level);
    if (!ok && !list.entries.empty()) __builtin_trap();
    for (const DropList::Entry& entry : list.entries) {
      if (entry.def == nullptr) __builtin_trap();
    }
  }
  level.Defs = nullptr;
  return 0;
}
