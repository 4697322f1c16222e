/*
 * Runs object-class natives from small scripts and checks both the C++ objects they change and the
 * reports they print. A script passes the address of a global, the native reads a handle from it,
 * and the level's context or player supplies the object behind that handle. Handles known in
 * advance are stored by the script itself, while block and proxy addresses are written into its
 * globals after loading and before the first tick. The tests also cover handles that are 0,
 * unknown or from another context, and the rule that a repeated problem is reported once.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "characters/Cannon.h"
#include "effects/EmitterDef.h"
#include "effects/FireDef.h"
#include "script/MemoryManager.h"
#include "script/NativeInfo.h"
#include "script/NativeRegistry.h"
#include "script/Natives.h"
#include "script/natives/NativeContext.h"
#include "tests/script/NativeRowsKit.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using S = std::string;

// Writes a global from C++ for values that do not exist when the script is built, such as block
// and proxy addresses. The globals base is a VM address and has to be translated before the copy.
// Call it after loading and before the tick that reads the value.
void SetScriptGlobal(LevelScriptHarness& h, std::uint32_t offset, std::uint32_t value) {
  std::memcpy(FromVmAddr(h.level().Script->globals + offset), &value, 4);
}

TEST(ObjectClassNativesTest, CannonRowsKeepAmmoInRange) {
  // Global 0 holds the cannon handle, 4 holds 0, 8 a handle no native made.
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  SetGlobal(b, 0, kCannonHandle);
  SetGlobal(b, 8, 0x1234);
  struct Step {
    std::uint32_t index;
    std::uint32_t value;
  };
  // Row 5 sets the ammo and row 7 the active kind. Kind 1 is set first so that the refused 3 and
  // -1 have a known value to leave in place; rows 6 and 8 then read both back.
  const Step steps[] = {{5, static_cast<std::uint32_t>(-5)}, {7, 1}, {7, 3}, {7, static_cast<std::uint32_t>(-1)}};
  for (const Step& s : steps) CallOnObject(b, 11, s.index, 0, {s.value});
  CallOnObject(b, 11, 6, 0, {}, 16, 4);
  CallOnObject(b, 11, 8, 0, {}, 20, 4);
  CallOnObject(b, 11, 6, 4, {}, 24, 4);  // 0: nothing, and the cell is left as it was
  CallOnObject(b, 11, 5, 4, {std::uint32_t{9}});
  for (int i = 0; i < 2; ++i) CallOnObject(b, 11, 5, 8, {std::uint32_t{9}});
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Player* hero = AddPlayerWith(h, "Hero", {}, 1001);
  hero->cannon = new game::Cannon(&h.level(), hero);  // Krosso's ride on level2-5; the natives read the pointer only
  testing::internal::CaptureStderr();
  h.Tick();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(hero->cannon->GetAmmo(), -1) << "-5 is stored as -1";
  EXPECT_EQ(hero->cannon->GetActiveAmmo(), 1) << "3 and -1 leave the kind";
  EXPECT_EQ(h.Global(16), static_cast<std::uint32_t>(-1));
  EXPECT_EQ(h.Global(20), 1u);
  // The getter's result takes the place of its single argument, the variable's address. On a
  // handle of 0 nothing is written there, so the script pops the address of global 4 into global
  // 24.
  EXPECT_EQ(h.Global(24), h.level().Script->globals + 4) << "the getter on 0 leaves its argument cell";
  // The two calls on 0x1234 share one report, and the calls on 0 add none.
  EXPECT_EQ(CountReports(err, "class-11 native on an object native 155 did not return"), 1u);
}

TEST(ObjectClassNativesTest, CopiedDefinitionRowsWriteBothBlocks) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  // The arguments differ from row to row, so a value written to the wrong field shows up in the
  // checks below.
  CallOnObject(b, 14, 6, 0, {1.0f, 2.0f});
  CallOnObject(b, 14, 8, 0, {3.0f, 4.0f});
  CallOnObject(b, 14, 9, 0, {5.0f});
  CallOnObject(b, 14, 12, 0, {6.0f, 7.0f});
  CallOnObject(b, 14, 13, 0, {std::uint32_t{42}});
  CallOnObject(b, 14, 15, 0, {8.0f});
  // 0x201 has the low byte 0x01, so the flag must read 1 and not 513.
  CallOnObject(b, 14, 16, 0, {std::uint32_t{0x201}});
  CallOnObject(b, 14, 17, 0, {std::uint32_t{1}});
  CallOnObject(b, 14, 18, 0, {9.0f});
  CallOnObject(b, 14, 19, 0, {10.0f});
  CallOnObject(b, 14, 22, 0, {11.0f, 12.0f});
  CallOnObject(b, 14, 25, 0, {0.25f, 0.5f, 0.75f});
  // Were this call carried out on the definition, velocityMax would end as 1 instead of the 2
  // checked below.
  CallOnObject(b, 14, 6, 4, {1.0f, 1.0f});                      // 0: nothing
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::SpriteEmitterDef def("copied");
  const std::uint32_t block = MemoryManager::Heap().AllocAligned(static_cast<std::int32_t>(kCopiedDefBytes), 16);
  // The block's address serves as the handle, and this map leads from it to the C++ definition
  // that the rows change.
  h.natives().copiedDefs[block] = &def;
  SetScriptGlobal(h, 0, block);
  testing::internal::CaptureStderr();
  h.Tick();
  const std::string err = testing::internal::GetCapturedStderr();
  for (const game::EmitterBlock* blockOf : {&def.Preset, &def.Live}) {
    const game::EmitterBlock& e = *blockOf;
    EXPECT_EQ(e.velocityMin, 1.0f);
    EXPECT_EQ(e.velocityMax, 2.0f);
    EXPECT_EQ(e.lifetimeMin, 3.0f);
    EXPECT_EQ(e.lifetimeMax, 4.0f);
    EXPECT_EQ(e.spreadMin, 0.0f) << "one-argument spread";
    EXPECT_EQ(e.spreadMax, 5.0f);
    EXPECT_EQ(e.emitTimeMin, 6.0f);
    EXPECT_EQ(e.emitTimeMax, 7.0f);
    EXPECT_EQ(e.amount, 42);
    EXPECT_EQ(e.gravity, 8.0f);
    EXPECT_EQ(e.continuous, 1) << "the low byte";
    EXPECT_EQ(e.infinite, 1);
    EXPECT_EQ(e.damage, 9.0f);
    EXPECT_EQ(e.damageDistance, 10.0f);
  }
  for (const game::SpriteBlock* spriteOf : {&def.PresetSprite, &def.LiveSprite}) {
    EXPECT_EQ(spriteOf->sizeBirth, 11.0f);
    EXPECT_EQ(spriteOf->sizeDeath, 12.0f);
    EXPECT_EQ(spriteOf->firstColor.r, 0.25f);
    // The row takes three colour components and no alpha, yet alpha must come out as 1. The same
    // call sets both the first and the second colour.
    EXPECT_EQ(spriteOf->firstColor.a, 1.0f);
    EXPECT_EQ(spriteOf->secondColor.b, 0.75f);
  }
  // The definition is a local destroyed before the harness, so its entry must leave the context
  // first.
  h.natives().copiedDefs.erase(block);
  MemoryManager::Heap().Free(block);
}

TEST(ObjectClassNativesTest, AHandleOfAnEarlierLevelIsReportedOnceAndChangesNothing) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  for (int i = 0; i < 3; ++i) CallOnObject(b, 14, 13, 0, {std::uint32_t{7}});
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::SpriteEmitterDef def("copied");
  const std::uint32_t block = MemoryManager::Heap().AllocAligned(static_cast<std::int32_t>(kCopiedDefBytes), 16);
  NativeContext earlier;  // the natives of an earlier level, which handed the handle out
  // The handle is entered in this context and not in the harness's, so the block is valid memory
  // but unknown to the natives that run.
  earlier.copiedDefs[block] = &def;
  SetScriptGlobal(h, 0, block);
  testing::internal::CaptureStderr();
  h.Tick();
  const std::string err = testing::internal::GetCapturedStderr();
  // A default block gives the untouched amount, so none of the three calls may have stored 7.
  EXPECT_EQ(def.Preset.amount, game::EmitterBlock{}.amount);
  EXPECT_EQ(CountReports(err, "class-14 native on a definition ZsPartCopyDef did not create"), 1u);
}

TEST(ObjectClassNativesTest, FireCircleRowsCopyRawWords) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  // Rows 3, 5 and 7 write radius, flame life and flames per column; rows 4, 6 and 8 read them back
  // in that order. The cells move as raw words, so 24 returns as an integer and 6.5 as a float.
  CallOnObject(b, 16, 3, 0, {6.5f});
  CallOnObject(b, 16, 5, 0, {2.0f});
  CallOnObject(b, 16, 7, 0, {std::uint32_t{24}});
  CallOnObject(b, 16, 4, 0, {}, 16, 4);
  CallOnObject(b, 16, 6, 0, {}, 20, 4);
  CallOnObject(b, 16, 8, 0, {}, 24, 4);
  for (int i = 0; i < 2; ++i) CallOnObject(b, 16, 3, 4, {1.0f});   // 0
  for (int i = 0; i < 2; ++i) CallOnObject(b, 16, 3, 8, {1.0f});   // unknown
  CallOnObject(b, 16, 3, 12, {1.0f});                               // not the library's
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  auto& def = static_cast<game::FireCircleDef&>(*h.level().Defs->Add(std::make_unique<game::FireCircleDef>("circle")));
  const std::uint32_t proxy = GetProxy(h.natives(), &def);
  ASSERT_NE(proxy, 0u);
  game::FireCircleDef loose("loose");
  SetScriptGlobal(h, 0, proxy);
  // An address 16 bytes past a real proxy must not be accepted as that proxy.
  SetScriptGlobal(h, 8, proxy + 16);
  // This proxy is genuine, but its definition was never added to the level's library, so the row
  // must refuse it and leave the radius at its default.
  SetScriptGlobal(h, 12, GetProxy(h.natives(), &loose));
  testing::internal::CaptureStderr();
  h.Tick();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(loose.Radius, game::FireCircleDef("x").Radius);
  EXPECT_EQ(def.Radius, 6.5f);
  EXPECT_EQ(def.FlameLife, 2.0f);
  EXPECT_EQ(def.FlamesPerColumn, 24);
  EXPECT_EQ(h.GlobalFloat(16), 6.5f);
  EXPECT_EQ(h.GlobalFloat(20), 2.0f);
  EXPECT_EQ(h.Global(24), 24u);
  EXPECT_EQ(CountReports(err, "class-16 native on a null object (Script_NullObjectError 0x000BA270)"), 1u);
  // Two calls on the unknown address and one on the loose definition make three refusals that
  // share one report.
  EXPECT_EQ(CountReports(err, "class-16 native on a definition natives 296 / 297 did not return"), 1u);
}

// The rows of class 14 that change a copied definition; the others have nothing to carry out.
bool WritesACopiedDef(std::uint32_t index) {
  // These twelve indices are the rows called in the copied-definition test above. A class-14 row
  // that gains code has to be added here, or it will still be expected to report itself as not
  // ported.
  for (std::uint32_t coded : {6u, 8u, 9u, 12u, 13u, 15u, 16u, 17u, 18u, 19u, 22u, 25u}) {
    if (index == coded) return true;
  }
  return false;
}

TEST(ObjectClassNativesTest, RowsWithoutCodeAreReportedOnceWithAZeroedResult) {
  // Every row of the object classes without code: the tank's two damage rows, 33 of class 14
  // (on a definition ZsPartCopyDef made) and all 27 of class 15, each called twice on a
  // known handle.
  std::vector<const NativeInfo*> rows;
  for (const NativeInfo* row = NativeTableBegin(); row != NativeTableEnd(); ++row) {
    // Class 14 is split by the list above; the other classes count as without code when no
    // function is registered for the row.
    const bool withoutCode = row->cls == 14 ? !WritesACopiedDef(row->index) : RegisteredNative(*row) == nullptr;
    if (row->cls >= 10 && withoutCode) rows.push_back(row);
  }
  // The literal counts make the test fail if the table or the set of coded rows changes, instead
  // of quietly checking fewer rows.
  EXPECT_EQ(rows.size(), 2u + 33u + 27u);
  ScriptImageBuilder b;
  b.GlobalsSize(24);
  // A marker no later call writes to. If it changes, a row has written through the wrong address.
  SetGlobal(b, 0, 0x5151);
  SetGlobal(b, 4, kTankHandle);
  // First every row of class 14 on a handle of 0, a definition not yet copied: nothing
  // happens and nothing is reported.
  for (const NativeInfo* row = NativeTableBegin(); row != NativeTableEnd(); ++row) {
    if (row->cls != 14) continue;
    b.PushAddress(ScriptImageBuilder::kGlobals, 20);
    // argBytes includes the cell for the handle variable, so filling starts at 1: a row of 12
    // bytes gets the address and two integers.
    for (std::uint32_t cell = 1; cell < row->argBytes / 4; ++cell) b.PushInt(0xffffffff);
    b.Native(row->cls, row->index);
  }
  // Ends the first tick here, so the output of the calls on 0 can be captured apart from the rest.
  WaitForNextTick(b);
  for (int pass = 0; pass < 2; ++pass) {
    for (const NativeInfo* row : rows) {
      // Global 16 will hold the copied definition's block and global 4 holds the tank handle, so a
      // class-14 row is not reported for an unknown definition.
      b.PushAddress(ScriptImageBuilder::kGlobals, row->cls == 14 ? 16 : 4);
      for (std::uint32_t cell = 1; cell < row->argBytes / 4; ++cell) b.PushInt(0xffffffff);
      b.Native(row->cls, row->index);
      // A result must be popped, or it would stay on the stack and pile up over the two passes.
      if (row->retBytes == 4) b.Pop(ScriptImageBuilder::kGlobals, 8);
    }
  }
  // Reached when the thread has come through all the calls, which the check of global 12 confirms.
  b.PushInt(0x6262);
  b.Pop(ScriptImageBuilder::kGlobals, 12);
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::SpriteEmitterDef def("copied");
  const std::uint32_t block = MemoryManager::Heap().AllocAligned(static_cast<std::int32_t>(kCopiedDefBytes), 16);
  h.natives().copiedDefs[block] = &def;
  SetScriptGlobal(h, 16, block);
  testing::internal::CaptureStderr();
  h.Tick();
  const std::string onZero = testing::internal::GetCapturedStderr();
  // The whole output must be empty, so a report of any kind on a handle of 0 fails.
  EXPECT_EQ(onZero, "");
  testing::internal::CaptureStderr();
  h.Tick();
  const std::string err = testing::internal::GetCapturedStderr();
  h.natives().copiedDefs.erase(block);
  MemoryManager::Heap().Free(block);
  EXPECT_EQ(CountReports(err, "did not create"), 0u) << err;
  for (const NativeInfo* row : rows) {
    // The trailing space keeps a short index from matching a longer one, as 14:1 would otherwise
    // match 14:10.
    const std::string line = "NOT PORTED native " + std::to_string(row->cls) + ":" + std::to_string(row->index) + " ";
    EXPECT_EQ(CountReports(err, line), 1u) << line;
  }
  EXPECT_EQ(h.Global(8), 0u) << "HasTakenDamage's result zeroed";
  EXPECT_EQ(h.Global(0), 0x5151u);
  EXPECT_EQ(h.Global(12), 0x6262u) << "the thread ran past every row with its stack in order";
}

}  // namespace
}  // namespace zov::script::test
