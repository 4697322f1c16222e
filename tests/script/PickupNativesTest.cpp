/*
 * Runs short scripts of pickup, drop and counter natives against a test level and checks what they
 * leave behind. Each test first builds the script, then creates the harness from it, then prepares
 * definitions, objects and counters, and only then calls Tick, which runs the script. Whatever a
 * native should find must therefore be in place before that Tick. Results come back through script
 * globals, through the level's own fields and objects, or through captured stderr text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/Destructable.h"
#include "effects/DropList.h"
#include "effects/Pickup.h"
#include "hud/IngameEventLines.h"
#include "hud/IngameEventTable.h"
#include "npcs/GenericNpc.h"
#include "tests/script/NativeRowsKit.h"
#include "world/DestructableDef.h"
#include "world/LevelAnimation.h"
#include "world/PickupDefs.h"
#include "world/Stage.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using S = std::string;

// Walks the owner's objects, where null both starts and ends the walk, and keeps those whose
// actual class is Pickup. The pointers are borrowed, so a list taken before a Tick may not match
// the owner's objects after it.
std::vector<game::Pickup*> PickupsOf(const game::Owner& owner) {
  std::vector<game::Pickup*> found;
  for (game::GameObject* o = owner.NextObject(nullptr); o != nullptr; o = owner.NextObject(o)) {
    if (auto* p = dynamic_cast<game::Pickup*>(o)) found.push_back(p);
  }
  return found;
}

// Native 392 returns the barrel count and then takes one off, stopping at zero, so five calls from
// 3 give 3, 2, 1, 0, 0. The beam count is what shows that 390 clears: it read 2 just before, and
// reads 0 just after.
TEST(PickupNativesTest, CountersAndProcessWideValues) {
  ScriptImageBuilder b;
  b.GlobalsSize(96);
  for (std::uint32_t i = 0; i < 5; ++i) CallNative(b, 392, {}, 4 * i, 4);  // barrels 3, 2, 1, 0, 0
  CallNative(b, 391, {}, 20, 4);                                          // beams 2
  CallNative(b, 390, {});
  CallNative(b, 391, {}, 24, 4);
  CallNative(b, 392, {}, 28, 4);
  CallNative(b, 105, {std::uint32_t{0x100}});  // only the low byte counts
  CallNative(b, 78, {}, 32, 4);
  CallNative(b, 79, {}, 36, 4);
  CallNative(b, 158, {std::uint32_t{7}});
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  // These values live outside the level, so they are set here rather than relied on from whatever
  // ran earlier in the process.
  game::GetMorphKeyCounters() = {3, 2};
  // Starts true so that the false seen after the tick must come from native 105: its word 0x100 is
  // not zero, but its low byte is.
  game::DecomposeCorpses = true;
  h.level().Collectables = 12;
  h.level().QuibbetsFound = 4;
  h.Tick();
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(h.Global(4 * i), std::uint32_t{i < 3 ? 3 - i : 0}) << i;
  EXPECT_EQ(h.Global(20), 2u);
  EXPECT_EQ(h.Global(24), 0u);
  EXPECT_EQ(h.Global(28), 0u);
  EXPECT_EQ(game::GetMorphKeyCounters().barrel, 0u);
  EXPECT_FALSE(game::DecomposeCorpses);
  EXPECT_EQ(h.Global(32), 12u);
  EXPECT_EQ(h.Global(36), 4u);
  // The integer word 7 is converted to a float; its bits taken as a float would be a tiny number
  // near 1e-44.
  EXPECT_EQ(h.level().MaterialDamage, 7.0f) << "a whole number from the script";
  // Puts the flag back, since it outlives this test's harness and would stay false for tests that
  // run later.
  game::DecomposeCorpses = true;
}

TEST(PickupNativesTest, QuibbetCounterNeverGoesBelowZero) {
  ScriptImageBuilder b;
  b.GlobalsSize(32);
  // 81 adds one and 80 takes one off, with a read after each call. The leading 80 meets a count of
  // 0 and must leave it there: without that floor the reads would be -1, 0, 1, 0 instead of 0, 1,
  // 2, 1.
  const std::uint32_t calls[] = {80, 81, 81, 80};
  for (std::uint32_t i = 0; i < 4; ++i) {
    CallNative(b, calls[i], {});
    CallNative(b, 79, {}, 4 * i, 4);
  }
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  AddPlayerWith(h, "Hero", {}, 1001);
  h.Tick();
  const std::uint32_t expected[] = {0, 1, 2, 1};
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(h.Global(4 * i), expected[i]) << i;
}

// A counter line that records the counts it is picked at.
class CounterLine : public game::IngameEventLine {
 public:
  CounterLine(std::vector<std::int32_t>& picks, std::int32_t index) : picks_(picks), index_(index) {}
  bool Load(game::FileCursor&, const game::IngameEventContext&) override { return true; }
  // Recording happens here and not in Play, so the list shows which line was chosen, in order,
  // whether or not it is played afterwards.
  bool Prepare(const game::IngameEventContext&) override {
    picks_.push_back(index_);
    return true;
  }
  bool Play(const game::IngameEventContext&) override { return true; }

 private:
  // Refers to the test's own vector, so no line may be prepared once that vector is gone.
  std::vector<std::int32_t>& picks_;
  std::int32_t index_;
};

// All three changes fall within one tick, so the recorded list, not a final value, has to show
// that none of them was skipped. The count goes 1, 2, 1.
TEST(PickupNativesTest, QuibbetChangesRefreshThePlayersCounterEvents) {
  ScriptImageBuilder b;
  for (std::uint32_t call : {81u, 81u, 80u}) CallNative(b, call, {});
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Player* hero = AddPlayerWith(h, "Hero", {}, 1001);
  h.level().QuibbetTotal = 10;
  std::vector<std::int32_t> picks;
  auto event = std::make_unique<game::IngameEvent>();
  event->id = 5;
  event->playMode = 3;
  // Line i records i, so a recorded number is the index of the picked line. Counts up to 2 need
  // three lines.
  for (std::int32_t i = 0; i < 3; ++i) event->lines.push_back(std::make_unique<CounterLine>(picks, i));
  hero->characterDef->ingameEvents.events.push_back(std::move(event));
  h.Tick();
  EXPECT_EQ(picks, (std::vector<std::int32_t>{1, 2, 1})) << "each change picks the line of the new count";
}

// The crate receives both of its drops, the second through a definition name in another case. The
// grunt receives one of two, as its second definition does not exist.
TEST(PickupNativesTest, DropsGoToDestructablesAndNpcs) {
  ScriptImageBuilder b;
  CallNative(b, 76, {S("crate1"), S("gemdef"), S("gem_a")});
  // A zero word in place of the last string means no name: the entry is still added, with its
  // instanceName left empty.
  CallNative(b, 76, {S("crate1"), S("GEMDEF"), std::uint32_t{0}});
  CallNative(b, 76, {S("grunt1"), S("gemdef"), S("gem_b")});
  CallNative(b, 76, {S("grunt1"), S("nosuchdef"), std::uint32_t{0}});
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::LevelData& level = h.level();
  game::Def* gemDef = level.Defs->Add(std::make_unique<game::PickupDef>("gemdef"));
  auto* crateDef = level.Defs->Add(std::make_unique<game::DestructableDef>("cratedef"));
  auto* crate = new game::Destructable(&level, crateDef);
  crate->SetOwner(&level);
  crate->SetInstanceId(1003);
  crate->SetName("crate1");
  // The script knows the crate only by name, so it is named first and then bound in the trigger
  // table, both before the tick.
  h.triggers().BindObject(crate);
  auto* npcDef = static_cast<game::GenericNPCDef*>(level.Defs->Add(std::make_unique<game::GenericNPCDef>("gruntdef")));
  auto* grunt = new game::GenericNpc(level, *npcDef, {}, ni::NiMatrix3());
  grunt->SetOwner(&level);
  grunt->SetInstanceId(1004);
  grunt->SetName("grunt1");
  h.triggers().BindObject(grunt);
  h.Tick();
  ASSERT_TRUE(crate->dropList);
  ASSERT_EQ(crate->dropList->entries.size(), 2u);
  EXPECT_EQ(crate->dropList->entries[0].def, gemDef);
  EXPECT_EQ(crate->dropList->entries[0].instanceName, "gem_a");
  EXPECT_EQ(crate->dropList->entries[1].def, gemDef);
  EXPECT_FALSE(crate->dropList->entries[1].instanceName.has_value());
  EXPECT_EQ(crate->dropList->mode, game::DropList::kModeAll);
  ASSERT_TRUE(grunt->dropList);
  ASSERT_EQ(grunt->dropList->entries.size(), 1u) << "a missing definition adds nothing";
  EXPECT_EQ(grunt->dropList->entries[0].instanceName, "gem_b");
}

// Of the five throws three make a pickup: thrown1, thrown2 and the unnamed plaindef one. An
// unknown point or an unknown definition makes nothing.
TEST(PickupNativesTest, ThrowPickupFliesUpOncePerCollectablePoint) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  CallNative(b, 77, {S("gemdef"), S("Start"), S("thrown1"), 10.0f});
  CallNative(b, 77, {S("gemdef"), S("Start"), S("thrown2"), 10.0f});  // state still 0: thrown again
  CallNative(b, 77, {S("plaindef"), S("Start"), std::uint32_t{0}, 10.0f});
  CallNative(b, 77, {S("gemdef"), S("NoSuchPoint"), S("x"), 10.0f});
  CallNative(b, 77, {S("nodef"), S("Start"), S("x"), 10.0f});
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  auto* gem = static_cast<game::PickupDef*>(h.level().Defs->Add(std::make_unique<game::PickupDef>("gemdef")));
  gem->Value = 1;
  h.level().Defs->Add(std::make_unique<game::PickupDef>("plaindef"));
  game::Stage* stage = h.level().FindStage("StageA");
  ASSERT_NE(stage, nullptr);
  // Counted before the tick so that the check measures only what the script adds, whatever the
  // stage already holds.
  const std::size_t before = PickupsOf(*stage).size();
  h.Tick();
  // This proves only that the point now has an entry; the entry's state is still 0, which is why
  // the second throw was not refused.
  ASSERT_EQ(h.level().PickupStates.count("Start"), 1u);
  std::vector<game::Pickup*> thrown = PickupsOf(*stage);
  ASSERT_EQ(thrown.size(), before + 3);
  game::Pickup* first = nullptr;
  // Found by name, so the test does not depend on the order of the stage's objects. One of the
  // thrown pickups has no name, hence the value_or.
  for (game::Pickup* p : thrown) {
    if (p->InstanceName.value_or("") == "thrown1") first = p;
  }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->state, game::Pickup::kDropping);
  EXPECT_TRUE(first->rising);
  EXPECT_EQ(first->bounces, 0);
  // The pickup carries the name of its point, the same key that PickupStates uses, and not its
  // instance name.
  EXPECT_EQ(first->idName, "Start");
  // The speed of 10 is tilted 25 degrees from straight up toward +x: 10 sin 25 is 4.2262 and 10
  // cos 25 is 9.0631.
  EXPECT_NEAR(first->dropVelocity.x, 4.2262f, 1e-4f);
  EXPECT_NEAR(first->dropVelocity.y, 9.0631f, 1e-4f);
  EXPECT_NEAR(first->dropVelocity.z, 0.0f, 1e-6f);
}

TEST(PickupNativesTest, ACollectableTakenAtAPointIsNotThrownAgain) {
  ScriptImageBuilder b;
  CallNative(b, 77, {S("gemdef"), S("Start"), S("again"), 10.0f});
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  auto* gem = static_cast<game::PickupDef*>(h.level().Defs->Add(std::make_unique<game::PickupDef>("gemdef")));
  gem->Value = 1;
  // Must be set before the tick. The throw itself would succeed in the test above, so the mark
  // alone makes the difference.
  h.level().PickupStates["Start"] = 1;  // the quick save's mark, the one state the game stores
  game::Stage* stage = h.level().FindStage("StageA");
  const std::size_t before = PickupsOf(*stage).size();
  h.Tick();
  EXPECT_EQ(PickupsOf(*stage).size(), before);
}

// Natives 74 and 76 are each called twice on a target they cannot handle, and each must report it
// once only. The real pickup gem1 shows the working case: a zero word clears its active flag.
TEST(PickupNativesTest, PickupableAndDropsReportWhatTheyCannotDo) {
  ScriptImageBuilder b;
  CallNative(b, 74, {S("gem1"), std::uint32_t{0}});
  CallNative(b, 74, {S("plain1"), std::uint32_t{0}});
  CallNative(b, 74, {S("plain1"), std::uint32_t{0}});
  for (int i = 0; i < 2; ++i) CallNative(b, 76, {S("Hero"), S("gemdef"), std::uint32_t{0}});
  CallNative(b, 76, {S("Nobody"), S("gemdef"), std::uint32_t{0}});
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Def* gemDef = h.level().Defs->Add(std::make_unique<game::PickupDef>("gemdef"));
  auto* gem = new game::Pickup(&h.level(), gemDef);
  gem->SetOwner(&h.level());
  gem->SetInstanceId(1001);
  gem->SetName("gem1");
  h.triggers().BindObject(gem);
  // Its kind says Pickup but its class is not game::Pickup, so the native has to look at the class
  // and not trust the kind.
  game::GameObject* plain = h.AddObject("plain1", game::DefKind::Pickup);
  h.triggers().BindObject(plain);
  AddPlayerWith(h, "Hero", {}, 1002);
  // Capture starts after the setup, so only what the script's tick prints is searched.
  testing::internal::CaptureStderr();
  h.Tick();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(gem->active);
  EXPECT_EQ(CountReports(err, "ZsSetPickupPickupable on a kind-1 object that is not a pickup (vf54)"), 1u);
  EXPECT_EQ(CountReports(err, "native 76 on a character that is not a GenericNpc (vfEC: a player's pre-hook)"), 1u);
}

}  // namespace
}  // namespace zov::script::test
