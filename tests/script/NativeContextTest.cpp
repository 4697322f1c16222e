#include "script/natives/NativeContext.h"

#include <gtest/gtest.h>

#include <cstring>

#include "script/MemoryManager.h"
#include "script/Natives.h"
#include "tests/script/LevelScriptHarness.h"
#include "world/Stage.h"

namespace zov::script::test {
namespace {

fixtures::ScriptImageBuilder NativeIdle() {
  fixtures::ScriptImageBuilder b;
  b.End();
  return b;
}

TEST(NativeContextTest, ProxiesAreSharedPerObjectAndDroppedAtTheNextBind) {
  int a = 0, b = 0;
  BindLevelData(nullptr);
  const std::uint32_t proxy = GetProxy(&a);
  ASSERT_NE(proxy, 0u);
  EXPECT_EQ(GetProxy(&a), proxy);
  EXPECT_NE(GetProxy(&b), proxy);
  EXPECT_EQ(GetProxy(nullptr), 0u);
  std::uint32_t tag;
  std::memcpy(&tag, FromVmAddr(proxy), 4);
  EXPECT_EQ(tag, kProxyTag);
  EXPECT_EQ(FindProxyObject(proxy), &a);
  BindLevelData(nullptr);
  EXPECT_EQ(FindProxyObject(proxy), nullptr);
  EXPECT_FALSE(MemoryManager::Heap().IsAllocated(proxy)) << "the bind frees the old blocks";
  EXPECT_EQ(FindCopiedDef(proxy), nullptr);
}

TEST(NativeContextTest, ChoicesThatWentAwayReadNullAndSoundTargetsKeepTheirName) {
  LevelScriptHarness h(NativeIdle());
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Stage* extra = h.level().CreateStage("Extra");
  Context().respawnStage = extra;
  EXPECT_EQ(ContextRespawnStage(), extra);
  h.level().RemoveStage(extra);
  EXPECT_EQ(ContextRespawnStage(), nullptr);

  char name[] = "BoxDoor";
  sound::GameSound::TargetFunction target = SoundTargetFunction(name);
  std::strcpy(name, "Gone");
  sound::SoundTarget where;
  ASSERT_TRUE(target(where));
  EXPECT_EQ(where.owner, h.triggers().Find("BoxDoor"));
  EXPECT_EQ(where.position, (ni::NiPoint3{0, 0, 10}));
  EXPECT_NE(where.node, nullptr);
  EXPECT_EQ(SoundOwnerFunction("BoxDoor")(), h.triggers().Find("BoxDoor"));
  EXPECT_FALSE(SoundTargetFunction(nullptr)(where));

  testing::internal::CaptureStderr();
  InvokeHostRequest(nullptr, "x");
  InvokeHostRequest(nullptr, "x");
  std::string said;
  InvokeHostRequest([&said](const char* text) { said = text; }, "Level2");
  EXPECT_EQ(said, "Level2");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("NOT PORTED"), err.rfind("NOT PORTED")) << "reported once";
}

TEST(NativeContextTest, BoxContainmentTakesColumnsOrRows) {
  game::TriggerVolume box;
  box.centre = {1, 0, 0};
  box.halfExtents = {2, 1, 1};
  box.axes = game::HeadingRotation(1.5707964f);  // the box's x axis along +z
  EXPECT_TRUE(TriggerBoxContains(box, {1, 0, 1.9f}));
  EXPECT_FALSE(TriggerBoxContains(box, {2.9f, 0, 0}));
  EXPECT_TRUE(OrientedBoxContains(box.axes.Transpose(), box.centre, box.halfExtents, {1, 0, 1.9f}));
  EXPECT_EQ(ToLowerCopy("AbC_Z"), "abc_z");
  EXPECT_EQ(ToLowerCopy(nullptr), "");
}

}  // namespace
}  // namespace zov::script::test
