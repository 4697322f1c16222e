#include "render/nixbox/NiXBoxTextureManager.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/ReportNotPorted.h"
#include "render/xd3d/TextureFormats.h"
#include "scene/NiPixelData.h"
#include "scene/NiSourceTexture.h"

namespace zov::render::nixbox {

namespace {

// The default image: transparent except for a small mark in red, blue and yellow.
constexpr const char* kDefaultPattern[8] = {
    "..RRRR..",  //
    ".R....R.",  //
    ".R.BB.R.",  //
    "...BB...",  //
    "..BBBB..",  //
    "...BBB..",  //
    "........",  //
    ".YYYYYY.",
};

bool IsPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Pixel data that a device texture can be made from.
bool IsUsable(const ni::NiPixelData* pixels, std::int32_t format) {
  if (!pixels || pixels->mipLevels.empty() || format < 0) return false;
  const ni::NiPixelData::MipLevel& top = pixels->mipLevels[0];
  return IsPowerOfTwo(top.width) && IsPowerOfTwo(top.height) && top.width <= xd3d::kMaxTextureSide &&
         top.height <= xd3d::kMaxTextureSide;
}

}  // namespace

NiXBoxTextureManager::NiXBoxTextureManager(xd3d::XD3DDevice* device) : device_(device) {}

NiXBoxTextureManager::~NiXBoxTextureManager() = default;

void NiXBoxTextureManager::MakeDefaultTexture() {
  ni::NiPointer<ni::NiPixelData> pixels = ni::NiNew<ni::NiPixelData>();
  pixels->pixelFormat = 1;
  pixels->MakeArgb32(8, 8);
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      std::uint32_t color = 0;
      switch (kDefaultPattern[y][x]) {
        case 'R': color = 0xFFFF0000; break;
        case 'B': color = 0xFF0000FF; break;
        case 'Y': color = 0xFFFFFF00; break;
        default: break;
      }
      for (int b = 0; b < 4; ++b) pixels->pixels[(y * 8 + x) * 4 + b] = static_cast<std::uint8_t>(color >> (8 * b));
    }
  }
  defaultPixelData_ = pixels;
}

std::int32_t NiXBoxTextureManager::GetTextureFormat(const ni::NiPixelData& pixels) {
  const int greenBits = std::popcount(pixels.greenMask);
  const std::uint32_t bits = pixels.bitsPerPixel;
  switch (pixels.pixelFormat) {
    case 0:  // RGB
      if (bits == 16) return greenBits == 6 ? xd3d::kFormatR5G6B5 : xd3d::kFormatX1R5G5B5;
      if (bits == 24 || bits == 32) return xd3d::kFormatX8R8G8B8;
      return -1;
    case 1:  // RGBA
      if (bits == 16) {
        return greenBits == 6 ? xd3d::kFormatR5G6B5 : greenBits == 4 ? xd3d::kFormatA4R4G4B4 : xd3d::kFormatA1R5G5B5;
      }
      if (bits == 24) return xd3d::kFormatX8R8G8B8;
      if (bits == 32) return xd3d::kFormatA8R8G8B8;
      return -1;
    case 2:
    case 3:  // palettized
      return xd3d::kFormatP8;
    case 4:
      return xd3d::kFormatDxt1;
    case 5:
      return xd3d::kFormatDxt3;
    case 6:
      return xd3d::kFormatDxt5;
    case 8:
      return bits == 16 ? 40 : -1;
    case 9:
      return bits == 16 ? 39 : bits == 32 ? static_cast<std::int32_t>(xd3d::kFormatX8R8G8B8) : -1;
    default:
      return -1;
  }
}

bool NiXBoxTextureManager::Precache(ni::NiSourceTexture* texture) {
  if (!texture) return false;
  if (auto found = deviceTextures_.find(texture); found != deviceTextures_.end() && found->second) return true;
  if (texture->external) {
    ReportNotPorted("NiXBoxTextureManager::Precache: an external texture (the image converter's file read)");
    return true;
  }

  const ni::NiPixelData* image = texture->pixelData.Get();
  std::int32_t format = image ? GetTextureFormat(*image) : -1;
  if (!IsUsable(image, format)) {
    if (!defaultPixelData_) MakeDefaultTexture();
    image = defaultPixelData_.Get();
    format = GetTextureFormat(*image);
  }
  if (image->paletteLinkId != ni::kNoLinkId) ReportNotPorted("NiXBoxTextureManager::Precache: the palette 0x0015DFF0");

  const ni::NiPixelData::MipLevel& top = image->mipLevels[0];
  xd3d::XD3DResource* deviceTexture =
      device_->CreateTexture(top.width, top.height, static_cast<std::uint32_t>(image->mipLevels.size()), 0,
                             static_cast<std::uint32_t>(format));
  if (!deviceTexture) return false;
  deviceTexture->sourceObject = texture;
  CopyLevels(*image, deviceTexture, static_cast<std::uint32_t>(format));
  deviceTextures_[texture] = deviceTexture;
  return true;
}

