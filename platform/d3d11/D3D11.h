#pragma once
// The Direct3D 11 and DXGI subset that the renderer uses, carried out on OpenGL 4.5 core.
//
// Names, numbering and meaning follow Direct3D 11: depth 0 to 1, top-left origin, pixel
// centres at .5, clockwise triangles front-facing, row 0 of every texture at the top.
// What differs, because there is no Direct3D shader compiler here:
// - A shader's "bytecode" is GLSL 4.50 source text. Vertex inputs are named by semantic and
//   index ("POSITION0", "COLOR1"; a name without digits means index 0) and should give
//   explicit locations. Constant buffer register bN is `layout(std140, binding = N)`, in
//   either stage. A sampler at `binding = N` reads resource slot N with sampler slot N.
// - Only the pixel shader stage takes shader resources and samplers.
// - Interfaces are queried with typed calls (GetBuffer, GetParent, QueryInterface) in place
//   of interface identifiers.
// - The back buffer keeps its contents after Present.
// Objects are reference-counted: creation hands out one reference, Release drops it.

#include "platform/WindowHandle.h"
#include "platform/d3d11/ComPtr.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zov::platform::d3d11 {

using HRESULT = std::int32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using INT = std::int32_t;
using LONG = std::int32_t;
using BOOL = std::int32_t;
using FLOAT = float;
using SIZE_T = std::size_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001u);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004u);
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

constexpr UINT D3D11_SDK_VERSION = 7;
constexpr UINT D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION = 16384;
constexpr UINT D3D10_REQ_TEXTURE2D_U_OR_V_DIMENSION = 8192;
constexpr UINT D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT = 14;
constexpr UINT D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT = 16;  // this layer's limit
constexpr UINT D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT = 16;
constexpr UINT D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT = 16;
constexpr UINT D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT = 8;
constexpr UINT D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE = 16;
constexpr UINT D3D11_APPEND_ALIGNED_ELEMENT = 0xFFFFFFFFu;
constexpr UINT D3D11_DEFAULT_SAMPLE_MASK = 0xFFFFFFFFu;
constexpr FLOAT D3D11_FLOAT32_MAX = 3.402823466e+38f;

enum DXGI_FORMAT : UINT {
  DXGI_FORMAT_UNKNOWN = 0,
  DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
  DXGI_FORMAT_R32G32B32_FLOAT = 6,
  DXGI_FORMAT_R32G32_FLOAT = 16,
  DXGI_FORMAT_R8G8B8A8_UNORM = 28,
  DXGI_FORMAT_R32_FLOAT = 41,
  DXGI_FORMAT_R32_UINT = 42,
  DXGI_FORMAT_D24_UNORM_S8_UINT = 45,
  DXGI_FORMAT_R16_UINT = 57,
  DXGI_FORMAT_BC1_UNORM = 71,
  DXGI_FORMAT_BC2_UNORM = 74,
  DXGI_FORMAT_BC3_UNORM = 77,
};

enum D3D_FEATURE_LEVEL : UINT { D3D_FEATURE_LEVEL_10_0 = 0xA000, D3D_FEATURE_LEVEL_11_0 = 0xB000 };

enum D3D_DRIVER_TYPE : UINT {
  D3D_DRIVER_TYPE_UNKNOWN = 0,
  D3D_DRIVER_TYPE_HARDWARE = 1,
  D3D_DRIVER_TYPE_REFERENCE = 2,
  D3D_DRIVER_TYPE_NULL = 3,
  D3D_DRIVER_TYPE_SOFTWARE = 4,
  D3D_DRIVER_TYPE_WARP = 5,
};

enum D3D11_PRIMITIVE_TOPOLOGY : UINT {
  D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
  D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
  D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2,
  D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
  D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
  D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
};

enum D3D11_USAGE : UINT {
  D3D11_USAGE_DEFAULT = 0,
  D3D11_USAGE_IMMUTABLE = 1,
  D3D11_USAGE_DYNAMIC = 2,
  D3D11_USAGE_STAGING = 3,
};

