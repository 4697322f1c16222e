// Builds, edits and drops large random trees, checking after each burst of edits that
// both sides of every link agree and, at the end, that nothing is left alive.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "scene/NiDynamicEffectState.h"
#include "scene/NiPropertyState.h"
#include "scene/NiRenderStateProperties.h"
#include "tests/scene/SceneTestObjects.h"

namespace zov::ni {
namespace {

using test::g_liveObjects;
using test::ProbeLight;
using test::ProbeNode;
using test::ProbeShape;

// Checks only the objects passed in, along with their direct children and effect links, so a node
// held by the tree alone is not examined itself. Each ASSERT returns from this function only; the
// caller has to look at HasFatalFailure to stop.
void CheckLinks(const std::vector<NiPointer<NiAVObject>>& objects) {
  for (const NiPointer<NiAVObject>& object : objects) {
    if (NiNode* parent = object->GetParent()) {
      const auto& slots = parent->GetChildren();
      ASSERT_NE(std::find(slots.begin(), slots.end(), object.Get()), slots.end());
    }
    // Empty slots are allowed among the children, so the filled ones are counted here and compared
    // with GetChildCount. Slots {A, null, B} must give 2.
    if (auto* node = dynamic_cast<NiNode*>(object.Get())) {
      std::uint32_t filled = 0;
      for (const NiPointer<NiAVObject>& child : node->GetChildren()) {
        if (!child) continue;
        ++filled;
        ASSERT_EQ(child->GetParent(), node);
      }
      ASSERT_EQ(filled, node->GetChildCount());
      // Exactly one entry is required on each side, so attaching the same effect twice must not
      // list it twice.
      for (NiDynamicEffect* effect : node->GetEffects()) {
        const auto& nodes = effect->GetAffectedNodes();
        ASSERT_EQ(std::count(nodes.begin(), nodes.end(), node), 1);
      }
    }
    if (auto* effect = dynamic_cast<NiDynamicEffect*>(object.Get())) {
      for (NiNode* node : effect->GetAffectedNodes()) {
        const auto& effects = node->GetEffects();
        ASSERT_EQ(std::count(effects.begin(), effects.end(), effect), 1);
      }
    }
  }
}

TEST(SceneStressTest, RandomEditsKeepLinksAndLeaveNothingBehind) {
  // Measured rather than taken as zero, since the counter is shared by the whole test program.
  const int before = g_liveObjects;
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 random(seed);
    // Gives an index from 0 to n - 1. n must not be 0: n - 1 would wrap to the largest size_t, so
    // callers guard against empty lists.
    auto pick = [&](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    std::vector<NiPointer<NiAVObject>> held;  // what the game would still reference
    // Plain pointers, valid only while held keeps the nodes alive; call refreshNodes after a node
    // enters held or any entry leaves it.
    std::vector<NiNode*> nodes;               // the nodes among them
    auto refreshNodes = [&] {
      nodes.clear();
      for (auto& o : held) {
        if (auto* n = dynamic_cast<NiNode*>(o.Get())) nodes.push_back(n);
      }
    };
    held.push_back(NiNew<ProbeNode>());
    refreshNodes();

    for (int step = 0; step < 20000; ++step) {
      NiNode* node = nodes[pick(nodes.size())];
      NiAVObject* object = held[pick(held.size())].Get();
      switch (pick(10)) {
        case 0:
        case 1: {  // a new child, sometimes kept by us as well
          const std::size_t kind = pick(3);
          NiAVObject* child = kind == 0   ? static_cast<NiAVObject*>(new ProbeNode)
                              : kind == 1 ? static_cast<NiAVObject*>(new ProbeShape)
                                          : static_cast<NiAVObject*>(new ProbeLight);
          // Attaching gives the new child its first owner. In about half the cases it stays the
          // only one, so a later detach can destroy the child.
          node->AttachChild(child, pick(2) == 0);
          if (pick(2) == 0) held.emplace_back(child);
          if (kind == 0) refreshNodes();
          break;
        }
        case 2:  // moving: an object that is an ancestor of the node would form a cycle
          if (object != node) {
            bool ancestor = false;
            // With A above B above C, node C and object A, the walk visits C, B and A, finds A and
            // skips the move.
            for (NiNode* n = node; n; n = n->GetParent()) ancestor |= (n == object);
            if (!ancestor) node->AttachChild(object, pick(2) == 0);
          }
          break;
        case 3:
          if (node->GetArrayCount() > 0)
            node->DetachChild(node->GetAt(pick(node->GetArrayCount())));
          break;
        case 4:
          if (object != node) {
            bool ancestor = false;
            for (NiNode* n = node; n; n = n->GetParent()) ancestor |= (n == object);
            // Slots 0 to 7 may be occupied, empty or past the current end; about one time in four
            // the slot is cleared instead.
            if (!ancestor)
              node->SetAt(static_cast<std::uint32_t>(pick(8)), pick(4) == 0 ? nullptr : object);
          }
          break;
        case 5:
          // The effect need not be attached to this node yet, or may be already, so repeated
          // attaches and needless removals are exercised too.
          if (auto* effect = dynamic_cast<NiDynamicEffect*>(object)) {
            if (pick(2) == 0) {
              node->AttachEffect(effect);
            } else {
              effect->RemoveAffectedNode(node);
            }
          } else if (pick(4) == 0) {
            node->RemoveAllEffects();
          }
          break;
        case 6:
          if (pick(3) == 0) {
            // The temporary pointer dies with this statement, leaving the property to whatever
            // references the object took.
            object->AttachProperty(NiNew<NiAlphaProperty>().Get());
          } else {
            object->AttachProperty(NiNew<NiMaterialProperty>().Get());
          }
          break;
        case 7:
          if (pick(2) == 0) {
            object->UpdateProperties();
          } else {
            object->UpdateEffects();
          }
          break;
        default:  // let go of a reference; the tree may still hold the object
          if (held.size() > 1) {
            // Swapping with the last entry allows removal from any position without shifting the
            // rest. Objects still referenced by the tree survive the pop.
            std::swap(held[pick(held.size())], held.back());
            held.pop_back();
            refreshNodes();
            // Only shapes and lights may remain, and the next step's pick needs at least one node.
            if (nodes.empty()) {
              held.push_back(NiNew<ProbeNode>());
              refreshNodes();
            }
          }
          break;
      }
      if (step % 2000 == 0) {
        CheckLinks(held);
        if (HasFatalFailure()) return;
      }
    }
    CheckLinks(held);
    // Releases the last outside references; a link that kept its objects alive in a cycle would
    // leave the counter above its starting value.
    held.clear();
    nodes.clear();
    EXPECT_EQ(g_liveObjects, before) << "seed " << seed;
    EXPECT_EQ(NiDynamicEffectState::SharedCurrent(), nullptr);
  }
}

}  // namespace
}  // namespace zov::ni
