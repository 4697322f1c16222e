/*
 * Keeps a node's child slots and effect list, passes inherited state down the tree and rebuilds
 * the links after a load. An occupied slot, its child's parent pointer and childCount_ must agree,
 * so attaching, detaching and setting a slot update them together. Property and effect state flows
 * downward: a node merges its own part into what it receives and hands the result to its children.
 * Loading takes two steps, first reading link ids and then resolving them into children and
 * effects.
 */
#include "scene/NiNode.h"

#include <algorithm>
#include <cassert>

#include "scene/NiDynamicEffect.h"
#include "scene/NiDynamicEffectState.h"
#include "scene/NiLinkVisitor.h"
#include "scene/NiProperty.h"
#include "scene/NiPropertyState.h"
#include "scene/NiStream.h"

namespace zov::ni {

namespace {

// A node placed under itself or its own descendant would hold itself and never die.
[[maybe_unused]] bool IsSelfOrAncestor(const NiAVObject* object, const NiNode* node) {
  for (const NiAVObject* n = node; n; n = n->GetParent()) {
    if (n == object) return true;
  }
  return false;
}

}  // namespace

// kBoundContributed starts set, so HasBound is true on a freshly built node.
NiNode::NiNode() { flags = kSelectiveRigid | kBoundContributed; }

// Children and effects can outlive the node, so both are unlinked here and none is left pointing
// at it.
NiNode::~NiNode() {
  RemoveAllEffects();
  RemoveAllChildren();
}

void NiNode::RemoveAllChildren() {
  for (NiPointer<NiAVObject>& slot : children_) {
    if (!slot) continue;
    // The parent is cleared first because releasing the slot may destroy the child.
    slot->parent_ = nullptr;
    slot = nullptr;
  }
  children_.clear();
  childCount_ = 0;
}

void NiNode::AttachChild(NiAVObject* child, bool useEmptySlot) {
  if (!child) return;
  assert(!IsSelfOrAncestor(child, this));
  // The old parent's slot may hold the last reference; without this one the child could die during
  // DetachChild.
  const NiPointer<NiAVObject> hold(child);
  if (child->parent_) child->parent_->DetachChild(child);
  child->parent_ = this;

  // Taken after the detach, which may have shortened this very vector. Re-attaching the last of
  // three children leaves two slots, so it returns to index 2.
  std::size_t slot = children_.size();
  if (useEmptySlot) {
    const auto empty = std::find(children_.begin(), children_.end(), nullptr);
    slot = static_cast<std::size_t>(empty - children_.begin());
  }
  if (slot == children_.size()) {
    children_.emplace_back(child);
  } else {
    children_[slot] = child;
  }
  ++childCount_;
}

NiPointer<NiAVObject> NiNode::DetachChild(NiAVObject* child) {
  if (!child) return nullptr;
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].Get() != child) continue;
    NiPointer<NiAVObject> result = std::move(children_[i]);
    child->parent_ = nullptr;
    --childCount_;
    // Only this one slot is dropped, and empty slots before it stay: A, empty, C becomes A, empty
    // when C goes.
    if (i + 1 == children_.size()) children_.pop_back();
    return result;
  }
  return nullptr;
}

void NiNode::SetAt(std::uint32_t index, NiAVObject* child) {
  assert(!child || !IsSelfOrAncestor(child, this));
  const NiPointer<NiAVObject> hold(child);
  // When the child already sits in this slot, its parent is cleared here and set again below, so
  // DetachChild is skipped and the count stays the same.
  if (index < children_.size() && children_[index]) children_[index]->parent_ = nullptr;
  if (child) {
    if (child->parent_) child->parent_->DetachChild(child);
    child->parent_ = this;
  }
  if (children_.size() <= index) children_.resize(std::size_t{index} + 1);
  // Read only after the detach and the resize, since either can change this slot. A child moved
  // from another slot of this node was already counted down by DetachChild, and the increment
  // below restores the total.
  const bool wasOccupied = children_[index] != nullptr;
  children_[index] = child;
  if (wasOccupied && !child) --childCount_;
  if (!wasOccupied && child) ++childCount_;
}

void NiNode::SwapSlots(std::uint32_t a, std::uint32_t b) {
  if (a < children_.size() && b < children_.size()) std::swap(children_[a], children_[b]);
}

void NiNode::AttachEffect(NiDynamicEffect* effect) {
  if (!effect) return;
  if (std::find(effects_.begin(), effects_.end(), effect) != effects_.end()) return;
  effects_.insert(effects_.begin(), effect);
  effect->AddAffectedNode(this);
}