enum D3D11_BIND_FLAG : UINT {
  D3D11_BIND_VERTEX_BUFFER = 0x1,
  D3D11_BIND_INDEX_BUFFER = 0x2,
  D3D11_BIND_CONSTANT_BUFFER = 0x4,
  D3D11_BIND_SHADER_RESOURCE = 0x8,
  D3D11_BIND_RENDER_TARGET = 0x20,
  D3D11_BIND_DEPTH_STENCIL = 0x40,
};

enum D3D11_CPU_ACCESS_FLAG : UINT { D3D11_CPU_ACCESS_WRITE = 0x10000, D3D11_CPU_ACCESS_READ = 0x20000 };

enum D3D11_MAP : UINT {
  D3D11_MAP_READ = 1,
  D3D11_MAP_WRITE = 2,
  D3D11_MAP_READ_WRITE = 3,
  D3D11_MAP_WRITE_DISCARD = 4,
  D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

enum D3D11_CLEAR_FLAG : UINT { D3D11_CLEAR_DEPTH = 0x1, D3D11_CLEAR_STENCIL = 0x2 };

enum D3D11_RESOURCE_DIMENSION : UINT {
  D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
  D3D11_RESOURCE_DIMENSION_BUFFER = 1,
  D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
};

// Filters: bit 0x1 linear mips, 0x4 linear magnification, 0x10 linear minification.
enum D3D11_FILTER : UINT {
  D3D11_FILTER_MIN_MAG_MIP_POINT = 0x00,
  D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR = 0x01,
  D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x04,
  D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR = 0x05,
  D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT = 0x10,
  D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x11,
  D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
  D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
};

enum D3D11_TEXTURE_ADDRESS_MODE : UINT {
  D3D11_TEXTURE_ADDRESS_WRAP = 1,
  D3D11_TEXTURE_ADDRESS_MIRROR = 2,
  D3D11_TEXTURE_ADDRESS_CLAMP = 3,
  D3D11_TEXTURE_ADDRESS_BORDER = 4,
  D3D11_TEXTURE_ADDRESS_MIRROR_ONCE = 5,
};

enum D3D11_COMPARISON_FUNC : UINT {
  D3D11_COMPARISON_NEVER = 1,
  D3D11_COMPARISON_LESS = 2,
  D3D11_COMPARISON_EQUAL = 3,
  D3D11_COMPARISON_LESS_EQUAL = 4,
  D3D11_COMPARISON_GREATER = 5,
  D3D11_COMPARISON_NOT_EQUAL = 6,
  D3D11_COMPARISON_GREATER_EQUAL = 7,
  D3D11_COMPARISON_ALWAYS = 8,
};

enum D3D11_BLEND : UINT {
  D3D11_BLEND_ZERO = 1,
  D3D11_BLEND_ONE = 2,
  D3D11_BLEND_SRC_COLOR = 3,
  D3D11_BLEND_INV_SRC_COLOR = 4,
  D3D11_BLEND_SRC_ALPHA = 5,
  D3D11_BLEND_INV_SRC_ALPHA = 6,
  D3D11_BLEND_DEST_ALPHA = 7,
  D3D11_BLEND_INV_DEST_ALPHA = 8,
  D3D11_BLEND_DEST_COLOR = 9,
  D3D11_BLEND_INV_DEST_COLOR = 10,
  D3D11_BLEND_SRC_ALPHA_SAT = 11,
  D3D11_BLEND_BLEND_FACTOR = 14,
  D3D11_BLEND_INV_BLEND_FACTOR = 15,
};

enum D3D11_BLEND_OP : UINT {
  D3D11_BLEND_OP_ADD = 1,
  D3D11_BLEND_OP_SUBTRACT = 2,
  D3D11_BLEND_OP_REV_SUBTRACT = 3,
  D3D11_BLEND_OP_MIN = 4,
  D3D11_BLEND_OP_MAX = 5,
};

enum D3D11_COLOR_WRITE_ENABLE : UINT {
  D3D11_COLOR_WRITE_ENABLE_RED = 1,
  D3D11_COLOR_WRITE_ENABLE_GREEN = 2,
  D3D11_COLOR_WRITE_ENABLE_BLUE = 4,
  D3D11_COLOR_WRITE_ENABLE_ALPHA = 8,
  D3D11_COLOR_WRITE_ENABLE_ALL = 15,
};

enum D3D11_STENCIL_OP : UINT {
  D3D11_STENCIL_OP_KEEP = 1,
  D3D11_STENCIL_OP_ZERO = 2,
  D3D11_STENCIL_OP_REPLACE = 3,
  D3D11_STENCIL_OP_INCR_SAT = 4,
  D3D11_STENCIL_OP_DECR_SAT = 5,
  D3D11_STENCIL_OP_INVERT = 6,
  D3D11_STENCIL_OP_INCR = 7,
  D3D11_STENCIL_OP_DECR = 8,
};

enum D3D11_DEPTH_WRITE_MASK : UINT { D3D11_DEPTH_WRITE_MASK_ZERO = 0, D3D11_DEPTH_WRITE_MASK_ALL = 1 };
enum D3D11_FILL_MODE : UINT { D3D11_FILL_WIREFRAME = 2, D3D11_FILL_SOLID = 3 };
enum D3D11_CULL_MODE : UINT { D3D11_CULL_NONE = 1, D3D11_CULL_FRONT = 2, D3D11_CULL_BACK = 3 };
enum D3D11_INPUT_CLASSIFICATION : UINT {
  D3D11_INPUT_PER_VERTEX_DATA = 0,
  D3D11_INPUT_PER_INSTANCE_DATA = 1,
};

enum D3D11_RTV_DIMENSION : UINT { D3D11_RTV_DIMENSION_TEXTURE2D = 4 };
enum D3D11_DSV_DIMENSION : UINT { D3D11_DSV_DIMENSION_TEXTURE2D = 3 };
enum D3D11_SRV_DIMENSION : UINT { D3D11_SRV_DIMENSION_TEXTURE2D = 4 };

enum DXGI_SWAP_EFFECT : UINT {
  DXGI_SWAP_EFFECT_DISCARD = 0,
  DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
  DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
  DXGI_SWAP_EFFECT_FLIP_DISCARD = 4,
};
constexpr UINT DXGI_USAGE_SHADER_INPUT = 0x10;
constexpr UINT DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;
constexpr UINT DXGI_MWA_NO_WINDOW_CHANGES = 1;
constexpr UINT DXGI_MWA_NO_ALT_ENTER = 2;
constexpr UINT DXGI_MWA_NO_PRINT_SCREEN = 4;

struct DXGI_SAMPLE_DESC {
  UINT Count;
  UINT Quality;
};
struct DXGI_RATIONAL {
  UINT Numerator;
  UINT Denominator;
};
struct DXGI_MODE_DESC {
  UINT Width;
  UINT Height;
  DXGI_RATIONAL RefreshRate;
  DXGI_FORMAT Format;
};
struct DXGI_SWAP_CHAIN_DESC {
  DXGI_MODE_DESC BufferDesc;
  DXGI_SAMPLE_DESC SampleDesc;
  UINT BufferUsage;
  UINT BufferCount;
  WindowHandle OutputWindow;
  BOOL Windowed;
  DXGI_SWAP_EFFECT SwapEffect;
  UINT Flags;
};

struct D3D11_BUFFER_DESC {
  UINT ByteWidth;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
  UINT StructureByteStride;
};

struct D3D11_TEXTURE2D_DESC {
  UINT Width;
  UINT Height;
  UINT MipLevels;  // 0: the whole chain down to 1 x 1
  UINT ArraySize;
  DXGI_FORMAT Format;
  DXGI_SAMPLE_DESC SampleDesc;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
};

struct D3D11_SUBRESOURCE_DATA {
  const void* pSysMem;
  UINT SysMemPitch;  // bytes from one row (of blocks, for block formats) to the next
  UINT SysMemSlicePitch;
};

struct D3D11_MAPPED_SUBRESOURCE {
  void* pData;
  UINT RowPitch;
  UINT DepthPitch;
};

struct D3D11_BOX {
  UINT left;
  UINT top;
  UINT front;
  UINT right;
  UINT bottom;
  UINT back;
};

struct D3D11_RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct D3D11_VIEWPORT {
  FLOAT TopLeftX;
  FLOAT TopLeftY;
  FLOAT Width;
  FLOAT Height;
  FLOAT MinDepth;
  FLOAT MaxDepth;
};

struct D3D11_INPUT_ELEMENT_DESC {
  const char* SemanticName;
  UINT SemanticIndex;
  DXGI_FORMAT Format;
  UINT InputSlot;
  UINT AlignedByteOffset;
  D3D11_INPUT_CLASSIFICATION InputSlotClass;
  UINT InstanceDataStepRate;
};

struct D3D11_RENDER_TARGET_BLEND_DESC {
  BOOL BlendEnable;
  D3D11_BLEND SrcBlend;
  D3D11_BLEND DestBlend;
  D3D11_BLEND_OP BlendOp;
  D3D11_BLEND SrcBlendAlpha;
  D3D11_BLEND DestBlendAlpha;
  D3D11_BLEND_OP BlendOpAlpha;
  std::uint8_t RenderTargetWriteMask;
};

struct D3D11_BLEND_DESC {
  BOOL AlphaToCoverageEnable;  // must be 0: targets have one sample
  BOOL IndependentBlendEnable;
  D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};

struct D3D11_DEPTH_STENCILOP_DESC {
  D3D11_STENCIL_OP StencilFailOp;
  D3D11_STENCIL_OP StencilDepthFailOp;
  D3D11_STENCIL_OP StencilPassOp;
  D3D11_COMPARISON_FUNC StencilFunc;
};

struct D3D11_DEPTH_STENCIL_DESC {
  BOOL DepthEnable;
  D3D11_DEPTH_WRITE_MASK DepthWriteMask;
  D3D11_COMPARISON_FUNC DepthFunc;
  BOOL StencilEnable;
  std::uint8_t StencilReadMask;
  std::uint8_t StencilWriteMask;
  D3D11_DEPTH_STENCILOP_DESC FrontFace;
  D3D11_DEPTH_STENCILOP_DESC BackFace;
};

struct D3D11_RASTERIZER_DESC {
  D3D11_FILL_MODE FillMode;
  D3D11_CULL_MODE CullMode;
  BOOL FrontCounterClockwise;
  INT DepthBias;
  FLOAT DepthBiasClamp;  // must be 0: the bias is not clamped
  FLOAT SlopeScaledDepthBias;
  BOOL DepthClipEnable;
  BOOL ScissorEnable;          // must be 0: there are no scissor rectangles
  BOOL MultisampleEnable;      // no effect: targets have one sample
  BOOL AntialiasedLineEnable;  // must be 0
};

struct D3D11_SAMPLER_DESC {
  D3D11_FILTER Filter;
  D3D11_TEXTURE_ADDRESS_MODE AddressU;
  D3D11_TEXTURE_ADDRESS_MODE AddressV;
  D3D11_TEXTURE_ADDRESS_MODE AddressW;
  FLOAT MipLODBias;
  UINT MaxAnisotropy;
  D3D11_COMPARISON_FUNC ComparisonFunc;
  FLOAT BorderColor[4];
  FLOAT MinLOD;
  FLOAT MaxLOD;
};

// View descriptions: only a view of the whole texture, mip 0 for targets.
struct D3D11_TEX2D_RTV {
  UINT MipSlice;
};
struct D3D11_RENDER_TARGET_VIEW_DESC {
  DXGI_FORMAT Format;
  D3D11_RTV_DIMENSION ViewDimension;
  D3D11_TEX2D_RTV Texture2D;
};
struct D3D11_TEX2D_DSV {
  UINT MipSlice;
};
struct D3D11_DEPTH_STENCIL_VIEW_DESC {
  DXGI_FORMAT Format;
  D3D11_DSV_DIMENSION ViewDimension;
  UINT Flags;
  D3D11_TEX2D_DSV Texture2D;
};
struct D3D11_TEX2D_SRV {
  UINT MostDetailedMip;
  UINT MipLevels;
};
struct D3D11_SHADER_RESOURCE_VIEW_DESC {
  DXGI_FORMAT Format;
  D3D11_SRV_DIMENSION ViewDimension;
  D3D11_TEX2D_SRV Texture2D;
};

class DeviceCore;  // the GL context and the objects it shares; internal
class ID3D11Device;
class ID3D11DeviceContext;
class IDXGISwapChain;
class IDXGIAdapter;        // only null is accepted
class ID3D11ClassLinkage;  // only null is accepted
class ID3D11ClassInstance;

class IUnknown {
 public:
  virtual ULONG AddRef();
  virtual ULONG Release();

