#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiAVObject.h"

namespace zov::ni {

// A light or projected texture that affects the subtrees of the nodes it is linked to.
// Its affected-node list mirrors those nodes' effect lists (see NiNode).
class NiDynamicEffect : public NiAVObject {
 public:
  NiDynamicEffect();
  std::string_view GetClassName() const override { return "NiDynamicEffect"; }
  void ReadFromStream(NiStream& stream) override;

  // 0 ambient, 1 directional, 2 point light; 4 for everything else (3 is never used).
  virtual std::uint32_t GetEffectType() const { return 4; }
  bool HasBound() const override { return false; }

  void AddAffectedNode(NiNode* node);
  // Unlinks both sides. When the node listed this effect, the effect is held for the
  // duration of the call, so an effect that nothing else holds is destroyed by it.
  void RemoveAffectedNode(NiNode* node);
  void RemoveAllAffectedNodes();
  const std::vector<NiNode*>& GetAffectedNodes() const { return affectedNodes_; }

  std::uint8_t on = 1;
  const std::uint32_t effectIndex;  // distinct among live effects; orders effect states
  std::uint32_t revision = 1;       // moves whenever the world transform is updated

 protected:
  ~NiDynamicEffect() override;

 private:
  std::vector<NiNode*> affectedNodes_;
};

}  // namespace zov::ni
