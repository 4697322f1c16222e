#pragma once
#include "movies/xmv/XmvPlatform.h"

namespace zov::render::xd3d {
class XD3DDevice;
class XD3DResource;
}  // namespace zov::render::xd3d

namespace zov::game::app {

// The movie texture's level 0 as the decoder's picture; made for one frame.
class TextureSurface : public xmv::XmvSurface {
 public:
  TextureSurface(render::xd3d::XD3DDevice* device, render::xd3d::XD3DResource* surface)
      : device_(device), surface_(surface) {}

  std::uint32_t GetFormat() override;
  // Rows are width x 2 bytes apart.
  void* Lock(std::uint32_t* pitch) override;

 private:
  render::xd3d::XD3DDevice* device_;
  render::xd3d::XD3DResource* surface_;
};

}  // namespace zov::game::app