 protected:
  IUnknown() = default;
  IUnknown(const IUnknown&) = delete;
  IUnknown& operator=(const IUnknown&) = delete;
  virtual ~IUnknown() = default;

 private:
  ULONG refs_ = 1;
};

// Every object a device makes keeps the device's GL context alive, so it can be released
// in any order.
class ID3D11DeviceChild : public IUnknown {
 protected:
  explicit ID3D11DeviceChild(std::shared_ptr<DeviceCore> core) : core_(std::move(core)) {}
  std::shared_ptr<DeviceCore> core_;
};

class ID3D11Resource : public ID3D11DeviceChild {
 public:
  void GetType(D3D11_RESOURCE_DIMENSION* dimension) const { *dimension = dimension_; }

 protected:
  ID3D11Resource(std::shared_ptr<DeviceCore> core, D3D11_RESOURCE_DIMENSION dimension);
  ~ID3D11Resource() override;

  D3D11_RESOURCE_DIMENSION dimension_;
  D3D11_USAGE usage_ = D3D11_USAGE_DEFAULT;
  unsigned glName_ = 0;                // buffer or texture; 0 for staging resources
  std::vector<std::uint8_t> memory_;   // staging contents, or what a dynamic Map writes
  std::vector<std::size_t> offsets_;   // start of each subresource in memory_
  bool mapped_ = false;
  bool discardOnUnmap_ = false;  // mapped with D3D11_MAP_WRITE_DISCARD

