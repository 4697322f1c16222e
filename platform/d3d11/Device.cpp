/*
 * Implements Direct3D 11 device creation, object creation and object lifetime on top of OpenGL. A
 * create call on the device clears its out pointer, checks the description, makes the GL context
 * current where GL work is needed, builds the object and passes its reference to the caller. The
 * device, its context, the swap chain and the created objects share one DeviceCore, which
 * destructors use to make the context current again before deleting GL names. Shader source
 * reaches GL as text, and input layouts are matched by reading a vertex shader's inputs back from
 * a linked program. Descriptions that cannot be carried over to GL are refused at creation, so
 * later code can rely on what a stored description says.
 */
#include "platform/d3d11/D3D11.h"
#include "platform/d3d11/DeviceCore.h"
#include "platform/d3d11/GlFunctions.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace zov::platform::d3d11 {

namespace {

// Counts halvings of the larger side down to 1. For 640x480 the sizes 640, 320, 160, 80, 40, 20,
// 10, 5 and 2 each add a level to the initial one, giving 10.
std::uint32_t FullMipCount(std::uint32_t width, std::uint32_t height) {
  std::uint32_t levels = 1;
  for (std::uint32_t size = std::max(width, height); size > 1; size >>= 1) ++levels;
  return levels;
}

// Ends a successful creation by passing the new object's reference to the caller, who must release
// it. With a null out pointer the object is dropped again, so callers can test a description
// without keeping anything.
template <class T>
HRESULT HandOut(T* object, T** out) {
  if (!out) {
    object->Release();
    return 1;  // S_FALSE: the description was valid
  }
  *out = object;
  return S_OK;
}

// Compiles one stage as a separable program, so stages bind independently as in Direct3D.
GLuint CompileProgram(GLenum stage, const void* source, SIZE_T length) {
  // Zero stands for failure throughout, so callers need one check for empty source, compile errors
  // and link errors alike.
  if (!source || length == 0) return 0;
  // GL is given no length and reads up to a terminating zero, which the caller's bytes need not
  // have; the copy supplies it.
  const std::string text(static_cast<const char*>(source), length);
  const char* texts[] = {text.c_str()};
  const GLuint program = gl.CreateShaderProgramv(stage, 1, texts);
  // Starts as false so that a zero program, for which the status is never queried, also falls
  // through to the failure path.
  GLint linked = GL_FALSE;
  if (program) gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE) return program;
  if (program) {
    // The log is cut to fit this buffer, terminator included, and has to be read before the
    // program is deleted.
    char log[2048] = {};
    gl.GetProgramInfoLog(program, sizeof log, nullptr, log);
    ReportLayerMessage("%s shader: %s", stage == GL_VERTEX_SHADER ? "vertex" : "pixel", log);
    gl.DeleteProgram(program);
  }
  return 0;
}

// The next storage allocation's error must be its own.
void ClearGlErrors() {
  // GL can hold several error flags and returns one per call, hence the loop. The bound of 16
  // keeps it finite if GetError goes on reporting errors.
  for (int i = 0; i < 16 && gl.GetError() != GL_NO_ERROR; ++i) {
  }
}

// The range checks here and below rely on the Direct3D enums being contiguous and starting at 1,
// so a zero-filled description fails them.
bool IsComparison(UINT f) { return f >= D3D11_COMPARISON_NEVER && f <= D3D11_COMPARISON_ALWAYS; }
bool IsStencilOp(UINT op) { return op >= D3D11_STENCIL_OP_KEEP && op <= D3D11_STENCIL_OP_DECR; }
// The valid factors have a gap: 1 to 11 run up to SRC_ALPHA_SAT, and the blend factor pair sits at
// 14 and 15. The dual-source SRC1 factors above that are refused.
bool IsBlend(UINT b) {
  return (b >= D3D11_BLEND_ZERO && b <= D3D11_BLEND_SRC_ALPHA_SAT) || b == D3D11_BLEND_BLEND_FACTOR ||
         b == D3D11_BLEND_INV_BLEND_FACTOR;
}
// Factors that read a colour rather than an alpha; CreateBlendState refuses them in the alpha
// equation.
bool IsColorFactor(UINT b) {
  return b == D3D11_BLEND_SRC_COLOR || b == D3D11_BLEND_INV_SRC_COLOR || b == D3D11_BLEND_DEST_COLOR ||
         b == D3D11_BLEND_INV_DEST_COLOR;
}
bool IsBlendOp(UINT op) { return op >= D3D11_BLEND_OP_ADD && op <= D3D11_BLEND_OP_MAX; }

// How GL reads one vertex element. A size of 0 marks a format that cannot be used, and bytes is
// what places the next appended element.
struct VertexFormat {
  GLint size = 0;
  GLenum type = 0;
  GLboolean normalized = GL_FALSE;
  UINT bytes = 0;
};

