#pragma once
// Internal to the layer: the GL context a device and all its objects share, and what the
// layer knows about each format.

#include "platform/d3d11/D3D11.h"

#include <cstddef>
#include <cstdint>

struct SDL_Window;

namespace zov::platform::d3d11 {

class DeviceCore {
 public:
  // Makes the GL context on the window, or on a hidden window of its own when window is
  // null. Null when the context cannot be made or lacks what the layer needs.
  static std::shared_ptr<DeviceCore> Create(WindowHandle window);
  ~DeviceCore();
  DeviceCore(const DeviceCore&) = delete;
  DeviceCore& operator=(const DeviceCore&) = delete;

  // Makes this context current on the calling thread unless it already is.
  bool MakeCurrent();

  SDL_Window* window = nullptr;
  bool ownsWindow = false;
  void* context = nullptr;     // SDL_GLContext
  int largestTextureSize = 0;  // GL's limit
  unsigned readFramebuffer = 0;   // source of copies to the window
  unsigned clearFramebuffer = 0;  // target of view clears, apart from the draw state
  unsigned defaultSampler = 0;    // what an empty sampler slot samples with
  unsigned emptyTexture = 0;      // what an empty resource slot reads: 1 x 1, all zero

 private:
  DeviceCore() = default;
};

struct FormatInfo {
  unsigned internalFormat = 0;  // 0: not a texture format here
  unsigned format = 0;          // pixel transfer format and type, uncompressed only
  unsigned type = 0;
  std::uint32_t bytes = 0;      // per texel, or per 4 x 4 block
  bool compressed = false;
  bool depth = false;
};

FormatInfo GetFormatInfo(DXGI_FORMAT format);

// Bytes from one row (of blocks) to the next and rows (of blocks) in a level of a tightly
// packed subresource.
std::uint32_t RowPitch(const FormatInfo& info, std::uint32_t width);
std::uint32_t RowCount(const FormatInfo& info, std::uint32_t height);

// Uploads a rectangle of one level from rows that are rowPitch bytes apart. For block
// formats x, y, width and height are in texels and the rows are rows of blocks.
void UploadTexture(unsigned texture, const FormatInfo& info, std::uint32_t level, std::uint32_t x, std::uint32_t y,
                   std::uint32_t width, std::uint32_t height, const void* data, std::uint32_t rowPitch);

// Reads one whole level into tightly packed rows, in the Direct3D byte layout.
void DownloadTexture(unsigned texture, const FormatInfo& info, std::uint32_t level, std::uint32_t width,
                     std::uint32_t height, void* data, std::size_t size);

// Prints a diagnostic of the layer (the part a debug layer would report) to stderr.
void ReportLayerMessage(const char* format, ...);

}  // namespace zov::platform::d3d11

namespace zov::platform::d3d11 {

// Sets a GL sampler object up as the description says.
void ConfigureSampler(unsigned sampler, const D3D11_SAMPLER_DESC& desc);

// What an empty sampler slot samples with: linear filtering, clamped addressing.
D3D11_SAMPLER_DESC DefaultSamplerDesc();

}  // namespace zov::platform::d3d11
