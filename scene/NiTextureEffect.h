#pragma once
#include <cstdint>

#include "scene/NiDynamicEffect.h"
#include "scene/NiTexture.h"

namespace zov::ni {

class NiSourceTexture;

// A texture projected onto the affected subtrees.
class NiTextureEffect : public NiDynamicEffect {
 public:
  NiTextureEffect();
  std::string_view GetClassName() const override { return "NiTextureEffect"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;
  void UpdateWorldTransform() override;
  // Carries the projection and the clipping plane into the world; call after changing
  // the model projection by hand.
  void UpdateProjection();

  NiMatrix3 modelProjection;
  NiPoint3 modelProjectionTranslation;
  NiMatrix3 worldProjection;
  NiPoint3 worldProjectionTranslation;
  std::uint32_t textureFiltering = 0;
  std::uint32_t textureClamping = 3;
  std::uint32_t textureType = 0;  // chooses the effect-state list, 0 to 3
  std::uint32_t coordinateGeneration = 0;
  std::uint32_t sourceTextureLinkId = kNoLinkId;
  NiPointer<NiTexture> sourceTexture;  // a file's texture, or one a renderer draws into
  std::uint8_t clippingPlaneEnabled = 0;
  NiPlane modelClippingPlane{{1.0f, 0.0f, 0.0f}, 0.0f};
  NiPlane worldClippingPlane{{1.0f, 0.0f, 0.0f}, 0.0f};
  std::int16_t l = 0;
  std::int16_t k = -75;

 protected:
  ~NiTextureEffect() override;
};

}  // namespace zov::ni
