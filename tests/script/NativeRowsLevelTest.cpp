// Level scripts that use the object-class and level-animation natives end to end, on the
// synthetic level run by its session.
#include <gtest/gtest.h>

#include "characters/GenericNPCDef.h"
#include "npcs/TankKinds.h"
#include "script/natives/NativeContext.h"
#include "tests/script/NativeRowsKit.h"
#include "world/LevelAnimation.h"
#include "world/LevelAnimations.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using Mode = ScriptImageBuilder::Mode;
using S = std::string;

TEST(NativeRowsLevelTest, AScriptPlaysADoorAndPollsItsPositionToTheEnd) {
  // polls = 0; play; do { pos = ZsAnimationPos; ++polls; wait a tick } while (pos < length)
  ScriptImageBuilder b;
  // Global 0 holds the last polled position, 4 the poll count, 8 the length the position is
  // compared with, 12 the result of native 219 and 16 the finished flag.
  b.GlobalsSize(32);
  CallNative(b, 227, {S("DoorA"), S("DoorA_open")}, 8, 4);
  CallNative(b, 219, {S("DoorA"), S("DoorA_open")}, 12, 4);
  auto loop = b.Here();
  auto done = b.NewLabel();
  CallNative(b, 228, {S("DoorA")}, 0, 4);
  b.Push(Mode::kGlobals, 4);
  b.PushInt(1);
  b.Native(0, 23);  // int add
  b.Pop(Mode::kGlobals, 4);
  // Position is pushed before length, so the comparison reads position >= length and a nonzero
  // result leaves the loop.
  b.Push(Mode::kGlobals, 0);
  b.Push(Mode::kGlobals, 8);
  b.Native(0, 15);  // float >=
  b.JumpIfNotZero(done);
  // The wait hands control back for a tick. Without it the loop would keep polling inside one
  // update while the door stood still.
  b.PushFloat(1.0f / 60.0f);
  b.Wait();
  b.Jump(loop);
  b.Bind(done);
  b.PushInt(1);
  b.Pop(Mode::kGlobals, 16);
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::LevelAnimation* door = h.level().Animations->Find("DoorA");
  ASSERT_NE(door, nullptr);
  h.Tick();
  EXPECT_TRUE(door->Playing);
  EXPECT_STREQ(door->GetSequenceName(), "DoorA_open");
  // The limit of 120 ticks is two seconds for a one-second sequence, so a door that never arrives
  // fails the test instead of hanging it.
  for (int tick = 0; tick < 120 && h.Global(16) == 0; ++tick) h.Tick();
  EXPECT_EQ(h.Global(16), 1u) << "the script saw the door reach its end";
  EXPECT_EQ(h.GlobalFloat(8), 1.0f);
  EXPECT_GE(h.GlobalFloat(0), 1.0f);
  // One second at 60 ticks gives 60 waits, and the poll before the first wait makes 61. The
  // tolerance of 2 absorbs rounding in the accumulated time.
  EXPECT_NEAR(static_cast<float>(h.Global(4)), 61.0f, 2.0f) << "polled once a tick for a second";
}

// A Def whose spawns are only recorded: where and along which direction a shot left.
class ShotRecordDef : public game::Def {
 public:
  using Def::Def;
  std::string_view GetTypeName() const override { return "ShotRecordDef"; }
  game::GameObject* Spawn(game::LevelData&, game::Owner*, const ni::NiPoint3& p, const ni::NiMatrix3& r,
                          const char*) override {
    // The first column of the rotation is kept as the shot's direction. Returning null means no
    // projectile enters the level.
    shots.push_back({p, r.GetColumn(0)});
    return nullptr;
  }
  struct Shot {
    ni::NiPoint3 from;
    ni::NiPoint3 direction;
  };
  std::vector<Shot> shots;
};

