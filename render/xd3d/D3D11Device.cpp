/*
 * Draws the fixed-function state that the base device records in state_ through D3D11. A draw
 * checks its ranges, resolves textures, fills the shader constants, looks up state objects, then
 * converts vertices and indices into dynamic buffers. Draws land in targets made on demand at the
 * render scale, and Present stretches the default colour target onto the window. What belongs to
 * one D3D device lives in State, which Create replaces whole. The caches are keyed by resource
 * address, so OnResourceFreed has to run before a resource's memory goes.
 */
#include "render/xd3d/D3D11Device.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/ReportNotPorted.h"
#include "platform/d3d11/BuiltInShaders.h"
#include "render/xd3d/TextureFormats.h"
#include "scene/NiPixelData.h"
#include "scene/NiSourceTexture.h"

namespace zov::render::xd3d {

using namespace platform::d3d11;

// The state caches' key order and last-hit record. Named, not file-local: the device's
// State holds them, and a class of external linkage may not hold file-local types.
namespace device_state {

// Orders state-word keys as std::vector's operator< does, and compares a stored key with
// a list of words without copying them.
struct KeyLess {
  using is_transparent = void;
  // A and B are a vector or a word list. Without is_transparent, map::find would turn the list
  // into a vector at each lookup.
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
  }
};

// The object a cache gave for the previous draw's words: consecutive draws mostly share
// their states, and comparing a few words costs less than walking the map.
struct LastFound {
  // Ten is the length of the longest key, the depth-stencil one. A longer key would still work in
  // FindOrCreate but would bypass this record.
  static constexpr std::size_t kMaxWords = 10;
  std::uint32_t words[kMaxWords] = {};
  // Borrowed: the cache entry's ComPtr keeps the object alive. Null means that nothing has been
  // recorded yet.
  void* object = nullptr;
};

}  // namespace device_state

using device_state::KeyLess;
using device_state::LastFound;

namespace {

constexpr UINT kDrawConstantBytes = sizeof(DrawConstants);
constexpr UINT kClearConstantBytes = sizeof(ClearConstants);
// Has to match the register from which the blit pixel shader reads its texture and sampler.
constexpr UINT kBlitSlot = 4;

// Float-valued states are stored as raw bits in 32-bit words: 0x3F800000 reads as 1.0.
float AsFloat(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Floats of the size of each texture-coordinate set code: 0 two, 1 three, 2 four, 3 one.
std::uint32_t TexCoordSetFloats(std::uint32_t fvf, std::uint32_t set) {
  // Two bits per set, starting at bit 16: with 0x00040000, set 1 has code 1 and so three floats.
  // The set must be below 8, or the shift reaches the width of the word.
  constexpr std::uint32_t kFloats[4] = {2, 3, 4, 1};
  return kFloats[(fvf >> (16 + 2 * set)) & 3];
}

// The count field can hold up to 15, but the size codes in bits 16 to 31 describe eight sets, so
// the count is held at 8.
std::uint32_t TexCoordSetCount(std::uint32_t fvf) { return std::min<std::uint32_t>((fvf >> 8) & 15, 8); }

void CopyColor(const XD3DColorValue& color, float out[4]) {
  out[0] = color.r;
  out[1] = color.g;
  out[2] = color.b;
  out[3] = color.a;
}

void CopyMatrix(const XD3DMatrix& matrix, float out[4][4]) { std::memcpy(out, matrix.m, sizeof matrix.m); }

// The _SAT operations stop at 0 or 255, while INCR and DECR wrap around. An unlisted code keeps
// the stencil value.
D3D11_STENCIL_OP MapStencilOp(std::uint32_t op) {
  switch (op) {
    case 0: return D3D11_STENCIL_OP_ZERO;
    case 0x1E01: return D3D11_STENCIL_OP_REPLACE;
    case 0x1E02: return D3D11_STENCIL_OP_INCR_SAT;
    case 0x1E03: return D3D11_STENCIL_OP_DECR_SAT;
    case 0x150A: return D3D11_STENCIL_OP_INVERT;
    case 0x8507: return D3D11_STENCIL_OP_INCR;
    case 0x8508: return D3D11_STENCIL_OP_DECR;
    default: return D3D11_STENCIL_OP_KEEP;
  }
}

D3D11_BLEND_OP MapBlendOp(std::uint32_t op) {
  switch (op) {
    case 0x8007: return D3D11_BLEND_OP_MIN;
    case 0x8008: return D3D11_BLEND_OP_MAX;
    case 0x800A: return D3D11_BLEND_OP_SUBTRACT;
    case 0x800B: return D3D11_BLEND_OP_REV_SUBTRACT;
    default: return D3D11_BLEND_OP_ADD;
  }
}

// D3D11 refuses colour factors in the alpha half of a blend description, so FindBlendState passes
// both alpha factors through here: SRC_COLOR becomes SRC_ALPHA, and ONE stays as it is.
D3D11_BLEND AlphaFactor(D3D11_BLEND factor) {
  switch (factor) {
    case D3D11_BLEND_SRC_COLOR: return D3D11_BLEND_SRC_ALPHA;
    case D3D11_BLEND_INV_SRC_COLOR: return D3D11_BLEND_INV_SRC_ALPHA;
    case D3D11_BLEND_DEST_COLOR: return D3D11_BLEND_DEST_ALPHA;
    case D3D11_BLEND_INV_DEST_COLOR: return D3D11_BLEND_INV_DEST_ALPHA;
    default: return factor;
  }
}

D3D11_TEXTURE_ADDRESS_MODE MapAddress(std::uint32_t mode) {
  switch (mode) {
    case 2: return D3D11_TEXTURE_ADDRESS_MIRROR;
    case 3: return D3D11_TEXTURE_ADDRESS_CLAMP;
    case 4: return D3D11_TEXTURE_ADDRESS_BORDER;
    default: return D3D11_TEXTURE_ADDRESS_WRAP;
  }
}

// Xbox compare functions 0x200 to 0x207 are never to always in the same order.
D3D11_COMPARISON_FUNC MapCompare(std::uint32_t function) {
  // For example 0x203 gives 3 + 1 = 4, LESS_EQUAL. The mask keeps the result within the eight
  // valid D3D11 values whatever the state word holds.
  return static_cast<D3D11_COMPARISON_FUNC>((function & 7) + 1);
}

// A state object per distinct list of state words, made at first use. A failed creation
// stays null and is tried again at the next use of its key.
template <typename Object, typename Create>
Object* FindOrCreate(std::map<std::vector<std::uint32_t>, ComPtr<Object>, KeyLess>& cache, LastFound& last,
                     std::initializer_list<std::uint32_t> words, Create create) {
  const bool memo = words.size() <= LastFound::kMaxWords;
  // The object is tested as well as the words, because an empty record holds zeros and would
  // otherwise match an all-zero key. Just words.size() words are compared, so a record must serve
  // one cache with one key length.
  if (memo && last.object && std::equal(words.begin(), words.end(), last.words)) {
    return static_cast<Object*>(last.object);
  }
  // Looked up by the words themselves: a key vector is made only for a new entry.
  auto found = cache.find(words);
  if (found == cache.end()) found = cache.emplace(std::vector<std::uint32_t>(words), nullptr).first;
  ComPtr<Object>& entry = found->second;
  if (!entry) create(entry.GetAddressOf());
  // A null entry is not recorded, so the next draw with these words goes back to the map and to
  // create.
  if (memo && entry) {
    std::copy(words.begin(), words.end(), last.words);
    last.object = entry.Get();
  }
  return entry.Get();
}

// The cast through uint32_t keeps a negative HRESULT from being sign-extended where long has 64
// bits: E_FAIL prints as 0x80004005. Text beyond 95 characters is cut off by snprintf.
std::string FormatFailure(const char* what, HRESULT hr) {
  char text[96];
  std::snprintf(text, sizeof text, "%s creation failed (0x%08lX)", what,
                static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
  return text;
}

// The word is laid out as 0xAARRGGBB and the output as red, green, blue, alpha: 0x80FF0000 becomes
// {1, 0, 0, 0.502}.
void Unpack(std::uint32_t color, float out[4]) {
  out[0] = static_cast<float>((color >> 16) & 255) / 255.0f;
  out[1] = static_cast<float>((color >> 8) & 255) / 255.0f;
  out[2] = static_cast<float>(color & 255) / 255.0f;
  out[3] = static_cast<float>(color >> 24) / 255.0f;
}

// A size never reaches 0, which D3D11 would refuse for a texture: 640 at 1.5 gives 960, and 1 at
// 0.3 rounds to 0 and is raised to 1.
std::uint32_t ScaledSize(std::uint32_t logical, double scale) {
  return static_cast<std::uint32_t>(std::max(1.0, std::round(logical * scale)));
}

// Sizes halve downwards and stop at 1: 5, 2, 1, 1. Shifting a 32-bit value by 32 or more is
// undefined, hence the level test.
std::uint32_t HalvedSize(std::uint32_t size, std::size_t level) {
  return level < 32 ? std::max<std::uint32_t>(1, size >> level) : 1;
}

// The X formats and R5G6B5 have a zero alpha mask. DecodeXboxTexture hands ExpandChannel 255
// beside the alpha mask and 0 beside the colour masks.
struct ChannelMasks {
  std::uint32_t a, r, g, b;
};

// Texel layouts of the Xbox colour formats that are decoded to RGBA8.
bool MasksOf(std::uint32_t format, ChannelMasks& masks, std::uint32_t& texelBytes) {
  // Set before the format is known, so the two-byte formats need not name it; the 32-bit ones
  // override it.
  texelBytes = 2;
  switch (format) {
    case kFormatA1R5G5B5: masks = {0x8000, 0x7C00, 0x03E0, 0x001F}; return true;
    case kFormatX1R5G5B5: masks = {0, 0x7C00, 0x03E0, 0x001F}; return true;
    case kFormatA4R4G4B4: masks = {0xF000, 0x0F00, 0x00F0, 0x000F}; return true;
    case kFormatR5G6B5: masks = {0, 0xF800, 0x07E0, 0x001F}; return true;
    case kFormatA8R8G8B8: masks = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}; texelBytes = 4; return true;
    case kFormatX8R8G8B8: masks = {0, 0x00FF0000, 0x0000FF00, 0x000000FF}; texelBytes = 4; return true;
    default: return false;
  }
}


// The topology and the number of 32-bit indices an Xbox primitive of `count` elements
// becomes: fans and polygons turn into triangle lists from the first element, quad lists
// into two triangles per complete quad. False for a type that is not drawn.
bool PrimitiveIndexCount(std::uint32_t primitiveType, std::size_t count, std::size_t& indexCount,
                         D3D11_PRIMITIVE_TOPOLOGY& topology) {
  indexCount = count;
  switch (primitiveType) {
    case 1: topology = D3D11_PRIMITIVE_TOPOLOGY_POINTLIST; return true;
    case 2: topology = D3D11_PRIMITIVE_TOPOLOGY_LINELIST; return true;
    case 4: topology = D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP; return true;
    case 5: topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST; return true;
    case 6: topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP; return true;
    case 7:
    case 10:
      topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
      // A fan of 5 elements makes 3 triangles, 9 indices. Below 3 elements the count is 0, where
      // the unsigned subtraction would wrap.
      indexCount = count >= 3 ? (count - 2) * 3 : 0;
      return true;
    case 8:
      topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
      // The division drops an incomplete quad: 10 elements give 2 quads and 12 indices.
      indexCount = count / 4 * 6;
      return true;
    default: return false;
  }
}

// Writes the indices PrimitiveIndexCount counted; element(k) is the k-th element's vertex.
template <typename Element>
void WritePrimitiveIndices(std::uint32_t primitiveType, std::size_t count, Element element, std::uint32_t* out) {
  // Writes exactly as many indices as PrimitiveIndexCount returned for the same type and count;
  // the caller sizes the output by that. The type is not checked again here: one without its own
  // case is copied element by element.
  switch (primitiveType) {
    case 7:
    case 10:
      // Five elements give (0,1,2), (0,2,3), (0,3,4). Fewer than three leave the loop unentered.
      for (std::size_t f = 2; f < count; ++f, out += 3) {
        out[0] = element(0);
        out[1] = element(f - 1);
        out[2] = element(f);
      }
      return;
    case 8:
      // Testing q + 4 <= count, rather than q <= count - 4, keeps a count below 4 from wrapping. A
      // quad a b c d is split along its a-c diagonal, and both triangles keep its winding.
      for (std::size_t q = 0; q + 4 <= count; q += 4, out += 6) {
        const std::uint32_t a = element(q), b = element(q + 1), c = element(q + 2), d = element(q + 3);
        out[0] = a;
        out[1] = b;
        out[2] = c;
        out[3] = a;
        out[4] = c;
        out[5] = d;
      }
      return;
    default:
      for (std::size_t k = 0; k < count; ++k) out[k] = element(k);
  }
}

}  // namespace

// A game uses a few dozen stage states; one that keeps making new ones draws with the
// general shader once this many are compiled.
constexpr std::size_t kMaxPixelVariants = 256;

// Holds what depends on one D3D device, together with the settings that Create carries over. It
// sits behind a pointer, so the const methods can still update its read-back vectors.
struct D3D11Device::State {
  struct TextureEntry {
    // May be the shared white view, when the texture could not be decoded or created.
    ComPtr<ID3D11ShaderResourceView> view;
    ComPtr<ID3D11Texture2D> texture;  // YUY2 textures only
    // The resource's changeCounter at the last upload; GetVideoTextureView uploads again when the
    // two differ.
    std::uint32_t uploadedCounter = 0;
  };

