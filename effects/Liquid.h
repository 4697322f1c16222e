#pragma once
#include <cstdint>
#include <vector>

#include "effects/LiquidResource.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "world/GameObject.h"

namespace zov::game {

// A liquid surface of the level: its base texture shows its kind's render target, into
// which the scrolling layers are drawn once a frame; some kinds also animate the surface's
// vertex colours, and lava with a wave height its vertex heights.
class Liquid : public GameObject {
 public:
  using GameObject::GameObject;
  ~Liquid() override;

  // False when the surface has no base map to show the layers in.
  void Init() override;
  bool Update() override;
  bool PostUpdate() override;

  // The vertex colours (and for mode 4 the heights) at the liquid's age.
  void AnimateColours();

  bool Initialised = false;
  std::uint32_t FrameStamp = 0;
  ni::NiPointer<LiquidResource> Resource;
  float FlowX = 0.0f;
  float FlowZ = 0.0f;
  float Speeds[LiquidResource::kMaxLayers][2] = {};
  float PendingTime = 0.0f;
  float Offsets[LiquidResource::kMaxLayers][2] = {};
  ni::NiPointer<ni::NiGeometry> Surface;
  std::int32_t ColourMode = 0;  // 0 none, 3 colours, 4 colours and heights
  ni::NiColorA BaseColour;
  ni::NiColorA ColourAmplitude{1.0f, 1.0f, 1.0f, 1.0f};
  float BaseHeight = 0.0f;
  float WaveHeight = 0.0f;

 private:
  void ScrollAndDraw();
  // Gives each vertex the index of its x and of its z among the surface's distinct values,
  // so the terms depending on one of them alone are computed once per value and frame.
  void IndexAxes(const std::vector<ni::NiPoint3>& vertices);

  std::vector<float> AxisX, AxisZ;                  // distinct x and z values
  std::vector<std::uint32_t> VertexX, VertexZ;      // each vertex's index into them
  std::vector<float> SinX, CosZ;                    // sin(x + t), cos(z + t) this frame
};


}  // namespace zov::game
