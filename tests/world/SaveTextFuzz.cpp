// Applies arbitrary bytes as a saved-progress text to a level with a player, then writes
// the state back and applies that again: neither step may crash, and the play clock stays in
// its range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/fixtures/StandInPlayer.h"
#include "scene/NiNode.h"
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

class Carried : public GameObject {
 public:
  using GameObject::GameObject;
  void Init() override {}
};

// Stands in for a real item Def: `mask` alone decides which kinds it answers to, so the level can
// treat its objects as pickups or weapons.
class CarriedDef : public Def {
 public:
  CarriedDef(std::string name, int mask) : Def(std::move(name)), mask(mask) {}
  std::string_view GetTypeName() const override { return "CarriedDef"; }
  bool IsKind(int flags) const override { return MaskHolds(mask, flags); }
  // Place, rotation and name are ignored; the new object is tied to the owner it was asked for
  // through SetOwner.
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3&, const ni::NiMatrix3&, const char*) override {
    auto* object = new Carried(&level, this);
    object->SetOwner(owner);
    return object;
  }
  int mask;
};

void CheckClock(const Session& session) {
  // Written as a negated range so that NaN, which fails both comparisons, aborts too; 3600 itself
  // is already out of range.
  if (!(session.ageSeconds >= 0.0f && session.ageSeconds < 3600.0f)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LoadedLevel loaded;
  loaded.session = std::make_unique<Session>(&loaded.options, &loaded, nullptr);
  LevelData& level = *loaded.level;
  level.Name = "TestLv";
  level.Defs = loaded.defs.get();
  loaded.defs->Add(std::make_unique<CarriedDef>("Gun", DefKind::Pickup | DefKind::Weapon));
  loaded.defs->Add(std::make_unique<CarriedDef>("Bow", DefKind::Pickup | DefKind::Weapon));
  loaded.defs->Add(std::make_unique<CarriedDef>("Coin", DefKind::Pickup));
  {
    // The player lives in this inner block and dies before `loaded`, so level.Player is cleared at
    // its end, or the level's teardown would hold a dangling pointer.
    fixtures::StandInPlayer player;
    level.Player = &player;
    Session& session = *loaded.session;

    level.ProgressText->pending = std::string(reinterpret_cast<const char*>(data), size);
    session.ApplySaveText();
    CheckClock(session);
    std::string save;
    const int length = session.WriteSaveText(&save, nullptr);
    // The returned length counts the closing NUL, so even a save with nothing else in it has one
    // character.
    if (length != static_cast<int>(save.size()) || save.empty() || save.back() != '\0') std::abort();

    // What was written reads back to the same text.
    session.WriteSaveText(nullptr, nullptr);
    // Copied because the next write replaces `pending`. The fuzz input itself is not compared,
    // since arbitrary bytes need not come back unchanged; only text the session wrote must.
    const std::string written = *level.ProgressText->pending;
    session.ApplySaveText();
    CheckClock(session);
    session.WriteSaveText(nullptr, nullptr);
    if (*level.ProgressText->pending != written) std::abort();
    level.Player = nullptr;
  }
  return 0;
}
