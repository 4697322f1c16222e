#pragma once
#include <cstdint>

#include "scene/NiCamera.h"
#include "scene/NiPointer.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiScreenPolygon.h"
#include "world/GameObject.h"

namespace zov::game {

// The icon of a charge the player took: it shows on screen where the pickup was and flies,
// pulsing, to the HUD's charge slot, where it sets the HUD's charge counter and ends.
class ChargeUpEffect : public GameObject {
 public:
  static constexpr float kTargets[4][2] = {
      {0.1359375f, 0.6770833f}, {0.178125f, 0.7f}, {0.2109375f, 0.74375f}, {0.2234375f, 0.8f}};

  using GameObject::GameObject;
  // Takes the icon off the camera when it is still there: an effect deleted before it
  // arrives (the player's inventory cleared) leaves nothing on the screen.
  ~ChargeUpEffect() override;

  // The icon at the projected spawn point of the Def; false without the level's camera.
  void Init() override;
  // One step towards the slot; on arrival (or when starting left of it) the HUD counter is
  // set and the effect ends (false).
  bool Update() override;
  // The icon's four corners: a size x size square of the 640 x 480 screen centred on the
  // current point.
  void WriteCorners(float size);

  ni::NiPointer<ni::NiScreenPolygon> polygon;
  ni::NiPointer<ni::NiMaterialProperty> material;
  ni::NiPointer<ni::NiCamera> camera;  // the camera the icon is shown on
  // The icon's centre: x in 640-wide units from the left edge (beyond 1 on the part of a
  // wide screen right of the 4:3 picture), y a fraction of the height.
  float x = 0.0f;
  float y = 0.0f;
  static constexpr float size = 256.0f;
  std::uint8_t slot = 0;
};

}  // namespace zov::game
