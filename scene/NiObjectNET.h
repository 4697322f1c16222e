#pragma once
#include <cstdint>
#include <string>

#include "scene/NiObject.h"

namespace zov::ni {

class NiExtraData;
class NiTimeController;

inline constexpr std::uint32_t kNoLinkId = 0xFFFFFFFF;

// A named object with an extra-data chain and a controller chain. Each chain is held
// through its head; every member holds the next one.
class NiObjectNET : public NiObject {
 public:
  std::string_view GetClassName() const override { return "NiObjectNET"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;

  std::string name;
  std::uint32_t extraDataLinkId = kNoLinkId;   // meaningful only while loading
  std::uint32_t controllerLinkId = kNoLinkId;  // meaningful only while loading
  NiPointer<NiExtraData> extraData;
  NiPointer<NiTimeController> controllers;

  // Unlinks the controller from this object's chain; one not in it changes nothing.
  void RemoveController(NiTimeController* controller);
  bool HasController(const NiTimeController* controller) const;
  // Switch every controller of this object, its properties and (for nodes) its subtree
  // on or off, so that each starts its time afresh.
  void ActivateControllersRecursive();
  void DeactivateControllersRecursive();

 protected:
  NiObjectNET();
  ~NiObjectNET() override;
};

// As the recursive operations; a null object does nothing.
void ActivateControllers(NiObjectNET* object);
void DeactivateControllers(NiObjectNET* object);

}  // namespace zov::ni
