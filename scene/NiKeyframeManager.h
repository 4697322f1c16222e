#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scene/NiTimeController.h"

namespace zov::ni {

class NiSequence;

// Plays named sequences on its target's subtree. It sits at the head of the target's
// controller chain and drives the keyframe, visibility and texture-coordinate
// controllers of the playing sequences with each sequence's own time; between two
// sequences it runs blends from a frozen pose, time-matched morphs and weighted mixes.
class NiKeyframeManager : public NiTimeController {
 public:
  static constexpr std::uint32_t kBucketCount = 37;

  explicit NiKeyframeManager(NiObjectNET* managerTarget);
  std::string_view GetClassName() const override { return "NiKeyframeManager"; }
  void Update(float time) override;
  bool RequiresWorldUpdate() const override { return true; }

  // Puts the sequence in the table (replacing another of the same name); with bind,
  // first finds each entry's object in the target's subtree, in depth-first order. False
  // when the sequence already has a manager or binding fails.
  bool AddSequence(NiSequence* sequence, bool bind);
  // Case-sensitive.
  NiSequence* FindSequence(std::string_view name) const;
  bool RemoveSequence(NiSequence* sequence);
  void RemoveAllSequences();
  // Stops every sequence and transition.
  bool DeactivateAll();

  // Cross-fades from the source's pose at `start` (or, without a source, the pose at
  // the first update) to the destination's at `end`, where the destination plays from
  // its text key `keyName` (or 0).
  bool StartBlend(NiSequence* source, NiSequence* destination, const char* keyName, float start,
                  float end, std::int8_t priority);
  bool EndBlend(NiSequence* source, NiSequence* destination);
  // Crosses between two sequences that animate the same objects, matching their times by
  // their "morph:" text keys.
  bool StartMorph(NiSequence* source, NiSequence* destination, float start, float end);
  bool EndMorph(NiSequence* source, NiSequence* destination);
  // Plays two sequences that animate the same objects together, weighted.
  bool StartMix(NiSequence* source, NiSequence* destination, float weight);
  // As StartMix, faded in from the pose before it until `fadeInEnd`; may replace a
  // running mix.
  bool StartLinkedMix(NiSequence* source, NiSequence* destination, float weight,
                      float fadeInEnd);
  bool EndMix(NiSequence* source, NiSequence* destination);
  // Ignored outside [0, 1].
  void SetMixWeight(float weight);

  // The time in `a`'s controller timeline that corresponds to `b` at sequence time
  // `time`, by the two sequences' "morph:" text keys. Advances b's reference controller.
  static float FindMorphTime(NiSequence* a, NiSequence* b, float time);
  static std::uint32_t GetBucket(std::string_view name);

  std::int32_t GetSequenceCount() const { return sequenceCount_; }
  float GetMixWeight() const { return mixWeight_; }
  bool IsMixRunning() const { return mixRunning_; }

 protected:
  ~NiKeyframeManager() override;

 private:
  friend class NiSequence;

  struct TableNode {
    std::string name;
    NiPointer<NiSequence> sequence;
    std::unique_ptr<TableNode> next;
    // Set when the node leaves its chain during an update: the node that followed it,
    // so that the update's walk goes on from there.
    bool removed = false;
    TableNode* followingWhenRemoved = nullptr;
  };

  bool RemoveByName(std::string_view name);
  void Defer(std::unique_ptr<TableNode> node, TableNode* following);
  void BindControllers(NiSequence* sequence, std::int8_t priority);
  // Both bind with priority 0; false (and both unbound) when they do not animate the
  // same objects entry by entry.
  bool BindPair(NiSequence* destination, NiSequence* source);
  // A temporary sequence with `owner`'s controllers, in the table without binding.
  bool StartMixPair(NiSequence* source, NiSequence* destination, float weight);
  NiSequence* AddTemporary(const char* name, NiSequence* owner, float time);
  void UpdateBlend(NiSequence* destination, float time);
  void UpdateMorph(NiSequence* source, float time);
  void UpdateMix(NiSequence* source, float time);

  std::unique_ptr<TableNode> buckets_[kBucketCount];
  std::int32_t sequenceCount_ = 0;
  std::int32_t updateDepth_ = 0;
  std::vector<std::unique_ptr<TableNode>> deferred_;  // freed when the update ends
  float mixWeight_ = 0.0f;
  bool mixRunning_ = false;
  NiSequence* mixSource_ = nullptr;
  NiSequence* mixDestination_ = nullptr;
};

}  // namespace zov::ni