namespace {

// One level of n-byte texels into its swizzled place; only bytes inside both the pixel data
// and the `room` after `destination` are read and written.
void CopySwizzled(const ni::NiPixelData& image, const ni::NiPixelData::MipLevel& level, std::uint32_t n,
                  std::uint8_t* destination, std::uint64_t room) {
  // 24-bit pixel data goes to a 4-byte format: each texel is its 3 bytes and an opaque
  // alpha. Otherwise a texel is as wide in the pixel data as in the device texture.
  const bool widen = image.bytesPerPixel == 3 && n == 4;
  const std::uint32_t sourceBytes = widen ? 3 : n;
  const std::uint64_t pixelSize = image.pixels.size();
  const std::uint64_t pitch = std::uint64_t{level.width} * image.bytesPerPixel;
  const xd3d::SwizzledLevel order(level.width, level.height);
  const std::uint8_t* pixels = image.pixels.data();
  for (std::uint32_t y = 0; y < level.height; ++y) {
    const std::uint32_t row = order.Row(y);
    for (std::uint32_t x = 0; x < level.width; ++x) {
      const std::uint64_t from = level.offset + y * pitch + std::uint64_t{x} * sourceBytes;
      const std::uint64_t to = std::uint64_t{order.Column(x) | row} * n;
      if (from + sourceBytes <= pixelSize && to + n <= room) {
        // The common widths as fixed-size copies.
        std::uint8_t* at = destination + to;
        switch (sourceBytes) {
          case 4: std::memcpy(at, pixels + from, 4); break;
          case 3: std::memcpy(at, pixels + from, 3); break;
          case 2: std::memcpy(at, pixels + from, 2); break;
          default: std::memcpy(at, pixels + from, sourceBytes); break;
        }
        if (widen) at[3] = 0xFF;
        continue;
      }
      for (std::uint32_t b = 0; b < sourceBytes; ++b) {
        if (from + b < pixelSize && to + b < room) destination[to + b] = image.pixels[from + b];
      }
      if (widen && to + 3 < room) destination[to + 3] = 0xFF;
    }
  }
}

}  // namespace

void NiXBoxTextureManager::CopyLevels(const ni::NiPixelData& image, xd3d::XD3DResource* deviceTexture,
                                      std::uint32_t format) {
  const std::uint32_t bits = xd3d::BitsPerTexel(format);
  const bool swizzled = xd3d::IsSwizzledFormat(format);
  const std::uint8_t* textureStart = deviceTexture->bytes.data();
  const std::uint64_t textureSize = deviceTexture->bytes.size();
  const std::uint64_t pixelSize = image.pixels.size();

  for (std::size_t i = 0; i < image.mipLevels.size(); ++i) {
    const ni::NiPixelData::MipLevel& level = image.mipLevels[i];
    xd3d::XD3DResource* surface = device_->GetSurfaceLevel(deviceTexture, static_cast<std::uint32_t>(i));
    std::uint8_t* destination = device_->LockSurface(surface);
    if (destination) {
      // Room from the level's start to the end of the device texture.
      const std::uint64_t room = textureSize - static_cast<std::uint64_t>(destination - textureStart);
      const std::uint64_t source = level.offset;
      if (swizzled && bits >= 8) {
        // A later level's size is the file's own: one past the largest texture side is not a
        // level of this texture, and nothing of it is copied.
        if (level.width <= xd3d::kMaxTextureSide && level.height <= xd3d::kMaxTextureSide) {
          CopySwizzled(image, level, bits / 8, destination, room);
        }
      } else {
        const std::uint64_t end = i + 1 < image.mipLevels.size() ? image.mipLevels[i + 1].offset : pixelSize;
        if (source <= end && end <= pixelSize) {
          const std::uint64_t count = std::min(end - source, room);
          if (count > 0) std::memcpy(destination, image.pixels.data() + source, count);
        }
      }
    }
    device_->Release(surface);
  }
}

bool NiXBoxTextureManager::GetDeviceTexture(ni::NiTexture* texture, xd3d::XD3DResource*& deviceTexture, bool& bind,
                                            bool& hasMipmaps) {
  deviceTexture = nullptr;
  bind = false;
  hasMipmaps = false;
  if (!texture) return false;
  if (auto target = renderTargets_.find(texture); target != renderTargets_.end()) {
    deviceTexture = target->second;
    bind = true;
    return deviceTexture != nullptr;
  }
  if (auto found = deviceTextures_.find(texture); found != deviceTextures_.end()) {
    deviceTexture = found->second;
  } else {
    // Made empty: the back end decodes it from the texture's pixel data when it draws.
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t levels = 1;
    if (texture->GetClassName() == "NiSourceTexture") {
      const ni::NiPixelData* pixels = static_cast<ni::NiSourceTexture*>(texture)->pixelData.Get();
      if (pixels && !pixels->mipLevels.empty()) {
        width = pixels->mipLevels[0].width;
        height = pixels->mipLevels[0].height;
        levels = static_cast<std::uint32_t>(pixels->mipLevels.size());
      }
    }
    deviceTexture = device_->CreateTexture(width, height, levels, 0, xd3d::kFormatA8R8G8B8);
    if (deviceTexture) deviceTexture->sourceObject = texture;
    deviceTextures_[texture] = deviceTexture;
  }
  bind = true;
  hasMipmaps = deviceTexture && deviceTexture->levels > 1;
  return deviceTexture != nullptr;
}

void NiXBoxTextureManager::PurgeTexture(ni::NiTexture* texture) {
  if (auto found = deviceTextures_.find(texture); found != deviceTextures_.end()) {
    if (xd3d::XD3DResource* deviceTexture = found->second) {
      deviceTexture->sourceObject = nullptr;
      device_->Release(deviceTexture);
    }
    deviceTextures_.erase(found);
  }
  renderTargets_.erase(texture);
}

void NiXBoxTextureManager::SetTextureDeviceData(ni::NiTexture* texture, xd3d::XD3DResource* deviceTexture) {
  // The new one is held before the old one goes, so binding the texture already bound
  // cannot free it in between.
  xd3d::XD3DResource*& entry = deviceTextures_[texture];
  if (deviceTexture) device_->AddRef(deviceTexture);
  if (entry) device_->Release(entry);
  entry = deviceTexture;
}

void NiXBoxTextureManager::AddRenderTarget(ni::NiTexture* texture, xd3d::XD3DResource* deviceTexture) {
  renderTargets_[texture] = deviceTexture;
}

}  // namespace zov::render::nixbox
