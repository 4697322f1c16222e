/*
 * Declares extra-data records that form a singly linked chain through next, with a text or a list
 * of timed texts as payload in the subclasses.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scene/NiObjectNET.h"

namespace zov::ni {

// A tagged byte blob in an object's extra-data chain. The bytes are kept only for
// objects whose class is exactly NiExtraData.
class NiExtraData : public NiObject {
 public:
  NiExtraData();
  std::string_view GetClassName() const override { return "NiExtraData"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;

  std::uint32_t nextLinkId = kNoLinkId;
  NiPointer<NiExtraData> next;
  // The size stored in the file. It can be nonzero while bytes is empty, so bound any access by
  // bytes.size().
  std::uint32_t byteCount = 0;
  std::vector<std::uint8_t> bytes;

 protected:
  ~NiExtraData() override;
};

class NiStringExtraData : public NiExtraData {
 public:
  NiStringExtraData();
  std::string_view GetClassName() const override { return "NiStringExtraData"; }
  void ReadFromStream(NiStream& stream) override;

  std::string text;

 protected:
  ~NiStringExtraData() override;
};

class NiTextKeyExtraData : public NiExtraData {
 public:
  struct TextKey {
    // In the reference controller's scaled time: the keyframe manager takes off the phase and
    // divides by the frequency to get back to sequence time.
    float time = 0.0f;
    std::string text;
  };

  NiTextKeyExtraData();
  std::string_view GetClassName() const override { return "NiTextKeyExtraData"; }
  void ReadFromStream(NiStream& stream) override;

  std::vector<TextKey> keys;

 protected:
  ~NiTextKeyExtraData() override;
};

}  // namespace zov::ni