// Formats outside this table come back with size 0, which CreateInputLayout turns into
// E_INVALIDARG. A format added here needs its exact byte size, or appended elements after it land
// at wrong offsets.
VertexFormat GetVertexFormat(DXGI_FORMAT format) {
  switch (format) {
    case DXGI_FORMAT_R32G32B32A32_FLOAT: return {4, GL_FLOAT, GL_FALSE, 16};
    case DXGI_FORMAT_R32G32B32_FLOAT: return {3, GL_FLOAT, GL_FALSE, 12};
    case DXGI_FORMAT_R32G32_FLOAT: return {2, GL_FLOAT, GL_FALSE, 8};
    case DXGI_FORMAT_R32_FLOAT: return {1, GL_FLOAT, GL_FALSE, 4};
    case DXGI_FORMAT_R8G8B8A8_UNORM: return {4, GL_UNSIGNED_BYTE, GL_TRUE, 4};
    default: return {};
  }
}

// Semantic names match without regard to case, as in Direct3D.
bool EqualsIgnoreCase(const std::string& a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    // The casts matter: toupper is undefined for negative values, which a plain char may hold.
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

ULONG IUnknown::AddRef() { return ++refs_; }

// The new count is kept in a local because refs_ is gone once the object has deleted itself.
ULONG IUnknown::Release() {
  const ULONG refs = --refs_;
  if (refs == 0) delete this;
  return refs;
}

ID3D11Resource::ID3D11Resource(std::shared_ptr<DeviceCore> core, D3D11_RESOURCE_DIMENSION dimension)
    : ID3D11DeviceChild(std::move(core)), dimension_(dimension) {}

// The dimension decides which kind of GL name is deleted. Staging resources never get a name, so
// glName_ stays 0 and GL is left alone. If the context cannot be made current, the delete call is
// skipped.
ID3D11Resource::~ID3D11Resource() {
  if (glName_ && core_->MakeCurrent()) {
    if (dimension_ == D3D11_RESOURCE_DIMENSION_BUFFER) {
      gl.DeleteBuffers(1, &glName_);
    } else {
      gl.DeleteTextures(1, &glName_);
    }
  }
}

ID3D11Buffer::ID3D11Buffer(std::shared_ptr<DeviceCore> core, const D3D11_BUFFER_DESC& desc)
    : ID3D11Resource(std::move(core), D3D11_RESOURCE_DIMENSION_BUFFER), desc_(desc) {
  // usage_ belongs to the base class, so it cannot be set in this initializer list.
  usage_ = desc.Usage;
}

ID3D11Texture2D::ID3D11Texture2D(std::shared_ptr<DeviceCore> core, const D3D11_TEXTURE2D_DESC& desc)
    : ID3D11Resource(std::move(core), D3D11_RESOURCE_DIMENSION_TEXTURE2D), desc_(desc) {
  usage_ = desc.Usage;
}

ID3D11View::ID3D11View(std::shared_ptr<DeviceCore> core, ID3D11Texture2D* texture)
    : ID3D11DeviceChild(std::move(core)), texture_(texture) {}

// The reference added here belongs to the caller, who must release it.
void ID3D11View::GetResource(ID3D11Resource** resource) const {
  texture_->AddRef();
  *resource = texture_.Get();
}

ID3D11SamplerState::ID3D11SamplerState(std::shared_ptr<DeviceCore> core, const D3D11_SAMPLER_DESC& desc,
                                       unsigned sampler)
    : ID3D11DeviceChild(std::move(core)), desc_(desc), glName_(sampler) {}

// Takes ownership of the name made in CreateSamplerState, so nothing else may delete it.
ID3D11SamplerState::~ID3D11SamplerState() {
  if (core_->MakeCurrent()) gl.DeleteSamplers(1, &glName_);
}

ID3D11Shader::ID3D11Shader(std::shared_ptr<DeviceCore> core, unsigned program)
    : ID3D11DeviceChild(std::move(core)), glName_(program) {}

// The program passed to the constructor is owned from then on and deleted here, which is why the
// create methods delete a program themselves only on paths that build no shader object.
ID3D11Shader::~ID3D11Shader() {
  if (core_->MakeCurrent()) gl.DeleteProgram(glName_);
}

// The context is made together with the device and handed out by GetImmediateContext, so there is
// one per device.
ID3D11Device::ID3D11Device(std::shared_ptr<DeviceCore> core, D3D_FEATURE_LEVEL level)
    : core_(std::move(core)), featureLevel_(level) {
  context_ = new ID3D11DeviceContext1(*this, core_);
}

// The context is deleted outright rather than released: its life ends with the device's, whatever
// its own count says.
ID3D11Device::~ID3D11Device() { delete context_; }

void ID3D11Device::GetImmediateContext(ID3D11DeviceContext** context) {
  context_->AddRef();
  *context = context_;
}

// The smaller of the feature level's limit and GL's own. At level 10_0 the first is 8192, at 11_0
// it is 16384, so a GL limit of 8192 caps both.
UINT ID3D11Device::LargestTextureSize() const {
  const UINT level = featureLevel_ == D3D_FEATURE_LEVEL_10_0 ? D3D10_REQ_TEXTURE2D_U_OR_V_DIMENSION
                                                             : D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION;
  return std::min<UINT>(level, static_cast<UINT>(core_->largestTextureSize));
}

// Checks the description, then sets up CPU memory, a GL buffer or both depending on usage: staging
// has only memory, default and immutable only a GL buffer, dynamic has both.
HRESULT ID3D11Device::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                   ID3D11Buffer** buffer) {
  // Cleared before any check, so a failed call leaves null rather than a stale pointer.
  if (buffer) *buffer = nullptr;
  if (!desc || desc->ByteWidth == 0 || desc->MiscFlags != 0) return E_INVALIDARG;
  if (initialData && !initialData->pSysMem) return E_INVALIDARG;
  const UINT bind = desc->BindFlags;
  const UINT cpu = desc->CPUAccessFlags;
  if ((bind & ~UINT{D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER | D3D11_BIND_CONSTANT_BUFFER}) != 0) {
    return E_INVALIDARG;
  }
  // A constant buffer cannot share its bind flags, and its size must be a multiple of 16 up to
  // 65536 bytes. A width of 100 fails, 112 passes.
  if ((bind & D3D11_BIND_CONSTANT_BUFFER) != 0 &&
      (bind != D3D11_BIND_CONSTANT_BUFFER || desc->ByteWidth % 16 != 0 || desc->ByteWidth > 65536)) {
    return E_INVALIDARG;
  }
  // Each usage fixes the CPU access it allows: none for default and immutable, write only for
  // dynamic, at least one of read and write for staging. Immutable data must arrive now, as it
  // cannot be written later.
  switch (desc->Usage) {
    case D3D11_USAGE_DEFAULT: if (cpu != 0) return E_INVALIDARG; break;
    case D3D11_USAGE_IMMUTABLE: if (cpu != 0 || !initialData) return E_INVALIDARG; break;
    case D3D11_USAGE_DYNAMIC: if (cpu != D3D11_CPU_ACCESS_WRITE || bind == 0) return E_INVALIDARG; break;
    case D3D11_USAGE_STAGING:
      if (bind != 0 || cpu == 0 || (cpu & ~UINT{D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE}) != 0) {
        return E_INVALIDARG;
      }
      break;
    default: return E_INVALIDARG;
  }
  // Comes after the checks, so a bad description is reported without touching GL.
  if (!core_->MakeCurrent()) return E_FAIL;

  auto* object = new ID3D11Buffer(core_, *desc);
  const void* data = initialData ? initialData->pSysMem : nullptr;
  // Staging and dynamic buffers keep their contents in CPU memory, zeroed when no data is given. A
  // buffer is a single subresource, hence the one offset of 0.
  if (desc->Usage == D3D11_USAGE_STAGING || desc->Usage == D3D11_USAGE_DYNAMIC) {
    object->memory_.assign(desc->ByteWidth, 0);
    if (data) std::memcpy(object->memory_.data(), data, desc->ByteWidth);
    object->offsets_ = {0};
  }
  if (desc->Usage != D3D11_USAGE_STAGING) {
    // An error left over from an earlier call would otherwise be read below as a failed
    // allocation.
    ClearGlErrors();
    gl.CreateBuffers(1, &object->glName_);
    if (desc->Usage == D3D11_USAGE_DYNAMIC) {
      // Storage that can be replaced, so a discarding Map gets fresh storage (see Unmap).
      gl.NamedBufferData(object->glName_, desc->ByteWidth, data, GL_STREAM_DRAW);
    } else {
      // This storage has a fixed size, and without the flag GL would refuse later sub-data
      // updates.
      gl.NamedBufferStorage(object->glName_, desc->ByteWidth, data, GL_DYNAMIC_STORAGE_BIT);
    }
    if (gl.GetError() != GL_NO_ERROR) {
      // The name already generated is stored in the object, so releasing the object frees it too.
      object->Release();
      return E_OUTOFMEMORY;
    }
  }
  return HandOut(object, buffer);
}