void NiNode::RemoveAllEffects() {
  while (!effects_.empty()) {
    NiDynamicEffect* effect = effects_.front();
    effects_.erase(effects_.begin());
    if (effect) effect->RemoveAffectedNode(this);
  }
}

NiPointer<NiDynamicEffectState> NiNode::MergeEffects(NiDynamicEffectState* inherited, bool copy) {
  if (effects_.empty()) return NiPointer<NiDynamicEffectState>(inherited);
  NiPointer<NiDynamicEffectState> working;
  if (!inherited) {
    working = NiNew<NiDynamicEffectState>();
  } else if (copy) {
    working = NiNew<NiDynamicEffectState>(*inherited);
  } else {
    working = inherited;
  }
  for (NiDynamicEffect* effect : effects_) {
    if (!effect) break;  // an empty entry ends the list
    working->Add(effect);
  }
  return working;
}

NiPointer<NiDynamicEffectState> GatherEffectState(NiNode* node) {
  // Walked from the root down without recursion, so deep chains cost no stack.
  std::vector<NiNode*> chain;
  for (NiNode* n = node; n; n = n->GetParent()) chain.push_back(n);
  NiPointer<NiDynamicEffectState> state;
  // Changing the state in place is fine because the first node with effects creates it here and
  // nobody else holds it. For a root without effects, a middle node with two and a leaf with one,
  // it goes from null to a new state of two, then three.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    state = (*it)->MergeEffects(state.Get(), false);
  return state;
}

void NiNode::PropagatePropertyState(NiPropertyState* incoming) {
  // The local pointer keeps the merged state alive until every child has been walked.
  const NiPointer<NiPropertyState> merged = MergeProperties(incoming, true);
  for (const NiPointer<NiAVObject>& child : children_) {
    if (child) child->PropagatePropertyState(merged.Get());
  }
}

void NiNode::PropagateEffectState(NiDynamicEffectState* incoming) {
  // A copy is asked for because the incoming state also goes to this node's siblings; changed in
  // place, it would light them with this node's effects.
  const NiPointer<NiDynamicEffectState> merged = MergeEffects(incoming, true);
  for (const NiPointer<NiAVObject>& child : children_) {
    if (child) child->PropagateEffectState(merged.Get());
  }
}

void NiNode::ReadFromStream(NiStream& stream) {
  NiAVObject::ReadFromStream(stream);
  stream.ReadU32Array(childLinkIds);
  stream.ReadU32Array(effectLinkIds);
}

void NiNode::ResolveLinks(NiStream& stream) {
  NiAVObject::ResolveLinks(stream);
  if (!childLinkIds.empty()) children_.reserve(childLinkIds.size());
  for (std::uint32_t i = 0; i < childLinkIds.size(); ++i) {
    NiAVObject* child = stream.ResolveLinkAs<NiAVObject>(childLinkIds[i]);
    if (child) {
      // A damaged file may list a node inside its own subtree; such a link is refused.
      // The walk up is bounded, so an over-deep chain is refused here too.
      std::uint32_t depth = 0;
      const NiAVObject* up = this;
      while (up && up != child && depth <= NiStream::kMaxLinkDepth) {
        up = up->GetParent();
        ++depth;
      }
      // The walk ends in one of three ways: at the child, which is a cycle; at null past the root,
      // which accepts the link; or at another node once the depth limit is passed.
      if (up == child) {
        stream.SetError(NiStream::kErrorBadData, "scene links form a cycle");
        child = nullptr;
      } else if (up) {
        stream.SetError(NiStream::kErrorBadData, "scene nested too deep");
        child = nullptr;
      }
    }
    // Null is stored too, so slot i keeps matching link i, which index-based users of the slots
    // rely on.
    SetAt(i, child);
  }

  RemoveAllEffects();
  // Inserting at the front reverses the file's order: ids A, B, C end as C, B, A, while earlier
  // versions keep A, B, C.
  const bool atFront = stream.GetVersion() >= 0x04010008;
  for (std::uint32_t id : effectLinkIds) {
    NiDynamicEffect* effect = stream.ResolveLinkAs<NiDynamicEffect>(id);
    if (!effect) continue;
    if (std::find(effects_.begin(), effects_.end(), effect) == effects_.end()) {
      effects_.insert(atFront ? effects_.begin() : effects_.end(), effect);
    }
    effect->AddAffectedNode(this);
  }
}

void NiNode::VisitLinks(NiLinkVisitor& visitor) {
  NiAVObject::VisitLinks(visitor);
  for (const NiPointer<NiAVObject>& child : children_) {
    if (child) visitor.Report(child.Get());
  }
  // Dropped only after the loop, which iterates the vector that RemoveAllChildren clears.
  if (visitor.Releasing()) RemoveAllChildren();
}

}  // namespace zov::ni
