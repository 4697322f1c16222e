#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scene/NiMath.h"
#include "scene/NiObjectNET.h"

namespace zov::ni {

class NiAVObject;
class NiKeyframeManager;
class NiTextKeyExtraData;
class NiTimeController;

// One named animation: the controllers of the objects it moves, found by target name,
// and its text keys.
class NiSequence : public NiObject {
 public:
  struct Entry {
    std::string targetName;
    std::uint32_t controllerLinkId = kNoLinkId;
    // Usually a NiTimeController; whatever else a file names is kept but never played.
    NiPointer<NiObject> controller;
  };

  enum State : std::int32_t {
    kIdle = 0,
    kPlaying = 1,
    kBlendSource = 4,  // also every temporary sequence
    kBlendDestination = 5,
    kMorphSource = 6,
    kMorphDestination = 7,
    kMixSource = 8,
    kMixDestination = 9,
  };

  // A captured local transform.
  struct Pose {
    NiAVObject* object = nullptr;
    NiMatrix3 rotation;
    NiPoint3 translation;
    float scale = 0.0f;
  };

  NiSequence();
  // A temporary sequence with `entryCount` empty entries.
  NiSequence(const std::string& sequenceName, std::uint32_t entryCount);
  std::string_view GetClassName() const override { return "NiSequence"; }

  // Binds the controllers with the priority and starts playing at sequence time
  // timeOffset + update time. False unless idle.
  static bool Activate(NiKeyframeManager* manager, NiSequence* sequence, std::int8_t priority);
  // Unbinds the controllers; false when idle.
  static bool Deactivate(NiKeyframeManager* manager, NiSequence* sequence);
  // Entry `index`'s controller, or null when there is none or it is no time controller.
  NiTimeController* GetController(std::uint32_t index) const;
  // The controller that converts between controller time and sequence time.
  NiTimeController* GetReferenceController() const { return GetController(referenceIndex); }
  // A copy with copied controllers that target nothing yet; text keys are shared.
  static NiPointer<NiSequence> CreateClone(NiSequence* source);
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;

  std::string name;
  std::uint32_t referenceIndex = 0;  // the entry whose controller converts times
  std::uint32_t textKeysLinkId = kNoLinkId;
  NiPointer<NiTextKeyExtraData> textKeys;
  std::vector<Entry> entries;

  // Play state, owned by the keyframe manager.
  NiKeyframeManager* manager = nullptr;  // not counted: the manager's table holds us
  std::int32_t state = kIdle;
  float transitionTime = 0.0f;
  NiSequence* partner = nullptr;      // the other sequence of a transition
  NiSequence* linkPartner = nullptr;  // the other sequence of a linked mix
  // The temporary sequence that `partner` or `linkPartner` names, held here as well: the
  // table gives its node to the next temporary of the same name, which must not free this.
  NiPointer<NiSequence> heldTemporary;
  float timeOffset = 0.0f;            // sequence time = update time + offset
  bool blendSetupPending = false;
  bool targetsDiffer = false;
  std::vector<NiAVObject*> boundTargets;
  std::vector<Pose> poses;

 protected:
  ~NiSequence() override;
};

}  // namespace zov::ni
