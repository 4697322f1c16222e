/*
 * Owns the OpenGL context that stands behind a Direct3D 11 device and translates formats, texel
 * data and sampler settings between the two APIs. Create runs in a fixed order, since each step
 * needs the one before: SDL video, window, context, the `gl` table, the S3TC check, then
 * context-wide state and helper objects. The texture and sampler functions act on whichever
 * context is current and do not switch it, so the caller has to call MakeCurrent first. Uploads
 * and downloads also rely on the pixel alignment of 1 that Create sets.
 */
#include "platform/d3d11/DeviceCore.h"

#include "platform/d3d11/GlFunctions.h"

#include <SDL3/SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zov::platform::d3d11 {

namespace {

// The core whose context was last made current, one variable for the whole process. It holds true
// only while contexts are switched through Create, MakeCurrent and the destructor.
DeviceCore* currentCore = nullptr;

// A core profile has no single extension string, so names are fetched by index. Comparing whole
// names keeps a longer name with the same beginning from matching. Needs the `gl` table loaded.
bool HasExtension(const char* name) {
  GLint count = 0;
  gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const auto* e = reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (e && std::strcmp(e, name) == 0) return true;
  }
  return false;
}

GLint GlAddress(D3D11_TEXTURE_ADDRESS_MODE mode) {
  switch (mode) {
    case D3D11_TEXTURE_ADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3D11_TEXTURE_ADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3D11_TEXTURE_ADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3D11_TEXTURE_ADDRESS_MIRROR_ONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
  }
}

}  // namespace

// Takes printf arguments and adds the newline itself. Text from elsewhere, such as SDL_GetError,
// goes in through %s so that a percent sign in it is not read as a format.
void ReportLayerMessage(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("D3D11 layer: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
}

std::shared_ptr<DeviceCore> DeviceCore::Create(WindowHandle window) {
  // SDL counts subsystem starts. A failed start returns before the core exists, so the
  // destructor's SDL_QuitSubSystem pairs only with a start that succeeded.
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
    ReportLayerMessage("SDL video: %s", SDL_GetError());
    return nullptr;
  }
  // From here the destructor undoes every step, the video start included.
  std::shared_ptr<DeviceCore> core(new DeviceCore);
  if (window) {
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) {
      ReportLayerMessage("the window was not made for OpenGL");
      return nullptr;
    }
    core->window = window;
  } else {
    core->window = SDL_CreateWindow("", 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!core->window) {
      ReportLayerMessage("hidden window: %s", SDL_GetError());
      return nullptr;
    }
    core->ownsWindow = true;
  }
  // SDL reads these attributes when it creates the context, so they must be set before that call.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GLContext context = SDL_GL_CreateContext(core->window);
  if (!context) {
    ReportLayerMessage("OpenGL 4.5 core context: %s", SDL_GetError());
    return nullptr;
  }
  core->context = context;
  // SDL_GL_CreateContext leaves the new context current, so this records it without a switch. The
  // entry points and the queries below need that current context.
  currentCore = core.get();
  if (!LoadGlFunctions()) {
    ReportLayerMessage("OpenGL 4.5 entry points are missing");
    return nullptr;
  }
  // S3TC is not part of core OpenGL, yet GetFormatInfo maps the BC formats to it, so its absence
  // has to stop creation here.
  if (!HasExtension("GL_EXT_texture_compression_s3tc")) {
    ReportLayerMessage("OpenGL lacks GL_EXT_texture_compression_s3tc");
    return nullptr;
  }
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &core->largestTextureSize);

  // Direct3D's conventions for every draw: clip depth 0 to 1, row 0 at the top (with
  // textures stored top row first, as Direct3D stores them, nothing is ever flipped but
  // the final copy to the window), flat attributes from the first vertex, strip cuts at
  // the all-ones index.
  gl.ClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  gl.Enable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.CreateFramebuffers(1, &core->readFramebuffer);
  gl.CreateFramebuffers(1, &core->clearFramebuffer);
  gl.CreateSamplers(1, &core->defaultSampler);
  ConfigureSampler(core->defaultSampler, DefaultSamplerDesc());
  // Direct3D reads zero in every channel from an empty slot; GL's missing texture would
  // give an alpha of 1.
  const std::uint32_t zero = 0;
  gl.CreateTextures(GL_TEXTURE_2D, 1, &core->emptyTexture);
  // One level of immutable storage keeps the texture complete even under the default sampler's
  // mipmap filter.
  gl.TextureStorage2D(core->emptyTexture, 1, GL_RGBA8, 1, 1);
  gl.TextureSubImage2D(core->emptyTexture, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &zero);
  return core;
}

// Teardown runs in reverse: GL objects while their context is current, then the context, the
// window and SDL video. A window passed in by the caller is left alone.
DeviceCore::~DeviceCore() {
  if (context) {
    if (MakeCurrent()) {
      gl.DeleteFramebuffers(1, &readFramebuffer);
      gl.DeleteFramebuffers(1, &clearFramebuffer);
      gl.DeleteSamplers(1, &defaultSampler);
      gl.DeleteTextures(1, &emptyTexture);
    }
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DestroyContext(static_cast<SDL_GLContext>(context));
  }
  // Without this, a later core allocated at the same address would be taken for current and
  // MakeCurrent would skip the switch.
  if (currentCore == this) currentCore = nullptr;
  if (ownsWindow) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool DeviceCore::MakeCurrent() {
  if (currentCore == this) return true;
  if (!SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context))) {
    ReportLayerMessage("cannot make the GL context current: %s", SDL_GetError());
    return false;
  }
  currentCore = this;
  return true;
}

