#pragma once
#include <cstdint>
#include <map>
#include <unordered_map>

#include "render/xd3d/XD3DDevice.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiPixelData;
class NiSourceTexture;
class NiTexture;
}  // namespace zov::ni

namespace zov::render::nixbox {

// Maps the scene's textures to device textures: made from their pixel data by precache
// or on demand, made by the renderer as render targets, or bound from outside.
class NiXBoxTextureManager {
 public:
  explicit NiXBoxTextureManager(xd3d::XD3DDevice* device);
  NiXBoxTextureManager(const NiXBoxTextureManager&) = delete;
  NiXBoxTextureManager& operator=(const NiXBoxTextureManager&) = delete;
  ~NiXBoxTextureManager();

  // The 8 x 8 image shown in place of pixel data that cannot be used.
  void MakeDefaultTexture();
  const ni::NiPixelData* GetDefaultPixelData() const { return defaultPixelData_.Get(); }

  bool Precache(ni::NiSourceTexture* texture);
  // True when a device texture was found or made; bind tells the pipeline to bind it.
  bool GetDeviceTexture(ni::NiTexture* texture, xd3d::XD3DResource*& deviceTexture, bool& bind, bool& hasMipmaps);
  void PurgeTexture(ni::NiTexture* texture);
  // Holds a reference on the new device texture (null clears) and releases the old one.
  void SetTextureDeviceData(ni::NiTexture* texture, xd3d::XD3DResource* deviceTexture);
  // Records a render target the renderer made for the texture.
  void AddRenderTarget(ni::NiTexture* texture, xd3d::XD3DResource* deviceTexture);

  // The Xbox format code for the pixel data's layout, or -1.
  static std::int32_t GetTextureFormat(const ni::NiPixelData& pixels);

 private:
  void CopyLevels(const ni::NiPixelData& image, xd3d::XD3DResource* deviceTexture, std::uint32_t format);

  // Keyed by the texture objects' identities; no reference is held on them.
  std::map<ni::NiTexture*, xd3d::XD3DResource*> renderTargets_;
  ni::NiPointer<ni::NiPixelData> defaultPixelData_;
  xd3d::XD3DDevice* device_;
  // Looked up at every draw and never walked, so hashed.
  std::unordered_map<ni::NiTexture*, xd3d::XD3DResource*> deviceTextures_;
};

}  // namespace zov::render::nixbox