  ComPtr<ID3D11Device> device;
  ComPtr<ID3D11DeviceContext> context;
  // Optional: null when the runtime does not offer the 11.1 interface, so users have to test it.
  ComPtr<ID3D11DeviceContext1> context1;
  ComPtr<IDXGISwapChain> swapChain;

  ComPtr<ID3D11VertexShader> drawVertexShader, clearVertexShader, blitVertexShader;
  ComPtr<ID3D11PixelShader> drawPixelShader, clearPixelShader, blitPixelShader;
  ComPtr<ID3D11InputLayout> inputLayout;
  ComPtr<ID3D11Buffer> drawConstants, clearConstants;
  ComPtr<ID3D11Buffer> vertexBuffer, indexBuffer;
  // In bytes, not elements. MapDynamicBuffer keeps each at 0 while its buffer does not exist.
  std::uint32_t vertexCapacity = 0, indexCapacity = 0;
  std::size_t drawnVertices = 0, drawnIndices = 0;  // what the last draw wrote into them
  std::vector<Vertex> stagedVertices;  // read back on request only
  std::vector<std::uint32_t> stagedIndices;

  using Key = std::vector<std::uint32_t>;
  std::map<Key, ComPtr<ID3D11BlendState>, KeyLess> blendStates;
  std::map<Key, ComPtr<ID3D11DepthStencilState>, KeyLess> depthStencilStates;
  std::map<Key, ComPtr<ID3D11RasterizerState>, KeyLess> rasterizerStates;
  std::map<Key, ComPtr<ID3D11SamplerState>, KeyLess> samplerStates;
  // The samplers share one map but have a record per stage: stages in one draw often differ, and a
  // single record would be overwritten from stage to stage.
  LastFound lastBlend, lastDepthStencil, lastRasterizer, lastSampler[kStageCount];
  // Pixel shader variants by the stage state they fix, compiled at the first draw with that
  // state; null where the compile failed. Past kMaxPixelVariants the general shader draws.
  std::map<DrawPixelVariantKey, ComPtr<ID3D11PixelShader>> pixelVariants;

  // The view of the swap chain's back buffer. Present makes it when it is missing, and Resize has
  // to drop it first.
  ComPtr<ID3D11RenderTargetView> backBufferView;
  // The back buffer's size, at least 1 x 1 after Create. Resize changes it when the swap chain has
  // really been resized.
  std::uint32_t windowWidth = 0, windowHeight = 0;

  ComPtr<ID3D11SamplerState> linearSampler, pointSampler;
  ComPtr<ID3D11RasterizerState> blitRasterizer;
  // Present uses point sampling for 1 and linear sampling for other values.
  int presentFilter = 0;

  // Physical texels per logical pixel, as applied after the size limit. New targets are made with
  // these.
  double scaleX = 1.0, scaleY = 1.0;
  bool automaticScale = true;
  // The scale asked for, before the size limit; it stays at 1 while the scale is automatic.
  double requestedScale = 1.0;

  // Node-based maps: callers keep Target pointers across later insertions.
  std::unordered_map<XD3DResource*, Target> targets;
  // Index 0 is colour and 1 is depth. The pointers lead into the targets map, so an erased target
  // has to be cleared here too.
  std::pair<XD3DResource*, Target*> lastTarget[2] = {};  // the last colour and depth targets found
  std::unordered_map<XD3DResource*, TextureEntry> textures;
  // A 1 x 1 white texture, bound for stages without a texture and returned where a texture cannot
  // be shown.
  ComPtr<ID3D11ShaderResourceView> whiteView;
};

// State exists from construction on, so settings can be made before Create and the methods need no
// null test on d3d_. Until Create has run, the device inside it is null.
D3D11Device::D3D11Device() : d3d_(std::make_unique<State>()) {}

D3D11Device::~D3D11Device() {
  // Has to come before the reset: it walks the cache entries that the reset frees.
  ForgetTextureRecords();
  d3d_.reset();
}

void D3D11Device::ForgetTextureRecords() {
  // Each uploaded texture points at its record in the cache; the cache is about to go.
  for (auto& [texture, entry] : d3d_->textures) {
    // Video textures have an entry but are not linked to it, so the record is compared first. The
    // keys are dereferenced here, which is sound because OnResourceFreed erases a resource's entry
    // when it goes.
    if (texture->deviceRecord == &entry) texture->deviceRecord = nullptr;
  }
}

bool D3D11Device::Create(platform::WindowHandle window, std::uint32_t width, std::uint32_t height,
                         std::string& error) {
  // A device made again starts from nothing but the settings: the textures upload again.
  ForgetTextureRecords();
  // The new State is filled from the old one before that is dropped; these three settings are what
  // survives.
  auto fresh = std::make_unique<State>();
  fresh->presentFilter = d3d_->presentFilter;
  fresh->automaticScale = d3d_->automaticScale;
  fresh->requestedScale = d3d_->requestedScale;
  // The old device and swap chain go before the new ones are made: a window can have one
  // flip-model swap chain at a time, so keeping the old one would make the creation fail.
  d3d_.reset();
  d3d_ = std::move(fresh);
  State& s = *d3d_;

  // A zero size is raised to 1, since SetRenderScale and Present calculate with these numbers.
  s.windowWidth = std::max<std::uint32_t>(1, width);
  s.windowHeight = std::max<std::uint32_t>(1, height);

  // Tried in this order, so 11.0 is taken where the hardware has it. ApplyRenderScale later asks
  // which one was granted, because their texture size limits differ.
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
  HRESULT hr;
  // Without a window there is no swap chain: draws still reach their targets, the automatic scale
  // is 1, and Present stops after the base call.
  if (window) {
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc = {s.windowWidth, s.windowHeight, {0, 0}, DXGI_FORMAT_R8G8B8A8_UNORM};
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = window;
    desc.Windowed = 1;
    // The flip model needs at least two buffers and does not allow multisampled ones, which fixes
    // BufferCount and SampleDesc above.
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    hr = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2, D3D11_SDK_VERSION,
                                       &desc, s.swapChain.GetAddressOf(), s.device.GetAddressOf(), nullptr,
                                       s.context.GetAddressOf());
  } else {
    hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2, D3D11_SDK_VERSION,
                           s.device.GetAddressOf(), nullptr, s.context.GetAddressOf());
  }
  if (FAILED(hr) || !s.device || !s.context) {
    error = FormatFailure("D3D11 device", FAILED(hr) ? hr : E_FAIL);
    // Leaves the device null, the condition that drawing, clearing and presenting test before they
    // do any D3D work.
    s.swapChain.Reset();
    s.context.Reset();
    s.device.Reset();
    return false;
  }
  if (FAILED(s.context->QueryInterface(s.context1.GetAddressOf()))) s.context1.Reset();
  if (s.swapChain) {
    ComPtr<IDXGIFactory> factory;
    if (SUCCEEDED(s.swapChain->GetParent(factory.GetAddressOf()))) {
      // Keeps DXGI from switching to full screen by itself on Alt+Enter.
      factory->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER);
    }
  }

  const ShaderCode drawVertex = DrawVertexShaderCode(), drawPixel = DrawPixelShaderCode();
  if (FAILED(hr = s.device->CreateVertexShader(drawVertex.text, drawVertex.size, nullptr,
                                               s.drawVertexShader.GetAddressOf()))) {
    error = FormatFailure("vertex shader", hr);
    return false;
  }
  if (FAILED(hr = s.device->CreatePixelShader(drawPixel.text, drawPixel.size, nullptr,
                                              s.drawPixelShader.GetAddressOf()))) {
    error = FormatFailure("pixel shader", hr);
    return false;
  }
  // The vertex shader's code is passed along because D3D11 checks the layout against that shader's
  // input signature; a change to either has to be made in both.
  if (FAILED(hr = s.device->CreateInputLayout(kDrawVertexLayout, std::size(kDrawVertexLayout), drawVertex.text,
                                              drawVertex.size, s.inputLayout.GetAddressOf()))) {
    error = FormatFailure("input layout", hr);
    return false;
  }
  const ShaderCode clearVertex = ClearVertexShaderCode(), clearPixel = ClearPixelShaderCode();
  const ShaderCode blitVertex = BlitVertexShaderCode(), blitPixel = BlitPixelShaderCode();
  if (FAILED(hr = s.device->CreateVertexShader(clearVertex.text, clearVertex.size, nullptr,
                                               s.clearVertexShader.GetAddressOf()))) {
    error = FormatFailure("clear vertex shader", hr);
    return false;
  }
  if (FAILED(hr = s.device->CreatePixelShader(clearPixel.text, clearPixel.size, nullptr,
                                              s.clearPixelShader.GetAddressOf()))) {
    error = FormatFailure("clear pixel shader", hr);
    return false;
  }
  if (FAILED(hr = s.device->CreateVertexShader(blitVertex.text, blitVertex.size, nullptr,
                                               s.blitVertexShader.GetAddressOf()))) {
    error = FormatFailure("blit vertex shader", hr);
    return false;
  }
  if (FAILED(hr = s.device->CreatePixelShader(blitPixel.text, blitPixel.size, nullptr,
                                              s.blitPixelShader.GetAddressOf()))) {
    error = FormatFailure("blit pixel shader", hr);
    return false;
  }

  D3D11_SAMPLER_DESC sampler{};
  sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
  // Clamping keeps the blit's filter from mixing in texels of the opposite edge.
  sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
  sampler.MaxAnisotropy = 1;
  sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
  sampler.MaxLOD = D3D11_FLOAT32_MAX;
  s.device->CreateSamplerState(&sampler, s.linearSampler.GetAddressOf());
  sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
  s.device->CreateSamplerState(&sampler, s.pointSampler.GetAddressOf());

  D3D11_RASTERIZER_DESC rasterizer{};
  rasterizer.FillMode = D3D11_FILL_SOLID;
  // The blit's strip is drawn whichever way it winds.
  rasterizer.CullMode = D3D11_CULL_NONE;
  s.device->CreateRasterizerState(&rasterizer, s.blitRasterizer.GetAddressOf());

  // D3D11 wants constant buffer sizes in multiples of 16 bytes, so both structs have to keep to
  // that when fields are added. Being dynamic, the buffers are rewritten through Map with discard.
  D3D11_BUFFER_DESC constants{kDrawConstantBytes, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER,
                              D3D11_CPU_ACCESS_WRITE, 0, 0};
  s.device->CreateBuffer(&constants, nullptr, s.drawConstants.GetAddressOf());
  constants.ByteWidth = kClearConstantBytes;
  s.device->CreateBuffer(&constants, nullptr, s.clearConstants.GetAddressOf());

  const std::uint32_t white = 0xFFFFFFFFu;
  // An immutable texture takes its texels at creation, so the data has to be passed with the
  // description.
  D3D11_TEXTURE2D_DESC whiteDesc{1, 1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_IMMUTABLE,
                                 D3D11_BIND_SHADER_RESOURCE, 0, 0};
  const D3D11_SUBRESOURCE_DATA whiteData{&white, 4, 0};
  ComPtr<ID3D11Texture2D> whiteTexture;
  if (SUCCEEDED(s.device->CreateTexture2D(&whiteDesc, &whiteData, whiteTexture.GetAddressOf()))) {
    s.device->CreateShaderResourceView(whiteTexture.Get(), nullptr, s.whiteView.GetAddressOf());
  }

  // The default targets are made now, at scale 1, so that a failure is reported by Create and so
  // that ApplyRenderScale finds their sizes when it works out the limit.
  if (!GetColorTarget(GetDefaultColorSurface()) || !GetDepthTarget(GetDefaultDepthSurface())) {
    error = "the back-buffer targets could not be made";
    return false;
  }
  // Comes last because it needs the device and the targets. Zero asks for the automatic scale
  // again, so the setting carried over is kept.
  SetRenderScale(s.automaticScale ? 0.0 : s.requestedScale);
  return true;
}

