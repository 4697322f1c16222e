#pragma once

namespace zov::game {

// An occluder of a stage that fades while it stands between the camera and the player.
class OccluderFade {
 public:
  virtual ~OccluderFade() = default;
};

}  // namespace zov::game