  friend class ID3D11Device;
  friend class ID3D11DeviceContext;
  friend class ID3D11DeviceContext1;
  friend class IDXGISwapChain;
};

class ID3D11Buffer final : public ID3D11Resource {
 public:
  void GetDesc(D3D11_BUFFER_DESC* desc) const { *desc = desc_; }

 private:
  ID3D11Buffer(std::shared_ptr<DeviceCore> core, const D3D11_BUFFER_DESC& desc);
  D3D11_BUFFER_DESC desc_;
  friend class ID3D11Device;
};

class ID3D11Texture2D final : public ID3D11Resource {
 public:
  void GetDesc(D3D11_TEXTURE2D_DESC* desc) const { *desc = desc_; }

 private:
  ID3D11Texture2D(std::shared_ptr<DeviceCore> core, const D3D11_TEXTURE2D_DESC& desc);
  D3D11_TEXTURE2D_DESC desc_;
  friend class ID3D11Device;
  friend class IDXGISwapChain;
};

class ID3D11View : public ID3D11DeviceChild {
 public:
  // Hands out a new reference to the viewed resource.
  void GetResource(ID3D11Resource** resource) const;

 protected:
  ID3D11View(std::shared_ptr<DeviceCore> core, ID3D11Texture2D* texture);
  ComPtr<ID3D11Texture2D> texture_;
  friend class ID3D11DeviceContext;
  friend class ID3D11DeviceContext1;
};

class ID3D11RenderTargetView final : public ID3D11View {
  using ID3D11View::ID3D11View;
  friend class ID3D11Device;
};
class ID3D11DepthStencilView final : public ID3D11View {
  using ID3D11View::ID3D11View;
  friend class ID3D11Device;
};
class ID3D11ShaderResourceView final : public ID3D11View {
  using ID3D11View::ID3D11View;
  friend class ID3D11Device;
};

class ID3D11BlendState final : public ID3D11DeviceChild {
 public:
  void GetDesc(D3D11_BLEND_DESC* desc) const { *desc = desc_; }

