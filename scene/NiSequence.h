#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scene/NiObjectNET.h"

namespace zov::ni {

class NiTextKeyExtraData;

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

  NiSequence();
  std::string_view GetClassName() const override { return "NiSequence"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;

  std::string name;
  std::uint32_t referenceIndex = 0;  // the entry whose controller converts times
  std::uint32_t textKeysLinkId = kNoLinkId;
  NiPointer<NiTextKeyExtraData> textKeys;
  std::vector<Entry> entries;

 protected:
  ~NiSequence() override;
};

}  // namespace zov::ni
