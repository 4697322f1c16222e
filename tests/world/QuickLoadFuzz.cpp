// Loads arbitrary bytes as a level's checkpoint text into a player, saves the state again and
// loads that: no step may crash, and what a save wrote loads back to the same state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "scene/NiNode.h"
#include "tests/fixtures/StandInPlayer.h"
#include "world/Def.h"
#include "world/DefLibrary.h"
#include "world/GameObject.h"
#include "world/LevelData.h"
#include "world/LoadedLevel.h"
#include "world/Owner.h"
#include "world/Session.h"

namespace {

using namespace zov;
using namespace zov::game;

std::map<const GameObject*, std::string>& PickupIds() {
  static std::map<const GameObject*, std::string> ids;
  return ids;
}

class CheckpointObject : public GameObject {
 public:
  using GameObject::GameObject;
  ~CheckpointObject() override { PickupIds().erase(this); }
  void Init() override {}
  bool GetId(std::string& id) const override {
    auto it = PickupIds().find(this);
    if (it == PickupIds().end()) return false;
    id = it->second;
    return true;
  }
  void SetId(const char* id) override { PickupIds()[this] = id; }
};

class CheckpointDef : public Def {
 public:
  CheckpointDef(std::string name, int mask) : Def(std::move(name)), mask(mask) {}
  std::string_view GetTypeName() const override { return "CheckpointDef"; }
  bool IsKind(int flags) const override { return MaskHolds(mask, flags); }
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3&, const ni::NiMatrix3&, const char*) override {
    auto* object = new CheckpointObject(&level, this);
    object->SetOwner(owner);
    return object;
  }
  int mask;
};

// Lines the reader cuts (over 255 characters, as escaped names may grow) do not come back whole.
bool HasLongLine(const std::string& text) {
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
    if (end - start > 255) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PickupIds().clear();
  LoadedLevel loaded;
  loaded.session = std::make_unique<Session>(&loaded.options, &loaded, nullptr);
  LevelData& level = *loaded.level;
  level.Name = "Level2-1";
  level.Defs = loaded.defs.get();
  level.InstanceCount = 6;
  level.InstanceFlags.assign(6, 0);
  loaded.defs->Add(std::make_unique<CheckpointDef>("Gun", DefKind::Weapon));
  loaded.defs->Add(std::make_unique<CheckpointDef>("Bow", DefKind::Pickup | DefKind::Weapon));
  loaded.defs->Add(std::make_unique<CheckpointDef>("Coin", DefKind::Pickup));
  loaded.defs->Add(std::make_unique<CheckpointDef>("a|b%", DefKind::Pickup));
  {
    fixtures::StandInPlayer player;
    level.Player = &player;
    level.QuickSaveText = std::string(reinterpret_cast<const char*>(data), size);
    level.HasQuickSave = true;
    level.QuickLoad();
    // Objects the load dropped are gone; their ids with them.
    level.QuickSave();
    const std::string written = *level.QuickSaveText;
    level.QuickLoad();
    level.QuickSave();
    if (*level.QuickSaveText != written && !HasLongLine(written)) std::abort();
    player.ClearInventory();
    level.Player = nullptr;
  }
  PickupIds().clear();
  return 0;
}
