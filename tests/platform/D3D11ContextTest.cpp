/*
 * Draws small scenes through a Direct3D 11 interface that takes its shaders as GLSL text, reads
 * the target back and compares texels, so that coordinate, state and binding rules are judged by
 * the picture they make. The tests reach the device through gpu_, and MakeTarget gives them a
 * black target with a matching viewport. DrawColored binds shaders, layout, vertices and topology
 * but no rasterizer, depth or blend state, so a test that needs special state sets it before
 * drawing. Pixel then looks up single texels in the row-major vector that Read returns. Later
 * tests run the layer's built-in blit and clear shaders instead of the ones written here.
 */
#include "platform/d3d11/BuiltInShaders.h"
#include "platform/d3d11/GlCallTiming.h"
#include "tests/platform/TestDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace zov::testing;

// The memory layout has to agree with kElements: three floats at byte 0 and the packed colour
// right behind them at byte 12. The stride given to the input assembler is sizeof(Vertex), here
// 16.
struct Vertex {
  float x, y, z;
  std::uint32_t color;  // R8G8B8A8_UNORM
};

// These are compared exactly with texels cleared or drawn at alpha 1, so the alpha left out of the
// calls has to mean 255.
constexpr std::uint32_t kRed = Rgba(255, 0, 0), kGreen = Rgba(0, 255, 0), kBlue = Rgba(0, 0, 255);
constexpr std::uint32_t kBlack = Rgba(0, 0, 0);

// The input names join semantic and index, as in COLOR0. CreateInputLayout receives this same text
// and matches those names against the element descriptions, so renaming an input here means
// changing kElements too. The colour goes out twice, interpolated at location 0 and flat at
// location 1, and a pixel shader picks one by its location.
const char* const kColorVertexShader = R"(#version 450
out gl_PerVertex { vec4 gl_Position; };
layout(location = 0) in vec3 POSITION0;
layout(location = 1) in vec4 COLOR0;
layout(location = 0) out vec4 color;
layout(location = 1) flat out vec4 flatColor;
void main() {
  gl_Position = vec4(POSITION0, 1.0);
  color = COLOR0;
  flatColor = COLOR0;
}
)";

const char* const kColorPixelShader = R"(#version 450
layout(location = 0) in vec4 color;
layout(location = 0) out vec4 target;
void main() { target = color; }
)";

// Appending places COLOR directly after the 12 bytes of POSITION. As a UNORM format it reaches the
// shader as four floats from 0 to 1, so a byte of 128 arrives as about 0.502.
const D3D11_INPUT_ELEMENT_DESC kElements[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

// Corners of the target in clip space, and the triangle over its upper-left half, wound
// clockwise as seen on the screen.
constexpr float kLeft = -1, kRight = 1, kTop = 1, kBottom = -1;

// Alpha counts like the other channels. The casts keep the difference signed: 127 against 128
// gives -1, which passes a tolerance of 1, where an unsigned subtraction would wrap to a huge
// value.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int c = 0; c < 4; ++c) {
    if (std::abs(static_cast<int>(Channel(a, c)) - static_cast<int>(Channel(b, c))) > tolerance) return false;
  }
  return true;
}

// The members describe the target made last. A second MakeTarget call within a test replaces them,
// so texels read earlier should be examined before a target of another size is made.
class D3D11ContextTest : public SharedDeviceTest {
 protected:

  // An 8 x 8 target cleared to black, bound with a full viewport.
  void MakeTarget(UINT size = 8) {
    // Pixel uses this as the row length, so it has to change together with the texture.
    size_ = size;
    target_ = gpu_->MakeTarget(size, size, &view_, &shaderView_);
    ASSERT_TRUE(target_);
    // Alpha is 1 so that a pixel nothing was drawn on equals kBlack in all four channels.
    const float black[4] = {0, 0, 0, 1};
    gpu_->context->ClearRenderTargetView(view_.Get(), black);
    gpu_->BindTarget(view_.Get(), size, size);
  }

  // Draws triangles with the colour shaders; states are left as bound.
  void DrawColored(const std::vector<Vertex>& vertices, const char* pixelShader = kColorPixelShader,
                   D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST) {
    ComPtr<ID3D11VertexShader> vs = gpu_->VertexShader(kColorVertexShader);
    ComPtr<ID3D11PixelShader> ps = gpu_->PixelShader(pixelShader);
    // A fatal assertion leaves just this helper, not the test that called it, so a shader that
    // fails to compile may be followed by pixel mismatches from the same test.
    ASSERT_TRUE(vs && ps);
    ComPtr<ID3D11InputLayout> layout;
    // The layout is checked against the shader's source text, and the length excludes the
    // terminating zero.
    ASSERT_EQ(gpu_->device->CreateInputLayout(kElements, 2, kColorVertexShader, std::strlen(kColorVertexShader),
                                              layout.GetAddressOf()),
              S_OK);
    ComPtr<ID3D11Buffer> buffer = gpu_->Buffer(D3D11_BIND_VERTEX_BUFFER, vertices.data(),
                                               static_cast<UINT>(vertices.size() * sizeof(Vertex)));
    ID3D11Buffer* buffers[] = {buffer.Get()};
    const UINT stride = sizeof(Vertex), offset = 0;
    // The smart pointers in this helper end with the call, yet the indexed test draws afterwards
    // with the shaders and layout bound here. The context therefore has to keep bound objects
    // alive by itself.
    gpu_->context->IASetInputLayout(layout.Get());
    gpu_->context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
    gpu_->context->IASetPrimitiveTopology(topology);
    gpu_->context->VSSetShader(vs.Get(), nullptr, 0);
    gpu_->context->PSSetShader(ps.Get(), nullptr, 0);
    gpu_->context->Draw(static_cast<UINT>(vertices.size()), 0);
  }