// Follows CreateBuffer's pattern with a mip chain added: memory for staging and dynamic textures,
// a GL texture for everything but staging. Only single 2D textures without multisampling are
// accepted.
HRESULT ID3D11Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                      ID3D11Texture2D** texture) {
  if (texture) *texture = nullptr;
  if (!desc) return E_INVALIDARG;
  const FormatInfo info = GetFormatInfo(desc->Format);
  const UINT w = desc->Width, h = desc->Height;
  const UINT bind = desc->BindFlags, cpu = desc->CPUAccessFlags;
  // An internalFormat of 0 means the format is unknown. MipLevels of 0 passes here and later
  // becomes the full chain; a count above the full chain is refused.
  if (info.internalFormat == 0 || w == 0 || h == 0 || w > LargestTextureSize() || h > LargestTextureSize() ||
      desc->ArraySize != 1 || desc->SampleDesc.Count != 1 || desc->SampleDesc.Quality != 0 || desc->MiscFlags != 0 ||
      desc->MipLevels > FullMipCount(w, h)) {
    return E_INVALIDARG;
  }
  // Block-compressed textures start with whole blocks.
  if (info.compressed && (w % 4 != 0 || h % 4 != 0)) return E_INVALIDARG;
  if ((bind & ~UINT{D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL}) != 0) {
    return E_INVALIDARG;
  }
  if ((bind & D3D11_BIND_RENDER_TARGET) != 0 && (info.compressed || info.depth)) return E_INVALIDARG;
  if ((bind & D3D11_BIND_DEPTH_STENCIL) != 0 && !info.depth) return E_INVALIDARG;
  // A depth format can only be sampled through a typeless one, which is not carried here.
  if (info.depth && (bind & D3D11_BIND_SHADER_RESOURCE) != 0) return E_INVALIDARG;
  // From here on levels is the real count, never 0.
  const UINT levels = desc->MipLevels ? desc->MipLevels : FullMipCount(w, h);
  switch (desc->Usage) {
    case D3D11_USAGE_DEFAULT: if (cpu != 0) return E_INVALIDARG; break;
    case D3D11_USAGE_IMMUTABLE: if (cpu != 0 || !initialData) return E_INVALIDARG; break;
    case D3D11_USAGE_DYNAMIC:
      // Dynamic textures are limited to one level that is only sampled.
      if (cpu != D3D11_CPU_ACCESS_WRITE || levels != 1 || bind != D3D11_BIND_SHADER_RESOURCE) return E_INVALIDARG;
      break;
    case D3D11_USAGE_STAGING:
      if (bind != 0 || cpu == 0 || (cpu & ~UINT{D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE}) != 0) {
        return E_INVALIDARG;
      }
      break;
    default: return E_INVALIDARG;
  }
  if (initialData) {
    if (info.depth) {
      ReportLayerMessage("initial data for a depth-stencil texture is not carried");
      return E_INVALIDARG;
    }
    // The caller must supply one entry per level, also when it asked for the full chain with 0.
    // Each pitch has to cover a whole row, since the copies below read that many bytes per row.
    for (UINT i = 0; i < levels; ++i) {
      const UINT lw = std::max(1u, w >> i);
      if (!initialData[i].pSysMem || initialData[i].SysMemPitch < RowPitch(info, lw)) return E_INVALIDARG;
    }
  }
  if (!core_->MakeCurrent()) return E_FAIL;

  // The resolved level count is stored, so GetDesc never reports 0 and CreateShaderResourceView
  // can compare against it.
  D3D11_TEXTURE2D_DESC stored = *desc;
  stored.MipLevels = levels;
  auto* object = new ID3D11Texture2D(core_, stored);
  if (desc->Usage == D3D11_USAGE_STAGING || desc->Usage == D3D11_USAGE_DYNAMIC) {
    // Levels lie one after another without padding. A 4x4 texture of 4-byte pixels with tight rows
    // takes 64, 16 and 4 bytes, giving offsets 0, 64 and 80 and a size of 84.
    std::size_t size = 0;
    for (UINT i = 0; i < levels; ++i) {
      object->offsets_.push_back(size);
      size += std::size_t{RowPitch(info, std::max(1u, w >> i))} * RowCount(info, std::max(1u, h >> i));
    }
    object->memory_.assign(size, 0);
  }
  // An empty memory_ means the usage keeps no CPU copy, and the loop is skipped.
  for (UINT i = 0; initialData && i < levels && !object->memory_.empty(); ++i) {
    const UINT lw = std::max(1u, w >> i), lh = std::max(1u, h >> i);
    const UINT pitch = RowPitch(info, lw);
    // Copied row by row because the source pitch may be larger than the tight pitch used in
    // memory_. For compressed formats a row is a row of blocks.
    for (UINT r = 0; r < RowCount(info, lh); ++r) {
      std::memcpy(object->memory_.data() + object->offsets_[i] + std::size_t{r} * pitch,
                  static_cast<const std::uint8_t*>(initialData[i].pSysMem) + std::size_t{r} * initialData[i].SysMemPitch,
                  pitch);
    }
  }
  if (desc->Usage != D3D11_USAGE_STAGING) {
    ClearGlErrors();
    gl.CreateTextures(GL_TEXTURE_2D, 1, &object->glName_);
    // Allocates all levels at once with a fixed size and format, so the uploads below only fill
    // them.
    gl.TextureStorage2D(object->glName_, static_cast<GLsizei>(levels), info.internalFormat, static_cast<GLsizei>(w),
                        static_cast<GLsizei>(h));
    if (gl.GetError() != GL_NO_ERROR) {
      object->Release();
      return E_OUTOFMEMORY;
    }
    // Dynamic textures pass through here as well, so the GL texture and the CPU copy start out
    // with the same contents.
    for (UINT i = 0; initialData && i < levels; ++i) {
      UploadTexture(object->glName_, info, i, 0, 0, std::max(1u, w >> i), std::max(1u, h >> i),
                    initialData[i].pSysMem, initialData[i].SysMemPitch);
    }
  }
  return HandOut(object, texture);
}

