#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiTimeController.h"

namespace zov::ni {

class NiSourceTexture;

// Shows its textures one after the other in one map slot of the target texturing
// property.
class NiFlipController : public NiTimeController {
 public:
  NiFlipController();
  std::string_view GetClassName() const override { return "NiFlipController"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;
  void Update(float time) override;

  std::uint32_t textureSlot = 0;
  // Highest slot the controller will make a map at.
  static constexpr std::uint32_t kMaxTextureSlot = 255;
  float startTime = 0.0f;
  float frameInterval = 0.0f;
  float duration = 0.0f;  // textures x frame interval
  std::uint32_t currentIndex = 0;
  std::vector<std::uint32_t> textureLinkIds;
  std::vector<NiPointer<NiSourceTexture>> textures;  // an entry may be empty

 protected:
  ~NiFlipController() override;
};

}  // namespace zov::ni