  // Rows are stored from the top without padding: on an 8-wide target (5, 1) is element 1 * 8 + 5
  // = 13. Both coordinates must be below size_.
  std::uint32_t Pixel(const std::vector<std::uint32_t>& texels, UINT x, UINT y) const { return texels[y * size_ + x]; }

  // Makes a solid-fill state without depth bias or scissoring. It is only created here; the caller
  // binds it with RSSetState. Depth clipping is on unless the caller turns it off.
  ComPtr<ID3D11RasterizerState> Rasterizer(D3D11_CULL_MODE cull, BOOL frontCounterClockwise, BOOL depthClip = 1) {
    const D3D11_RASTERIZER_DESC desc{D3D11_FILL_SOLID, cull, frontCounterClockwise, 0, 0, 0, depthClip, 0, 0, 0};
    ComPtr<ID3D11RasterizerState> state;
    EXPECT_EQ(gpu_->device->CreateRasterizerState(&desc, state.GetAddressOf()), S_OK);
    return state;
  }

  // The texture is returned next to its view because the tests copy it into a staging texture to
  // inspect it: a default-usage texture cannot be mapped. The null view description takes over the
  // format of the texture.
  ComPtr<ID3D11Texture2D> MakeDepth(UINT size, ComPtr<ID3D11DepthStencilView>* view) {
    D3D11_TEXTURE2D_DESC desc{size, size, 1, 1, DXGI_FORMAT_D24_UNORM_S8_UINT, {1, 0}, D3D11_USAGE_DEFAULT,
                              D3D11_BIND_DEPTH_STENCIL, 0, 0};
    ComPtr<ID3D11Texture2D> depth;
    EXPECT_EQ(gpu_->device->CreateTexture2D(&desc, nullptr, depth.GetAddressOf()), S_OK);
    EXPECT_EQ(gpu_->device->CreateDepthStencilView(depth.Get(), nullptr, view->GetAddressOf()), S_OK);
    return depth;
  }

  UINT size_ = 8;
  ComPtr<ID3D11Texture2D> target_;
  ComPtr<ID3D11RenderTargetView> view_;
  ComPtr<ID3D11ShaderResourceView> shaderView_;
};

TEST_F(D3D11ContextTest, ClearsCoverTheWholeViewOrTheClippedRectangles) {
  MakeTarget();
  // 0.5 * 255 is 127.5, which is expected to be stored rounded up as 128.
  const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  gpu_->context->ClearRenderTargetView(view_.Get(), orange);
  EXPECT_EQ(gpu_->Read(target_.Get()), std::vector<std::uint32_t>(64, Rgba(255, 128, 0)));

  // Rectangles count rows from the top and are clipped to the view; a depth view is no
  // target of ClearView.
  const float green[4] = {0, 1, 0, 1};
  // The order is left, top, right, bottom, with right and bottom exclusive. The first covers
  // columns 2 to 4 of rows 1 and 2. The second is cut to columns and rows 6 and 7, and the third
  // to the single pixel (0, 7).
  const D3D11_RECT rects[] = {{2, 1, 5, 3}, {6, 6, 20, 20}, {-3, 7, 1, 30}};
  gpu_->context1->ClearView(view_.Get(), green, rects, 3);
  ComPtr<ID3D11DepthStencilView> depthView;
  ComPtr<ID3D11Texture2D> depth = MakeDepth(8, &depthView);
  // The call on the depth view comes before the read, so any harm it did to the colour target
  // outside the rectangles would show in the loop below.
  gpu_->context1->ClearView(depthView.Get(), green, rects, 3);
  const std::vector<std::uint32_t> texels = gpu_->Read(target_.Get());
  for (UINT y = 0; y < 8; ++y) {
    for (UINT x = 0; x < 8; ++x) {
      const bool inside = (x >= 2 && x < 5 && y >= 1 && y < 3) || (x >= 6 && y >= 6) || (x < 1 && y >= 7);
      EXPECT_EQ(Pixel(texels, x, y), inside ? kGreen : Rgba(255, 128, 0)) << x << "," << y;
    }
  }
  // A count of zero with no rectangles means the whole view, not an empty set.
  gpu_->context1->ClearView(view_.Get(), green, nullptr, 0);
  EXPECT_EQ(gpu_->Read(target_.Get()), std::vector<std::uint32_t>(64, kGreen));
}

TEST_F(D3D11ContextTest, TrianglesFollowTheTopLeftOriginAndTheClockwiseFrontRule) {
  // In the order tl, tr, bl the corners run clockwise on the screen; swapping the last two gives
  // the same area with the opposite winding.
  const Vertex tl{kLeft, kTop, 0, kRed}, tr{kRight, kTop, 0, kRed}, bl{kLeft, kBottom, 0, kRed};
  struct Case {
    bool clockwise;
    D3D11_CULL_MODE cull;
    BOOL frontCounterClockwise;
    bool drawn;
  };
  // A triangle is front-facing when its winding matches the front rule, and it disappears when the
  // cull mode names the side it shows. A counter-clockwise triangle with frontCounterClockwise 1
  // is a front face, so culling back faces keeps it; with 0 it is a back face and is dropped.
  const Case cases[] = {
      {true, D3D11_CULL_BACK, 0, true},   {false, D3D11_CULL_BACK, 0, false}, {true, D3D11_CULL_FRONT, 0, false},
      {false, D3D11_CULL_FRONT, 0, true}, {false, D3D11_CULL_BACK, 1, true},  {true, D3D11_CULL_BACK, 1, false},
      {false, D3D11_CULL_NONE, 0, true},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh black target, or red left by an earlier case would pass for a drawn
    // triangle.
    MakeTarget();
    ComPtr<ID3D11RasterizerState> state = Rasterizer(c.cull, c.frontCounterClockwise);
    gpu_->context->RSSetState(state.Get());
    DrawColored(c.clockwise ? std::vector<Vertex>{tl, tr, bl} : std::vector<Vertex>{tl, bl, tr});
    const std::vector<std::uint32_t> texels = gpu_->Read(target_.Get());
    const std::string what = std::string(c.clockwise ? "clockwise" : "counter-clockwise") + " cull " +
                             std::to_string(c.cull) + " ccw-front " + std::to_string(c.frontCounterClockwise);
    // The triangle covers the upper-left half: row 1 near the right edge is inside, the
    // lower-right corner is not.
    EXPECT_EQ(Pixel(texels, 5, 1), c.drawn ? kRed : kBlack) << what;
    // A pixel is inside when its centre coordinates add up to less than 8: (5, 1) and (1, 5) both
    // give 7, while (6, 6) gives 13. In a picture flipped top to bottom (5, 1) would stay black,
    // which is how the origin is checked.
    EXPECT_EQ(Pixel(texels, 1, 5), c.drawn ? kRed : kBlack) << what;
    EXPECT_EQ(Pixel(texels, 6, 6), kBlack) << what;
  }
}