// Unlisted formats give an internalFormat of 0, which callers can test. BC formats leave format
// and type at 0 because they use the compressed calls, which take only the internal format.
FormatInfo GetFormatInfo(DXGI_FORMAT format) {
  switch (format) {
    case DXGI_FORMAT_R8G8B8A8_UNORM: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false, false};
    case DXGI_FORMAT_D24_UNORM_S8_UINT:
      return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, true};
    case DXGI_FORMAT_BC1_UNORM: return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8, true, false};
    case DXGI_FORMAT_BC2_UNORM: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16, true, false};
    case DXGI_FORMAT_BC3_UNORM: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, true, false};
    default: return {};
  }
}

// Block formats round up to whole blocks: a BC1 level 10 texels wide has (10 + 3) / 4 = 3 blocks
// of 8 bytes, so 24 bytes a row. A level 1 texel wide still takes a full block.
std::uint32_t RowPitch(const FormatInfo& info, std::uint32_t width) {
  return info.compressed ? (width + 3) / 4 * info.bytes : width * info.bytes;
}

std::uint32_t RowCount(const FormatInfo& info, std::uint32_t height) {
  return info.compressed ? (height + 3) / 4 : height;
}

void UploadTexture(unsigned texture, const FormatInfo& info, std::uint32_t level, std::uint32_t x, std::uint32_t y,
                   std::uint32_t width, std::uint32_t height, const void* data, std::uint32_t rowPitch) {
  const std::uint32_t tight = RowPitch(info, width);
  const std::uint32_t rows = RowCount(info, height);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::vector<std::uint8_t> packed;
  // GL is told nothing of rowPitch and expects rows back to back, so padded rows are repacked. For
  // RGBA8 at width 3 and pitch 16, tight is 12 and row 1 moves from offset 16 to 12. A single row
  // has no gap to remove and goes straight through.
  if (rowPitch != tight && rows > 1) {
    packed.resize(static_cast<std::size_t>(tight) * rows);
    for (std::uint32_t r = 0; r < rows; ++r) {
      std::memcpy(packed.data() + static_cast<std::size_t>(r) * tight, bytes + static_cast<std::size_t>(r) * rowPitch,
                  tight);
    }
    bytes = packed.data();
  }
  if (info.compressed) {
    gl.CompressedTextureSubImage2D(texture, static_cast<GLint>(level), static_cast<GLint>(x), static_cast<GLint>(y),
                                   static_cast<GLsizei>(width), static_cast<GLsizei>(height), info.internalFormat,
                                   static_cast<GLsizei>(tight * rows), bytes);
  } else {
    gl.TextureSubImage2D(texture, static_cast<GLint>(level), static_cast<GLint>(x), static_cast<GLint>(y),
                         static_cast<GLsizei>(width), static_cast<GLsizei>(height), info.format, info.type, bytes);
  }
}

// `size` is the limit GL gets for writing to `data` and also the bound of the depth loop below.
void DownloadTexture(unsigned texture, const FormatInfo& info, std::uint32_t level, std::uint32_t width,
                     std::uint32_t height, void* data, std::size_t size) {
  const auto w = static_cast<GLsizei>(width);
  const auto h = static_cast<GLsizei>(height);
  if (info.compressed) {
    gl.GetCompressedTextureSubImage(texture, static_cast<GLint>(level), 0, 0, 0, w, h, 1, static_cast<GLsizei>(size),
                                    data);
    return;
  }
  gl.GetTextureSubImage(texture, static_cast<GLint>(level), 0, 0, 0, w, h, 1, info.format, info.type,
                        static_cast<GLsizei>(size), data);
  if (info.depth) {
    // GL packs depth above stencil; Direct3D keeps depth in the low 24 bits.
    auto* texels = static_cast<std::uint8_t*>(data);
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
      std::uint32_t v;
      std::memcpy(&v, texels + i, 4);
      // With depth 0x123456 and stencil 0x80, GL's 0x12345680 becomes 0x80123456.
      v = (v >> 8) | (v << 24);
      std::memcpy(texels + i, &v, 4);
    }
  }
}

void ConfigureSampler(unsigned sampler, const D3D11_SAMPLER_DESC& desc) {
  // Direct3D filter values carry one linear flag each for mip, mag and min.
  // MIN_MAG_LINEAR_MIP_POINT is 0x14, so min and mag are linear, mip is not, and minFilter becomes
  // GL_LINEAR_MIPMAP_NEAREST.
  const bool mipLinear = (desc.Filter & 0x01) != 0;
  const bool magLinear = (desc.Filter & 0x04) != 0;
  const bool minLinear = (desc.Filter & 0x10) != 0;
  const GLint minFilter = minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                    : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
  gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
  gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GlAddress(desc.AddressU));
  gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GlAddress(desc.AddressV));
  gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GlAddress(desc.AddressW));
  gl.SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, desc.MipLODBias);
  gl.SamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, desc.MinLOD);
  gl.SamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, desc.MaxLOD);
  gl.SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, desc.BorderColor);
}

D3D11_SAMPLER_DESC DefaultSamplerDesc() {
  D3D11_SAMPLER_DESC desc{};
  desc.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
  desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
  desc.MaxAnisotropy = 1;
  desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
  for (float& c : desc.BorderColor) c = 1.0f;
  // The widest range of floats leaves the level of detail unclamped.
  desc.MinLOD = -D3D11_FLOAT32_MAX;
  desc.MaxLOD = D3D11_FLOAT32_MAX;
  return desc;
}

}  // namespace zov::platform::d3d11
