#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiAVObject.h"

namespace zov::ni {

class NiDynamicEffect;

// Ordered child slots and the dynamic effects that light this subtree. A slot may be
// empty and keeps its index. The effect list mirrors each effect's affected-node list;
// neither side counts the other, and destroying either side unlinks both.
class NiNode : public NiAVObject {
 public:
  static constexpr std::uint16_t kBoundContributed =
      0x0100;  // a child contributed to the world bound

  NiNode();
  std::string_view GetClassName() const override { return "NiNode"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;

  // Moves the child here: its old parent (this node included) detaches it first. The
  // child goes to the lowest empty slot when useEmptySlot is set and one exists, else
  // to a new slot at the end. A null child does nothing. The child must not be this
  // node or one of its ancestors.
  void AttachChild(NiAVObject* child, bool useEmptySlot = false);
  // Empties the child's slot (dropping it when it was the last one). Null when the
  // object is not a child of this node.
  NiPointer<NiAVObject> DetachChild(NiAVObject* child);
  // Puts the child (or nothing) into slot `index`, growing the slots as needed.
  void SetAt(std::uint32_t index, NiAVObject* child);
  // Exchanges what two existing slots hold; the children stay this node's.
  void SwapSlots(std::uint32_t a, std::uint32_t b);

  NiAVObject* GetAt(std::uint32_t index) const {
    return index < children_.size() ? children_[index].Get() : nullptr;
  }
  // Slots, empty ones included.
  std::uint32_t GetArrayCount() const { return static_cast<std::uint32_t>(children_.size()); }
  // Non-empty slots.
  std::uint32_t GetChildCount() const { return childCount_; }
  const std::vector<NiPointer<NiAVObject>>& GetChildren() const { return children_; }

  void AttachEffect(NiDynamicEffect* effect);
  void RemoveAllEffects();
  const std::vector<NiDynamicEffect*>& GetEffects() const { return effects_; }

  // This node's effects on top of `inherited` (which may be null): the inherited state
  // itself when the node has none, else a new copy (copy set) or `inherited` changed
  // in place.
  NiPointer<NiDynamicEffectState> MergeEffects(NiDynamicEffectState* inherited, bool copy);

  void PropagatePropertyState(NiPropertyState* incoming) override;
  void PropagateEffectState(NiDynamicEffectState* incoming) override;
  bool HasBound() const override { return (flags & kBoundContributed) != 0; }

  void UpdateDownward(float time, bool updateControllers) override;
  void UpdateWorldBound() override;
  void ComputeSelectiveFlags(bool& selective, bool parentWorldUpdate, bool& rigid) override;
  void UpdateSelective(float time) override;
  void UpdateSelectiveRigid(float time) override;
  void OnVisible(NiCullContext& context) override;
  std::uint8_t CountCulledFrame() override;

  // The first counting child's bound merged with every later one; the bound stays as it
  // was when no child counts. Sets or clears kBoundContributed.
  void MergeChildBounds();
  // Copies of the deep tree into this node (see NiObject::CreateClone).
  void CopyInto(NiNode* target);

  std::vector<std::uint32_t> childLinkIds;   // meaningful only while loading
  std::vector<std::uint32_t> effectLinkIds;  // meaningful only while loading

 protected:
  ~NiNode() override;

  // Empties every slot (clearing each occupant's parent) and the slot vector.
  void RemoveAllChildren();

 private:
  friend class NiDynamicEffect;

  std::vector<NiDynamicEffect*> effects_;
  std::vector<NiPointer<NiAVObject>> children_;
  std::uint32_t childCount_ = 0;
};

// The effect state of a whole ancestor chain, the node's own effects included; null
// when no node on the chain has effects.
NiPointer<NiDynamicEffectState> GatherEffectState(NiNode* node);

}  // namespace zov::ni
