// Fuzz entry point for the texture manager over pixel data as a scene file may carry it:
// any layout, level sizes and offsets, and any number of pixel bytes.
#include <cstdint>
#include <cstdlib>

#include "render/nixbox/NiXBoxTextureManager.h"
#include "render/xd3d/XD3DDevice.h"
#include "scene/NiPixelData.h"
#include "scene/NiSourceTexture.h"

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint32_t Take(int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(at < size ? data[at++] : 0) << (8 * i);
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zov;
  Reader in{data, size};
  ni::NiPointer<ni::NiPixelData> pixels = ni::NiNew<ni::NiPixelData>();
  pixels->pixelFormat = in.Take(1) % 12;
  pixels->bitsPerPixel = in.Take(1);
  pixels->bytesPerPixel = in.Take(1);
  pixels->greenMask = in.Take(4);
  pixels->paletteLinkId = in.Take(1) & 1 ? 0 : ni::kNoLinkId;
  const std::uint32_t levels = in.Take(1) % 14;
  for (std::uint32_t i = 0; i < levels; ++i) {
    // Sides up to 511 keep a run fast; the size limits have their own tests.
    const std::uint32_t width = in.Take(2) & 0x1FF;
    const std::uint32_t height = in.Take(2) & 0x1FF;
    pixels->mipLevels.push_back({width, height, in.Take(4)});
  }
  if (in.at < size) pixels->pixels.assign(data + in.at, data + size);

  ni::NiPointer<ni::NiSourceTexture> texture = ni::NiNew<ni::NiSourceTexture>();
  texture->pixelData = pixels;
  ni::NiPointer<ni::NiSourceTexture> onDemand = ni::NiNew<ni::NiSourceTexture>();
  onDemand->pixelData = pixels;

  render::xd3d::XD3DDevice device;
  render::nixbox::NiXBoxTextureManager manager(&device);
  manager.Precache(texture.Get());
  render::xd3d::XD3DResource* made = nullptr;
  bool bind = false;
  bool mipmaps = false;
  manager.GetDeviceTexture(onDemand.Get(), made, bind, mipmaps);
  manager.PurgeTexture(texture.Get());
  manager.PurgeTexture(onDemand.Get());
  // Everything made was released again: only the two default surfaces remain.
  if (device.GetResourceCount() != 2) std::abort();
  return 0;
}
