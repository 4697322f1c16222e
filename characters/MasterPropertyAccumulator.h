#pragma once
#include <vector>

#include "scene/NiAccumulator.h"
#include "scene/NiPointer.h"
#include "scene/NiProperty.h"

namespace zov::game {

// The sorter of the player's shadow pass: it draws every shape at once with its own fixed
// properties in place of the shape's (a flat grey silhouette), then puts the shape's
// properties back.
class MasterPropertyAccumulator : public ni::NiAccumulator {
 public:
  MasterPropertyAccumulator() = default;
  ~MasterPropertyAccumulator() override = default;

  // Refused while another camera accumulates.
  bool StartAccumulating(ni::NiCamera* camera) override;
  void FinishAccumulating() override;
  // Draws the shape now with the master properties; false without a camera or renderer.
  bool RegisterObject(ni::NiGeometry* geometry) override;

  ni::NiCamera* camera = nullptr;  // set while accumulating
  std::vector<ni::NiPointer<ni::NiProperty>> properties;
};

}  // namespace zov::game