 private:
  ID3D11BlendState(std::shared_ptr<DeviceCore> core, const D3D11_BLEND_DESC& desc)
      : ID3D11DeviceChild(std::move(core)), desc_(desc) {}
  D3D11_BLEND_DESC desc_;
  friend class ID3D11Device;
};

class ID3D11DepthStencilState final : public ID3D11DeviceChild {
 public:
  void GetDesc(D3D11_DEPTH_STENCIL_DESC* desc) const { *desc = desc_; }

 private:
  ID3D11DepthStencilState(std::shared_ptr<DeviceCore> core, const D3D11_DEPTH_STENCIL_DESC& desc)
      : ID3D11DeviceChild(std::move(core)), desc_(desc) {}
  D3D11_DEPTH_STENCIL_DESC desc_;
  friend class ID3D11Device;
};

class ID3D11RasterizerState final : public ID3D11DeviceChild {
 public:
  void GetDesc(D3D11_RASTERIZER_DESC* desc) const { *desc = desc_; }

 private:
  ID3D11RasterizerState(std::shared_ptr<DeviceCore> core, const D3D11_RASTERIZER_DESC& desc)
      : ID3D11DeviceChild(std::move(core)), desc_(desc) {}
  D3D11_RASTERIZER_DESC desc_;
  friend class ID3D11Device;
};

class ID3D11SamplerState final : public ID3D11DeviceChild {
 public:
  void GetDesc(D3D11_SAMPLER_DESC* desc) const { *desc = desc_; }

