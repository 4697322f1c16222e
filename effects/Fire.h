#pragma once
#include <cstdint>
#include <vector>

#include "effects/FireFlame.h"
#include "world/GameObject.h"

namespace zov::game {

// A bonfire: a column of flame and smoke sprites around four turning glow quads. It burns
// until its owner deletes it.
class Fire : public GameObject {
 public:
  using GameObject::GameObject;
  ~Fire() override;

  void Init() override;
  bool Update() override;

  std::vector<FireFlame> Flames;
  std::vector<FireFlame> Smoke;
  ni::NiPointer<ni::NiBillboardNode> Core;
  ni::NiPointer<ni::NiTriShape> CoreQuads[4];
  float CoreClock = 0.0f;  // seconds
  std::int32_t FlameCount = 0;
  std::int32_t SmokeCount = 0;
  ni::NiPoint3 SpawnPosition;
};

// The most sprites one fire or fire circle makes; larger sizes are cut to it.
inline constexpr std::int32_t kMaxFireSprites = 4096;

// A sprite count from a definition, held to 0 to kMaxFireSprites (reported once when cut).
std::int32_t BoundedSpriteCount(double count);

}  // namespace zov::game
