#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiAVObject.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiDirectionalLight;
class NiNode;
class NiPointLight;
}  // namespace zov::ni

namespace zov::game {

class LightManager;

// The lights of one lit node: the light manager writes the sources that matter to the node
// into these each frame. Its world bound is its world position with radius 0.
class LMTarget : public ni::NiAVObject {
 public:
  // Kind 1: an object's holder; kind 2: the scene-wide holder.
  static constexpr std::int32_t kObject = 1;
  static constexpr std::int32_t kScene = 2;

  // Switched-off lights, each lighting `node`.
  LMTarget(ni::NiNode* node, int pointLights, std::int32_t kind);
  std::string_view GetClassName() const override { return "LMTarget"; }
  void UpdateWorldBound() override;

  std::vector<ni::NiPointer<ni::NiPointLight>> PointLights;
  ni::NiPointer<ni::NiDirectionalLight> Directional;
  float Fade = 0.0f;  // seconds a directional source has been on this holder
  std::int32_t Kind;
  LightManager* Manager = nullptr;
  LMTarget* NextTarget = nullptr;
  LMTarget* PrevTarget = nullptr;

 protected:
  ~LMTarget() override;
};

}  // namespace zov::game
