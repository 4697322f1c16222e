// Native 304 run by a script: a static of a stage, bound to its trigger entry, follows a node
// of the level scene from then on.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "ScriptRunner.h"
#include "effects/EffectDefFactory.h"
#include "effects/Static.h"
#include "script/Thread.h"
#include "script/TriggerManager.h"
#include "script/natives/NativeFamilies.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/Stage.h"
#include "world/StaticDef.h"

namespace zov::script {
namespace {

// Entries by name; "crate1" is bound to the static (kind 1).
class NamedEntries : public game::TriggerManager {
 public:
  game::Trigger* FindByObject(game::GameObject*) override { return nullptr; }
  void BindObject(game::GameObject*) override {}
  void RebindAll() override {}
  ni::NiPoint3 GetPosition(game::Trigger*) override { return {}; }
  // Checks for the name first, because indexing the map would create an entry and turn a miss into
  // a hit.
  game::Trigger* Find(const char* name) override { return entries.count(name) ? &entries[name] : nullptr; }
  // Creates a missing entry on demand. Pointers into the map stay valid when further entries are
  // added.
  game::Trigger* GetOrCreate(const char* name) override { return &entries[name]; }
  const std::vector<game::Trigger*>& GetMagnets() override { return magnets; }
  std::map<std::string, game::Trigger> entries;
  std::vector<game::Trigger*> magnets;
};

TEST(AttachStaticNativeTest, AStaticAttachedByAScriptFollowsItsNode) {
  // Declared before the level so that it outlives it: the level keeps only a pointer to it.
  game::DefLibrary library;
  game::LevelData level;
  level.Defs = &library;
  game::Stage* stage = level.CreateStage("StageA");
  auto owned = std::make_unique<game::StaticDef>("Crate");
  owned->Model = ni::NiNew<ni::NiNode>();
  // Taken before the library gets ownership, since owned is empty after the move.
  game::StaticDef* def = owned.get();
  library.Add(std::move(owned));
  auto* crate = static_cast<game::Static*>(def->Spawn(level, stage, {2, 0, 0}, ni::NiMatrix3::Identity(), "crate1"));
  ASSERT_NE(crate, nullptr);
  auto triggers = std::make_shared<NamedEntries>();
  triggers->entries["crate1"].kind = 1;
  triggers->entries["crate1"].bound = crate;
  level.TriggerManagerRef = triggers;
  ni::NiPointer<ni::NiNode> lift = ni::NiNew<ni::NiNode>();
  lift->name = "Lift";
  lift->local.translation = {1, 0, 0};
  level.SceneRoot->AttachChild(lift.Get());
  // Brings the world transforms up to date, so the lift stands at (1, 0, 0) when the script
  // attaches the crate.
  level.SceneRoot->UpdateDownward(0.0f, true);

  fixtures::ScriptImageBuilder b;
  b.PushString("crate1");
  b.PushString("Lift");
  b.Native(0, 304);
  b.End();
  {
    // The runner is gone before the checks, so the attachment must last without the script that
    // made it.
    ScriptRunner runner(b, true, &level);
    ASSERT_TRUE(runner.Loaded());
    runner.Tick();
  }
  ASSERT_EQ(crate->AttachNode.Get(), lift.Get());
  lift->local.translation.y = 6.0f;
  // The crate is placed from the node's world transform, so this has to come before PostUpdate.
  level.SceneRoot->UpdateDownward(0.0f, true);
  crate->PostUpdate();
  // The crate keeps its offset from the lift: (2, 0, 0) less (1, 0, 0) is (1, 0, 0), and with the
  // lift at (1, 6, 0) that gives (2, 6, 0).
  EXPECT_EQ(crate->Node->world.translation, (ni::NiPoint3{2, 6, 0}));
  level.TriggerManagerRef.reset();
}

}  // namespace
}  // namespace zov::script