TEST_F(D3D11ContextTest, GlCallTimingCountsTheDriverCallsOnlyWhileOn) {
  using zov::platform::d3d11::GlCallTiming;
  MakeTarget();
  const float red[4] = {1, 0, 0, 1};
  // The totals are static and not tied to this test, so counts gathered earlier have to be dropped
  // first. The zero expected below also needs timing to be off on entry.
  GlCallTiming::Reset();
  gpu_->context->ClearRenderTargetView(view_.Get(), red);
  EXPECT_EQ(GlCallTiming::Totals().calls, 0u);

  GlCallTiming::Enable(true);
  const float green[4] = {0, 1, 0, 1};
  gpu_->context->ClearRenderTargetView(view_.Get(), green);
  const std::uint64_t calls = GlCallTiming::Totals().calls;
  // How many driver calls one clear takes is left open, so just a positive count is required and
  // the number is kept for the comparison below.
  EXPECT_GT(calls, 0u);
  // Timing goes off before the read-back, because reading the target needs driver calls too and
  // would raise the saved count.
  GlCallTiming::Enable(false);
  // The timed entry points reached the driver.
  EXPECT_EQ(gpu_->Read(target_.Get()), std::vector<std::uint32_t>(64, kGreen));
  EXPECT_EQ(GlCallTiming::Totals().calls, calls);
  GlCallTiming::Reset();
  EXPECT_EQ(GlCallTiming::Totals().calls, 0u);
}

