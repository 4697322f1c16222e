/*
 * Checks how a node keeps its children in slots and how the links between nodes and dynamic
 * effects stay equal on both sides. A slot owns its child through a counted reference, the child
 * points back at its parent, and attaching it elsewhere takes it out of its old slot. Removing the
 * child in the last slot shortens the array by one, while other removals leave an empty slot, so
 * slot count and child count can differ. Effect links hold no reference, so whichever side is
 * destroyed has to take itself out of the other's list.
 */
#include "scene/NiNode.h"

#include <gtest/gtest.h>

#include <string>

#include "scene/NiLight.h"
#include "tests/scene/SceneTestObjects.h"

namespace zov::ni {
namespace {

using test::g_liveObjects;
using test::ProbeNode;

// The returned pointer is a reference of the test's own, so a child made here outlives being
// detached or replaced and its parent can still be read afterwards.
NiPointer<NiAVObject> Named(const char* name) {
  NiPointer<NiAVObject> object = NiNew<NiNode>();
  object->name = name;
  return object;
}

// "A-B": the slots in order, '-' for an empty one.
std::string Slots(const NiNode& node) {
  std::string out;
  for (const NiPointer<NiAVObject>& child : node.GetChildren()) out += child ? child->name : "-";
  return out;
}

// Attaching a child the node already has takes it out first, so it can change slots but is not
// held twice. In the third case A leaves [-, B] and, with empty slots passed over, goes to the end
// as [-, B, A]: three slots, still two children.
TEST(NiNodeTest, AttachChildSlotExamples) {
  struct Case {
    const char* attach;
    bool useEmptySlot;
    const char* slots;
  };
  const Case cases[] = {
      {"A", true, "AB"},  // detached to [-, B], then back into slot 0
      {"B", true, "AB"},  // detached to [A], then appended
      {"A", false, "-BA"},
  };
  for (const Case& c : cases) {
    NiPointer<NiNode> node = NiNew<NiNode>();
    NiPointer<NiAVObject> a = Named("A");
    NiPointer<NiAVObject> b = Named("B");
    node->AttachChild(a.Get());
    node->AttachChild(b.Get());
    node->AttachChild(c.attach[0] == 'A' ? a.Get() : b.Get(), c.useEmptySlot);
    EXPECT_EQ(Slots(*node), c.slots) << c.attach << " " << c.useEmptySlot;
    EXPECT_EQ(node->GetChildCount(), 2u);
    EXPECT_EQ(a->GetParent(), node.Get());
    EXPECT_EQ(b->GetParent(), node.Get());
  }
}

TEST(NiNodeTest, AttachToAnotherNodeMovesTheChild) {
  NiPointer<NiNode> first = NiNew<NiNode>();
  NiPointer<NiNode> second = NiNew<NiNode>();
  NiPointer<NiAVObject> a = Named("A");
  NiPointer<NiAVObject> b = Named("B");
  first->AttachChild(a.Get());
  first->AttachChild(b.Get());

  second->AttachChild(a.Get());
  EXPECT_EQ(Slots(*first), "-B");
  EXPECT_EQ(first->GetChildCount(), 1u);
  second->AttachChild(b.Get());
  EXPECT_EQ(Slots(*first), "-");  // the last slot goes, earlier empty slots stay
  EXPECT_EQ(first->GetChildCount(), 0u);
  EXPECT_EQ(Slots(*second), "AB");
  EXPECT_EQ(b->GetParent(), second.Get());
  EXPECT_EQ(a->GetRefCount(), 2u);  // our reference and the new slot; the old one is gone
}

TEST(NiNodeTest, DetachChild) {
  NiPointer<NiNode> node = NiNew<NiNode>();
  NiPointer<NiAVObject> a = Named("A");
  NiPointer<NiAVObject> b = Named("B");
  node->AttachChild(a.Get());
  node->AttachChild(b.Get());

  NiPointer<NiAVObject> outsider = Named("X");
  // A detach that finds nothing must have no side effects, so the flags are compared as well as
  // the slots.
  const std::uint16_t flags = node->flags;
  EXPECT_EQ(node->DetachChild(outsider.Get()), nullptr);
  EXPECT_EQ(node->DetachChild(nullptr), nullptr);
  EXPECT_EQ(Slots(*node), "AB");
  EXPECT_EQ(node->flags, flags);

  NiPointer<NiAVObject> detached = node->DetachChild(a.Get());
  EXPECT_EQ(detached, a.Get());
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(Slots(*node), "-B");
  EXPECT_EQ(node->GetChildCount(), 1u);
  // B is in the last slot, so slot 1 goes with it; slot 0, emptied before, stays. That leaves one
  // slot and no children.
  node->DetachChild(b.Get());
  EXPECT_EQ(Slots(*node), "-");
  EXPECT_EQ(node->GetChildCount(), 0u);

  NiPointer<NiNode> single = NiNew<NiNode>();
  single->AttachChild(a.Get());
  single->DetachChild(a.Get());
  EXPECT_EQ(single->GetArrayCount(), 0u);
}

TEST(NiNodeTest, SetAt) {
  NiPointer<NiNode> node = NiNew<NiNode>();
  NiPointer<NiAVObject> a = Named("A");
  NiPointer<NiAVObject> b = Named("B");
  NiPointer<NiAVObject> c = Named("C");

  node->SetAt(2, a.Get());  // grows with empty slots
  EXPECT_EQ(Slots(*node), "--A");
  EXPECT_EQ(node->GetChildCount(), 1u);

  node->SetAt(2, b.Get());  // replaces: the old occupant loses its parent
  EXPECT_EQ(Slots(*node), "--B");
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(node->GetChildCount(), 1u);

  // Moves within the node: leaving the last slot drops that one slot only.
  node->SetAt(0, b.Get());
  // B's old slot 2 is gone, but slot 1 stays although it is now both empty and last. C is placed
  // there below.
  EXPECT_EQ(Slots(*node), "B-");
  EXPECT_EQ(node->GetChildCount(), 1u);
  node->SetAt(0, b.Get());  // the same object again changes nothing
  EXPECT_EQ(Slots(*node), "B-");
  EXPECT_EQ(b->GetParent(), node.Get());
  EXPECT_EQ(node->GetChildCount(), 1u);

  NiPointer<NiNode> other = NiNew<NiNode>();
  other->AttachChild(c.Get());
  node->SetAt(1, c.Get());  // taken from its old parent
  EXPECT_EQ(Slots(*node), "BC");
  EXPECT_EQ(other->GetArrayCount(), 0u);
  EXPECT_EQ(node->GetChildCount(), 2u);

  // Null empties the slot and clears B's parent. The array keeps its length because C still fills
  // the last slot.
  node->SetAt(0, nullptr);
  EXPECT_EQ(Slots(*node), "-C");
  EXPECT_EQ(b->GetParent(), nullptr);
  EXPECT_EQ(node->GetChildCount(), 1u);
}

#ifndef NDEBUG
// Slots own their children, so a node below itself would form a cycle of references that is never
// released. The check exists in debug builds only. EXPECT_DEATH runs each statement in a child
// process, so root and inner are unchanged for the next one.
TEST(NiNodeTest, PlacingANodeUnderItselfIsRefused) {
  NiPointer<NiNode> root = NiNew<NiNode>();
  NiPointer<NiNode> inner = NiNew<NiNode>();
  root->AttachChild(inner.Get());
  EXPECT_DEATH(root->AttachChild(root.Get()), "IsSelfOrAncestor");
  EXPECT_DEATH(inner->AttachChild(root.Get()), "IsSelfOrAncestor");
  EXPECT_DEATH(inner->SetAt(0, root.Get()), "IsSelfOrAncestor");
}
#endif

TEST(NiNodeTest, DestroyingANodeReleasesItsChildren) {
  const int before = g_liveObjects;
  NiPointer<NiAVObject> kept = NiNew<ProbeNode>();
  {
    NiPointer<NiNode> root = NiNew<ProbeNode>();
    // A new object starts with no references: root's slot becomes the only owner of inner, and
    // inner's slot the only owner of the unnamed node.
    NiNode* inner = new ProbeNode;
    root->AttachChild(inner);
    inner->AttachChild(new ProbeNode);
    inner->AttachChild(kept.Get());
    // The four are kept, root, inner and the unnamed node. Releasing root releases the tree below
    // it, except kept, which the outer pointer still holds.
    EXPECT_EQ(g_liveObjects, before + 4);
  }
  EXPECT_EQ(g_liveObjects, before + 1);
  EXPECT_EQ(kept->GetParent(), nullptr);
  EXPECT_EQ(kept->GetRefCount(), 1u);
}

// EXPECT_EQ cannot take a bare braced list, so this and Effects turn one into a vector to compare
// with.
std::vector<NiNode*> Nodes(std::initializer_list<NiNode*> nodes) { return nodes; }
std::vector<NiDynamicEffect*> Effects(std::initializer_list<NiDynamicEffect*> effects) {
  return effects;
}

TEST(NiNodeTest, EffectLinksMirrorEachOther) {
  NiPointer<NiNode> n1 = NiNew<NiNode>();
  NiPointer<NiNode> n2 = NiNew<NiNode>();
  NiPointer<NiDynamicEffect> e1 = NiNew<NiPointLight>();
  NiPointer<NiDynamicEffect> e2 = NiNew<NiAmbientLight>();

  n1->AttachEffect(e1.Get());
  n1->AttachEffect(e1.Get());
  // The pair is already linked from n1's side, so this adds nothing: three calls, one link.
  e1->AddAffectedNode(n1.Get());
  e1->AddAffectedNode(n2.Get());
  n1->AttachEffect(e2.Get());
  n1->AttachEffect(nullptr);
  EXPECT_EQ(n1->GetEffects(), Effects({e2.Get(), e1.Get()}));  // newest first
  EXPECT_EQ(n2->GetEffects(), Effects({e1.Get()}));
  EXPECT_EQ(e1->GetAffectedNodes(), Nodes({n2.Get(), n1.Get()}));
  EXPECT_EQ(e2->GetAffectedNodes(), Nodes({n1.Get()}));

  e1->RemoveAffectedNode(n1.Get());
  EXPECT_EQ(n1->GetEffects(), Effects({e2.Get()}));
  EXPECT_EQ(e1->GetAffectedNodes(), Nodes({n2.Get()}));

  // Links the pair again so that n1 has two effects to drop, while e1 must lose n1 and keep n2.
  n1->AttachEffect(e1.Get());
  n1->RemoveAllEffects();
  EXPECT_TRUE(n1->GetEffects().empty());
  EXPECT_TRUE(e2->GetAffectedNodes().empty());
  EXPECT_EQ(e1->GetAffectedNodes(), Nodes({n2.Get()}));

  n1->AttachEffect(e1.Get());
  e1->RemoveAllAffectedNodes();
  EXPECT_TRUE(n1->GetEffects().empty());
  EXPECT_TRUE(n2->GetEffects().empty());
  EXPECT_TRUE(e1->GetAffectedNodes().empty());
}

TEST(NiNodeTest, DestroyingEitherSideUnlinksTheOther) {
  NiPointer<NiDynamicEffect> light = NiNew<NiPointLight>();
  NiPointer<NiNode> survivor = NiNew<NiNode>();
  {
    NiPointer<NiNode> node = NiNew<NiNode>();
    node->AttachEffect(light.Get());
    survivor->AttachEffect(light.Get());
  }
  EXPECT_EQ(light->GetAffectedNodes(), Nodes({survivor.Get()}));
  // This was the only counted reference, as survivor's link does not keep the light alive. The
  // light is destroyed here and must leave survivor's list, or a dangling pointer would stay in
  // it.
  light = nullptr;
  EXPECT_TRUE(survivor->GetEffects().empty());
}

TEST(NiNodeTest, RemovingTheLastLinkOfAnUnheldEffectDestroysIt) {
  NiPointer<NiNode> node = NiNew<NiNode>();
  auto* light = new NiPointLight;  // held by nothing: the links do not count
  node->AttachEffect(light);
  EXPECT_EQ(light->GetRefCount(), 0u);
  // Copied now because the removal below destroys the light, after which the raw pointer must not
  // be used.
  const std::uint32_t index = light->effectIndex;
  light->RemoveAffectedNode(node.Get());
  EXPECT_TRUE(node->GetEffects().empty());
  // Its index went back to the pool and is the next one handed out.
  NiPointer<NiDynamicEffect> next = NiNew<NiAmbientLight>();
  EXPECT_EQ(next->effectIndex, index);
}

}  // namespace
}  // namespace zov::ni