 private:
  ID3D11SamplerState(std::shared_ptr<DeviceCore> core, const D3D11_SAMPLER_DESC& desc, unsigned sampler);
  ~ID3D11SamplerState() override;
  D3D11_SAMPLER_DESC desc_;
  unsigned glName_;
  friend class ID3D11Device;
  friend class ID3D11DeviceContext;
};

// A compiled GLSL program of one stage.
class ID3D11Shader : public ID3D11DeviceChild {
 protected:
  ID3D11Shader(std::shared_ptr<DeviceCore> core, unsigned program);
  ~ID3D11Shader() override;
  unsigned glName_;
  friend class ID3D11DeviceContext;
};
class ID3D11VertexShader final : public ID3D11Shader {
  using ID3D11Shader::ID3D11Shader;
  friend class ID3D11Device;
};
class ID3D11PixelShader final : public ID3D11Shader {
  using ID3D11Shader::ID3D11Shader;
  friend class ID3D11Device;
};

class ID3D11InputLayout final : public ID3D11DeviceChild {
 private:
  struct Attribute {
    UINT location;
    int size;         // components
    unsigned type;    // GL component type
    bool normalized;
    UINT slot;
    UINT offset;
    UINT divisor;  // 0 per vertex
  };
  ID3D11InputLayout(std::shared_ptr<DeviceCore> core, std::vector<Attribute> attributes)
      : ID3D11DeviceChild(std::move(core)), attributes_(std::move(attributes)) {}
  std::vector<Attribute> attributes_;
  friend class ID3D11Device;
  friend class ID3D11DeviceContext;
};

// The immediate context. Its references count toward the device that owns it.
class ID3D11DeviceContext : public IUnknown {
 public:
  ULONG AddRef() override;
  ULONG Release() override;
  // Hands out the 11.1 interface of this context (always available here).
  HRESULT QueryInterface(class ID3D11DeviceContext1** context1);
  void GetDevice(ID3D11Device** device);