namespace {

// The texture a view is made on: a 2D texture with the bind flag, viewed whole in its own
// format.
ID3D11Texture2D* ViewedTexture(ID3D11Resource* resource, UINT bindFlag, DXGI_FORMAT viewFormat) {
  if (!resource) return nullptr;
  D3D11_RESOURCE_DIMENSION dimension;
  resource->GetType(&dimension);
  // The dimension has to be checked before the cast below, which does no checking of its own.
  if (dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D) return nullptr;
  auto* texture = static_cast<ID3D11Texture2D*>(resource);
  D3D11_TEXTURE2D_DESC desc;
  texture->GetDesc(&desc);
  if ((desc.BindFlags & bindFlag) == 0) return nullptr;
  // DXGI_FORMAT_UNKNOWN, also passed when there is no view description, stands for the texture's
  // own format.
  if (viewFormat != DXGI_FORMAT_UNKNOWN && viewFormat != desc.Format) return nullptr;
  // The pointer is borrowed: no reference is added for the caller.
  return texture;
}

}  // namespace

HRESULT ID3D11Device::CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                               ID3D11ShaderResourceView** view) {
  if (view) *view = nullptr;
  ID3D11Texture2D* texture = ViewedTexture(resource, D3D11_BIND_SHADER_RESOURCE, desc ? desc->Format : DXGI_FORMAT_UNKNOWN);
  if (!texture) return E_INVALIDARG;
  if (desc) {
    D3D11_TEXTURE2D_DESC td;
    texture->GetDesc(&td);
    // A view has to cover all levels, given either as 0xFFFFFFFF or as the exact count. A 256x256
    // texture made with MipLevels 0 has 9, so 9 passes and 4 fails.
    if (desc->ViewDimension != D3D11_SRV_DIMENSION_TEXTURE2D || desc->Texture2D.MostDetailedMip != 0 ||
        (desc->Texture2D.MipLevels != 0xFFFFFFFFu && desc->Texture2D.MipLevels != td.MipLevels)) {
      return E_INVALIDARG;
    }
  }
  return HandOut(new ID3D11ShaderResourceView(core_, texture), view);
}

