#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scene/NiTexture.h"

namespace zov::ni {

class NiPixelData;

// A texture from a file name or from pixel data embedded in the scene file.
class NiSourceTexture : public NiTexture {
 public:
  NiSourceTexture();
  std::string_view GetClassName() const override { return "NiSourceTexture"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;

  // Offers the loaded texture to each registered renderer in turn, up to the first
  // that refuses it.
  void FinishLoad(NiStream& stream) override;

  std::uint8_t external = 0;
  std::string fileName;
  std::uint8_t hasPixelData = 0;
  std::uint32_t pixelDataLinkId = kNoLinkId;
  NiPointer<NiPixelData> pixelData;
  std::uint32_t pixelLayout = 0;
  std::uint32_t mipmapFormat = 0;
  std::uint32_t alphaFormat = 0;
  std::uint8_t isStatic = 0;
  std::uint32_t sharingId = 0;  // 0: not shared

  // Unnamed textures with a sharing id are loaded once: a later file's texture with the
  // same id is replaced by the registered one. Switching sharing off empties the
  // registry; it is on at start.
  static void SetSharingEnabled(bool enabled);
  static bool IsSharingEnabled();
  // Plain pointers; a dying texture empties its entries without shortening the list.
  static std::vector<NiSourceTexture*>& GetSharingRegistry();

 protected:
  ~NiSourceTexture() override;

 private:
  // This object's entry in the sharing registry, or -1; lets it leave in constant time.
  std::int64_t registrySlot_ = -1;
};

}  // namespace zov::ni