  void IASetInputLayout(ID3D11InputLayout* layout);
  void IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                          const UINT* offsets);
  void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset);
  void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology);

  void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances, UINT instanceCount);
  void VSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers);
  void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances, UINT instanceCount);
  void PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers);
  void PSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views);
  void PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers);

  void RSSetState(ID3D11RasterizerState* state);
  void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports);

  void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depthView);
  // A null factor is (1, 1, 1, 1). The sample mask has no effect: targets have one sample.
  void OMSetBlendState(ID3D11BlendState* state, const FLOAT blendFactor[4], UINT sampleMask);
  void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef);

  void Draw(UINT vertexCount, UINT startVertex);
  void DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex);

  void ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT color[4]);
  void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT clearFlags, FLOAT depth, std::uint8_t stencil);

  HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP mapType, UINT mapFlags,
              D3D11_MAPPED_SUBRESOURCE* mapped);
  void Unmap(ID3D11Resource* resource, UINT subresource);
  void UpdateSubresource(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box, const void* data,
                         UINT rowPitch, UINT depthPitch);
  void CopyResource(ID3D11Resource* destination, ID3D11Resource* source);
  // Unbinds everything and returns every state to its default.
  void ClearState();
  void Flush();

 protected:
  ID3D11DeviceContext(ID3D11Device& device, std::shared_ptr<DeviceCore> core);
  ~ID3D11DeviceContext() override;

  bool Begin();  // makes the GL context current; false when it cannot be
  void ApplyBlend();
  void ApplyDepthStencil();
  void ApplyRasterizer();
  void ApplyTargets();
  void ApplyInputLayout();
  void ApplyShaderResources();
  void UnbindResourcesOf(const ID3D11Resource* resource);
  bool IsBoundAsTarget(const ID3D11Resource* resource) const;

  ID3D11Device& device_;
  std::shared_ptr<DeviceCore> core_;
  unsigned framebuffer_ = 0, vertexArray_ = 0, pipeline_ = 0;

  ComPtr<ID3D11InputLayout> inputLayout_;
  bool inputLayoutDirty_ = true;
  std::vector<UINT> enabledAttributes_;
  // A setter given what is already set sends nothing to GL, except while ClearState
  // establishes every state afresh.
  bool forceState_ = false;
  ComPtr<ID3D11Buffer> vertexBuffers_[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT];
  UINT vertexStrides_[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  UINT vertexOffsets_[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  ComPtr<ID3D11Buffer> indexBuffer_;
  DXGI_FORMAT indexFormat_ = DXGI_FORMAT_UNKNOWN;
  UINT indexOffset_ = 0;
  D3D11_PRIMITIVE_TOPOLOGY topology_ = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  ComPtr<ID3D11VertexShader> vertexShader_;
  ComPtr<ID3D11PixelShader> pixelShader_;
  ComPtr<ID3D11Buffer> constantBuffers_[2][D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT];
  ComPtr<ID3D11ShaderResourceView> shaderResources_[D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT];
  // What GL's texture units hold, applied at each draw: a view is held while bound, so
  // its texture's GL name cannot be reused behind the unit's back.
  ComPtr<ID3D11ShaderResourceView> unitViews_[D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT];
  bool unitsKnown_ = false;
  UINT resourceSlotsUsed_ = 0;  // every slot from here on has held nothing since ClearState
  bool shaderResourcesDirty_ = true;
  ComPtr<ID3D11SamplerState> samplers_[D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT];
  ComPtr<ID3D11RasterizerState> rasterizerState_;
  D3D11_VIEWPORT viewport_ = {};  // the first viewport, when it was the only one set
  bool oneViewport_ = false;
  ComPtr<ID3D11RenderTargetView> renderTargets_[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT];
  ComPtr<ID3D11DepthStencilView> depthTarget_;
  ComPtr<ID3D11BlendState> blendState_;
  FLOAT blendFactor_[4] = {1, 1, 1, 1};
  ComPtr<ID3D11DepthStencilState> depthStencilState_;
  UINT stencilRef_ = 0;

  friend class ID3D11Device;
};

class ID3D11DeviceContext1 final : public ID3D11DeviceContext {
 public:
  // Clears the given rectangles of a render-target view (all of it for count 0) to a
  // colour; rectangles are clipped to the view. Views of other kinds are left alone.
  void ClearView(ID3D11View* view, const FLOAT color[4], const D3D11_RECT* rects, UINT count);

 private:
  using ID3D11DeviceContext::ID3D11DeviceContext;
  friend class ID3D11Device;
};

class ID3D11Device : public IUnknown {
 public:
  HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                       ID3D11Buffer** buffer);
  HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                          ID3D11Texture2D** texture);
  HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                   ID3D11ShaderResourceView** view);
  HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                 ID3D11RenderTargetView** view);
  HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                 ID3D11DepthStencilView** view);
  // The shader "bytecode" is the vertex shader's GLSL text; its inputs are matched to the
  // elements by semantic, and every input needs an element.
  HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* shaderBytecode,
                            SIZE_T bytecodeLength, ID3D11InputLayout** layout);
  HRESULT CreateVertexShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                             ID3D11VertexShader** shader);
  HRESULT CreatePixelShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                            ID3D11PixelShader** shader);
  HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state);
  HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state);
  HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state);
  HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state);
  void GetImmediateContext(ID3D11DeviceContext** context);
  D3D_FEATURE_LEVEL GetFeatureLevel() const { return featureLevel_; }

 private:
  ID3D11Device(std::shared_ptr<DeviceCore> core, D3D_FEATURE_LEVEL level);
  ~ID3D11Device() override;
  UINT LargestTextureSize() const;

  std::shared_ptr<DeviceCore> core_;
  D3D_FEATURE_LEVEL featureLevel_;
  ID3D11DeviceContext1* context_ = nullptr;  // owned; its references count toward this device

  friend class ID3D11DeviceContext;
  friend HRESULT CreateDeviceObjects(WindowHandle, UINT, const D3D_FEATURE_LEVEL*, UINT, const DXGI_SWAP_CHAIN_DESC*,
                                     IDXGISwapChain**, ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);
};