TEST_F(D3D11ContextTest, PointListsDrawOnePixelEach) {
  // A pixel centre maps to clip space as x = (px + 0.5) / 4 - 1 and y = 1 - (py + 0.5) / 4. For
  // (2, 3) that is 2.5 / 4 - 1 = -0.375 and 1 - 3.5 / 4 = 0.125.
  MakeTarget();
  // Pixel centres of (2, 3) and (6, 1) on the 8 x 8 target.
  DrawColored({{-0.375f, 0.125f, 0, kRed}, {0.625f, 0.625f, 0, kRed}}, kColorPixelShader,
              D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
  const std::vector<std::uint32_t> texels = gpu_->Read(target_.Get());
  EXPECT_EQ(Pixel(texels, 2, 3), kRed);
  EXPECT_EQ(Pixel(texels, 6, 1), kRed);
  // The right-hand neighbour of the first point stays black, so the point is not wider than one
  // pixel on that side.
  EXPECT_EQ(Pixel(texels, 3, 3), kBlack);
}

TEST_F(D3D11ContextTest, ViewportPixelCentresAndFlatAttributesFollowDirect3D) {
  MakeTarget();
  // The viewport starts at column 4 and row 2 and is 4 x 4 pixels, so it covers columns 4 to 7 and
  // rows 2 to 5. It must be set after MakeTarget, which binds a viewport over the full target.
  const D3D11_VIEWPORT viewport{4, 2, 4, 4, 0, 1};
  gpu_->context->RSSetViewports(1, &viewport);
  // One oversized triangle covers the whole clip square, and its vertices run clockwise, so
  // default back-face culling keeps it. The three colours differ so that the flat test below can
  // tell which vertex supplied the value.
  const std::vector<Vertex> cover = {{-1, 3, 0, kRed}, {3, -1, 0, kGreen}, {-1, -1, 0, kBlue}};
  DrawColored(cover, R"(#version 450
layout(location = 0) out vec4 target;
void main() { target = vec4(gl_FragCoord.xy / 16.0, 0.0, 1.0); }
)");
  std::vector<std::uint32_t> texels = gpu_->Read(target_.Get());
  for (UINT y = 0; y < 8; ++y) {
    for (UINT x = 0; x < 8; ++x) {
      const bool inside = x >= 4 && y >= 2 && y < 6;
      // Pixel (x, y) is shaded at its centre (x + .5, y + .5), y counted from the top.
      const std::uint32_t expected =
          inside ? Rgba(static_cast<std::uint32_t>((x + 0.5) / 16 * 255 + 0.5),
                        static_cast<std::uint32_t>((y + 0.5) / 16 * 255 + 0.5), 0)
                 : kBlack;
      // Pixel (4, 2) should hold 4.5 / 16 * 255, about 72, in red and 2.5 / 16 * 255, about 40, in
      // green. With rows counted from the bottom, green would be 5.5 / 16 * 255, about 88, far
      // beyond the tolerance of 1.
      EXPECT_TRUE(Near(Pixel(texels, x, y), expected, 1)) << x << "," << y;
    }
  }

  // A flat attribute comes from the first vertex of the triangle.
  MakeTarget();
  // The new target brings back the full viewport, so the corner pixels checked below are covered.
  DrawColored(cover, R"(#version 450
layout(location = 1) flat in vec4 flatColor;
layout(location = 0) out vec4 target;
void main() { target = flatColor; }
)");
  texels = gpu_->Read(target_.Get());
  // OpenGL by default takes flat values from the last vertex, which would give blue here. Two
  // opposite corners also show that nothing is interpolated.
  EXPECT_EQ(Pixel(texels, 0, 0), kRed);
  EXPECT_EQ(Pixel(texels, 7, 7), kRed);
}

TEST_F(D3D11ContextTest, DepthIsClippedToZeroToOneAndReadsBackInDirect3DLayout) {
  MakeTarget(4);
  ComPtr<ID3D11DepthStencilView> depthView;
  ComPtr<ID3D11Texture2D> depth = MakeDepth(4, &depthView);
  // MakeTarget bound the colour view alone, so the target is bound again together with the depth
  // view.
  gpu_->BindTarget(view_.Get(), 4, 4, depthView.Get());
  // The non-zero stencil value makes it possible to recognise which byte of the texel holds the
  // stencil.
  gpu_->context->ClearDepthStencilView(depthView.Get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0x5A);
  // All three vertices share one z, so the depth is constant over the target and reading a single
  // texel is enough.
  auto cover = [](float z, std::uint32_t color) {
    return std::vector<Vertex>{{-1, 3, z, color}, {3, -1, z, color}, {-1, -1, z, color}};
  };
  ComPtr<ID3D11RasterizerState> noCull = Rasterizer(D3D11_CULL_NONE, 0);
  gpu_->context->RSSetState(noCull.Get());
  DrawColored(cover(0.5f, kRed));  // the default depth state: less, written

  D3D11_TEXTURE2D_DESC desc;
  // Starting from the real description keeps size and format equal, as CopyResource requires. Bind
  // flags have to go because a staging texture may not have any.
  depth->GetDesc(&desc);
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ComPtr<ID3D11Texture2D> staging;
  ASSERT_EQ(gpu_->device->CreateTexture2D(&desc, nullptr, staging.GetAddressOf()), S_OK);
  // Copies afresh on each call, so it sees the draws made since the last one, and returns the
  // first texel. EXPECT is used because a fatal assertion cannot appear in a lambda that returns a
  // value.
  auto readDepth = [&] {
    gpu_->context->CopyResource(staging.Get(), depth.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(gpu_->context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    std::uint32_t value = 0;
    std::memcpy(&value, mapped.pData, 4);
    gpu_->context->Unmap(staging.Get(), 0);
    return value;
  };
  std::uint32_t value = readDepth();
  EXPECT_EQ(value >> 24, 0x5Au) << "stencil in the high byte";
  // The stored depth is z itself: 0.5 gives about 8388607. OpenGL's default mapping from -1..1
  // would turn the same z into 0.75.
  EXPECT_NEAR(static_cast<double>(value & 0xFFFFFF), 0.5 * 0xFFFFFF, 2.0) << "depth in the low 24 bits";
  EXPECT_EQ(gpu_->Read(target_.Get())[0], kRed);

  // z below 0 is outside the clip volume, however the depth test is set...
  const D3D11_DEPTH_STENCILOP_DESC keep{D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                        D3D11_COMPARISON_ALWAYS};
  // With the comparison at ALWAYS the depth test cannot reject the green triangle, so if red
  // remains, clipping removed it. The stencil test is off, so the keep operations have no effect.
  const D3D11_DEPTH_STENCIL_DESC always{1, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_ALWAYS, 0, 0xFF, 0xFF,
                                        keep, keep};
  ComPtr<ID3D11DepthStencilState> alwaysState;
  ASSERT_EQ(gpu_->device->CreateDepthStencilState(&always, alwaysState.GetAddressOf()), S_OK);
  gpu_->context->OMSetDepthStencilState(alwaysState.Get(), 0);
  DrawColored(cover(-0.25f, kGreen));
  EXPECT_EQ(gpu_->Read(target_.Get())[0], kRed);

  // ...unless depth clipping is off: then it is drawn at depth 0.
  ComPtr<ID3D11RasterizerState> noClip = Rasterizer(D3D11_CULL_NONE, 0, 0);
  // The always-pass depth state is still bound, so the rasterizer state is the one thing that
  // differs from the draw before.
  gpu_->context->RSSetState(noClip.Get());
  DrawColored(cover(-0.25f, kGreen));
  EXPECT_EQ(gpu_->Read(target_.Get())[0], kGreen);
  // The z of -0.25 is clamped to the lower end of the viewport's depth range, and since depth
  // writes are on, that 0 is stored over the earlier 0.5.
  EXPECT_EQ(readDepth() & 0xFFFFFF, 0u);
}

TEST_F(D3D11ContextTest, BlendStatesAndWriteMasksApplyToTheDrawnColour) {
  // The factors given apply to colour only. Alpha is fixed at source times one plus destination
  // times zero, so the target ends up with the source alpha of 128 in all cases below.
  auto blend = [](BOOL enable, D3D11_BLEND src, D3D11_BLEND dst, std::uint8_t mask) {
    D3D11_BLEND_DESC desc{};
    desc.RenderTarget[0] = {enable, src, dst, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ZERO,
                            D3D11_BLEND_OP_ADD, mask};
    return desc;
  };
  struct Case {
    const char* what;
    D3D11_BLEND_DESC desc;
    std::uint32_t expected;  // drawing (1, 0, 0, 0.5) over (0, 0, 1, 1)
  };
  // Alpha blending gives red 255 * 0.502 = 128 and blue 255 * 0.498 = 127, within tolerance of
  // 128. The blend factor gives red 255 * 0.25 = 64 and keeps the full blue. Mask 9 is red (1)
  // plus alpha (8), so the blue already in the target survives even though blending is off.
  const Case cases[] = {
      {"alpha blending", blend(1, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, 15), Rgba(128, 0, 128, 128)},
      {"blend factor", blend(1, D3D11_BLEND_BLEND_FACTOR, D3D11_BLEND_ONE, 15), Rgba(64, 0, 255, 128)},
      {"red and alpha only", blend(0, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, 9), Rgba(255, 0, 255, 128)},
  };
  const std::vector<Vertex> cover = {{-1, 3, 0, Rgba(255, 0, 0, 128)}, {3, -1, 0, Rgba(255, 0, 0, 128)},
                                     {-1, -1, 0, Rgba(255, 0, 0, 128)}};
  for (const Case& c : cases) {
    MakeTarget(4);
    const float blue[4] = {0, 0, 1, 1};
    gpu_->context->ClearRenderTargetView(view_.Get(), blue);
    ComPtr<ID3D11BlendState> state;
    ASSERT_EQ(gpu_->device->CreateBlendState(&c.desc, state.GetAddressOf()), S_OK) << c.what;
    const float factor[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    // The factor is passed in every case, but only the state using BLEND_FACTOR reads it.
    gpu_->context->OMSetBlendState(state.Get(), factor, D3D11_DEFAULT_SAMPLE_MASK);
    DrawColored(cover);
    // Element 5 of the 4-wide target is pixel (1, 1).
    EXPECT_TRUE(Near(gpu_->Read(target_.Get())[5], c.expected, 1)) << c.what;
  }
  // Alpha factors that name colours are refused.
  D3D11_BLEND_DESC colourInAlpha = blend(1, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, 15);
  // The description is otherwise one the device accepts, so the refusal can be put down to this
  // factor.
  colourInAlpha.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_SRC_COLOR;
  ComPtr<ID3D11BlendState> refused;
  EXPECT_EQ(gpu_->device->CreateBlendState(&colourInAlpha, refused.GetAddressOf()), E_INVALIDARG);
}

TEST_F(D3D11ContextTest, IndexedDrawsStartAtTheIndexAndAddTheBaseVertex) {
  MakeTarget();
  // Vertices 2 to 4 are the upper-left triangle; indices 1 to 3 name them from base 2.
  const std::vector<Vertex> vertices = {{0, 0, 0, kBlue}, {0, 0, 0, kBlue}, {kLeft, kTop, 0, kRed},
                                        {kRight, kTop, 0, kRed}, {kLeft, kBottom, 0, kRed}};
  // The leading 9 must be skipped: with the base vertex added it would name vertex 11, and there
  // are only five.
  const std::uint16_t indices[] = {9, 0, 1, 2};
  ComPtr<ID3D11Buffer> indexBuffer = gpu_->Buffer(D3D11_BIND_INDEX_BUFFER, indices, sizeof indices);
  DrawColored({});  // binds shaders, layout and topology; draws nothing
  ComPtr<ID3D11Buffer> vertexBuffer = gpu_->Buffer(D3D11_BIND_VERTEX_BUFFER, vertices.data(),
                                                   static_cast<UINT>(vertices.size() * sizeof(Vertex)));
  ID3D11Buffer* buffers[] = {vertexBuffer.Get()};
  const UINT stride = sizeof(Vertex), offset = 0;
  // This replaces the vertex buffer DrawColored bound; the shaders, layout and topology from that
  // call stay in use.
  gpu_->context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
  gpu_->context->IASetIndexBuffer(indexBuffer.Get(), DXGI_FORMAT_R16_UINT, 0);
  // Three indices are read from position 1, giving 0, 1, 2, and the base of 2 turns them into
  // vertices 2, 3, 4. Ignoring the base would pick the two blue vertices at the centre and draw an
  // empty triangle.
  gpu_->context->DrawIndexed(3, 1, 2);
  const std::vector<std::uint32_t> texels = gpu_->Read(target_.Get());
  EXPECT_EQ(Pixel(texels, 1, 1), kRed);
  EXPECT_EQ(Pixel(texels, 6, 6), kBlack);
}

TEST_F(D3D11ContextTest, EachStageReadsItsOwnConstantBufferSlotsAndSeesMappedUpdates) {
  // Needs no vertex buffer: vertex numbers 0 to 3 become the corners (0,0), (1,0), (0,1) and (1,1)
  // of the upper-left quadrant, which is then moved by the constant.
  const char* vsText = R"(#version 450
out gl_PerVertex { vec4 gl_Position; };
layout(std140, binding = 0) uniform Shift { vec4 shift; };
void main() {
  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
  gl_Position = vec4(vec2(-1.0, 1.0) + vec2(1.0, -1.0) * corner + shift.xy, 0.0, 1.0);
}
)";
  // Uses binding 0 just as the vertex shader does. OpenGL shares uniform buffer binding points
  // between stages, whereas Direct3D gives each stage its own slots, so the layer has to keep the
  // two apart.
  const char* psText = R"(#version 450
layout(std140, binding = 0) uniform Tint { vec4 tint; };
layout(location = 0) out vec4 target;
void main() { target = tint; }
)";
  MakeTarget();
  ComPtr<ID3D11VertexShader> vs = gpu_->VertexShader(vsText);
  ComPtr<ID3D11PixelShader> ps = gpu_->PixelShader(psText);
  ASSERT_TRUE(vs && ps);
  const float shift[4] = {1.0f, 0.0f, 0.0f, 0.0f};  // the upper-left quadrant moves right
  const float tint[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  ComPtr<ID3D11Buffer> shiftBuffer = gpu_->Buffer(D3D11_BIND_CONSTANT_BUFFER, shift, 16);
  ComPtr<ID3D11Buffer> tintBuffer = gpu_->Buffer(D3D11_BIND_CONSTANT_BUFFER, tint, 16, D3D11_USAGE_DYNAMIC);
  gpu_->context->VSSetShader(vs.Get(), nullptr, 0);
  gpu_->context->PSSetShader(ps.Get(), nullptr, 0);
  gpu_->context->VSSetConstantBuffers(0, 1, shiftBuffer.GetAddressOf());
  gpu_->context->PSSetConstantBuffers(0, 1, tintBuffer.GetAddressOf());
  gpu_->context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  ComPtr<ID3D11RasterizerState> noCull = Rasterizer(D3D11_CULL_NONE, 0);
  gpu_->context->RSSetState(noCull.Get());
  gpu_->context->Draw(4, 0);
  std::vector<std::uint32_t> texels = gpu_->Read(target_.Get());
  // A shift of 1 is half the target, so the quadrant lands on columns 4 to 7. Were the pixel
  // shader given the shift constants, the colour would be red with zero alpha instead of green.
  EXPECT_EQ(Pixel(texels, 5, 1), kGreen);
  EXPECT_EQ(Pixel(texels, 1, 1), kBlack);

  D3D11_MAPPED_SUBRESOURCE mapped{};
  // Discarding gives up the old contents, so all 16 bytes have to be written before the unmap.
  ASSERT_EQ(gpu_->context->Map(tintBuffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
  const float red[4] = {1, 0, 0, 1};
  std::memcpy(mapped.pData, red, 16);
  gpu_->context->Unmap(tintBuffer.Get(), 0);
  // Nothing is bound again before this draw: the update has to be visible through the existing
  // binding.
  gpu_->context->Draw(4, 0);
  texels = gpu_->Read(target_.Get());
  EXPECT_EQ(Pixel(texels, 5, 1), kRed);
}

TEST_F(D3D11ContextTest, ShadersAndInputLayoutsThatDoNotMatchAreRefused) {
  ComPtr<ID3D11PixelShader> broken;
  const char* text = "#version 450\nvoid main() { undeclared = 1; }\n";
  EXPECT_EQ(gpu_->device->CreatePixelShader(text, std::strlen(text), nullptr, broken.GetAddressOf()), E_INVALIDARG);
  EXPECT_EQ(broken.Get(), nullptr);

  // Every vertex input needs an element of the same semantic and index; extra elements are fine.
  ComPtr<ID3D11InputLayout> layout;
  // Just POSITION is described, which leaves the shader's COLOR0 input without a source.
  EXPECT_EQ(gpu_->device->CreateInputLayout(kElements, 1, kColorVertexShader, std::strlen(kColorVertexShader),
                                            layout.GetAddressOf()),
            E_INVALIDARG);
  D3D11_INPUT_ELEMENT_DESC wrongIndex[2] = {kElements[0], kElements[1]};
  // COLOR with index 1 does not supply COLOR0, although the name is the same.
  wrongIndex[1].SemanticIndex = 1;
  EXPECT_EQ(gpu_->device->CreateInputLayout(wrongIndex, 2, kColorVertexShader, std::strlen(kColorVertexShader),
                                            layout.GetAddressOf()),
            E_INVALIDARG);
  // The elements are in reverse order too, so matching goes by semantic and not by position in the
  // array.
  const D3D11_INPUT_ELEMENT_DESC extra[3] = {
      kElements[1], kElements[0], {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 1, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}};
  EXPECT_EQ(gpu_->device->CreateInputLayout(extra, 3, kColorVertexShader, std::strlen(kColorVertexShader),
                                            layout.GetAddressOf()),
            S_OK);
}

// Draws the layer's blit over the whole target from a shader-resource view.
void Blit(TestDevice& gpu, ID3D11ShaderResourceView* source, D3D11_FILTER filter) {
  const zov::platform::d3d11::ShaderCode vsCode = zov::platform::d3d11::BlitVertexShaderCode();
  const zov::platform::d3d11::ShaderCode psCode = zov::platform::d3d11::BlitPixelShaderCode();
  ComPtr<ID3D11VertexShader> vs;
  ComPtr<ID3D11PixelShader> ps;
  ASSERT_EQ(gpu.device->CreateVertexShader(vsCode.text, vsCode.size, nullptr, vs.GetAddressOf()), S_OK);
  ASSERT_EQ(gpu.device->CreatePixelShader(psCode.text, psCode.size, nullptr, ps.GetAddressOf()), S_OK);
  // Clamping matters for linear filtering: samples near the border blend with the edge texel
  // instead of wrapping to the opposite side.
  D3D11_SAMPLER_DESC desc{filter, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
                          0, 1, D3D11_COMPARISON_NEVER, {0, 0, 0, 0}, 0, D3D11_FLOAT32_MAX};
  ComPtr<ID3D11SamplerState> sampler;
  ASSERT_EQ(gpu.device->CreateSamplerState(&desc, sampler.GetAddressOf()), S_OK);
  const D3D11_RASTERIZER_DESC rs{D3D11_FILL_SOLID, D3D11_CULL_NONE, 0, 0, 0, 0, 0, 0, 0, 0};
  ComPtr<ID3D11RasterizerState> raster;
  ASSERT_EQ(gpu.device->CreateRasterizerState(&rs, raster.GetAddressOf()), S_OK);
  gpu.context->RSSetState(raster.Get());
  gpu.context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  gpu.context->VSSetShader(vs.Get(), nullptr, 0);
  gpu.context->PSSetShader(ps.Get(), nullptr, 0);
  // The blit's pixel shader takes its texture and its sampler from slot 4. The caller must have
  // bound the target already, since this function sets only the source side and the drawing state.
  gpu.context->PSSetShaderResources(4, 1, &source);
  gpu.context->PSSetSamplers(4, 1, sampler.GetAddressOf());
  gpu.context->Draw(4, 0);
}

TEST_F(D3D11ContextTest, TheBlitSamplesTexelsTopRowFirstWithPointOrLinearFiltering) {
  // 2 x 2 texels: red, green on the top row; blue, white below.
  const std::uint32_t texels[4] = {kRed, kGreen, kBlue, Rgba(255, 255, 255)};
  const D3D11_TEXTURE2D_DESC desc{2, 2, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_IMMUTABLE,
                                  D3D11_BIND_SHADER_RESOURCE, 0, 0};
  // The row pitch is 8 bytes, two texels of four bytes each.
  const D3D11_SUBRESOURCE_DATA init{texels, 8, 0};
  ComPtr<ID3D11Texture2D> texture;
  ComPtr<ID3D11ShaderResourceView> view;
  ASSERT_EQ(gpu_->device->CreateTexture2D(&desc, &init, texture.GetAddressOf()), S_OK);
  ASSERT_EQ(gpu_->device->CreateShaderResourceView(texture.Get(), nullptr, view.GetAddressOf()), S_OK);

  // Linear (1, 1) weighs red 9/16, green and blue 3/16 each, and white 1/16. Red is then 255 *
  // 10/16 = 159, and green and blue are 255 * 4/16 = 64. At (2, 1) the left and right weights
  // swap, giving 96, 191 and 64.
  struct Case {
    D3D11_FILTER filter;
    UINT x, y;
    std::uint32_t expected;
  };
  // Linear at pixel 1 of 4 samples 0.25 texels right of texel 0's centre: 3/4 and 1/4.
  const Case cases[] = {
      {D3D11_FILTER_MIN_MAG_MIP_POINT, 0, 0, kRed},
      {D3D11_FILTER_MIN_MAG_MIP_POINT, 1, 1, kRed},
      {D3D11_FILTER_MIN_MAG_MIP_POINT, 3, 0, kGreen},
      {D3D11_FILTER_MIN_MAG_MIP_POINT, 0, 3, kBlue},
      {D3D11_FILTER_MIN_MAG_MIP_LINEAR, 0, 0, kRed},
      {D3D11_FILTER_MIN_MAG_MIP_LINEAR, 1, 1, Rgba(159, 64, 64)},
      {D3D11_FILTER_MIN_MAG_MIP_LINEAR, 2, 1, Rgba(96, 191, 64)},
  };
  for (const Case& c : cases) {
    MakeTarget(4);
    Blit(*gpu_, view.Get(), c.filter);
    const std::vector<std::uint32_t> out = gpu_->Read(target_.Get());
    EXPECT_TRUE(Near(Pixel(out, c.x, c.y), c.expected, 1))
        << "filter " << c.filter << " at " << c.x << "," << c.y << ": " << std::hex << Pixel(out, c.x, c.y);
  }
}

TEST_F(D3D11ContextTest, BlockCompressedTexturesUploadTheirBlocksUnchanged) {
  // One BC1 block: colour 0 red, colour 1 blue (so four colours), row r uses index r.
  const std::uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
  const D3D11_TEXTURE2D_DESC desc{4, 4, 1, 1, DXGI_FORMAT_BC1_UNORM, {1, 0}, D3D11_USAGE_IMMUTABLE,
                                  D3D11_BIND_SHADER_RESOURCE, 0, 0};
  // For block formats the pitch counts a row of blocks, not of texels: one BC1 block of 8 bytes
  // holds all 4 x 4 texels.
  const D3D11_SUBRESOURCE_DATA init{block, 8, 0};
  ComPtr<ID3D11Texture2D> texture;
  ComPtr<ID3D11ShaderResourceView> view;
  ASSERT_EQ(gpu_->device->CreateTexture2D(&desc, &init, texture.GetAddressOf()), S_OK);
  ASSERT_EQ(gpu_->device->CreateShaderResourceView(texture.Get(), nullptr, view.GetAddressOf()), S_OK);
  MakeTarget(4);
  Blit(*gpu_, view.Get(), D3D11_FILTER_MIN_MAG_MIP_POINT);
  const std::vector<std::uint32_t> out = gpu_->Read(target_.Get());
  // The two middle colours lie on the line between the end points: two thirds red plus one third
  // blue is (170, 0, 85), and the reverse is (85, 0, 170). As each row has its own colour, an
  // upload that turned the rows over would show at once.
  const std::uint32_t rows[4] = {kRed, kBlue, Rgba(170, 0, 85), Rgba(85, 0, 170)};
  for (UINT y = 0; y < 4; ++y) {
    for (UINT x = 0; x < 4; ++x) EXPECT_TRUE(Near(Pixel(out, x, y), rows[y], 1)) << x << "," << y;
  }
}

TEST_F(D3D11ContextTest, TheClearProgramFillsARectangleWithColourAndDepth) {
  MakeTarget(4);
  ComPtr<ID3D11DepthStencilView> depthView;
  ComPtr<ID3D11Texture2D> depth = MakeDepth(4, &depthView);
  gpu_->BindTarget(view_.Get(), 4, 4, depthView.Get());
  gpu_->context->ClearDepthStencilView(depthView.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);

  const zov::platform::d3d11::ShaderCode vsCode = zov::platform::d3d11::ClearVertexShaderCode();
  const zov::platform::d3d11::ShaderCode psCode = zov::platform::d3d11::ClearPixelShaderCode();
  ComPtr<ID3D11VertexShader> vs;
  ComPtr<ID3D11PixelShader> ps;
  ASSERT_EQ(gpu_->device->CreateVertexShader(vsCode.text, vsCode.size, nullptr, vs.GetAddressOf()), S_OK);
  ASSERT_EQ(gpu_->device->CreatePixelShader(psCode.text, psCode.size, nullptr, ps.GetAddressOf()), S_OK);
  // clearRect: the upper-left quadrant; clearColor green; clearZ 0.25.
  const float constants[12] = {-1, 1, 0, 0, 0, 1, 0, 1, 0.25f, 0, 0, 0};
  // Twelve floats make 48 bytes, three vec4 registers. The zeros behind clearZ fill the last one,
  // because a constant buffer's size must be a multiple of 16.
  ComPtr<ID3D11Buffer> buffer = gpu_->Buffer(D3D11_BIND_CONSTANT_BUFFER, constants, sizeof constants);
  const D3D11_DEPTH_STENCILOP_DESC replace{D3D11_STENCIL_OP_REPLACE, D3D11_STENCIL_OP_REPLACE,
                                           D3D11_STENCIL_OP_REPLACE, D3D11_COMPARISON_ALWAYS};
  // The stencil part is enabled with a comparison that always passes and a replace operation, so
  // each covered pixel receives the reference value, while depth is written whatever was there
  // before.
  const D3D11_DEPTH_STENCIL_DESC dsDesc{1, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_ALWAYS, 1, 0xFF, 0xFF,
                                        replace, replace};
  ComPtr<ID3D11DepthStencilState> dsState;
  ASSERT_EQ(gpu_->device->CreateDepthStencilState(&dsDesc, dsState.GetAddressOf()), S_OK);
  ComPtr<ID3D11RasterizerState> raster = Rasterizer(D3D11_CULL_NONE, 0, 0);
  gpu_->context->RSSetState(raster.Get());
  // The 7 is the stencil reference that the replace operation stores.
  gpu_->context->OMSetDepthStencilState(dsState.Get(), 7);
  gpu_->context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  gpu_->context->VSSetShader(vs.Get(), nullptr, 0);
  gpu_->context->PSSetShader(ps.Get(), nullptr, 0);
  // One buffer carries rectangle, colour and depth, so it goes to slot 1 of both stages.
  gpu_->context->VSSetConstantBuffers(1, 1, buffer.GetAddressOf());
  gpu_->context->PSSetConstantBuffers(1, 1, buffer.GetAddressOf());
  gpu_->context->Draw(4, 0);

  const std::vector<std::uint32_t> colour = gpu_->Read(target_.Get());
  D3D11_TEXTURE2D_DESC desc;
  depth->GetDesc(&desc);
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ComPtr<ID3D11Texture2D> staging;
  ASSERT_EQ(gpu_->device->CreateTexture2D(&desc, nullptr, staging.GetAddressOf()), S_OK);
  gpu_->context->CopyResource(staging.Get(), depth.Get());
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(gpu_->context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  for (UINT y = 0; y < 4; ++y) {
    for (UINT x = 0; x < 4; ++x) {
      const bool inside = x < 2 && y < 2;
      std::uint32_t ds;
      // Rows in the mapping may be padded, so each starts at a multiple of RowPitch and not of 16
      // bytes.
      std::memcpy(&ds, static_cast<const std::uint8_t*>(mapped.pData) + y * mapped.RowPitch + x * 4, 4);
      EXPECT_EQ(Pixel(colour, x, y), inside ? kGreen : kBlack) << x << "," << y;
      // Inside, 0.25 * 0xFFFFFF is about 4194304; outside, the 1.0 from the earlier depth clear
      // must be intact. The tolerance of 2 allows for rounding to 24 bits.
      EXPECT_NEAR(static_cast<double>(ds & 0xFFFFFF), (inside ? 0.25 : 1.0) * 0xFFFFFF, 2.0) << x << "," << y;
      EXPECT_EQ(ds >> 24, inside ? 7u : 0u) << x << "," << y;
    }
  }
  gpu_->context->Unmap(staging.Get(), 0);
}

TEST_F(D3D11ContextTest, AResourceBoundAsTargetIsNotReadAndEmptySlotsReadZero) {
  // A texture bound for output cannot also be read: binding it as a target empties the
  // resource slot, and binding it as a resource while it is a target binds nothing.
  ComPtr<ID3D11RenderTargetView> sourceView;
  ComPtr<ID3D11ShaderResourceView> sourceResource;
  ComPtr<ID3D11Texture2D> source = gpu_->MakeTarget(4, 4, &sourceView, &sourceResource);
  const float white[4] = {1, 1, 1, 1};
  gpu_->context->ClearRenderTargetView(sourceView.Get(), white);
  // The added half alpha separates an empty slot from a draw that never happened: the cleared
  // target has alpha 255, while a draw reading zero leaves 128. Reading the white source would
  // give white.
  const char* sampleSlot4 = R"(#version 450
layout(binding = 4) uniform sampler2D tex;
layout(location = 0) out vec4 target;
void main() { target = texture(tex, vec2(0.5)) + vec4(0.0, 0.0, 0.0, 0.5); }
)";
  // Round 0 binds the resource first and then the target, round 1 the other way about. Both must
  // end with the slot empty.
  for (int order = 0; order < 2; ++order) {
    MakeTarget(4);
    ID3D11ShaderResourceView* resource = sourceResource.Get();
    ID3D11RenderTargetView* targets[2] = {view_.Get(), sourceView.Get()};
    if (order == 0) {
      gpu_->context->PSSetShaderResources(4, 1, &resource);
      // The source is the second target. The shader writes only location 0, so the result is read
      // from the first.
      gpu_->context->OMSetRenderTargets(2, targets, nullptr);
    } else {
      gpu_->context->OMSetRenderTargets(2, targets, nullptr);
      gpu_->context->PSSetShaderResources(4, 1, &resource);
    }
    DrawColored({{-1, 3, 0, kRed}, {3, -1, 0, kRed}, {-1, -1, 0, kRed}}, sampleSlot4);
    // An empty slot reads (0, 0, 0, 0): only the added half alpha remains.
    EXPECT_TRUE(Near(gpu_->Read(target_.Get())[5], Rgba(0, 0, 0, 128), 1)) << "order " << order;
  }
}

}  // namespace