// The level's tank: a model with the muzzles "tip1" and "tip2", the two aim poses and a
// fire sequence whose key fires the twin laser.
game::Tank* AddTank(LevelScriptHarness& h, const ni::NiPoint3& at) {
  game::test::LoadAnimationNames();
  game::test::CharacterArchiveBuilder archive;
  archive.rootBone = "Tank_ROOTBONE:Animation (Translational)";
  archive.namedNodes = {"tip1", "tip2"};
  archive.Add(game::test::Seq(game::test::Anim(0)));
  archive.Add(game::test::Seq(game::test::Anim(245)));
  archive.Add(game::test::Seq(game::test::Anim(246)));
  // The key sits at 0.1 seconds, about six ticks into the sequence, so the shots come some ticks
  // after the script starts it.
  archive.Add(game::test::Seq("fire", 1.0f, {{0.1f, "morph:firew"}}));
  auto* def = static_cast<game::GenericNPCDef*>(h.level().Defs->Add(std::make_unique<game::GenericNPCDef>("Tank")));
  game::test::Deliver(*def, archive.Build());
  def->ComputeVariantCounts();
  auto* tank = new game::Tank(h.level(), *def, at, ni::NiMatrix3());
  tank->Init();
  tank->CreateModel();
  tank->SetOwner(&h.level());
  tank->SetInstanceId(1001);
  // The script finds the tank by this name, both to get its handle and to play the fire sequence.
  tank->SetName("tank1");
  tank->health = 100.0f;
  return tank;
}

TEST(NativeRowsLevelTest, AScriptGetsTheTankAndItsTwinLaserLeavesTheMuzzles) {
  ScriptImageBuilder b;
  b.GlobalsSize(32);
  // Global 4 gets the right handle value without asking for the tank, and global 8 stays 0. Both
  // early calls must have no effect and print no report.
  SetGlobal(b, 4, kTankHandle);
  CallOnObject(b, 10, 3, 4, {std::uint32_t{1}, 0.0f, 0.0f, 0.0f});  // before ZsGetTank: nothing
  CallOnObject(b, 10, 3, 8, {std::uint32_t{1}, 0.0f, 0.0f, 0.0f});  // a variable holding 0
  CallNative(b, 143, {S("tank1")}, 0, 4);
  CallOnObject(b, 10, 3, 0, {std::uint32_t{1}, 0.0f, 2.0f, 40.0f});
  CallNative(b, 114, {S("tank1"), S("fire")});
  b.PushFloat(1.0f);
  b.Wait();
  CallOnObject(b, 10, 3, 0, {std::uint32_t{1}, 0.0f, 2.0f, 40.0f});  // the tank is gone by now
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  // The script runs on the first tick, so the tank must be in the level before then for the lookup
  // by name to succeed.
  game::Tank* tank = AddTank(h, {0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(tank->tip1);
  auto* laser = static_cast<ShotRecordDef*>(h.level().Defs->Add(std::make_unique<ShotRecordDef>("TankFx_Laser")));
  // The recorder takes the place of the laser definition, so each shot's start and direction can
  // be read back.
  tank->laserEffect = laser;
  testing::internal::CaptureStderr();
  h.Tick();
  EXPECT_EQ(h.Global(0), kTankHandle);
  EXPECT_EQ(tank->fireMode, 1);
  EXPECT_EQ(tank->target, (ni::NiPoint3{0.0f, 2.0f, 40.0f}));
  // Twenty ticks are a third of a second, well past the key at 0.1 seconds.
  for (int tick = 0; tick < 20 && laser->shots.empty(); ++tick) h.Tick();
  ASSERT_EQ(laser->shots.size(), 2u) << "one laser from each muzzle";
  const ni::NiPoint3 tip = tank->tip1->world.translation;
  EXPECT_EQ(laser->shots[0].from, tip) << "the first leaves tip1";
  const ni::NiPoint3 toTarget = ni::NiPoint3{0.0f, 2.0f, 40.0f} - tip;
  // The recorded direction is compared with the unit vector from muzzle to target. Their dot
  // product is 1 when both are unit length and point the same way.
  EXPECT_NEAR(laser->shots[0].direction.Dot(toTarget * (1.0f / std::sqrt(toTarget.Dot(toTarget)))), 1.0f, 1e-4f);
  // The script is still in its one-second wait here. The 61 ticks that follow carry it past the
  // wait, so its last call uses the handle of a deleted tank.
  delete tank;
  h.Tick(61);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ContextTank(h.natives()), nullptr) << "a deleted tank is never reached through the handle";
  EXPECT_EQ(CountReports(err, "native 10:3"), 0u) << "FireWeapon never reports";
}

}  // namespace
}  // namespace zov::script::test