HRESULT ID3D11Device::CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                             ID3D11RenderTargetView** view) {
  if (view) *view = nullptr;
  ID3D11Texture2D* texture = ViewedTexture(resource, D3D11_BIND_RENDER_TARGET, desc ? desc->Format : DXGI_FORMAT_UNKNOWN);
  if (!texture) return E_INVALIDARG;
  // Without a description the view takes level 0, and a description may ask for nothing else.
  if (desc && (desc->ViewDimension != D3D11_RTV_DIMENSION_TEXTURE2D || desc->Texture2D.MipSlice != 0)) {
    return E_INVALIDARG;
  }
  return HandOut(new ID3D11RenderTargetView(core_, texture), view);
}

HRESULT ID3D11Device::CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                             ID3D11DepthStencilView** view) {
  if (view) *view = nullptr;
  ID3D11Texture2D* texture = ViewedTexture(resource, D3D11_BIND_DEPTH_STENCIL, desc ? desc->Format : DXGI_FORMAT_UNKNOWN);
  if (!texture) return E_INVALIDARG;
  if (desc && (desc->ViewDimension != D3D11_DSV_DIMENSION_TEXTURE2D || desc->Flags != 0 ||
               desc->Texture2D.MipSlice != 0)) {
    return E_INVALIDARG;
  }
  return HandOut(new ID3D11DepthStencilView(core_, texture), view);
}

