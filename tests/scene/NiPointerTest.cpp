#include "scene/NiPointer.h"

#include <gtest/gtest.h>

#include "scene/NiNode.h"
#include "tests/scene/SceneTestObjects.h"

namespace zov::ni {
namespace {

using test::g_liveObjects;
using test::ProbeNode;

TEST(NiPointerTest, CountsReferencesAndDeletesOnTheLastRelease) {
  const int before = g_liveObjects;
  {
    NiPointer<ProbeNode> a = NiNew<ProbeNode>();
    EXPECT_EQ(a->GetRefCount(), 1u);
    NiPointer<NiAVObject> b = a;  // converts to a base reference
    EXPECT_EQ(a->GetRefCount(), 2u);
    NiPointer<NiAVObject> c = std::move(b);
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_EQ(b, nullptr);
    c = nullptr;
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_EQ(g_liveObjects, before + 1);
  }
  EXPECT_EQ(g_liveObjects, before);
}

TEST(NiPointerTest, AssignmentTakesTheNewObjectBeforeReleasingTheOld) {
  const int before = g_liveObjects;
  NiPointer<NiAVObject> p = NiNew<ProbeNode>();
  p = p.Get();  // the same object: harmless
  EXPECT_EQ(p->GetRefCount(), 1u);

  // The parent is the only holder of `kept`: releasing it first would free the child.
  NiPointer<ProbeNode> parent = NiNew<ProbeNode>();
  ProbeNode* kept = new ProbeNode;
  parent->AttachChild(kept);
  p = parent;
  parent = nullptr;
  EXPECT_EQ(g_liveObjects, before + 2);
  p = kept;  // takes the child, then releases the parent that held it
  EXPECT_EQ(kept->GetRefCount(), 1u);
  EXPECT_EQ(kept->GetParent(), nullptr);
  p = nullptr;
  EXPECT_EQ(g_liveObjects, before);
}

}  // namespace
}  // namespace zov::ni