// Zero or less chooses the automatic scale. The choice is stored even without a device, and Create
// applies it later.
void D3D11Device::SetRenderScale(double scale) {
  State& s = *d3d_;
  s.automaticScale = scale <= 0.0;
  s.requestedScale = s.automaticScale ? 1.0 : scale;
  if (!s.device) return;
  if (!s.automaticScale) {
    ApplyRenderScale(scale, scale);
    return;
  }
  if (!s.swapChain) {
    ApplyRenderScale(1.0, 1.0);
    return;
  }
  // The automatic fit is worked out from the default colour surface and then applied to all
  // targets, including those of other sizes.
  const XD3DResource* surface = GetDefaultColorSurface();
  const double lw = surface ? std::max<std::uint32_t>(1, surface->width) : 1;
  const double lh = surface ? std::max<std::uint32_t>(1, surface->height) : 1;
  const double w = s.windowWidth, h = s.windowHeight;
  // The smaller ratio lets the whole picture fit: 640 x 480 in 1920 x 1080 gives min(3, 2.25) =
  // 2.25, so 1440 x 1080. Snapping: 640 x 360 in 1366 x 768 gives 2.1333 and a width of 1365, one
  // short of 1366, so the x scale becomes 1366 / 640.
  const double fit = std::min(w / lw, h / lh);
  // An axis that comes within a pixel of the window is stretched to meet it exactly.
  const double sx = std::abs(std::round(fit * lw) - w) <= 1.0 ? w / lw : fit;
  const double sy = std::abs(std::round(fit * lh) - h) <= 1.0 ? h / lh : fit;
  ApplyRenderScale(sx, sy);
}

void D3D11Device::ApplyRenderScale(double sx, double sy) {
  State& s = *d3d_;
  if (!s.device) return;

  // Targets larger than the device's largest texture cannot be made: the scale shrinks,
  // keeping its aspect, until the largest target fits.
  const double limit = s.device->GetFeatureLevel() == D3D_FEATURE_LEVEL_10_0 ? D3D10_REQ_TEXTURE2D_U_OR_V_DIMENSION
                                                                              : D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION;
  double largestWidth = 1, largestHeight = 1;
  // Just the targets that exist now are measured. One made later takes the scale as it is, and
  // GetColorTarget or GetDepthTarget returns null if the device refuses its size.
  for (const auto& [resource, target] : s.targets) {
    largestWidth = std::max<double>(largestWidth, target.logicalWidth);
    largestHeight = std::max<double>(largestHeight, target.logicalHeight);
  }
  // With a limit of 8192, a target 2048 wide at scale 5 would need 10240; fit is 0.8, and if the
  // height is no tighter both axes shrink by it, x to 4.
  const double fit = std::min(limit / (largestWidth * sx), limit / (largestHeight * sy));
  if (fit < 1.0) {
    sx *= fit;
    sy *= fit;
  }

  // The same inputs give exactly the same doubles, so an exact comparison is enough to avoid
  // rebuilding the targets for nothing.
  if (sx == s.scaleX && sy == s.scaleY) return;
  // Stored before the loop because CreateTarget reads the scale from State.
  s.scaleX = sx;
  s.scaleY = sy;
  UnbindTargets();
  for (auto& [resource, target] : s.targets) {
    Target rebuilt;
    // A target that cannot be rebuilt keeps its old texture and old scaled size. Draws and clears
    // take their ratio from the target itself, so they still fit it.
    if (!CreateTarget(*resource, target.depth, rebuilt)) continue;
    // Colour contents are stretched into the new texture. Depth targets have no shader view, so
    // theirs are not carried over.
    if (target.shaderResourceView && rebuilt.renderTargetView) {
      const D3D11_VIEWPORT viewport{0, 0, static_cast<float>(rebuilt.scaledWidth),
                                    static_cast<float>(rebuilt.scaledHeight), 0, 1};
      Blit(rebuilt.renderTargetView.Get(), viewport, target.shaderResourceView.Get(), s.linearSampler.Get());
    }
    // Assigned into the same map node, so pointers to the Target, such as those in lastTarget,
    // stay valid.
    target = std::move(rebuilt);
  }
}

void D3D11Device::SetPresentFilter(int filter) { d3d_->presentFilter = filter; }

void D3D11Device::Resize(std::uint32_t width, std::uint32_t height) {
  State& s = *d3d_;
  // A zero size, as a minimised window reports, is ignored and the old back buffer stays.
  if (!s.swapChain || width == 0 || height == 0 || (width == s.windowWidth && height == s.windowHeight)) return;
  // ResizeBuffers fails while references to the back buffer are held, so the view is dropped and
  // the targets are unbound first. Present makes the view again.
  s.backBufferView.Reset();
  UnbindTargets();
  // The 0 and DXGI_FORMAT_UNKNOWN keep the buffer count and format as they are.
  if (SUCCEEDED(s.swapChain->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, 0))) {
    s.windowWidth = width;
    s.windowHeight = height;
  }
  // After a failed resize the stored size is unchanged, so this works out the same scale and
  // ApplyRenderScale returns early.
  if (s.automaticScale) SetRenderScale(0.0);
}

void D3D11Device::UnbindTargets() {
  if (d3d_->context) d3d_->context->OMSetRenderTargets(0, nullptr, nullptr);
}

D3D11Device::Target* D3D11Device::GetColorTarget(XD3DResource* surface) {
  if (!surface) return nullptr;
  // A surface that belongs to a texture is filed under its parent. GetTextureView looks up the
  // texture itself, so drawing into the surface and sampling the texture meet in one target.
  return FindOrCreateTarget(surface->parent ? surface->parent : surface, false);
}

D3D11Device::Target* D3D11Device::GetDepthTarget(XD3DResource* surface) {
  if (!surface) return nullptr;
  // Depth surfaces are filed under their own address; no parent is looked up.
  return FindOrCreateTarget(surface, true);
}

D3D11Device::Target* D3D11Device::FindOrCreateTarget(XD3DResource* key, bool depth) {
  State& s = *d3d_;
  // Every draw asks for the same colour and depth targets, mostly.
  auto& [lastKey, lastTarget] = s.lastTarget[depth ? 1 : 0];
  // The pointer is tested too, because the record starts empty and is emptied again by
  // OnResourceFreed.
  if (key == lastKey && lastTarget) return lastTarget;
  Target* found = nullptr;
  if (auto at = s.targets.find(key); at != s.targets.end()) {
    found = &at->second;
  } else {
    if (!s.device) return nullptr;
    Target target;
    // A failure is not stored, so the next request for this key tries again.
    if (!CreateTarget(*key, depth, target)) return nullptr;
    // The depth flag counts at creation alone: later lookups return the target as it was first
    // made.
    found = &s.targets.emplace(key, std::move(target)).first->second;
  }
  lastKey = key;
  lastTarget = found;
  return found;
}

bool D3D11Device::CreateTarget(const XD3DResource& resource, bool depth, Target& target) const {
  const State& s = *d3d_;
  // Starts from an empty Target, so no view of an earlier texture can stay beside the new one.
  // Nothing is registered here; the callers store the result.
  target = Target{};
  target.depth = depth;
  target.logicalWidth = std::max<std::uint32_t>(1, resource.width);
  target.logicalHeight = std::max<std::uint32_t>(1, resource.height);
  target.scaledWidth = ScaledSize(target.logicalWidth, s.scaleX);
  target.scaledHeight = ScaledSize(target.logicalHeight, s.scaleY);

  // One mip level and no multisampling. Just colour targets are bound as shader resources, which
  // is why depth targets have no shader view.
  D3D11_TEXTURE2D_DESC desc{target.scaledWidth,
                            target.scaledHeight,
                            1,
                            1,
                            depth ? DXGI_FORMAT_D24_UNORM_S8_UINT : DXGI_FORMAT_R8G8B8A8_UNORM,
                            {1, 0},
                            D3D11_USAGE_DEFAULT,
                            depth ? UINT{D3D11_BIND_DEPTH_STENCIL}
                                  : UINT{D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE},
                            0,
                            0};
  if (FAILED(s.device->CreateTexture2D(&desc, nullptr, target.texture.GetAddressOf()))) return false;
  if (depth) {
    return SUCCEEDED(s.device->CreateDepthStencilView(target.texture.Get(), nullptr,
                                                      target.depthStencilView.GetAddressOf()));
  }
  return SUCCEEDED(s.device->CreateRenderTargetView(target.texture.Get(), nullptr,
                                                    target.renderTargetView.GetAddressOf())) &&
         SUCCEEDED(s.device->CreateShaderResourceView(target.texture.Get(), nullptr,
                                                      target.shaderResourceView.GetAddressOf()));
}

// Leaves its own shaders, states and viewport bound and restores nothing: DrawPrimitives sets the
// states it needs at each draw.
void D3D11Device::Blit(ID3D11RenderTargetView* target, const D3D11_VIEWPORT& viewport,
                       ID3D11ShaderResourceView* source, ID3D11SamplerState* sampler) {
  State& s = *d3d_;
  ID3D11DeviceContext* context = s.context.Get();
  if (!context) return;
  ID3D11ShaderResourceView* const none[kBlitSlot + 1] = {};
  // The target may still be bound as a texture from an earlier draw. D3D11 does not let one
  // resource be read and written at once, so the inputs are emptied before the target is bound.
  context->PSSetShaderResources(0, kBlitSlot + 1, none);
  context->OMSetRenderTargets(1, &target, nullptr);
  context->RSSetViewports(1, &viewport);
  context->RSSetState(s.blitRasterizer.Get());
  context->OMSetBlendState(nullptr, nullptr, D3D11_DEFAULT_SAMPLE_MASK);
  context->OMSetDepthStencilState(nullptr, 0);
  // No layout and no vertex buffer: the vertex shader has to build the strip's four corners from
  // the vertex number.
  context->IASetInputLayout(nullptr);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  context->VSSetShader(s.blitVertexShader.Get(), nullptr, 0);
  context->PSSetShader(s.blitPixelShader.Get(), nullptr, 0);
  context->PSSetShaderResources(kBlitSlot, 1, &source);
  context->PSSetSamplers(kBlitSlot, 1, &sampler);
  context->Draw(4, 0);
  // The source is released again so that it can be a render target in the next draw.
  context->PSSetShaderResources(kBlitSlot, 1, none);
  context->OMSetRenderTargets(0, nullptr, nullptr);
}

