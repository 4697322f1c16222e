#include <gtest/gtest.h>

#include "tests/script/LevelScriptHarness.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using Mode = ScriptImageBuilder::Mode;

TEST(ObjectNativesTest, GetTranslateLeavesThreeFloats) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  b.PushInt(0xabcdef);  // below the call: must survive it
  b.PushString("BoxDoor");
  b.Native(0, 67);
  b.PopBlock(Mode::kGlobals, 0, 12);
  b.Pop(Mode::kGlobals, 12);
  b.PushString("NoSuchThing");
  b.Native(0, 67);
  b.PopBlock(Mode::kGlobals, 16, 12);
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  EXPECT_EQ(h.GlobalPoint(0), (ni::NiPoint3{0.0f, 0.0f, 10.0f}));
  EXPECT_EQ(h.Global(12), 0xabcdefu);
  EXPECT_EQ(h.GlobalPoint(16), (ni::NiPoint3{}));
  game::Trigger* unknown = h.triggers().Find("NoSuchThing");
  ASSERT_NE(unknown, nullptr) << "an unknown name makes an unbound entry";
  EXPECT_EQ(unknown->kind, 0u);
}

}  // namespace
}  // namespace zov::script::test
