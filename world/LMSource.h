#pragma once
#include <cstdint>

#include "scene/NiAVObject.h"

namespace zov::game {

class LightManager;

// One light source of the level; its translation is its position. The manager only links
// it: whoever made it (a scene parent, an object, the manager for its fixed pair) keeps it
// alive, and it unlinks itself when it goes.
class LMSource : public ni::NiAVObject {
 public:
  LMSource() = default;
  std::string_view GetClassName() const override { return "LMSource"; }
  bool HasBound() const override { return false; }

  ni::NiColor Colour{1.0f, 1.0f, 1.0f};
  float Range = 1.0f;   // reach; a type-2 source drifts each frame
  float Weight = 0.0f;  // sort key of the current frame
  std::int32_t Type = 0;
  LightManager* Manager = nullptr;
  LMSource* NextSource = nullptr;
  LMSource* PrevSource = nullptr;

 protected:
  ~LMSource() override;
};

}  // namespace zov::game