// Compiles the vertex shader only to ask GL for its inputs, pairs each with an element by semantic
// name and index, and records the location with the element's format and offset. Elements the
// shader does not read are left out, while an input without an element fails the call.
HRESULT ID3D11Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                                        const void* shaderBytecode, SIZE_T bytecodeLength,
                                        ID3D11InputLayout** layout) {
  if (layout) *layout = nullptr;
  if ((count != 0 && !elements) || count > 32) return E_INVALIDARG;
  // Resolve offsets first: an appended element follows the previous one of its slot.
  std::vector<UINT> offsets(count);
  // Where the next appended element starts, tracked for each slot separately.
  UINT slotEnd[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  for (UINT i = 0; i < count; ++i) {
    const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
    const VertexFormat format = GetVertexFormat(e.Format);
    if (!e.SemanticName || format.size == 0 || e.InputSlot >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT ||
        e.InputSlotClass > D3D11_INPUT_PER_INSTANCE_DATA ||
        (e.InputSlotClass == D3D11_INPUT_PER_VERTEX_DATA && e.InstanceDataStepRate != 0)) {
      return E_INVALIDARG;
    }
    // Three appended elements of float3, float2 and R8G8B8A8 in one slot get offsets 0, 12 and 20.
    // An explicit offset also moves the slot's end, so an append after it continues from there.
    offsets[i] = e.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT ? slotEnd[e.InputSlot] : e.AlignedByteOffset;
    slotEnd[e.InputSlot] = offsets[i] + format.bytes;
  }
  if (!core_->MakeCurrent()) return E_FAIL;
  const GLuint program = CompileProgram(GL_VERTEX_SHADER, shaderBytecode, bytecodeLength);
  if (!program) return E_INVALIDARG;

  std::vector<ID3D11InputLayout::Attribute> attributes;
  GLint inputs = 0;
  gl.GetProgramInterfaceiv(program, GL_PROGRAM_INPUT, GL_ACTIVE_RESOURCES, &inputs);
  HRESULT result = S_OK;
  // Failures leave the loop instead of returning, so the temporary program is deleted on every
  // path.
  for (GLint r = 0; r < inputs && result == S_OK; ++r) {
    char name[256] = {};
    gl.GetProgramResourceName(program, GL_PROGRAM_INPUT, static_cast<GLuint>(r), sizeof name, nullptr, name);
    const GLenum property = GL_LOCATION;
    GLint location = -1;
    gl.GetProgramResourceiv(program, GL_PROGRAM_INPUT, static_cast<GLuint>(r), 1, &property, 1, nullptr, &location);
    if (location < 0) continue;  // built-in inputs such as gl_VertexID
    // "TEXCOORD3" is semantic TEXCOORD, index 3; no digits means index 0.
    std::string semantic(name);
    std::size_t digits = semantic.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1]))) --digits;
    const UINT index = digits < semantic.size() ? static_cast<UINT>(std::stoul(semantic.substr(digits))) : 0;
    semantic.resize(digits);
    // A value of count means nothing was found. The search stops at the first match, so of
    // duplicate elements the earlier one is used.
    UINT found = count;
    for (UINT i = 0; i < count && found == count; ++i) {
      if (elements[i].SemanticIndex == index && EqualsIgnoreCase(semantic, elements[i].SemanticName)) found = i;
    }
    if (found == count) {
      ReportLayerMessage("vertex input %s has no input element", name);
      result = E_INVALIDARG;
      break;
    }
    const D3D11_INPUT_ELEMENT_DESC& e = elements[found];
    const VertexFormat format = GetVertexFormat(e.Format);
    // The last value is 0 for per-vertex data and at least 1 for per-instance data, so a
    // per-instance step rate of 0 is raised to 1 and cannot be mistaken for per-vertex.
    attributes.push_back({static_cast<UINT>(location), format.size, format.type, format.normalized == GL_TRUE,
                          e.InputSlot, offsets[found],
                          e.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA ? std::max(1u, e.InstanceDataStepRate) : 0});
  }
  gl.DeleteProgram(program);
  if (result != S_OK) return result;
  return HandOut(new ID3D11InputLayout(core_, std::move(attributes)), layout);
}

HRESULT ID3D11Device::CreateVertexShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                         ID3D11VertexShader** shader) {
  if (shader) *shader = nullptr;
  // Class linkage has no counterpart here, so a non-null one is refused.
  if (linkage || !core_->MakeCurrent()) return E_INVALIDARG;
  const GLuint program = CompileProgram(GL_VERTEX_SHADER, bytecode, length);
  if (!program) return E_INVALIDARG;
  return HandOut(new ID3D11VertexShader(core_, program), shader);
}