class IDXGIFactory final : public IUnknown {
 public:
  // Window messages are SDL's here, so the association only records the flags.
  HRESULT MakeWindowAssociation(WindowHandle window, UINT flags);
  UINT GetWindowAssociationFlags() const { return associationFlags_; }

 private:
  IDXGIFactory() = default;
  UINT associationFlags_ = 0;
  friend class IDXGISwapChain;
};

// Presents into the window the device's GL context was made on. The back buffer is an
// ordinary render-target texture; Present copies it to the window and swaps.
class IDXGISwapChain final : public IUnknown {
 public:
  HRESULT Present(UINT syncInterval, UINT flags);
  // Hands out a new reference to back buffer 0; only index 0 may be read or written.
  HRESULT GetBuffer(UINT index, ID3D11Texture2D** buffer);
  // Fails with DXGI_ERROR_INVALID_CALL while anything outside holds the back buffer or a
  // view of it. Zero width or height takes the window's pixel size; count 0 and an
  // unknown format keep the current ones.
  HRESULT ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT format, UINT flags);
  HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) const;
  HRESULT GetParent(IDXGIFactory** factory);

 private:
  IDXGISwapChain(std::shared_ptr<DeviceCore> core, ID3D11Device* device, const DXGI_SWAP_CHAIN_DESC& desc);
  ~IDXGISwapChain() override;
  HRESULT MakeBackBuffer();

  std::shared_ptr<DeviceCore> core_;
  ComPtr<ID3D11Device> device_;
  DXGI_SWAP_CHAIN_DESC desc_;
  ComPtr<ID3D11Texture2D> backBuffer_;
  ComPtr<IDXGIFactory> factory_;
  int swapInterval_ = -1;
  friend HRESULT CreateDeviceObjects(WindowHandle, UINT, const D3D_FEATURE_LEVEL*, UINT, const DXGI_SWAP_CHAIN_DESC*,
                                     IDXGISwapChain**, ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);
};

// Creates a device without a window: its GL context lives on a hidden window of its own,
// and everything is drawn into textures. Only the default adapter (null) and the hardware
// driver type are known; the chosen level is the first of the list that is 11_0 or 10_0
// (11_0 when the list is null).
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void* software, UINT flags,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT levelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* chosenLevel, ID3D11DeviceContext** context);

// Creates the device with its GL context on the swap chain's window, which must have been
// made with SDL's OpenGL flag.
HRESULT D3D11CreateDeviceAndSwapChain(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void* software, UINT flags,
                                      const D3D_FEATURE_LEVEL* featureLevels, UINT levelCount, UINT sdkVersion,
                                      const DXGI_SWAP_CHAIN_DESC* swapChainDesc, IDXGISwapChain** swapChain,
                                      ID3D11Device** device, D3D_FEATURE_LEVEL* chosenLevel,
                                      ID3D11DeviceContext** context);

}  // namespace zov::platform::d3d11
