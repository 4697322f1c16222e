#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiProperty.h"
#include "scene/NiSourceTexture.h"

namespace zov::ni {

// The texture maps of a geometry, by map slot.
class NiTexturingProperty : public NiProperty {
 public:
  static constexpr std::uint32_t kBaseMap = 0;
  static constexpr std::uint32_t kBumpMap = 5;

  struct MapRecord {
    std::uint32_t sourceTextureLinkId = kNoLinkId;
    std::uint32_t clampMode = 0;
    std::uint32_t filterMode = 0;
    std::uint32_t textureSet = 0;
    std::int16_t l = 0;
    std::int16_t k = 0;
    std::uint8_t bumpFlag = 0;
    NiPointer<NiSourceTexture> texture;
    // A texture drawn by the renderer (a render target), shown in place of `texture`.
    NiPointer<NiTexture> renderedTexture;
    float bumpLumaScale = 1.0f;
    float bumpLumaOffset = 0.0f;
    float bumpMatrix[4] = {0.5f, 0.0f, 0.0f, 0.5f};
  };

  NiTexturingProperty();
  std::string_view GetClassName() const override { return "NiTexturingProperty"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;

  // Shows the texture in the base map, making the base map (clamp 3, K -75) when there
  // is none; an existing base map keeps its settings. Null clears the texture only.
  void SetBaseTexture(NiSourceTexture* texture);
  // Stores a copy of the record as map `index` and marks the map present, growing the
  // maps with default records and clear bits.
  void SetMap(std::uint32_t index, const MapRecord& record);
  bool HasMap(std::uint32_t index) const {
    return index < presentMaps.size() && presentMaps[index];
  }

  std::uint32_t applyMode = 0;
  std::vector<bool> presentMaps;
  std::vector<MapRecord> maps;
  std::uint8_t hasExtraMaps = 0;  // set by the reader only

 protected:
  ~NiTexturingProperty() override;
};

}  // namespace zov::ni
