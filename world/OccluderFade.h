#pragma once
#include <memory>

#include "scene/NiPointer.h"

namespace zov::ni {
class NiAlphaProperty;
class NiGeometry;
class NiMaterialProperty;
}  // namespace zov::ni

namespace zov::game {

class LevelData;

// Geometry of a stage that turns see-through while it stands between the camera and the
// player, and opaque again afterwards. The stage gathers fade time per tick into `Time`;
// each rendered frame spends it at 2 opacity units per second.
class OccluderFade {
 public:
  // Puts the fade's own material (a copy of the geometry's) and a blending alpha property
  // on the geometry.
  static std::unique_ptr<OccluderFade> Create(ni::NiGeometry* geometry);
  ~OccluderFade();

  // Per rendered frame. The first fade of a frame works out the camera-to-player
  // direction for every fade of the level.
  void Update(LevelData& level);

  ni::NiPointer<ni::NiGeometry> Geometry;
  ni::NiPointer<ni::NiMaterialProperty> Material;
  ni::NiPointer<ni::NiAlphaProperty> Blend;
  float Time = 0.0f;
  float Alpha = 1.0f;
  static constexpr float MaxAlpha = 1.0f;
  static constexpr float MinAlpha = 0.25f;
  ni::NiPointer<ni::NiMaterialProperty> GeometryMaterial;
};

}  // namespace zov::game