void D3D11Device::Present() {
  XD3DDevice::Present();
  State& s = *d3d_;
  if (!s.device || !s.swapChain) return;
  Target* color = GetColorTarget(GetDefaultColorSurface());
  if (!color) return;
  // Made on first use and again after Resize dropped it. With a flip-model chain in D3D11, buffer
  // 0 stands for the current back buffer, so one view serves all frames.
  if (!s.backBufferView) {
    ComPtr<ID3D11Texture2D> buffer;
    if (SUCCEEDED(s.swapChain->GetBuffer(0, buffer.GetAddressOf()))) {
      s.device->CreateRenderTargetView(buffer.Get(), nullptr, s.backBufferView.GetAddressOf());
    }
  }
  if (s.backBufferView) {
    const float black[4] = {0, 0, 0, 1};
    // The whole buffer is blacked out first, since the picture may not cover it and a discarded
    // buffer has undefined contents.
    s.context->ClearRenderTargetView(s.backBufferView.Get(), black);
    // The picture is fitted again here because a fixed scale need not match the window. A 1440 x
    // 1080 target in a 1920 x 1080 window gives fit 1 and bars of (1920 - 1440) / 2 = 240 on both
    // sides.
    const double fit = std::min(static_cast<double>(s.windowHeight) / color->scaledHeight,
                                static_cast<double>(s.windowWidth) / color->scaledWidth);
    const std::uint32_t w = ScaledSize(color->scaledWidth, fit);
    const std::uint32_t h = ScaledSize(color->scaledHeight, fit);
    // The min keeps the unsigned subtraction from wrapping should rounding make the picture a
    // pixel larger than the window.
    const D3D11_VIEWPORT viewport{static_cast<float>((s.windowWidth - std::min(w, s.windowWidth)) / 2),
                                  static_cast<float>((s.windowHeight - std::min(h, s.windowHeight)) / 2),
                                  static_cast<float>(w),
                                  static_cast<float>(h),
                                  0,
                                  1};
    Blit(s.backBufferView.Get(), viewport, color->shaderResourceView.Get(),
         s.presentFilter == 1 ? s.pointSampler.Get() : s.linearSampler.Get());
  }
  // Interval 1 waits for the vertical blank, which limits the caller to the display's rate.
  s.swapChain->Present(1, 0);
}

