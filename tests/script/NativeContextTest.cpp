/*
 * Exercises the per-level state the script natives depend on: handles that stand for objects, the
 * selected respawn stage, and functions that find a sound's owner and position by name. One test
 * uses bare contexts. The others with state load a synthetic level through the harness and either
 * tick its script or call the C++ helpers on its context directly. Stages and levels are then
 * removed to show that stale choices read as null.
 */
#include "script/natives/NativeContext.h"

#include <gtest/gtest.h>

#include <cstring>

#include "script/MemoryManager.h"
#include "tests/script/LevelScriptHarness.h"
#include "world/Stage.h"

namespace zov::script::test {
namespace {

// A script that ends at once, for tests that need a loaded level but call the helpers from C++.
fixtures::ScriptImageBuilder NativeIdle() {
  fixtures::ScriptImageBuilder b;
  b.End();
  return b;
}

TEST(NativeContextTest, ProxiesAreSharedPerObjectAndFreedWithTheirContext) {
  int a = 0, b = 0;
  // Declared outside the block so the address can still be checked after the context is destroyed.
  std::uint32_t proxy = 0;
  {
    NativeContext natives;
    proxy = GetProxy(natives, &a);
    ASSERT_NE(proxy, 0u);
    EXPECT_EQ(GetProxy(natives, &a), proxy);
    EXPECT_NE(GetProxy(natives, &b), proxy);
    EXPECT_EQ(GetProxy(natives, nullptr), 0u);
    std::uint32_t tag;
    std::memcpy(&tag, FromVmAddr(proxy), 4);
    EXPECT_EQ(tag, kProxyTag);
    EXPECT_EQ(FindProxyObject(natives, proxy), &a);
    // Proxies and copied definitions are both plain addresses to a script, but a proxy must not be
    // mistaken for a copied definition.
    EXPECT_EQ(FindCopiedDef(natives, proxy), nullptr);
    NativeContext other;
    EXPECT_EQ(FindProxyObject(other, proxy), nullptr) << "another context knows none of its handles";
  }
  EXPECT_FALSE(MemoryManager::Heap().IsAllocated(proxy)) << "the context frees its blocks";
}

// Two levels alive at once, the second loaded last: each script's natives act on its own
// level and keep their choices apart.
TEST(NativeContextTest, EachLevelsNativesActOnThatLevel) {
  fixtures::ScriptImageBuilder b;
  b.GlobalsSize(8);
  CallNative(b, 322, {std::string("StageB")}, 0, 4);  // ZsSetRespawnStage: whether it was found
  b.End();
  LevelScriptHarness first(b);
  ASSERT_TRUE(first.Ok()) << first.Error();
  // Created after loading and before the tick, in the first level alone, so the same script stores
  // 1 there and 0 in the second.
  game::Stage* stageB = first.level().CreateStage("StageB");
  LevelScriptHarness second(b);
  ASSERT_TRUE(second.Ok()) << second.Error();
  first.Tick();
  second.Tick();
  EXPECT_EQ(first.Global(0), 1u);
  EXPECT_EQ(second.Global(0), 0u) << "the second level has no StageB";
  EXPECT_EQ(ContextRespawnStage(first.natives()), stageB);
  EXPECT_EQ(ContextRespawnStage(second.natives()), nullptr);
  EXPECT_EQ(first.natives().level, &first.level());
  EXPECT_EQ(second.natives().level, &second.level());
}

TEST(NativeContextTest, ChoicesThatWentAwayReadNullAndSoundTargetsKeepTheirName) {
  LevelScriptHarness h(NativeIdle());
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Stage* extra = h.level().CreateStage("Extra");
  h.natives().respawnStage = extra;  // as the respawn-stage native selects it
  EXPECT_EQ(ContextRespawnStage(h.natives()), extra);
  h.level().RemoveStage(extra);
  EXPECT_EQ(ContextRespawnStage(h.natives()), nullptr);

  char name[] = "BoxDoor";
  sound::GameSound::TargetFunction target = SoundTargetFunction(h.natives(), name);
  // Overwriting the buffer shows that the function keeps its own copy of the name instead of the
  // caller's pointer.
  std::strcpy(name, "Gone");
  sound::SoundTarget where;
  ASSERT_TRUE(target(where));
  EXPECT_EQ(where.owner, h.triggers().Find("BoxDoor"));
  EXPECT_EQ(where.position, (ni::NiPoint3{0, 0, 10}));
  EXPECT_NE(where.node, nullptr);
  EXPECT_EQ(SoundOwnerFunction(h.natives(), "BoxDoor")(), h.triggers().Find("BoxDoor"));
  EXPECT_FALSE(SoundTargetFunction(h.natives(), nullptr)(where));

  testing::internal::CaptureStderr();
  InvokeHostRequest(nullptr, "x");
  InvokeHostRequest(nullptr, "x");
  std::string said;
  InvokeHostRequest([&said](const char* text) { said = text; }, "Level2");
  EXPECT_EQ(said, "Level2");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("NOT PORTED"), err.rfind("NOT PORTED")) << "reported once";
}

// A sound may outlive the level whose script started it: its target then finds nothing,
// not a thing of the same name in the next level.
TEST(NativeContextTest, ASoundTargetOfAGoneLevelFindsNothingInTheNext) {
  sound::GameSound::TargetFunction target;
  sound::GameSound::OwnerFunction owner;
  {
    LevelScriptHarness gone(NativeIdle());
    ASSERT_TRUE(gone.Ok()) << gone.Error();
    target = SoundTargetFunction(gone.natives(), "BoxDoor");
    owner = SoundOwnerFunction(gone.natives(), "BoxDoor");
    sound::SoundTarget where;
    EXPECT_TRUE(target(where));
  }
  LevelScriptHarness next(NativeIdle());
  ASSERT_TRUE(next.Ok()) << next.Error();
  // The same name exists here, so the null results below come from the lost level and not from a
  // failed lookup.
  ASSERT_NE(next.triggers().Find("BoxDoor"), nullptr);
  sound::SoundTarget where;
  EXPECT_FALSE(target(where));
  EXPECT_EQ(owner(), nullptr);
}

TEST(NativeContextTest, BoxContainmentTakesColumnsOrRows) {
  game::TriggerVolume box;
  box.centre = {1, 0, 0};
  box.halfExtents = {2, 1, 1};
  box.axes = game::HeadingRotation(1.5707964f);  // the box's x axis along +z
  // The point is 1.9 from the centre along z, where the turned box reaches 2. The next point is
  // 1.9 away along world x, where the half extent is now 1, so it lies outside.
  EXPECT_TRUE(TriggerBoxContains(box, {1, 0, 1.9f}));
  EXPECT_FALSE(TriggerBoxContains(box, {2.9f, 0, 0}));
  EXPECT_TRUE(OrientedBoxContains(box.axes.Transpose(), box.centre, box.halfExtents, {1, 0, 1.9f}));
  EXPECT_EQ(ToLowerCopy("AbC_Z"), "abc_z");
  EXPECT_EQ(ToLowerCopy(nullptr), "");
}

}  // namespace
}  // namespace zov::script::test
