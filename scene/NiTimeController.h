#pragma once
#include <cfloat>
#include <cstdint>

#include "scene/NiObjectNET.h"
#include "scene/NiWeakPointer.h"

namespace zov::ni {

// Base of the controllers that hang in an object's controller chain. Only the fields
// live here; the time mapping and the controller kinds build on them.
class NiTimeController : public NiObject {
 public:
  std::string_view GetClassName() const override { return "NiTimeController"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;

  static constexpr std::uint16_t kStartAtFirstUpdate = 0x1;  // the first update counts no time
  static constexpr std::uint16_t kActive = 0x8;
  enum CycleType : std::uint16_t { kLoop = 0, kReverse = 1, kClamp = 2 };

  // The controller's work for an update at `time` seconds; each kind decides itself
  // whether to act.
  virtual void Update(float time);
  // Whether an update can move the target, so that its world transform must follow.
  virtual bool RequiresWorldUpdate() const { return false; }
  // Work left for the renderer to do just before it draws the target.
  virtual void ApplyDeferred() {}

  // The controller's time for update time `time`: elapsed time scaled by the frequency,
  // shifted by the phase and folded into [begin, end] by the cycle type. Advances the
  // first-update, last-update and accumulated times, not the current time.
  double ComputeScaledTime(float time);
  // True when there is nothing to do at `time`: inactive, already updated at that time,
  // or the scaled time did not change (which otherwise becomes the current time).
  bool SkipUpdate(float time);
  // Moves the controller to the head of another object's chain.
  void SetTarget(NiObjectNET* object);

  bool IsActive() const { return (flags & kActive) != 0; }
  void SetActive(bool active) {
    flags = static_cast<std::uint16_t>(active ? flags | kActive : flags & ~kActive);
  }
  std::uint16_t GetCycleType() const { return static_cast<std::uint16_t>((flags >> 1) & 3); }

  float firstUpdateTime = -FLT_MAX;
  float lastUpdateTime = -FLT_MAX;  // -FLT_MAX: never updated
  float accumulatedTime = 0.0f;
  float currentTime = -FLT_MAX;
  bool computesOwnTime = true;
  bool forceSample = false;
  std::int8_t priority = -1;
  std::uint32_t nextLinkId = kNoLinkId;
  NiPointer<NiTimeController> next;  // the chain holds one reference per member
  NiWeakPointer<NiObjectNET> target;  // not counted: the target holds the controller
  std::uint16_t flags = 0;
  float frequency = 1.0f;
  float phase = 0.0f;
  float beginTime = 0.0f;
  float endTime = 0.0f;
  std::uint32_t targetLinkId = kNoLinkId;

 protected:
  NiTimeController();
  ~NiTimeController() override;
};

}  // namespace zov::ni
