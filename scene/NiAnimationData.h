/*
 * Declares containers that hold keys and no playback logic: ReadFromStream fills their public
 * fields, and users read those directly. Their destructors are protected, so outside code can
 * neither delete the objects nor place them on the stack.
 */
#pragma once
// The key data objects that controllers play.
#include <cstdint>
#include <vector>

#include "scene/NiAnimationKeys.h"
#include "scene/NiObjectNET.h"

namespace zov::ni {

class NiFloatData : public NiObject {
 public:
  NiFloatData();
  std::string_view GetClassName() const override { return "NiFloatData"; }
  void ReadFromStream(NiStream& stream) override;

  NiFloatKeyGroup keys;

 protected:
  ~NiFloatData() override;
};

class NiPosData : public NiObject {
 public:
  NiPosData();
  std::string_view GetClassName() const override { return "NiPosData"; }
  void ReadFromStream(NiStream& stream) override;

  NiPosKeyGroup keys;

 protected:
  ~NiPosData() override;
};

class NiVisData : public NiObject {
 public:
  NiVisData();
  std::string_view GetClassName() const override { return "NiVisData"; }
  void ReadFromStream(NiStream& stream) override;

  // Flags are stored as 0 or 1, whatever nonzero byte the file had. Empty when the count was
  // refused.
  std::vector<NiVisKey> keys;

 protected:
  ~NiVisData() override;
};

// Texture-coordinate animation: U offset, V offset, U tiling, V tiling.
class NiUVData : public NiObject {
 public:
  NiUVData();
  std::string_view GetClassName() const override { return "NiUVData"; }
  void ReadFromStream(NiStream& stream) override;

  // Each group has its own key type and times, so the four need not have equally many keys.
  NiFloatKeyGroup groups[4];

 protected:
  ~NiUVData() override;
};

class NiKeyframeData : public NiObject {
 public:
  NiKeyframeData();
  std::string_view GetClassName() const override { return "NiKeyframeData"; }
  void ReadFromStream(NiStream& stream) override;

  // With no rotation keys in the file, type is 0 and both of its lists are empty.
  NiRotKeyGroup rotations;
  NiPosKeyGroup positions;
  NiFloatKeyGroup scales;

 protected:
  ~NiKeyframeData() override;
};

class NiMorphData : public NiObject {
 public:
  struct Morph {
    NiFloatKeyGroup keys;  // the target's weight over time
    // Holds vertexCount entries after a complete read; a read that stops early can leave later
    // targets empty.
    std::vector<NiPoint3> vectors;
  };

  NiMorphData();
  std::string_view GetClassName() const override { return "NiMorphData"; }
  void ReadFromStream(NiStream& stream) override;

  std::uint32_t vertexCount = 0;
  // 1 only when the file's byte is exactly 1, otherwise 0.
  std::uint8_t relativeTargets = 0;
  std::vector<Morph> morphs;

 protected:
  ~NiMorphData() override;
};

}  // namespace zov::ni
