#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiObjectNET.h"

namespace zov::ni {

// The pixels of an embedded texture, all mip levels in one byte array.
class NiPixelData : public NiObject {
 public:
  struct MipLevel {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t offset = 0;  // into the pixel bytes
  };

  NiPixelData();
  std::string_view GetClassName() const override { return "NiPixelData"; }
  void ReadFromStream(NiStream& stream) override;
  // Makes this one level of 32-bit pixels, alpha in the top byte and blue in the lowest,
  // all bytes zero; the pixel format word is left as it is.
  void MakeArgb32(std::uint32_t width, std::uint32_t height);

  std::uint32_t pixelFormat = 0;
  std::uint32_t redMask = 0;
  std::uint32_t greenMask = 0;
  std::uint32_t blueMask = 0;
  std::uint32_t alphaMask = 0;
  std::uint32_t bitsPerPixel = 0;
  std::uint32_t formatWords[2] = {0, 0};
  std::uint32_t paletteLinkId = kNoLinkId;
  std::uint32_t bytesPerPixel = 0;
  std::vector<MipLevel> mipLevels;
  std::vector<std::uint8_t> pixels;
  static constexpr std::uint32_t sharingId = 0;  // never read from files, so loaded pixel data is never replaced

  // The same scheme as NiSourceTexture's.
  static void SetSharingEnabled(bool enabled);
  static bool IsSharingEnabled();
  static std::vector<NiPixelData*>& GetSharingRegistry();

 protected:
  ~NiPixelData() override;

 private:
  // This object's entry in the sharing registry, or -1; lets it leave in constant time.
  std::int64_t registrySlot_ = -1;
};

}  // namespace zov::ni
