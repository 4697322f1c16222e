#pragma once
// Nodes that show one child at a time.
#include <cstdint>
#include <vector>

#include "scene/NiNode.h"

namespace zov::ni {

class NiSwitchNode : public NiNode {
 public:
  static constexpr std::uint16_t kSwitchingActive =
      0x0400;  // only the chosen child is updated and shown

  NiSwitchNode();
  std::string_view GetClassName() const override { return "NiSwitchNode"; }
  void ReadFromStream(NiStream& stream) override;
  void UpdateDownward(float time, bool updateControllers) override;
  void UpdateWorldBound() override;
  void UpdateSelective(float time) override;
  void UpdateSelectiveRigid(float time) override;
  void OnVisible(NiCullContext& context) override;

  // The chosen child's bound, when it has one; sets or clears kBoundContributed.
  void TakeChosenChildBound();

  std::int32_t childIndex = 0;  // negative: none
  float lastUpdateTime = 0.0f;
  std::uint32_t updateRevision = 0;
  std::vector<std::uint32_t> childRevisions;
  std::uint8_t lastUpdateControllers = 0;

 protected:
  ~NiSwitchNode() override;

 private:
  // The chosen child when the index names a non-empty slot.
  NiAVObject* GetChosenChild() const;
  // Both selective operations with switching active; `rigid` selects the rigid form.
  void UpdateChosenSelective(float time, bool rigid);
  void RecordChosenRevision();
};

// Chooses the shown child from time.
class NiFltAnimationNode : public NiSwitchNode {
 public:
  static constexpr std::uint16_t kPingPong = 0x0800;

  NiFltAnimationNode();
  std::string_view GetClassName() const override { return "NiFltAnimationNode"; }
  void ReadFromStream(NiStream& stream) override;
  void OnVisible(NiCullContext& context) override;

  float period = 0.0f;

 protected:
  ~NiFltAnimationNode() override;
};

// Chooses the shown child from the camera's distance.
class NiLODNode : public NiSwitchNode {
 public:
  struct Range {
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    float nearSquared = 0.0f;  // world-scaled by the update
    float farSquared = 0.0f;
  };

  NiLODNode();
  std::string_view GetClassName() const override { return "NiLODNode"; }
  void ReadFromStream(NiStream& stream) override;
  void UpdateWorldTransform() override;
  void OnVisible(NiCullContext& context) override;

  NiPoint3 lodCenter;  // model space
  NiPoint3 worldLodCenter;
  std::vector<Range> ranges;

 protected:
  ~NiLODNode() override;
};

}  // namespace zov::ni
