#pragma once
// The maker-specific objects of the game's scene files.
#include <cstdint>
#include <vector>

#include "scene/NiAVObject.h"

namespace zov::ni {

// A named marker.
class NiVKTNode : public NiAVObject {
 public:
  NiVKTNode();
  std::string_view GetClassName() const override { return "NiVKTNode"; }

 protected:
  ~NiVKTNode() override;
};

// Carries an embedded file (a sound, a text table, an event file).
class NiVKTFileObject : public NiAVObject {
 public:
  NiVKTFileObject();
  std::string_view GetClassName() const override { return "NiVKTFileObject"; }
  void ReadFromStream(NiStream& stream) override;

  std::vector<std::uint8_t> file;

 protected:
  ~NiVKTFileObject() override;
};

class NiVKTObject : public NiObjectNET {
 public:
  NiVKTObject();
  std::string_view GetClassName() const override { return "NiVKTObject"; }

 protected:
  ~NiVKTObject() override;
};

}  // namespace zov::ni