HRESULT ID3D11Device::CreatePixelShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                        ID3D11PixelShader** shader) {
  if (shader) *shader = nullptr;
  if (linkage || !core_->MakeCurrent()) return E_INVALIDARG;
  const GLuint program = CompileProgram(GL_FRAGMENT_SHADER, bytecode, length);
  if (!program) return E_INVALIDARG;
  // GL shares uniform buffer bindings between stages; the pixel stage's constant buffer
  // slots follow the vertex stage's.
  GLint blocks = 0;
  gl.GetProgramInterfaceiv(program, GL_UNIFORM_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
  for (GLint b = 0; b < blocks; ++b) {
    const GLenum property = GL_BUFFER_BINDING;
    GLint binding = 0;
    gl.GetProgramResourceiv(program, GL_UNIFORM_BLOCK, static_cast<GLuint>(b), 1, &property, 1, nullptr, &binding);
    // The range check comes before the shift: slots 0 to 13 move to 14 to 27, so binding 2 becomes
    // 16. A larger number would land past the range set aside for the pixel stage.
    if (binding < 0 || static_cast<UINT>(binding) >= D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT) {
      ReportLayerMessage("pixel shader: constant buffer binding %d is out of range", binding);
      gl.DeleteProgram(program);
      return E_INVALIDARG;
    }
    gl.UniformBlockBinding(program, static_cast<GLuint>(b),
                           static_cast<GLuint>(binding) + D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT);
  }
  return HandOut(new ID3D11PixelShader(core_, program), shader);
}

// Like the depth-stencil and rasterizer states, this object only stores its checked description
// and makes no GL call here, so no current context is needed.
HRESULT ID3D11Device::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) {
  if (state) *state = nullptr;
  if (!desc || desc->AlphaToCoverageEnable) return E_INVALIDARG;
  // Without independent blending only the first target's settings count, so the other seven may
  // hold anything.
  const UINT used = desc->IndependentBlendEnable ? 8 : 1;
  for (UINT i = 0; i < used; ++i) {
    const D3D11_RENDER_TARGET_BLEND_DESC& rt = desc->RenderTarget[i];
    // Factors and operations of a target with blending off are not checked.
    if (!rt.BlendEnable) continue;
    if (!IsBlend(rt.SrcBlend) || !IsBlend(rt.DestBlend) || !IsBlend(rt.SrcBlendAlpha) ||
        !IsBlend(rt.DestBlendAlpha) || IsColorFactor(rt.SrcBlendAlpha) || IsColorFactor(rt.DestBlendAlpha) ||
        !IsBlendOp(rt.BlendOp) || !IsBlendOp(rt.BlendOpAlpha)) {
      return E_INVALIDARG;
    }
  }
  return HandOut(new ID3D11BlendState(core_, *desc), state);
}

HRESULT ID3D11Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) {
  if (state) *state = nullptr;
  // Fields of a disabled test are not looked at.
  if (!desc || desc->DepthWriteMask > D3D11_DEPTH_WRITE_MASK_ALL ||
      (desc->DepthEnable && !IsComparison(desc->DepthFunc))) {
    return E_INVALIDARG;
  }
  for (const D3D11_DEPTH_STENCILOP_DESC* face : {&desc->FrontFace, &desc->BackFace}) {
    // With the stencil test off neither face is checked, so zeroed operations are accepted.
    if (!desc->StencilEnable) break;
    if (!IsStencilOp(face->StencilFailOp) || !IsStencilOp(face->StencilDepthFailOp) ||
        !IsStencilOp(face->StencilPassOp) || !IsComparison(face->StencilFunc)) {
      return E_INVALIDARG;
    }
  }
  return HandOut(new ID3D11DepthStencilState(core_, *desc), state);
}

HRESULT ID3D11Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) {
  if (state) *state = nullptr;
  if (!desc || (desc->FillMode != D3D11_FILL_WIREFRAME && desc->FillMode != D3D11_FILL_SOLID) ||
      desc->CullMode < D3D11_CULL_NONE || desc->CullMode > D3D11_CULL_BACK) {
    return E_INVALIDARG;
  }
  // These settings are refused with a message instead of being dropped silently. A plain DepthBias
  // is not part of the check and passes.
  if (desc->DepthBiasClamp != 0.0f || desc->ScissorEnable || desc->AntialiasedLineEnable) {
    ReportLayerMessage("rasterizer state: bias clamps, scissor rectangles and line antialiasing are not carried");
    return E_INVALIDARG;
  }
  return HandOut(new ID3D11RasterizerState(core_, *desc), state);
}

HRESULT ID3D11Device::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) {
  if (state) *state = nullptr;
  // Only the linear-filter bits for mip (0x1), mag (0x4) and min (0x10) may be set, which leaves
  // the eight point and linear mixes. Anisotropic (0x55) and comparison filters have other bits
  // and fail.
  if (!desc || (desc->Filter & ~0x15u) != 0 || desc->MinLOD > desc->MaxLOD) return E_INVALIDARG;
  for (UINT mode : {desc->AddressU, desc->AddressV, desc->AddressW}) {
    if (mode < D3D11_TEXTURE_ADDRESS_WRAP || mode > D3D11_TEXTURE_ADDRESS_MIRROR_ONCE) return E_INVALIDARG;
  }
  if (!core_->MakeCurrent()) return E_FAIL;
  GLuint sampler = 0;
  gl.CreateSamplers(1, &sampler);
  // The sampler is set up in GL once, at creation; the object then takes over the name.
  ConfigureSampler(sampler, *desc);
  return HandOut(new ID3D11SamplerState(core_, *desc, sampler), state);
}