void D3D11Device::Clear(std::uint32_t rectCount, const XD3DRect* rects, std::uint32_t flags, std::uint32_t color,
                        float z, std::uint32_t stencil) {
  XD3DDevice::Clear(rectCount, rects, flags, color, z, stencil);
  State& s = *d3d_;
  if (!s.device) return;
  Target* target = GetColorTarget(state_.colorTarget);
  if (!target) return;

  const XD3DViewport& vp = state_.viewport;
  // Summed in 64 bits, so that a large origin plus a large size cannot wrap. Without a rectangle
  // the viewport is what gets cleared.
  std::int64_t x1 = vp.x, y1 = vp.y, x2 = std::int64_t{vp.x} + vp.width, y2 = std::int64_t{vp.y} + vp.height;
  if (rects && rectCount != 0) {
    x1 = rects[0].x1;
    y1 = rects[0].y1;
    x2 = rects[0].x2;
    y2 = rects[0].y2;
  }
  if (rectCount > 1) ReportNotPorted("D3D11Device::Clear: more than one rectangle");
  // Measured in logical pixels. When the area covers the whole target, the plain clear calls can
  // be used, which know no rectangle.
  const bool full = x1 <= 0 && y1 <= 0 && x2 >= target->logicalWidth && y2 >= target->logicalHeight;

  if ((flags & 0xF0) != 0) {
    float rgba[4];
    Unpack(color, rgba);
    if (full) {
      s.context->ClearRenderTargetView(target->renderTargetView.Get(), rgba);
    } else if (s.context1) {
      // The ratio comes from the target's own sizes, rounding included: at 1.5, the columns 10 to
      // 20 become 15 to 30.
      const double sx = static_cast<double>(target->scaledWidth) / target->logicalWidth;
      const double sy = static_cast<double>(target->scaledHeight) / target->logicalHeight;
      const D3D11_RECT rect{static_cast<LONG>(std::round(x1 * sx)), static_cast<LONG>(std::round(y1 * sy)),
                            static_cast<LONG>(std::round(x2 * sx)), static_cast<LONG>(std::round(y2 * sy))};
      s.context1->ClearView(target->renderTargetView.Get(), rgba, &rect, 1);
    }
  }

  Target* depth = GetDepthTarget(state_.depthTarget);
  // Bit 1 is depth and bit 2 is stencil, the same values as D3D11_CLEAR_DEPTH and
  // D3D11_CLEAR_STENCIL, so the flags can be passed straight on below.
  if ((flags & 3) == 0 || !depth) return;
  if (full) {
    s.context->ClearDepthStencilView(depth->depthStencilView.Get(), flags & 3, z,
                                     static_cast<std::uint8_t>(stencil & 255));
    return;
  }

  // ClearDepthStencilView takes no rectangle, so a part is cleared by drawing a quad with depth z.
  // Its corners go to clip space with y turned over: in 640 x 480, the rectangle (160, 0) to (480,
  // 240) spans x -0.5 to 0.5 and y 1 to 0.
  const float w = static_cast<float>(target->logicalWidth), h = static_cast<float>(target->logicalHeight);
  const ClearConstants constants{{static_cast<float>(x1) / w * 2 - 1, 1 - static_cast<float>(y1) / h * 2,
                                  static_cast<float>(x2) / w * 2 - 1, 1 - static_cast<float>(y2) / h * 2},
                                 {0, 0, 0, 0},
                                 {z, 0, 0, 0}};
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (SUCCEEDED(s.context->Map(s.clearConstants.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
    std::memcpy(mapped.pData, &constants, sizeof constants);
    s.context->Unmap(s.clearConstants.Get(), 0);
  }

  D3D11_DEPTH_STENCIL_DESC depthDesc{};
  // D3D11 writes depth just while the depth test is enabled, so the test is switched on with
  // ALWAYS instead of being left out.
  depthDesc.DepthEnable = (flags & 1) != 0;
  depthDesc.DepthWriteMask = (flags & 1) != 0 ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
  depthDesc.DepthFunc = D3D11_COMPARISON_ALWAYS;
  depthDesc.StencilEnable = (flags & 2) != 0;
  depthDesc.StencilReadMask = depthDesc.StencilWriteMask = 255;
  // REPLACE in all three outcomes writes the reference value given to OMSetDepthStencilState,
  // which is the clear value.
  depthDesc.FrontFace = {D3D11_STENCIL_OP_REPLACE, D3D11_STENCIL_OP_REPLACE, D3D11_STENCIL_OP_REPLACE,
                         D3D11_COMPARISON_ALWAYS};
  depthDesc.BackFace = depthDesc.FrontFace;
  // A zeroed description has a write mask of 0, so the quad leaves the bound colour target
  // unchanged.
  const D3D11_BLEND_DESC blendDesc{};
  D3D11_RASTERIZER_DESC rasterizerDesc{};
  rasterizerDesc.FillMode = D3D11_FILL_SOLID;
  rasterizerDesc.CullMode = D3D11_CULL_NONE;
  ComPtr<ID3D11DepthStencilState> depthState;
  ComPtr<ID3D11BlendState> blendState;
  ComPtr<ID3D11RasterizerState> rasterizerState;
  s.device->CreateDepthStencilState(&depthDesc, depthState.GetAddressOf());
  s.device->CreateBlendState(&blendDesc, blendState.GetAddressOf());
  s.device->CreateRasterizerState(&rasterizerDesc, rasterizerState.GetAddressOf());

  ID3D11DeviceContext* context = s.context.Get();
  ID3D11RenderTargetView* view = target->renderTargetView.Get();
  context->OMSetRenderTargets(1, &view, depth->depthStencilView.Get());
  const D3D11_VIEWPORT viewport{0, 0, static_cast<float>(target->scaledWidth),
                                static_cast<float>(target->scaledHeight), 0, 1};
  context->RSSetViewports(1, &viewport);
  context->RSSetState(rasterizerState.Get());
  context->OMSetBlendState(blendState.Get(), nullptr, D3D11_DEFAULT_SAMPLE_MASK);
  context->OMSetDepthStencilState(depthState.Get(), stencil & 255);
  context->IASetInputLayout(nullptr);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  context->VSSetShader(s.clearVertexShader.Get(), nullptr, 0);
  context->PSSetShader(s.clearPixelShader.Get(), nullptr, 0);
  ID3D11Buffer* buffer = s.clearConstants.Get();
  // Slot 1 belongs to the clear constants and slot 0 to the draw constants, so the two do not
  // displace each other.
  context->VSSetConstantBuffers(1, 1, &buffer);
  context->PSSetConstantBuffers(1, 1, &buffer);
  context->Draw(4, 0);
}

void D3D11Device::DrawVertices(std::uint32_t primitiveType, std::uint32_t startVertex, std::uint32_t vertexCount) {
  XD3DDevice::DrawVertices(primitiveType, startVertex, vertexCount);
  DrawPrimitives(primitiveType, nullptr, vertexCount, startVertex);
}

void D3D11Device::DrawIndexedVertices(std::uint32_t primitiveType, std::uint32_t indexCount,
                                      const std::uint16_t* indices) {
  XD3DDevice::DrawIndexedVertices(primitiveType, indexCount, indices);
  if (!indices) return;
  DrawPrimitives(primitiveType, indices, indexCount, 0);
}

namespace {

// The first `count` items of a dynamic buffer, copied out through a staging buffer.
template <typename Item>
void ReadBack(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Buffer* buffer, std::size_t count,
              std::vector<Item>& items) {
  // Emptied first, so each early return leaves an empty vector instead of the previous draw's
  // items.
  items.clear();
  if (!device || !buffer || count == 0) return;
  D3D11_BUFFER_DESC desc;
  buffer->GetDesc(&desc);
  // CopyResource needs both buffers to have the same size, so the description is taken from the
  // source and just its usage, binding and access are changed.
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ComPtr<ID3D11Buffer> staging;
  if (FAILED(device->CreateBuffer(&desc, nullptr, staging.GetAddressOf()))) return;
  context->CopyResource(staging.Get(), buffer);
  D3D11_MAPPED_SUBRESOURCE mapped;
  // Waits until the GPU has finished the copy, so a read-back stalls the caller.
  if (FAILED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return;
  // Held to what the buffer can contain, should the recorded count be larger.
  items.resize(std::min<std::size_t>(count, desc.ByteWidth / sizeof(Item)));
  std::memcpy(items.data(), mapped.pData, items.size() * sizeof(Item));
  context->Unmap(staging.Get(), 0);
}

}  // namespace

// Copies the last draw's vertices anew at each call. The reference leads into State: the next call
// overwrites its contents, and Create ends its life.
const std::vector<D3D11Device::Vertex>& D3D11Device::GetStagedVertices() const {
  State& s = *d3d_;
  ReadBack(s.device.Get(), s.context.Get(), s.vertexBuffer.Get(), s.drawnVertices, s.stagedVertices);
  return s.stagedVertices;
}

// These are the indices after conversion to lists and rebasing, so they point into
// GetStagedVertices, not into the game's vertex buffer.
const std::vector<std::uint32_t>& D3D11Device::GetStagedIndices() const {
  State& s = *d3d_;
  ReadBack(s.device.Get(), s.context.Get(), s.indexBuffer.Get(), s.drawnIndices, s.stagedIndices);
  return s.stagedIndices;
}

std::uint32_t D3D11Device::FvfVertexSize(std::uint32_t fvf) {
  // Transformed positions carry a fourth float. Example: 0x152 has position 12, normal 12, diffuse
  // 4 and one set of two floats 8, 36 bytes in all.
  std::uint32_t size = (fvf & 0xE) == 4 ? 16 : 12;
  if (fvf & 0x10) size += 12;
  if (fvf & 0x20) size += 4;
  if (fvf & 0x40) size += 4;
  if (fvf & 0x80) size += 4;
  for (std::uint32_t set = 0; set < TexCoordSetCount(fvf); ++set) size += 4 * TexCoordSetFloats(fvf, set);
  return size;
}

void D3D11Device::ConvertVertex(std::uint32_t fvf, const std::uint8_t* source, Vertex& out) {
  // With a single vertex the stride leads nowhere, so 0 will do.
  ConvertVertices(fvf, source, 0, 1, &out);
}

namespace {

// The formats the renderer draws (untransformed positions, two-float texture coordinates)
// with every step fixed at compile time; the same bytes out as the general conversion.
template <bool kNormal, bool kDiffuse, bool kSpecular, std::uint32_t kSets>
void ConvertPlainVertices(const std::uint8_t* source, std::size_t stride, std::size_t count,
                          D3D11Device::Vertex* out) {
  for (std::size_t v = 0; v < count; ++v, source += stride) {
    D3D11Device::Vertex& to = out[v];
    // The output is usually mapped memory with undefined contents, so parts missing from the
    // format have to be zeroed. It is written and not read back, since reads from such memory are
    // slow.
    to = D3D11Device::Vertex{};
    const std::uint8_t* at = source;
    std::memcpy(to.position, at, 12);
    to.position[3] = 1.0f;
    at += 12;
    if constexpr (kNormal) {
      std::memcpy(to.normal, at, 12);
      at += 12;
    }
    if constexpr (kDiffuse) {
      std::uint32_t color;
      std::memcpy(&color, at, 4);
      Unpack(color, to.diffuse);
      at += 4;
    }
    if constexpr (kSpecular) {
      std::uint32_t color;
      std::memcpy(&color, at, 4);
      Unpack(color, to.specular);
      at += 4;
    }
    for (std::uint32_t set = 0; set < kSets; ++set) std::memcpy(to.texCoords[set], at + 8 * set, 8);
  }
}

using PlainConversion = void (*)(const std::uint8_t*, std::size_t, std::size_t, D3D11Device::Vertex*);

// Indexed by bits: 1 normal, 2 diffuse, 4 specular. The order has to agree with how
// FindPlainConversion builds parts.
template <std::uint32_t kSets>
constexpr PlainConversion kPlainBySets[8] = {
    &ConvertPlainVertices<false, false, false, kSets>, &ConvertPlainVertices<true, false, false, kSets>,
    &ConvertPlainVertices<false, true, false, kSets>,  &ConvertPlainVertices<true, true, false, kSets>,
    &ConvertPlainVertices<false, false, true, kSets>,  &ConvertPlainVertices<true, false, true, kSets>,
    &ConvertPlainVertices<false, true, true, kSets>,   &ConvertPlainVertices<true, true, true, kSets>};

// Null for a format outside the fixed set: XYZ with any of normal, diffuse and specular,
// and up to two texture-coordinate sets of two floats.
PlainConversion FindPlainConversion(std::uint32_t fvf) {
  // The mask lets normal, diffuse, specular and the two low set-count bits vary; the rest must
  // equal plain XYZ. Zero high bits mean two floats per set, and 0x300 would be three sets.
  if ((fvf & ~0x3D0u) != 0x002 || (fvf & 0x300) == 0x300) return nullptr;
  // Moves bit 4 to bit 0 and bits 6 and 7 to bits 1 and 2. For 0x152 that gives 1 | 2 = 3, and its
  // set count of 1 picks the normal-and-diffuse entry of kPlainBySets<1>.
  const std::uint32_t parts = ((fvf >> 4) & 1) | ((fvf >> 5) & 6);
  switch ((fvf >> 8) & 3) {
    case 0: return kPlainBySets<0>[parts];
    case 1: return kPlainBySets<1>[parts];
    default: return kPlainBySets<2>[parts];
  }
}

}  // namespace

void D3D11Device::ConvertVertices(std::uint32_t fvf, const std::uint8_t* source, std::size_t stride,
                                  std::size_t count, Vertex* out) {
  if (const PlainConversion plain = FindPlainConversion(fvf)) {
    plain(source, stride, count, out);
    return;
  }
  // The format is read once; each vertex then takes the same fixed steps.
  const bool transformed = (fvf & 0xE) == 4;
  // At most four sets are converted. Further sets are stepped over, because each vertex starts
  // from the stride and not from where the last read ended.
  const std::uint32_t sets = std::min<std::uint32_t>(TexCoordSetCount(fvf), 4);
  std::uint32_t setFloats[4] = {};
  for (std::uint32_t set = 0; set < sets; ++set) setFloats[set] = TexCoordSetFloats(fvf, set);
  for (std::size_t v = 0; v < count; ++v, source += stride) {
    Vertex& to = out[v];
    to = Vertex{};
    const std::uint8_t* at = source;
    // Both readers advance the shared cursor, so the calls below have to follow the order in
    // memory: position, normal, the skipped word, diffuse, specular, texture coordinates.
    const auto read = [&at](float* into, std::uint32_t floats) {
      // One float at a time: fixed-size copies become plain moves.
      for (std::uint32_t k = 0; k < floats; ++k) std::memcpy(into + k, at + 4 * k, 4);
      at += 4 * floats;
    };
    const auto readColor = [&at](float into[4]) {
      std::uint32_t color;
      std::memcpy(&color, at, 4);
      at += 4;
      Unpack(color, into);
    };
    if (transformed) {
      read(to.position, 4);
    } else {
      read(to.position, 3);
      to.position[3] = 1.0f;
    }
    if (fvf & 0x10) read(to.normal, 3);
    // The word under flag 0x20 has no place in Vertex, but it has to be stepped over or the
    // colours after it would be read four bytes early.
    if (fvf & 0x20) at += 4;
    if (fvf & 0x40) readColor(to.diffuse);
    if (fvf & 0x80) readColor(to.specular);
    for (std::uint32_t set = 0; set < sets; ++set) read(to.texCoords[set], setFloats[set]);
  }
}

// The result is true with an empty list when there are too few elements, such as a fan of two;
// false means the type itself is not drawn.
bool D3D11Device::BuildPrimitiveIndices(std::uint32_t primitiveType, const std::vector<std::uint32_t>& elements,
                                        std::vector<std::uint32_t>& indices, D3D11_PRIMITIVE_TOPOLOGY& topology) {
  std::size_t count = 0;
  if (!PrimitiveIndexCount(primitiveType, elements.size(), count, topology)) {
    indices.clear();
    return false;
  }
  indices.resize(count);
  WritePrimitiveIndices(primitiveType, elements.size(), [&elements](std::size_t k) { return elements[k]; },
                        indices.data());
  return true;
}

D3D11_BLEND D3D11Device::MapBlend(std::uint32_t xboxBlend) {
  switch (xboxBlend) {
    case 0: return D3D11_BLEND_ZERO;
    case 0x300: return D3D11_BLEND_SRC_COLOR;
    case 0x301: return D3D11_BLEND_INV_SRC_COLOR;
    case 0x302: return D3D11_BLEND_SRC_ALPHA;
    case 0x303: return D3D11_BLEND_INV_SRC_ALPHA;
    case 0x304: return D3D11_BLEND_DEST_ALPHA;
    case 0x305: return D3D11_BLEND_INV_DEST_ALPHA;
    case 0x306: return D3D11_BLEND_DEST_COLOR;
    case 0x307: return D3D11_BLEND_INV_DEST_COLOR;
    case 0x308: return D3D11_BLEND_SRC_ALPHA_SAT;
    case 0x8001:
    case 0x8003: return D3D11_BLEND_BLEND_FACTOR;
    case 0x8002:
    case 0x8004: return D3D11_BLEND_INV_BLEND_FACTOR;
    // Takes in the code for one as well as unknown codes.
    default: return D3D11_BLEND_ONE;
  }
}

// Draws count elements, through indices when given and otherwise from startVertex on. The range
// checks come first, so a draw that would read past its buffers returns before anything is
// uploaded or bound.
void D3D11Device::DrawPrimitives(std::uint32_t primitiveType, const std::uint16_t* indices, std::uint32_t count,
                                 std::uint32_t startVertex) {
  State& s = *d3d_;
  const XD3DResource* source = state_.streamSource;
  const std::uint64_t stride = state_.streamStride;
  if (!s.device || count == 0 || !source || stride == 0) return;
  const std::uint32_t fvf = state_.vertexShader;
  if (state_.pixelShader != 0) ReportNotPorted("D3D11Device: a combiner pixel shader program (the texture stages are used)");
  if ((fvf & 0xFF000000u) != 0) ReportNotPorted("D3D11Device: an FVF beyond the texture-coordinate sizes");

  // Indices that lie in the current index buffer are read only as far as its bytes go.
  if (indices && state_.indices) {
    const std::vector<std::uint8_t>& bytes = state_.indices->bytes;
    const auto at = reinterpret_cast<std::uintptr_t>(indices);
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
    // Example: a 12-byte index buffer entered at byte 8 has 4 bytes left, two indices, so a count
    // of 3 is not drawn. A pointer outside this buffer is taken as the caller's own array, which
    // must hold count entries.
    if (at >= begin && at <= begin + bytes.size() && (begin + bytes.size() - at) / 2 < count) return;
  }

  const std::uint64_t base = state_.baseVertexIndex;
  // Kept in 64 bits so that start plus count cannot wrap. The count is at least 1 here, so taking
  // off 1 is sound.
  std::uint64_t first = startVertex, last = std::uint64_t{startVertex} + count - 1;
  if (indices) {
    // Just the span the indices touch is converted: indices from 100 to 120 with base 10 give
    // first 110, last 130 and n = 21 vertices.
    const auto [low, high] = std::minmax_element(indices, indices + count);
    first = *low + base;
    last = *high + base;
  }
  // The last vertex is read with its format's size, which may exceed the stride.
  const std::uint64_t vertexSize = FvfVertexSize(fvf);
  const std::uint64_t available = source->bytes.size();
  // Both tests are needed. With stride 24, a 36-byte format and last = 9, the strides end at byte
  // 240 but the last vertex ends at 252.
  if ((last + 1) * stride > available || last * stride + vertexSize > available) return;
  const std::size_t n = static_cast<std::size_t>(last - first + 1);

  D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  std::size_t indexCount = 0;
  if (!PrimitiveIndexCount(primitiveType, count, indexCount, topology)) {
    ReportNotPorted("D3D11Device: a primitive type (line loops, quad strips)");
    return;
  }
  // For example a fan of two elements or a quad list of three: a drawable type, but no complete
  // primitive.
  if (indexCount == 0) return;

  ID3D11ShaderResourceView* views[kStageCount] = {};
  bool hasView[kStageCount] = {};
  for (std::uint32_t stage = 0; stage < kStageCount; ++stage) {
    if (!state_.textures[stage]) continue;
    // May decode and upload the texture, so it runs before state is bound. hasView goes into the
    // constants and tells the shader which stages have a texture.
    views[stage] = GetTextureView(state_.textures[stage]);
    hasView[stage] = views[stage] != nullptr;
  }
  // Vertices, indices and constants are written once, straight into the mapped buffers.
  D3D11_MAPPED_SUBRESOURCE mapped;
  ID3D11DeviceContext* context = s.context.Get();
  // Built in ordinary memory because FindPixelShader reads it again further down, and mapped write
  // memory is not meant for reading.
  DrawConstants constants{};
  FillDrawConstants(constants, fvf, hasView);
  if (SUCCEEDED(context->Map(s.drawConstants.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
    std::memcpy(mapped.pData, &constants, sizeof constants);
    context->Unmap(s.drawConstants.Get(), 0);
  }

  ID3D11BlendState* blend = FindBlendState();
  ID3D11DepthStencilState* depthStencil = FindDepthStencilState();
  ID3D11RasterizerState* rasterizer = FindRasterizerState();
  ID3D11SamplerState* samplers[kStageCount] = {};
  for (std::uint32_t stage = 0; stage < kStageCount; ++stage) {
    if (state_.textures[stage]) samplers[stage] = FindSamplerState(stage);
  }

  Target* target = GetColorTarget(state_.colorTarget);
  if (!target) return;
  Target* depth = GetDepthTarget(state_.depthTarget);

  ID3D11ShaderResourceView* const none[kStageCount] = {};
  // A texture sampled in the last draw may be this draw's target, and D3D11 forbids both bindings
  // at once, so the inputs are emptied before the target is bound.
  context->PSSetShaderResources(0, kStageCount, none);
  ID3D11RenderTargetView* view = target->renderTargetView.Get();
  context->OMSetRenderTargets(1, &view, depth ? depth->depthStencilView.Get() : nullptr);
  const XD3DViewport& vp = state_.viewport;
  // Taken from the target and not from State's scale: rounding can make the two differ, and a
  // target that could not be rebuilt keeps its older size.
  const float sx = static_cast<float>(target->scaledWidth) / static_cast<float>(target->logicalWidth);
  const float sy = static_cast<float>(target->scaledHeight) / static_cast<float>(target->logicalHeight);
  const D3D11_VIEWPORT viewport{static_cast<float>(vp.x) * sx,     static_cast<float>(vp.y) * sy,
                                static_cast<float>(vp.width) * sx, static_cast<float>(vp.height) * sy,
                                vp.minZ,                           vp.maxZ};
  context->RSSetViewports(1, &viewport);
  context->RSSetState(rasterizer);
  float blendFactor[4];
  Unpack(state_.renderStates[75], blendFactor);
  context->OMSetBlendState(blend, blendFactor, D3D11_DEFAULT_SAMPLE_MASK);
  // The stencil reference is given at binding time, which is why FindDepthStencilState leaves word
  // 71 out of its key.
  context->OMSetDepthStencilState(depthStencil, state_.renderStates[71] & 255);

  // A range too large for a buffer is not drawn.
  void* vertexOut = MapDynamicBuffer(s.vertexBuffer, s.vertexCapacity, n * sizeof(Vertex), D3D11_BIND_VERTEX_BUFFER);
  if (!vertexOut) return;
  // Vertex number first of the game's buffer becomes vertex 0 of ours, which the index writing
  // below relies on.
  ConvertVertices(fvf, source->bytes.data() + first * stride, static_cast<std::size_t>(stride), n,
                  static_cast<Vertex*>(vertexOut));
  context->Unmap(s.vertexBuffer.Get(), 0);
  void* indexOut = MapDynamicBuffer(s.indexBuffer, s.indexCapacity, indexCount * 4, D3D11_BIND_INDEX_BUFFER);
  if (!indexOut) return;
  auto* to = static_cast<std::uint32_t*>(indexOut);
  if (indices) {
    // Continuing the example, 110 is taken off and 10 added: index 105 becomes 5. The unsigned
    // wrap cancels out once the index is added.
    const std::uint64_t rebase = base - first;  // minus the smallest index, modulo 2^64
    WritePrimitiveIndices(
        primitiveType, count, [&](std::size_t k) { return static_cast<std::uint32_t>(indices[k] + rebase); }, to);
  } else {
    // The converted vertices already start at the first one drawn, so startVertex must not be
    // added again.
    WritePrimitiveIndices(primitiveType, count, [](std::size_t k) { return static_cast<std::uint32_t>(k); }, to);
  }
  context->Unmap(s.indexBuffer.Get(), 0);
  // Recorded after both buffers are written, for GetStagedVertices and GetStagedIndices.
  s.drawnVertices = n;
  s.drawnIndices = indexCount;
  ID3D11Buffer* vertexBuffer = s.vertexBuffer.Get();
  const UINT vertexStride = sizeof(Vertex), offset = 0;
  context->IASetVertexBuffers(0, 1, &vertexBuffer, &vertexStride, &offset);
  context->IASetIndexBuffer(s.indexBuffer.Get(), DXGI_FORMAT_R32_UINT, 0);
  context->IASetInputLayout(s.inputLayout.Get());
  context->IASetPrimitiveTopology(topology);
  context->VSSetShader(s.drawVertexShader.Get(), nullptr, 0);
  context->PSSetShader(FindPixelShader(constants), nullptr, 0);
  ID3D11Buffer* constantBuffer = s.drawConstants.Get();
  context->VSSetConstantBuffers(0, 1, &constantBuffer);
  context->PSSetConstantBuffers(0, 1, &constantBuffer);

  // An untextured stage borrows the first cached sampler. A null one is allowed too: D3D11 then
  // uses its default sampler state.
  ID3D11SamplerState* fallback = s.samplerStates.empty() ? nullptr : s.samplerStates.begin()->second.Get();
  for (std::uint32_t stage = 0; stage < kStageCount; ++stage) {
    // D3D11 reads zeros from an empty slot, so a stage without a texture gets white, which leaves
    // a multiplied colour unchanged.
    if (!views[stage]) views[stage] = s.whiteView.Get();
    if (!samplers[stage]) samplers[stage] = fallback;
  }
  context->PSSetShaderResources(0, kStageCount, views);
  context->PSSetSamplers(0, kStageCount, samplers);
  // Start index and base vertex are 0, because the indices were already rebased when they were
  // written.
  context->DrawIndexed(static_cast<UINT>(indexCount), 0, 0);
}

// Takes the finished constants, since the key is derived from them; the shader and the constants
// uploaded for the draw therefore describe the same stage state.
ID3D11PixelShader* D3D11Device::FindPixelShader(const DrawConstants& constants) {
  State& s = *d3d_;
  const DrawPixelVariantKey key = DrawPixelVariantKeyOf(constants);
  auto found = s.pixelVariants.find(key);
  if (found == s.pixelVariants.end()) {
    // Tested after the lookup, so states compiled before the limit was reached keep their own
    // shader.
    if (s.pixelVariants.size() >= kMaxPixelVariants) return s.drawPixelShader.Get();
    const std::string text = DrawPixelShaderVariantText(key);
    ComPtr<ID3D11PixelShader> variant;
    // A compile failure is reported by the layer with the compiler's log; the entry stays
    // null, so the state is not compiled again.
    s.device->CreatePixelShader(text.data(), text.size(), nullptr, variant.GetAddressOf());
    found = s.pixelVariants.emplace(key, std::move(variant)).first;
  }
  return found->second ? found->second.Get() : s.drawPixelShader.Get();
}

void D3D11Device::FillDrawConstants(DrawConstants& c, std::uint32_t fvf, const bool hasView[kStageCount]) {
  const std::uint32_t* rs = state_.renderStates;
  // The slots of transforms are 0 view, 1 projection, 2 onwards one per texture stage, and 6
  // world.
  CopyMatrix(state_.transforms[6], c.world);
  CopyMatrix(state_.transforms[0], c.view);
  CopyMatrix(state_.transforms[1], c.proj);
  for (std::uint32_t stage = 0; stage < kStageCount; ++stage) CopyMatrix(state_.transforms[2 + stage], c.texm[stage]);

  const XD3DViewport& vp = state_.viewport;
  c.vp[0] = static_cast<float>(vp.x);
  c.vp[1] = static_cast<float>(vp.y);
  // Held at 1 or more, so an empty viewport does not give the shader a zero size.
  c.vp[2] = static_cast<float>(std::max<std::uint32_t>(1, vp.width));
  c.vp[3] = static_cast<float>(std::max<std::uint32_t>(1, vp.height));
  c.ssOffset[0] = state_.screenSpaceOffsetX;
  c.ssOffset[1] = state_.screenSpaceOffsetY;
  // Logical pixels per physical texel, the inverse of the render scale: 0.5 at scale 2. Without a
  // target it stays at 1.
  c.ssOffset[2] = c.ssOffset[3] = 1.0f;
  if (const Target* target = GetColorTarget(state_.colorTarget)) {
    c.ssOffset[2] = static_cast<float>(target->logicalWidth) / static_cast<float>(target->scaledWidth);
    c.ssOffset[3] = static_cast<float>(target->logicalHeight) / static_cast<float>(target->scaledHeight);
  }

  const XD3DMaterial& material = state_.material;
  CopyColor(material.diffuse, c.matDiffuse);
  CopyColor(material.ambient, c.matAmbient);
  CopyColor(material.specular, c.matSpecular);
  CopyColor(material.emissive, c.matEmissive);
  Unpack(rs[115], c.ambient);
  const auto flag = [](bool on) { return on ? 1.0f : 0.0f; };
  c.misc0[0] = material.power;
  c.misc0[1] = flag(rs[102] != 0);
  c.misc0[2] = flag(rs[105] != 0);
  c.misc0[3] = flag(rs[142] != 0);
  c.misc1[0] = static_cast<float>(rs[111]);
  c.misc1[1] = static_cast<float>(rs[112]);
  c.misc1[2] = static_cast<float>(rs[110]);
  c.misc1[3] = static_cast<float>(rs[113]);
  c.misc2[0] = flag((fvf & 0x10) != 0);
  c.misc2[1] = flag((fvf & 0x40) != 0);
  c.misc2[2] = flag((fvf & 0x80) != 0);
  c.misc2[3] = flag((fvf & 0xE) == 4);
  c.misc3[0] = flag(rs[103] != 0);
  c.misc3[1] = flag(rs[104] != 0);
  c.misc3[2] = flag(rs[92] != 0);
  // Words 94 to 96 hold floats as raw bits and go through AsFloat; a numeric cast would give huge
  // wrong values.
  SetDrawFog(c, rs[93], AsFloat(rs[94]), AsFloat(rs[95]), AsFloat(rs[96]), rs[97] != 0);
  Unpack(rs[138], c.fogColor);
  Unpack(rs[148], c.tfactor);
  c.alphaTest[0] = flag(rs[60] != 0);
  // The low three bits run from 0, never, to 7, always. This is the order of MapCompare without
  // its added 1, and the shader has to count the same way.
  c.alphaTest[1] = static_cast<float>(rs[58] & 7);
  // The reference is a byte from 0 to 255 and is brought to the 0 to 1 range of shader alpha: 128
  // becomes 0.502.
  c.alphaTest[2] = static_cast<float>(rs[61] & 0xFF) / 255.0f;
  c.alphaTest[3] = flag(rs[66] == 0x1D00);

  for (std::uint32_t stage = 0; stage < kStageCount; ++stage) {
    const std::uint32_t* ts = state_.stageStates[stage];
    // Word 28 holds the coordinate set in its low half and the generation mode in its high half:
    // 0x20000 is set 0 with mode 2.
    const std::uint32_t set = ts[28] & 0xFFFF;
    if ((ts[28] >> 16) > 3) ReportNotPorted("D3D11Device: a texture-coordinate generation mode above 3");
    if (ts[12] == 25 || ts[12] == 26) ReportNotPorted("D3D11Device: the bump-env ops");
    const std::int32_t tci[4] = {static_cast<std::int32_t>(set), static_cast<std::int32_t>((ts[28] >> 16) & 15),
                                 static_cast<std::int32_t>(ts[21] & 0xFF), static_cast<std::int32_t>((ts[21] >> 8) & 1)};
    // The words are packed in the order 12, 14, 15, 13, and the alpha words 16, 18, 19, 17
    // likewise. The shader has to read them in that order.
    const std::int32_t colorOp[4] = {static_cast<std::int32_t>(ts[12]), static_cast<std::int32_t>(ts[14]),
                                     static_cast<std::int32_t>(ts[15]), static_cast<std::int32_t>(ts[13])};
    const std::int32_t alphaOp[4] = {static_cast<std::int32_t>(ts[16]), static_cast<std::int32_t>(ts[18]),
                                     static_cast<std::int32_t>(ts[19]), static_cast<std::int32_t>(ts[17])};
    // TexCoordSetFloats shifts by 16 + 2 * set, which would be 32 for set 8, so larger set numbers
    // take the usual two floats.
    const std::int32_t misc[4] = {static_cast<std::int32_t>(ts[20]), hasView[stage] ? 1 : 0,
                                  static_cast<std::int32_t>(set < 8 ? TexCoordSetFloats(fvf, set) : 2), 0};
    std::memcpy(c.tci[stage], tci, sizeof tci);
    std::memcpy(c.colorOp[stage], colorOp, sizeof colorOp);
    std::memcpy(c.alphaOp[stage], alphaOp, sizeof alphaOp);
    std::memcpy(c.stageMisc[stage], misc, sizeof misc);
    c.texScale[stage][0] = c.texScale[stage][1] = 1.0f;
    const XD3DResource* texture = state_.textures[stage];
    if (texture && texture->format == kFormatYuy2 && texture->width != 0 && texture->height != 0) {
      // Coordinates for YUY2 textures are counted in texels, while D3D11 samples from 0 to 1: 320
      // on a texture 640 wide becomes 0.5.
      c.texScale[stage][0] = 1.0f / static_cast<float>(texture->width);
      c.texScale[stage][1] = 1.0f / static_cast<float>(texture->height);
      c.texScale[stage][2] = flag(rs[kRsYuvEnable] != 0);
    }
  }

  const XD3DMatrix& view = state_.transforms[0];
  std::int32_t filled = 0;
  for (std::uint32_t index : state_.enabledLights) {
    if (filled == 8) break;
    const auto found = state_.lights.find(index);
    // An enabled number without a light is skipped and takes no slot, so the filled lights stay
    // contiguous for lightCount.
    if (found == state_.lights.end()) continue;
    const XD3DLight& light = found->second;
    DrawLight& out = c.lights[filled++];
    CopyColor(light.diffuse, out.diffuse);
    CopyColor(light.specular, out.specular);
    CopyColor(light.ambient, out.ambient);
    const XD3DVector& p = light.position;
    const XD3DVector& d = light.direction;
    for (int k = 0; k < 3; ++k) {
      // Lights go to camera space as row vectors times the view matrix. The position takes the
      // translation row; the direction must not, or it would change with the camera's place.
      out.pos[k] = p.x * view.m[0][k] + p.y * view.m[1][k] + p.z * view.m[2][k] + view.m[3][k];
      out.dir[k] = d.x * view.m[0][k] + d.y * view.m[1][k] + d.z * view.m[2][k];
    }
    out.pos[3] = static_cast<float>(light.type);
    out.dir[3] = light.range;
    out.att[0] = light.attenuation0;
    out.att[1] = light.attenuation1;
    out.att[2] = light.attenuation2;
    out.att[3] = light.falloff;
    // theta and phi are full cone angles in radians, so half of each is measured from the axis:
    // theta = pi / 2 gives cos(pi / 4) = 0.707.
    out.spot[0] = std::cos(light.theta / 2);
    out.spot[1] = std::cos(light.phi / 2);
  }
  c.lightCount[0] = filled;
}

// Returns memory for byteCount bytes, growing the buffer when it is too small. The old contents
// are gone in either case, and after a non-null result the caller has to call Unmap.
void* D3D11Device::MapDynamicBuffer(ComPtr<ID3D11Buffer>& buffer, std::uint32_t& capacity, std::size_t byteCount,
                                    std::uint32_t bindFlag) {
  State& s = *d3d_;
  // D3D11 gives buffer sizes in 32 bits; a larger request would be cut short by the cast below.
  if (byteCount > UINT32_MAX) return nullptr;
  const auto bytes = static_cast<std::uint32_t>(byteCount);
  if (!buffer || capacity < bytes) {
    const std::uint32_t grown =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{capacity} * 2, UINT32_MAX));
    // At least doubling keeps reallocations rare: from 1000 bytes, a request for 1200 makes 2000
    // and one for 5000 makes 5000.
    const D3D11_BUFFER_DESC desc{std::max(bytes, grown), D3D11_USAGE_DYNAMIC, bindFlag, D3D11_CPU_ACCESS_WRITE, 0, 0};
    buffer.Reset();
    // Zeroed before the creation, so after a failure the capacity does not describe a buffer that
    // is no longer there.
    capacity = 0;
    if (FAILED(s.device->CreateBuffer(&desc, nullptr, buffer.GetAddressOf()))) return nullptr;
    capacity = desc.ByteWidth;
  }
  D3D11_MAPPED_SUBRESOURCE mapped;
  // Discard gives fresh memory, so the GPU can go on reading the previous draw's data without a
  // wait.
  if (FAILED(s.context->Map(buffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return nullptr;
  return mapped.pData;
}

ID3D11BlendState* D3D11Device::FindBlendState() {
  const std::uint32_t* rs = state_.renderStates;
  // The key has to list each state word the creation reads. A word used but not listed would let
  // two different states share one object. The same holds for the three lookups below.
  return FindOrCreate(d3d_->blendStates, d3d_->lastBlend, {rs[59], rs[62], rs[63], rs[74], rs[67]}, [&](ID3D11BlendState** out) {
    D3D11_BLEND_DESC desc{};
    D3D11_RENDER_TARGET_BLEND_DESC& rt = desc.RenderTarget[0];
    rt.BlendEnable = rs[59] != 0;
    rt.SrcBlend = MapBlend(rs[62]);
    rt.DestBlend = MapBlend(rs[63]);
    rt.SrcBlendAlpha = AlphaFactor(rt.SrcBlend);
    rt.DestBlendAlpha = AlphaFactor(rt.DestBlend);
    rt.BlendOp = rt.BlendOpAlpha = MapBlendOp(rs[74]);
    const std::uint32_t mask = rs[67];
    // The state has one flag per byte: bit 16 red, 8 green, 0 blue, 24 alpha. So 0x00010101 gives
    // 1 | 2 | 4 = 7, colour without alpha.
    rt.RenderTargetWriteMask = static_cast<std::uint8_t>(((mask >> 16) & 1) * D3D11_COLOR_WRITE_ENABLE_RED |
                                                         ((mask >> 8) & 1) * D3D11_COLOR_WRITE_ENABLE_GREEN |
                                                         (mask & 1) * D3D11_COLOR_WRITE_ENABLE_BLUE |
                                                         ((mask >> 24) & 1) * D3D11_COLOR_WRITE_ENABLE_ALPHA);
    d3d_->device->CreateBlendState(&desc, out);
  });
}

ID3D11DepthStencilState* D3D11Device::FindDepthStencilState() {
  const std::uint32_t* rs = state_.renderStates;
  return FindOrCreate(d3d_->depthStencilStates, d3d_->lastDepthStencil,
                      {rs[143], rs[64], rs[57], rs[144], rs[70], rs[72], rs[73], rs[145], rs[68], rs[69]},
                      [&](ID3D11DepthStencilState** out) {
                        D3D11_DEPTH_STENCIL_DESC desc{};
                        desc.DepthEnable = rs[143] != 0;
                        desc.DepthWriteMask = rs[64] != 0 ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
                        desc.DepthFunc = MapCompare(rs[57]);
                        desc.StencilEnable = rs[144] != 0;
                        desc.StencilReadMask = static_cast<std::uint8_t>(rs[72] & 255);
                        desc.StencilWriteMask = static_cast<std::uint8_t>(rs[73] & 255);
                        // The order is that of D3D11_DEPTH_STENCILOP_DESC: stencil fails, depth
                        // fails, both pass, then the comparison. Back faces take the same
                        // settings.
                        desc.FrontFace = {MapStencilOp(rs[145]), MapStencilOp(rs[68]), MapStencilOp(rs[69]),
                                          MapCompare(rs[70])};
                        desc.BackFace = desc.FrontFace;
                        d3d_->device->CreateDepthStencilState(&desc, out);
                      });
}

ID3D11RasterizerState* D3D11Device::FindRasterizerState() {
  const std::uint32_t* rs = state_.renderStates;
  return FindOrCreate(d3d_->rasterizerStates, d3d_->lastRasterizer, {rs[147], rs[139], rs[81], rs[78], rs[77], rs[146]},
                      [&](ID3D11RasterizerState** out) {
                        D3D11_RASTERIZER_DESC desc{};
                        desc.FillMode = rs[139] == 0x1B01 ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
                        // Clockwise triangles are front faces.
                        const bool cullBack = (rs[146] != 0x901) != (rs[147] == 0x900);
                        // Unless word 146 is 0x901, a cull word of 0x900 removes front faces and
                        // another nonzero value removes back faces; 0x901 swaps the two. Zero
                        // culls nothing.
                        desc.CullMode = rs[147] == 0 ? D3D11_CULL_NONE : cullBack ? D3D11_CULL_BACK : D3D11_CULL_FRONT;
                        if (rs[81] != 0) {
                          // A bias outside the integer range (or not a number) is held at its end.
                          const float bias = AsFloat(rs[78]);
                          // Converting a float outside the range of int is undefined. The constant
                          // 2147483647.0f is rounded to 2^31, so what passes the test is at most
                          // 2147483520 and fits.
                          desc.DepthBias = std::isnan(bias)         ? 0
                                           : bias >= 2147483647.0f  ? INT_MAX
                                           : bias <= -2147483648.0f ? INT_MIN
                                                                    : static_cast<INT>(bias);
                          desc.SlopeScaledDepthBias = AsFloat(rs[77]);
                        }
                        // The description starts zeroed, which would switch depth clipping off,
                        // unlike D3D11's default.
                        desc.DepthClipEnable = 1;
                        d3d_->device->CreateRasterizerState(&desc, out);
                      });
}

ID3D11SamplerState* D3D11Device::FindSamplerState(std::uint32_t stage) {
  const std::uint32_t* ts = state_.stageStates[stage];
  // Words 0 to 7 and 29 are the ones read below. The record is this stage's own, while the map is
  // shared, so stages with equal words get the same object.
  return FindOrCreate(d3d_->samplerStates, d3d_->lastSampler[stage], {ts[0], ts[1], ts[2], ts[3], ts[4], ts[5], ts[6], ts[7], ts[29]},
                      [&](ID3D11SamplerState** out) {
                        D3D11_SAMPLER_DESC desc{};
                        // D3D11 builds its filter from bits: 0x10 linear minification, 0x4
                        // magnification, 0x1 mips. Words 2, 2 and 1 give 0x14, linear with the
                        // nearest mip. Codes above 2 count as linear too.
                        desc.Filter = static_cast<D3D11_FILTER>((ts[3] >= 2 ? 0x4 : 0) | (ts[4] >= 2 ? 0x10 : 0) |
                                                                (ts[5] >= 2 ? 0x1 : 0));
                        desc.AddressU = MapAddress(ts[0]);
                        desc.AddressV = MapAddress(ts[1]);
                        desc.AddressW = MapAddress(ts[2]);
                        desc.MipLODBias = AsFloat(ts[6]);
                        desc.MaxAnisotropy = 1;
                        desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
                        Unpack(ts[29], desc.BorderColor);
                        desc.MinLOD = static_cast<float>(ts[7]);
                        // A mip filter of 0 means no mipmapping: both limits are equal, which pins
                        // sampling to the level in word 7.
                        desc.MaxLOD = ts[5] == 0 ? desc.MinLOD : D3D11_FLOAT32_MAX;
                        d3d_->device->CreateSamplerState(&desc, out);
                      });
}

// Finds or makes the view for a texture. Render targets and video textures branch off first, since
// their contents change; another texture is decoded once and then served from its record.
ID3D11ShaderResourceView* D3D11Device::GetTextureView(XD3DResource* texture) {
  State& s = *d3d_;
  if (!texture) return nullptr;
  if (!s.device) return s.whiteView.Get();
  if (texture->renderTarget) {
    // Sampling a render target reads the live target at its scaled size. Coordinates from 0 to 1
    // reach the same places at any scale.
    Target* target = GetColorTarget(texture);
    return target && target->shaderResourceView ? target->shaderResourceView.Get() : s.whiteView.Get();
  }
  if (texture->format == kFormatYuy2) return GetVideoTextureView(texture);
  if (texture->deviceRecord) return static_cast<State::TextureEntry*>(texture->deviceRecord)->view.Get();
  auto [found, made] = s.textures.try_emplace(texture);
  State::TextureEntry& entry = found->second;
  texture->deviceRecord = &entry;  // entries are nodes: the address holds until erased
  // The entry can exist while the resource's record was null; it is linked again above and not
  // decoded a second time.
  if (!made) return entry.view.Get();

  DecodedImage image;
  bool decoded = false;
  // Bytes that are all zero are taken as not filled in, and the scene's own pixel data is tried
  // instead.
  if (texture->levels != 0 &&
      std::any_of(texture->bytes.begin(), texture->bytes.end(), [](std::uint8_t b) { return b != 0; })) {
    decoded = DecodeXboxTexture(*texture, image);
  }
  // The class name is compared because the static_cast below checks nothing: it is valid for a
  // NiSourceTexture alone.
  if (!decoded && texture->sourceObject && texture->sourceObject->GetClassName() == "NiSourceTexture") {
    const auto* source = static_cast<const ni::NiSourceTexture*>(texture->sourceObject);
    if (source->pixelData) decoded = DecodePixelData(*source->pixelData, image, nullptr);
  }
  if (!decoded) {
    ReportNotPorted("D3D11Device: a texture without decodable pixel data (white)");
    // Storing white in the entry keeps later draws from decoding and reporting the same texture
    // again.
    entry.view = s.whiteView;
    return entry.view.Get();
  }
  entry.view = CreateImageView(image);
  if (!entry.view) {
    ReportNotPorted("D3D11Device: a texture the device cannot create (white)");
    entry.view = s.whiteView;
  }
  return entry.view.Get();
}

// Builds an immutable texture from the decoded levels and returns its view. A null view means the
// image could not be used, and GetTextureView then shows white.
ComPtr<ID3D11ShaderResourceView> D3D11Device::CreateImageView(const DecodedImage& image) {
  State& s = *d3d_;
  const bool blocks = image.kind != DecodedKind::kRgba8;
  if (image.width == 0 || image.height == 0) return {};
  // D3D11 requires the top level of a block-compressed texture to measure a multiple of 4 on both
  // sides.
  if (blocks && (image.width % 4 != 0 || image.height % 4 != 0)) return {};
  const std::uint64_t blockBytes = image.kind == DecodedKind::kBc1 ? 8 : 16;

  std::vector<D3D11_SUBRESOURCE_DATA> levels;
  for (std::size_t i = 0; i < image.levels.size(); ++i) {
    const std::uint32_t w = HalvedSize(image.width, i), h = HalvedSize(image.height, i);
    if (blocks && i > 0 && w < 4) break;
    // Compressed rows are counted in 4 x 4 blocks, rounded up: a BC1 level 6 wide has (6 + 3) / 4
    // = 2 blocks, a pitch of 16 bytes.
    const std::uint64_t pitch = blocks ? blockBytes * std::max<std::uint64_t>(1, (w + 3) / 4) : std::uint64_t{w} * 4;
    const std::uint64_t rows = blocks ? std::max<std::uint64_t>(1, (h + 3) / 4) : h;
    // Scene pixel data names its own level sizes; a level shorter than the chain needs
    // ends the upload rather than be read past its end.
    if (image.levels[i].size() < pitch * rows) break;
    // Points into the image without copying, so the image has to stay unchanged until
    // CreateTexture2D returns.
    levels.push_back({image.levels[i].data(), static_cast<UINT>(pitch), 0});
  }
  if (levels.empty()) return {};

  const DXGI_FORMAT format = image.kind == DecodedKind::kBc1   ? DXGI_FORMAT_BC1_UNORM
                             : image.kind == DecodedKind::kBc2 ? DXGI_FORMAT_BC2_UNORM
                             : image.kind == DecodedKind::kBc3 ? DXGI_FORMAT_BC3_UNORM
                                                               : DXGI_FORMAT_R8G8B8A8_UNORM;
  // The mip count is that of the levels kept, so a chain cut short still makes a valid texture.
  const D3D11_TEXTURE2D_DESC desc{image.width, image.height, static_cast<UINT>(levels.size()), 1, format, {1, 0},
                                  D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, 0};
  ComPtr<ID3D11Texture2D> texture;
  ComPtr<ID3D11ShaderResourceView> view;
  if (SUCCEEDED(s.device->CreateTexture2D(&desc, levels.data(), texture.GetAddressOf()))) {
    s.device->CreateShaderResourceView(texture.Get(), nullptr, view.GetAddressOf());
  }
  return view;
}

ID3D11ShaderResourceView* D3D11Device::GetVideoTextureView(XD3DResource* texture) {
  State& s = *d3d_;
  if (!texture) return nullptr;
  if (!s.device) return s.whiteView.Get();
  State::TextureEntry& entry = s.textures[texture];
  // Two texels share one U and V, so the width is rounded down to even.
  const std::uint32_t width = texture->width & ~1u, height = texture->height;
  // Frames are written at the texture's own row pitch; an odd last texel has no pair and
  // is left out.
  const std::uint64_t pitch = std::uint64_t{texture->width} * 2;
  // The last row needs just its used bytes: for 5 x 3 the pitch is 10 and the need is 2 * 10 + 8 =
  // 28 bytes. A width of 1 would leave no pair at all.
  if (texture->width <= 1 || height == 0 || texture->bytes.size() < (height - 1) * pitch + std::uint64_t{width} * 2) {
    return s.whiteView.Get();
  }
  if (!entry.texture) {
    // Default usage, unlike the immutable textures above, because UpdateSubresource rewrites it
    // when a new frame comes.
    const D3D11_TEXTURE2D_DESC desc{width, height, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0},
                                    D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    if (FAILED(s.device->CreateTexture2D(&desc, nullptr, entry.texture.GetAddressOf())) ||
        FAILED(s.device->CreateShaderResourceView(entry.texture.Get(), nullptr, entry.view.GetAddressOf()))) {
      // Both are dropped, so a texture without a view cannot pass the test above at the next draw.
      entry.texture.Reset();
      entry.view.Reset();
      return s.whiteView.Get();
    }
    // One behind the current counter, so the comparison below uploads the first frame.
    entry.uploadedCounter = texture->changeCounter - 1;
  }
  if (texture->changeCounter != entry.uploadedCounter) {
    entry.uploadedCounter = texture->changeCounter;
    std::vector<std::uint8_t> texels(std::size_t{width} * height * 4);
    std::uint8_t* out = texels.data();
    for (std::uint32_t row = 0; row < height; ++row) {
      const std::uint8_t* source = texture->bytes.data() + row * pitch;
      for (std::uint32_t pair = 0; pair < width / 2; ++pair, source += 4, out += 8) {
        const std::uint8_t y0 = source[0], u = source[1], y1 = source[2], v = source[3];
        // Four bytes Y0 U Y1 V become two texels that store Y, U and V as red, green and blue.
        // Nothing is converted to RGB here; FillDrawConstants passes the YUV flag on to the
        // shader.
        const std::uint8_t two[8] = {y0, u, v, 255, y1, u, v, 255};
        std::memcpy(out, two, 8);
      }
    }
    s.context->UpdateSubresource(entry.texture.Get(), 0, nullptr, texels.data(), width * 4, 0);
  }
  return entry.view.Get();
}

// Turns the texture's bytes into levels for CreateImageView. False means an unsupported format or
// too few bytes; the image may then hold some levels already and must not be used.
bool D3D11Device::DecodeXboxTexture(const XD3DResource& texture, DecodedImage& image) const {
  const std::uint32_t format = texture.format;
  const bool blocks = format == kFormatDxt1 || format == kFormatDxt3 || format == kFormatDxt5;
  ChannelMasks masks{};
  std::uint32_t texelBytes = 0;
  if (!blocks && !MasksOf(format, masks, texelBytes)) return false;

  image = DecodedImage{};
  // The DXT1, DXT3 and DXT5 layouts are those of BC1, BC2 and BC3, so compressed levels are copied
  // without decoding.
  image.kind = format == kFormatDxt1   ? DecodedKind::kBc1
               : format == kFormatDxt3 ? DecodedKind::kBc2
               : format == kFormatDxt5 ? DecodedKind::kBc3
                                       : DecodedKind::kRgba8;
  image.width = texture.width;
  image.height = texture.height;
  const std::uint64_t available = texture.bytes.size();
  std::uint64_t offset = 0;
  // The levels lie one after another from the largest down, and offset walks along them. A level
  // count of 0 is read as one level.
  for (std::uint32_t i = 0; i < std::max<std::uint32_t>(texture.levels, 1); ++i) {
    const std::uint32_t w = HalvedSize(texture.width, i), h = HalvedSize(texture.height, i);
    const std::uint64_t size = SurfaceSize(format, w, h);
    // One level running past the data fails the whole texture instead of shortening its chain.
    if (offset + size > available) return false;
    const std::uint8_t* level = texture.bytes.data() + offset;
    if (blocks) {
      image.levels.emplace_back(level, level + size);
    } else {
      // The level size comes from the executable's texel-size table; the texels read here
      // must lie inside the texture whatever that table says.
      if (offset + std::uint64_t{w} * h * texelBytes > available) return false;
      std::vector<std::uint8_t> out(std::size_t{w} * h * 4);
      // A side that is not a power of two swizzles some texels past the level's own (texel
      // (2, 2) of 3 x 3 to index 12): those read as 0, never past the level's bytes.
      const std::uint64_t levelBytes = std::min(size, available - offset);
      const SwizzledLevel order(w, h);
      for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
          // Index gives the texel's place in the swizzled order, counted in texels; the output is
          // written row by row, as D3D11 expects.
          const std::uint64_t at = std::uint64_t{order.Index(x, y)} * texelBytes;
          std::uint32_t pixel = 0;
          if (at + texelBytes <= levelBytes) {
            const std::uint8_t* texel = level + at;
            // Texels are stored low byte first. Putting them together byte by byte needs no
            // aligned address.
            pixel = texel[0] | (texel[1] << 8);
            if (texelBytes == 4) pixel |= (std::uint32_t{texel[2]} << 16) | (std::uint32_t{texel[3]} << 24);
          }
          std::uint8_t* rgba = &out[(std::size_t{y} * w + x) * 4];
          rgba[0] = ExpandChannel(pixel, masks.r, 0);
          rgba[1] = ExpandChannel(pixel, masks.g, 0);
          rgba[2] = ExpandChannel(pixel, masks.b, 0);
          rgba[3] = ExpandChannel(pixel, masks.a, 255);
        }
      }
      image.levels.push_back(std::move(out));
    }
    offset += size;
  }
  return true;
}

void D3D11Device::OnResourceFreed(XD3DResource* resource) {
  // A later resource may be given the same address and would otherwise inherit this one's target
  // and texture.
  d3d_->targets.erase(resource);
  for (auto& last : d3d_->lastTarget) {
    // Has to go with the erased target, or FindOrCreateTarget would return a pointer to a freed
    // node.
    if (last.first == resource) last = {};
  }
  d3d_->textures.erase(resource);
  // The resource itself is written here, so it must still be alive during the call.
  resource->deviceRecord = nullptr;
}

// The scale in force, which can be smaller than the one asked for when a target would exceed the
// device's largest texture.
double D3D11Device::GetScaleX() const { return d3d_->scaleX; }
double D3D11Device::GetScaleY() const { return d3d_->scaleY; }
std::uint32_t D3D11Device::GetWindowWidth() const { return d3d_->windowWidth; }
std::uint32_t D3D11Device::GetWindowHeight() const { return d3d_->windowHeight; }
// This pointer and the three below are borrowed, with no reference added. They are null before
// Create, and a new Create replaces the objects behind them.
ID3D11Device* D3D11Device::GetD3DDevice() const { return d3d_->device.Get(); }
ID3D11DeviceContext* D3D11Device::GetContext() const { return d3d_->context.Get(); }
IDXGISwapChain* D3D11Device::GetSwapChain() const { return d3d_->swapChain.Get(); }
ID3D11ShaderResourceView* D3D11Device::GetWhiteView() const { return d3d_->whiteView.Get(); }

}  // namespace zov::render::xd3d