// Makes the device, its context and (with a description) the swap chain on that window.
HRESULT CreateDeviceObjects(WindowHandle window, UINT driverType, const D3D_FEATURE_LEVEL* featureLevels,
                            UINT levelCount, const DXGI_SWAP_CHAIN_DESC* swapChainDesc, IDXGISwapChain** swapChain,
                            ID3D11Device** device, D3D_FEATURE_LEVEL* chosenLevel, ID3D11DeviceContext** context) {
  if (swapChain) *swapChain = nullptr;
  if (device) *device = nullptr;
  if (context) *context = nullptr;
  if (driverType != D3D_DRIVER_TYPE_HARDWARE) return DXGI_ERROR_UNSUPPORTED;
  if (featureLevels && levelCount == 0) return E_INVALIDARG;
  D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
  if (featureLevels) {
    const D3D_FEATURE_LEVEL* end = featureLevels + levelCount;
    // Picks the first supported level in the caller's order, not the highest. A list of 11_1,
    // 10_0, 11_0 yields 10_0; with no list the level is 11_0.
    const D3D_FEATURE_LEVEL* known = std::find_if(featureLevels, end, [](D3D_FEATURE_LEVEL l) {
      return l == D3D_FEATURE_LEVEL_11_0 || l == D3D_FEATURE_LEVEL_10_0;
    });
    if (known == end) return DXGI_ERROR_UNSUPPORTED;
    level = *known;
  }
  // This shared pointer is copied into the device and the swap chain, and from the device into
  // what it creates, so the core outlives the last of them.
  std::shared_ptr<DeviceCore> core = DeviceCore::Create(window);
  if (!core) return E_FAIL;
  // Holds the device until success, so the early return below releases it and the out pointers
  // stay null.
  ComPtr<ID3D11Device> made;
  *made.GetAddressOf() = new ID3D11Device(core, level);
  if (swapChainDesc) {
    auto* chain = new IDXGISwapChain(core, made.Get(), *swapChainDesc);
    // The back buffer is made before the chain is handed out, so a caller never receives a chain
    // that lacks one.
    const HRESULT hr = chain->MakeBackBuffer();
    if (FAILED(hr)) {
      chain->Release();
      return hr;
    }
    if (swapChain) {
      *swapChain = chain;
    } else {
      // The caller gave a swap chain description but nowhere to put the chain, so its reference is
      // dropped.
      chain->Release();
    }
  }
  if (chosenLevel) *chosenLevel = level;
  // Has to come before Detach, which leaves made empty.
  if (context) made->GetImmediateContext(context);
  if (device) *device = made.Detach();
  return S_OK;
}

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void* software, UINT /*flags*/,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT levelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* chosenLevel, ID3D11DeviceContext** context) {
  // Only the default adapter is served, so an explicit adapter or software module is refused. The
  // flags are ignored.
  if (adapter || software || sdkVersion != D3D11_SDK_VERSION) return E_INVALIDARG;
  return CreateDeviceObjects(nullptr, driverType, featureLevels, levelCount, nullptr, nullptr, device, chosenLevel,
                             context);
}

HRESULT D3D11CreateDeviceAndSwapChain(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void* software, UINT /*flags*/,
                                      const D3D_FEATURE_LEVEL* featureLevels, UINT levelCount, UINT sdkVersion,
                                      const DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain,
                                      ID3D11Device** device, D3D_FEATURE_LEVEL* chosenLevel,
                                      ID3D11DeviceContext** context) {
  if (adapter || software || sdkVersion != D3D11_SDK_VERSION || !desc || !desc->OutputWindow) return E_INVALIDARG;
  // The back buffer is limited to one format without multisampling, with 1 to 16 buffers.
  if (desc->BufferDesc.Format != DXGI_FORMAT_R8G8B8A8_UNORM || desc->BufferCount == 0 || desc->BufferCount > 16 ||
      desc->SampleDesc.Count != 1 || desc->SampleDesc.Quality != 0) {
    return E_INVALIDARG;
  }
  const bool flip =
      desc->SwapEffect == DXGI_SWAP_EFFECT_FLIP_DISCARD || desc->SwapEffect == DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
  // The flip model needs at least two buffers: a BufferCount of 1 fails here with FLIP_DISCARD but
  // passes with the older DISCARD effect.
  if (flip && desc->BufferCount < 2) return DXGI_ERROR_INVALID_CALL;
  if (!desc->Windowed) return DXGI_ERROR_UNSUPPORTED;  // exclusive fullscreen is the window's business here
  return CreateDeviceObjects(desc->OutputWindow, driverType, featureLevels, levelCount, desc, swapChain, device,
                             chosenLevel, context);
}

}  // namespace zov::platform::d3d11
