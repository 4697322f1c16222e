/*
 * Draws small 16 x 16 scenes with the draw path's vertex and pixel shaders and compares the pixels
 * read back with a reference evaluated in plain C++. A test starts from BaseConstants, changes the
 * words it is about, builds vertices whose screen positions are known in advance, and hands them
 * to ExpectPoints or directly to Draw. Dots turns a vertex into a triangle over one pixel, so one
 * pixel answers for one vertex. The device, shaders, constant buffer and target are created once
 * for the suite; Draw clears the target and refills the constants on each call. The tests of the
 * fog constants and of colour unpacking need no device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <set>
#include <vector>

#include "render/xd3d/D3D11DrawShaders.h"
#include "tests/platform/TestDevice.h"
#include "tests/render/DrawShaderReference.h"

namespace {

using namespace zov::testing;
using namespace zov::render::xd3d;

// Width and height of the target in pixels. Sixteen also matches the sixteen vertices of
// ColoredRow, so vertex i lands in column i and pixels[i] is its result.
constexpr UINT kSize = 16;
// The background, with four different channels. A pixel that still holds this value counts as not
// drawn or discarded, so a test's own colours should stay away from it.
constexpr std::uint32_t kClear = Rgba(10, 20, 30, 40);

// Texture-stage argument codes and modifiers.
constexpr int kDiffuse = 0, kCurrent = 1, kTexture = 2, kFactor = 3, kSpecular = 4, kTemp = 5;
// Modifiers are or-ed onto an argument code, as in kTexture | kReplicate = 0x22; they occupy bits
// above the codes 0 to 5, so the two never overlap.
constexpr int kComplement = 0x10, kReplicate = 0x20;

void Identity(float m[4][4]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
  }
}

// Copies exactly four floats, so d must point at four writable ones: a whole constant row, a
// matrix row or a vertex attribute.
void Set(float* d, const F4& v) { std::memcpy(d, v.data(), sizeof(float) * 4); }

// Pixels per eye-space unit of the grid projection: vertices a pixel apart are nearly at
// the same eye point, so the corners of a one-pixel triangle light alike.
constexpr float kPixelsPerUnit = 1024;

// An orthographic projection under which eye point (x0 + col / kPixelsPerUnit,
// y0 + row / kPixelsPerUnit, z) lands on the centre of pixel (col, row) once the draw's
// offset (0.53125, with ssOffset (0, 0, 1, 1)) is added; eye z in (-512, 512) maps to
// depth 0..1.
void GridProjection(float m[4][4], float x0 = 0, float y0 = 0) {
  // With kSize 16 the scale is 2 / 16 * 1024 = 128, so one pixel (1/1024 unit) is 0.125 in clip
  // space, a sixteenth of its width of 2. The shift takes back 1/32 pixel: column 5 arrives at
  // 4.96875, and adding the offset 0.53125 gives the centre 5.5.
  const float scale = 2.0f / kSize * kPixelsPerUnit, shift = 0.03125f * 2.0f / kSize;
  std::memset(m, 0, sizeof(float) * 16);
  m[0][0] = scale;
  m[1][1] = -scale;
  m[2][2] = 1.0f / 1024;
  // Vectors are rows multiplied from the left, so the translation sits in row 3. The y signs are
  // the opposite of the x signs because clip y points up while pixel rows count down.
  m[3][0] = -1 - shift - x0 * scale;
  m[3][1] = 1 + shift + y0 * scale;
  m[3][2] = 0.5f;
  m[3][3] = 1;
}

// Stages disabled, identity transforms, the grid projection, full viewport, and the
// screen-space offset the draw path gives a target at scale 1.
DrawConstants BaseConstants(bool pretransformed) {
  // Starts from all zeros, so lighting, alpha test, specular add and fog stay off until a test
  // sets their words.
  DrawConstants c{};
  Identity(c.world);
  Identity(c.view);
  GridProjection(c.proj);
  for (auto& m : c.texm) Identity(m);
  Set(c.vp, {0, 0, kSize, kSize});
  Set(c.ssOffset, {0, 0, 1, 1});
  // The last word marks screen-space vertices; Dots reads it to decide how to place its corners.
  // Words 1 and 2 say that the vertices carry colours, and the lighting test clears them together.
  Set(c.misc2, {pretransformed ? 0.0f : 1.0f, 1, 1, pretransformed ? 1.0f : 0.0f});
  Set(c.tfactor, {0.3f, 0.6f, 0.9f, 0.4f});
  // Operation 1 is a disabled stage. Each stage starts out reading its own texture coordinate set,
  // writing to the current register, with its texture flag on and a coordinate set of two floats,
  // so a test only has to fill in operations and arguments.
  for (int s = 0; s < 4; ++s) {
    c.colorOp[s][0] = 1;
    c.alphaOp[s][0] = 1;
    c.tci[s][0] = s;
    c.stageMisc[s][0] = kCurrent;
    c.stageMisc[s][1] = 1;
    c.stageMisc[s][2] = 2;
    Set(c.texScale[s], {1, 1, 0, 0});
  }
  return c;
}

// Spreads i and salt over the four channels in whole steps of 1/255, so the value survives a trip
// through an 8-bit target. For i = 1 and salt 0 the steps are 37, 141, 253 and 36. The arguments
// must not be negative, since % would then give negative colours.
F4 Color(int i, int salt) {
  return {static_cast<float>((i * 37 + salt) % 256) / 255, static_cast<float>((i * 91 + 50 + salt) % 256) / 255,
          static_cast<float>((i * 53 + 200 + salt * 3) % 256) / 255,
          static_cast<float>((i * 29 + 7 + salt) % 256) / 255};
}

// A pre-transformed vertex at the centre of pixel (col, row).
DrawVertex ScreenVertex(int col, int row) {
  // The subtracted 1/32 and the draw's offset of 0.53125 add up to half a pixel: column 3 is
  // stored as 2.96875 and lands at 3.5. This holds for ssOffset (0, 0, 1, 1); a test with another
  // offset has to place its vertices itself.
  DrawVertex v{};
  Set(v.position, {col - 0.03125f, row - 0.03125f, 0.5f, 1});
  return v;
}

// Sixteen pre-transformed points along the top row, with varied colours and each texture
// set pointing at a different texel centre of a 4 x 4 texture.
std::vector<DrawVertex> ColoredRow() {
  std::vector<DrawVertex> vertices;
  for (int i = 0; i < 16; ++i) {
    DrawVertex v = ScreenVertex(i, 0);
    Set(v.diffuse, Color(i, 0));
    Set(v.specular, Color(i, 101));
    for (int s = 0; s < 4; ++s) {
      // For vertex 3 and set 1 this is 3 * 2 + 1 = 7, that is texel column 3 of row 1, with
      // coordinates 3.5 / 4 and 1.5 / 4. Aiming at centres keeps point sampling clear of the edges
      // between texels.
      const int texel = (i * (s + 1) + s) % 16;
      Set(v.texCoords[s], {((texel % 4) + 0.5f) / 4, ((texel / 4) + 0.5f) / 4, 0, 0});
    }
    vertices.push_back(v);
  }
  return vertices;
}

// Builds a texture whose texels follow from position and salt, so that a wrong texel or a wrong
// stage's texture shows up as a wrong colour. Texels are appended row by row, the order that Draw
// uploads with a pitch of width * 4 bytes.
RefTexture Pattern(int width, int height, int salt) {
  RefTexture t{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The mask wraps out-of-range values into a byte, negative ones too: in row 5 with salt 0
      // the green is 230 - 235 = -5, which becomes 251.
      t.texels.push_back(Rgba((x * 61 + salt * 13 + 20) & 255, (230 - y * 47 + salt * 29) & 255,
                              (x * y * 37 + 90 + salt * 7) & 255, (30 + 15 * (x + 4 * y) + salt * 11) & 255));
    }
  }
  return t;
}

// Solves p x M = q for p, with M invertible (Gauss-Jordan on the transpose).
F4 SolveRow(const float m[4][4], const F4& q) {
  // Works on the transpose in double precision, with q as the fifth column, because p x M = q is
  // the same system as transpose(M) x p = q written in columns.
  double a[4][5];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) a[r][c] = m[c][r];
    a[r][4] = q[r];
  }
  for (int col = 0; col < 4; ++col) {
    // Taking the largest remaining entry as pivot is needed, not just more exact: the lighting
    // test's quarter turn and the position test's swapped axes put zeros on the diagonal, and
    // dividing by them would fail.
    int pivot = col;
    for (int r = col + 1; r < 4; ++r) {
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    }
    for (int c = 0; c < 5; ++c) std::swap(a[col][c], a[pivot][c]);
    // Clears the column above and below the pivot, so only the diagonal remains and each unknown
    // is one division at the end; no back substitution follows.
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double f = a[r][col] / a[col][col];
      for (int c = 0; c < 5; ++c) a[r][c] -= f * a[col][c];
    }
  }
  return {static_cast<float>(a[0][4] / a[0][0]), static_cast<float>(a[1][4] / a[1][1]),
          static_cast<float>(a[2][4] / a[2][2]), static_cast<float>(a[3][4] / a[3][3])};
}

// A vertex whose eye position is (x, y, z) under the constants' world and view.
DrawVertex EyeVertex(const DrawConstants& c, float x, float y, float z) {
  // World comes first and view second, in the row-vector order that EyeOf follows. Solving against
  // the product lets a test choose an eye position and get the object position that leads there,
  // whatever the two matrices are, as long as the product can be inverted.
  float worldView[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) {
      worldView[r][k] = 0;
      for (int j = 0; j < 4; ++j) worldView[r][k] += c.world[r][j] * c.view[j][k];
    }
  }
  const F4 p = SolveRow(worldView, {x, y, z, 1});
  DrawVertex v{};
  // Divides by the solved w so that the stored position has w = 1, which EyeOf assumes. The
  // remaining attributes are zero; callers fill them in afterwards.
  Set(v.position, {p[0] / p[3], p[1] / p[3], p[2] / p[3], 1});
  return v;
}

// A vertex on pixel (col, row) of the grid projection made with origin (x0, y0).
DrawVertex GridVertex(const DrawConstants& c, int col, int row, float z, float x0 = 0, float y0 = 0) {
  // The origin must be the one given to GridProjection. The fog test passes (-60, 40) to both;
  // with different values the vertices would miss the target.
  return EyeVertex(c, x0 + col / kPixelsPerUnit, y0 + row / kPixelsPerUnit, z);
}

// The forward counterpart of EyeVertex: takes the object position with w = 1 through world and
// then view. It ignores the stored fourth component, so it is meant for untransformed vertices
// only.
F4 EyeOf(const DrawConstants& c, const DrawVertex& v) {
  F4 p{v.position[0], v.position[1], v.position[2], 1}, w{}, e{};
  for (int k = 0; k < 4; ++k) w[k] = p[0] * c.world[0][k] + p[1] * c.world[1][k] + p[2] * c.world[2][k] + c.world[3][k];
  for (int k = 0; k < 4; ++k)
    e[k] = w[0] * c.view[0][k] + w[1] * c.view[1][k] + w[2] * c.view[2][k] + w[3] * c.view[3][k];
  return e;
}

// Gives the pixel position of v according to the reference, viewport and screen offset included.
// Dots measures with it, and the position test checks it against the expected pixel centre.
void ScreenOf(const DrawConstants& c, const DrawVertex& v, float* x, float* y) {
  ReferenceScreen(ReferenceVertex(c, v).clip, c.vp, x, y);
}

// Each vertex as a small clockwise triangle around its screen point that covers only the
// pixel centre it sits on; the corners carry the vertex's attributes. (Point lists draw
// nothing through the layer on llvmpipe, and a triangle also runs the attributes through
// interpolation.)
using DotCorners = float[3][2];
// The long edge runs where the two offsets add up to 0.2, so the pixel centre at (0, 0) is inside,
// while the neighbours one pixel to the right or below lie beyond the 0.6 corners.
constexpr DotCorners kLooseDot = {{-0.4f, -0.4f}, {0.6f, -0.4f}, {-0.4f, 0.6f}};
// Right and bottom edges 1/64 pixel past the vertex: a vertex that lands even 1/32 pixel
// up or left of a pixel centre no longer covers it.
constexpr DotCorners kTightDot = {{1 / 64.0f, -0.4f}, {1 / 64.0f, 1 / 64.0f}, {-0.4f, 1 / 64.0f}};

// Returns three corners for each vertex, in the same order, ready for a triangle list. Screen
// vertices are shifted directly in pixels. For others the shift is first converted to eye units,
// so that the corners still pass through world, view and projection in the shader.
std::vector<DrawVertex> Dots(const DrawConstants& c, const std::vector<DrawVertex>& vertices,
                             const DotCorners& corners = kLooseDot) {
  std::vector<DrawVertex> out;
  for (const DrawVertex& v : vertices) {
    // For screen vertices the position is already in pixels, so the corner offsets are added as
    // they are; depth, rhw and the other attributes are the same at all three corners.
    if (c.misc2[3] > 0.5f) {
      for (const auto& corner : corners) {
        DrawVertex d = v;
        d.position[0] += corner[0];
        d.position[1] += corner[1];
        out.push_back(d);
      }
      continue;
    }
    // Pixels per eye unit along x and y at the vertex, then the corners in eye space.
    const F4 eye = EyeOf(c, v);
    float x = 0, y = 0, xs = 0, ys = 0;
    ScreenOf(c, v, &x, &y);
    // The probe distance grows with depth, because under a perspective projection the same eye
    // distance covers fewer pixels further away. At a fixed eye z these projections are linear in
    // x and y, so the measured slope also holds for the tiny corner offsets.
    const float step = 1e-3f * (std::fabs(eye[2]) + 1);
    DrawVertex probe = EyeVertex(c, eye[0] + step, eye[1], eye[2]);
    ScreenOf(c, probe, &xs, &ys);
    const float dx = (xs - x) / step;
    probe = EyeVertex(c, eye[0], eye[1] + step, eye[2]);
    ScreenOf(c, probe, &xs, &ys);
    const float dy = (ys - y) / step;
    for (const auto& corner : corners) {
      // Dividing by the signed slopes keeps the triangle clockwise on screen. With the grid
      // projection both slopes are about 1024; in the position test's perspective cases eye y
      // points up, dy is negative, and the corners swap sides in eye space to match.
      DrawVertex d = EyeVertex(c, eye[0] + corner[0] / dx, eye[1] + corner[1] / dy, eye[2]);
      // EyeVertex zeroes everything but the position, so the rest of the original is copied from
      // normal to the end of the struct. This relies on the position being the only data in front
      // of normal; an attribute placed before it would be lost.
      std::memcpy(d.normal, v.normal, sizeof(DrawVertex) - offsetof(DrawVertex, normal));
      out.push_back(d);
    }
  }
  return out;
}

// Compares channel by channel, as signed numbers so that 3 against 4 differs by 1 in either order.
// The default allows one step, for a value that the GPU and the reference round to different
// sides.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 1) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(static_cast<int>(Channel(a, i)) - static_cast<int>(Channel(b, i))) > tolerance) return false;
  }
  return true;
}

std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

using Textures = std::array<const RefTexture*, 4>;

class D3D11DrawShadersTest : public ::testing::Test {
 protected:
  // Everything the tests share on the GPU side. The device is declared first, so it is destroyed
  // last, after the objects created from it have been released.
  struct Gpu {
    TestDevice device;
    ComPtr<ID3D11VertexShader> vertexShader;
    ComPtr<ID3D11PixelShader> pixelShader;
    ComPtr<ID3D11InputLayout> layout;
    ComPtr<ID3D11Buffer> constants;
    ComPtr<ID3D11Texture2D> target;
    ComPtr<ID3D11RenderTargetView> targetView;
    ComPtr<ID3D11SamplerState> sampler;

    // Returns false as soon as the device fails. The single creation calls are not checked one by
    // one: a failed one leaves its pointer null, and the last line turns any null into a failure.
    bool Create() {
      if (!device.Create()) return false;
      const auto vs = DrawVertexShaderCode(), ps = DrawPixelShaderCode();
      device.device->CreateVertexShader(vs.text, vs.size, nullptr, vertexShader.GetAddressOf());
      device.device->CreatePixelShader(ps.text, ps.size, nullptr, pixelShader.GetAddressOf());
      // The layout is created against the vertex shader, because Direct3D matches the layout's
      // elements with the inputs that shader declares.
      device.device->CreateInputLayout(kDrawVertexLayout, static_cast<UINT>(std::size(kDrawVertexLayout)), vs.text,
                                       vs.size, layout.GetAddressOf());
      // A dynamic buffer, because Draw maps it with WRITE_DISCARD on each call; it holds exactly
      // one DrawConstants.
      constants = device.Buffer(D3D11_BIND_CONSTANT_BUFFER, nullptr, sizeof(DrawConstants), D3D11_USAGE_DYNAMIC);
      target = device.MakeTarget(kSize, kSize, &targetView);
      // Point filtering returns one texel unmixed, which is what makes a per-texel comparison
      // possible. Wrapping matters too: several tests use coordinates beyond 1, as the covering
      // quad does with up to 4.3 repeats across.
      const D3D11_SAMPLER_DESC desc{D3D11_FILTER_MIN_MAG_MIP_POINT,
                                    D3D11_TEXTURE_ADDRESS_WRAP,
                                    D3D11_TEXTURE_ADDRESS_WRAP,
                                    D3D11_TEXTURE_ADDRESS_WRAP,
                                    0,
                                    1,
                                    D3D11_COMPARISON_NEVER,
                                    {0, 0, 0, 0},
                                    0,
                                    D3D11_FLOAT32_MAX};
      device.device->CreateSamplerState(&desc, sampler.GetAddressOf());
      return vertexShader && pixelShader && layout && constants && target && targetView && sampler;
    }
  };

  // Runs once before the first test of the suite, so shaders are not compiled again for each test.
  // A failed creation leaves gpu_ null, which SetUp then reports in each test.
  static void SetUpTestSuite() {
    gpu_ = new Gpu;
    if (!gpu_->Create()) {
      delete gpu_;
      gpu_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete gpu_;
    gpu_ = nullptr;
  }
  // A fatal failure in SetUp makes gtest skip the test body, so the tests can use gpu_ without
  // checking it.
  void SetUp() override { ASSERT_NE(gpu_, nullptr) << "no offscreen OpenGL 4.5 device, or the draw shaders failed"; }

  // Fills the constant buffer and the vertex buffer as the draw path does, draws once over
  // a target cleared to kClear and reads the target back.
  static std::vector<std::uint32_t> Draw(const DrawConstants& constants, const std::vector<DrawVertex>& vertices,
                                         D3D11_PRIMITIVE_TOPOLOGY topology, const Textures& textures = {},
                                         ID3D11BlendState* blend = nullptr, const float* blendFactor = nullptr,
                                         const D3D11_VIEWPORT* viewport = nullptr,
                                         ID3D11PixelShader* pixelShader = nullptr) {
    TestDevice& d = gpu_->device;
    const F4 clear = FromTexel(kClear);
    d.context->ClearRenderTargetView(gpu_->targetView.Get(), clear.data());
    d.BindTarget(gpu_->targetView.Get(), kSize, kSize);
    // Set after BindTarget, so that a viewport given by the caller is the one in force for the
    // draw.
    if (viewport) d.context->RSSetViewports(1, viewport);

    D3D11_MAPPED_SUBRESOURCE mapped;
    // Discarding drops the previous contents, so the whole struct has to be written, not just the
    // changed words. On failure the result is an empty vector, which callers detect by comparing
    // its size with kSize * kSize.
    if (FAILED(d.context->Map(gpu_->constants.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return {};
    std::memcpy(mapped.pData, &constants, sizeof constants);
    d.context->Unmap(gpu_->constants.Get(), 0);
    ComPtr<ID3D11Buffer> vertexBuffer =
        d.Buffer(D3D11_BIND_VERTEX_BUFFER, vertices.data(), static_cast<UINT>(vertices.size() * sizeof(DrawVertex)));

    ComPtr<ID3D11ShaderResourceView> views[4];
    ID3D11SamplerState* samplers[4];
    for (int s = 0; s < 4; ++s) {
      samplers[s] = gpu_->sampler.Get();
      // The sampler is bound for all four stages, but a stage without a texture keeps a null view.
      // Binding all four views below also removes textures left from an earlier draw.
      if (!textures[s]) continue;
      const RefTexture& t = *textures[s];
      const D3D11_TEXTURE2D_DESC desc{
          static_cast<UINT>(t.width), static_cast<UINT>(t.height), 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0},
          D3D11_USAGE_IMMUTABLE,      D3D11_BIND_SHADER_RESOURCE,  0, 0};
      const D3D11_SUBRESOURCE_DATA data{t.texels.data(), static_cast<UINT>(t.width * 4), 0};
      // The texture pointer goes out of scope at the end of this pass; the view holds its own
      // reference, so the texture lives as long as the view does.
      ComPtr<ID3D11Texture2D> texture;
      d.device->CreateTexture2D(&desc, &data, texture.GetAddressOf());
      d.device->CreateShaderResourceView(texture.Get(), nullptr, views[s].GetAddressOf());
    }
    ID3D11ShaderResourceView* viewPointers[4] = {views[0].Get(), views[1].Get(), views[2].Get(), views[3].Get()};

    ID3D11Buffer* buffers[] = {vertexBuffer.Get()};
    const UINT stride = sizeof(DrawVertex), offset = 0;
    ID3D11Buffer* constantBuffers[] = {gpu_->constants.Get()};
    d.context->IASetInputLayout(gpu_->layout.Get());
    d.context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
    d.context->IASetPrimitiveTopology(topology);
    d.context->VSSetShader(gpu_->vertexShader.Get(), nullptr, 0);
    // A given pixel shader replaces the general one for this draw only. The vertex shader,
    // constants and textures stay the same, which lets the variant test blame any difference on
    // the pixel shader.
    d.context->PSSetShader(pixelShader != nullptr ? pixelShader : gpu_->pixelShader.Get(), nullptr, 0);
    d.context->VSSetConstantBuffers(0, 1, constantBuffers);
    d.context->PSSetConstantBuffers(0, 1, constantBuffers);
    d.context->PSSetShaderResources(0, 4, viewPointers);
    d.context->PSSetSamplers(0, 4, samplers);
    if (blend) d.context->OMSetBlendState(blend, blendFactor, D3D11_DEFAULT_SAMPLE_MASK);
    d.context->Draw(static_cast<UINT>(vertices.size()), 0);
    return d.Read(gpu_->target.Get());
  }

  // Draws each vertex as a one-pixel triangle (see Dots) and checks each pixel
  // against the reference within one unit per channel; a discarded point leaves kClear.
  static void ExpectPoints(const std::string& label, const DrawConstants& c, const std::vector<DrawVertex>& vertices,
                           const Textures& textures = {}) {
    const std::vector<std::uint32_t> pixels =
        Draw(c, Dots(c, vertices), D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, textures);
    // Stops this check when Draw could not map the constants and returned nothing; the indexing
    // below needs all 256 pixels.
    ASSERT_EQ(pixels.size(), kSize * kSize);
    std::size_t onEdge = 0;  // samples too near a texel edge to tell which texel is right
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      const RefVertexOut out = ReferenceVertex(c, vertices[i]);
      float x = 0, y = 0;
      ReferenceScreen(out.clip, c.vp, &x, &y);
      const float fx = x - std::floor(x), fy = y - std::floor(y);
      // Checks the test's own setup before the shader's output: the vertex must be on the target
      // and within a tenth of a pixel of a centre, or its triangle could cover a neighbour.
      // Callers must also give each vertex its own pixel, since a later triangle would draw over
      // an earlier one.
      ASSERT_TRUE(x >= 0 && y >= 0 && x < kSize && y < kSize && fx > 0.4f && fx < 0.6f && fy > 0.4f && fy < 0.6f)
          << label << ": vertex " << i << " lands at " << x << ", " << y;
      const RefPixel expected = ReferencePixel(c, out, textures);
      // At a texel edge the smallest rounding difference selects another texel, so neither answer
      // would be wrong; such samples are counted and left out.
      if (expected.onTexelEdge) {
        ++onEdge;
        continue;
      }
      const std::uint32_t want = expected.discarded ? kClear : ToTexel(expected.color);
      // Truncation gives the column and row, and rows follow each other in memory: a vertex at
      // (3.5, 2.5) reads pixel 2 * 16 + 3 = 35.
      const std::uint32_t got = pixels[static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)];
      EXPECT_TRUE(Near(got, want)) << label << ": vertex " << i << " gave " << Hex(got) << ", reference " << Hex(want);
    }
    // At most one sample in eight may be left out, 2 of 16 or 6 of 48. Without this limit a case
    // whose coordinates all fell on edges would pass without comparing anything.
    EXPECT_LE(onEdge * 8, vertices.size()) << label << ": too many samples on texel edges";
  }

  // Owned by the suite: set before the first test, deleted after the last, and null if creation
  // failed.
  static Gpu* gpu_;
};

D3D11DrawShadersTest::Gpu* D3D11DrawShadersTest::gpu_ = nullptr;

// One texture stage as the cases write it: operation, argument 1, argument 2, argument 0, first
// for colour and then for alpha. The defaults suit a plain stage that writes the current register
// and has a texture, so most cases list just the eight numbers. An unused argument is written 0,
// which is also the code for diffuse.
struct StageRow {
  int colorOp, c1, c2, c0;
  int alphaOp, b1, b2, b0;
  int result = kCurrent;
  int hasTexture = 1;
  bool yuv = false;
};

// A named list of stages, starting at stage 0. It must not hold more than four, the number of
// stages in the constants.
struct StageCase {
  std::string name;
  std::vector<StageRow> stages;
};

// Every operation on colour and alpha, the argument modifiers, and stages chained.
std::vector<StageCase> StageCases() {
  std::vector<StageCase> cases;
  // Every operation code on both colour and alpha: texture, diffuse, texture factor.
  for (int op = 0; op <= 26; ++op) {
    cases.push_back({"op " + std::to_string(op), {{op, kTexture, kDiffuse, kFactor, op, kTexture, kDiffuse, kFactor}}});
  }
  cases.push_back({"alpha disabled keeps current alpha", {{2, kTexture, 0, 0, 1, kTexture, 0, 0}}});
  cases.push_back({"replicate and complement",
                   {{4, kTexture | kReplicate, kDiffuse | kComplement, 0, 4, kTexture | kComplement, kDiffuse, 0}}});
  cases.push_back(
      {"complemented argument 1 alpha", {{18, kTexture | kComplement, kDiffuse, 0, 18, kTexture, kDiffuse, 0}}});
  cases.push_back({"replicated complemented argument 1",
                   {{20, kDiffuse | kComplement | kReplicate, kTexture, 0, 20, kFactor, kTexture, 0}}});
  cases.push_back({"premodulate-style ops over specular", {{19, kSpecular, kTexture, 0, 19, kSpecular, kTexture, 0}}});
  cases.push_back({"inverse colour over the factor", {{21, kFactor | kComplement, kDiffuse, 0, 21, kFactor, 0, 0}}});
  cases.push_back({"temp reads zero before it is written", {{7, kTemp, kDiffuse, 0, 7, kTemp, kDiffuse, 0}}});
  // The texture is bound all the same; only the last value, the texture flag, is 0. The case
  // therefore tells whether the shader goes by the flag and not by what is in the slot.
  cases.push_back({"stage without a texture flag reads (0, 0, 0, 1)",
                   {{7, kTexture, kDiffuse, 0, 7, kTexture, kDiffuse, 0, kCurrent, 0}}});
  // Stage 0 leaves its result in temp and stage 1 in current, so both registers hold different
  // values when stage 2 combines them. Stage 3 then reads all three colour arguments.
  cases.push_back({"stages chain through temp and current",
                   {{4, kTexture, kDiffuse, 0, 2, kTexture, 0, 0, kTemp},
                    {2, kTexture, 0, 0, 4, kTexture, kCurrent, 0},
                    {11, kCurrent, kTemp, 0, 7, kCurrent, kTemp, 0},
                    {24, kTexture, kCurrent, kSpecular, 13, kTexture, kSpecular, 0}}});
  // Stage 1 disables colour but still names an alpha operation, and both it and stage 2 would
  // bring in the texture factor. If either ran, the factor (0.3, 0.6, 0.9, 0.4) would show in the
  // result.
  cases.push_back({"a disabled stage stops the later ones",
                   {{4, kTexture, kDiffuse, 0, 4, kTexture, kDiffuse, 0},
                    {1, 0, 0, 0, 2, kFactor, 0, 0},
                    {2, kFactor, 0, 0, 2, kFactor, 0, 0}}});
  cases.push_back({"current alpha blends at stage 1",
                   {{2, kTexture, 0, 0, 2, kTexture, 0, 0}, {13, kFactor, kDiffuse, 0, 13, kFactor, kDiffuse, 0}}});
  cases.push_back({"dot product of two textures",
                   {{2, kTexture, 0, 0, 2, kTexture, 0, 0}, {22, kTexture, kCurrent, 0, 22, kTexture, kCurrent, 0}}});
  return cases;
}

// Writes the rows into the constants from stage 0 on. Stages beyond the list keep what they had,
// so the constants should come fresh from BaseConstants, where these stages are disabled.
void SetStages(DrawConstants& c, const std::vector<StageRow>& stages) {
  for (std::size_t s = 0; s < stages.size(); ++s) {
    const StageRow& row = stages[s];
    // The order in the constants is operation, argument 1, argument 2, argument 0; the copies
    // below fill all four words of a stage at once.
    const std::int32_t color[4] = {row.colorOp, row.c1, row.c2, row.c0};
    const std::int32_t alpha[4] = {row.alphaOp, row.b1, row.b2, row.b0};
    std::memcpy(c.colorOp[s], color, sizeof color);
    std::memcpy(c.alphaOp[s], alpha, sizeof alpha);
    c.stageMisc[s][0] = row.result;
    c.stageMisc[s][1] = row.hasTexture;
    // The third scale word switches the conversion from YUV for this stage; the scale factors in
    // the first two words are left alone.
    c.texScale[s][2] = row.yuv ? 1.0f : 0.0f;
  }
}

TEST_F(D3D11DrawShadersTest, StageOperationsMatchTheReference) {
  const std::vector<StageCase> cases = StageCases();
  const RefTexture textures[4] = {Pattern(4, 4, 0), Pattern(4, 4, 1), Pattern(4, 4, 2), Pattern(4, 4, 3)};
  const Textures bound = {&textures[0], &textures[1], &textures[2], &textures[3]};
  const std::vector<DrawVertex> vertices = ColoredRow();
  for (const StageCase& test : cases) {
    // Built anew for each case, so that a case with one stage does not inherit later stages from
    // the one before.
    DrawConstants c = BaseConstants(true);
    SetStages(c, test.stages);
    ExpectPoints(test.name, c, vertices, bound);
  }
}

TEST_F(D3D11DrawShadersTest, StageZeroDisabledGivesTheDiffuseThenSpecularAndFog) {
  DrawConstants c = BaseConstants(true);
  const std::vector<DrawVertex> vertices = ColoredRow();
  const std::vector<std::uint32_t> pixels = Draw(c, Dots(c, vertices), D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  // Sixteen vertices on row 0, so the pixel index is the vertex index. With stage 0 disabled the
  // diffuse colour should come through unchanged, up to one step of rounding.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(Near(pixels[i], ToTexel(Color(i, 0)))) << i;

  // Screen vertices are never lit, whatever the lighting flag says.
  c.misc0[1] = 1;
  const std::vector<std::uint32_t> unlit = Draw(c, Dots(c, vertices), D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(Near(unlit[i], ToTexel(Color(i, 0)))) << i;

  c.misc3[0] = 1;  // specular add
  c.misc3[2] = 1;  // fog from the specular alpha
  // Table mode 0 means that fog does not come from distance; the shader then takes it from the
  // vertex, here the specular alpha, which differs from vertex to vertex.
  SetDrawFog(c, 0, 0, 0, 0, false);
  Set(c.fogColor, {0.2f, 0.5f, 0.8f, 1});
  ExpectPoints("specular and vertex fog", c, vertices);
}

TEST_F(D3D11DrawShadersTest, AlphaTestFunctionsCompareWholeSteps) {
  // Values on both sides of the references below, including both ends of the range. 0.5 is the one
  // value between two steps: 0.5 * 255 = 127.5, which must count as 128.
  const float alphas[] = {
      0, 3 / 255.0f, 126 / 255.0f, 127 / 255.0f, 0.5f, 128 / 255.0f, 129 / 255.0f, 200 / 255.0f, 254 / 255.0f, 1};
  std::vector<DrawVertex> vertices;
  for (int i = 0; i < 10; ++i) {
    DrawVertex v = ScreenVertex(i, 3);
    Set(v.diffuse, {0.25f, 0.5f, 0.75f, alphas[i]});
    vertices.push_back(v);
  }
  for (int function = 0; function < 8; ++function) {
    for (int ref : {0, 3, 127, 128, 200, 255}) {
      DrawConstants c = BaseConstants(true);
      // The words are enable, function, reference and the flat shading flag. The reference is
      // passed as a fraction, so the shader has to get back to whole steps before comparing.
      Set(c.alphaTest, {1, static_cast<float>(function), static_cast<float>(ref) / 255.0f, 0});
      ExpectPoints("function " + std::to_string(function) + " ref " + std::to_string(ref), c, vertices);
    }
  }

  // 0.5 rounds to step 128, which is not greater than 128; step 127 equals reference 127
  // although 127 x (1/255) and 127 / 255 are different floats.
  DrawConstants c = BaseConstants(true);
  Set(c.alphaTest, {1, 4, 128 / 255.0f, 0});
  // Row 3, column 4 is the vertex with alpha 0.5, and column 3 below is the one with 127 / 255.
  // These two checks do not go through the reference, so an error that the reference shared with
  // the shader would still be found.
  EXPECT_EQ(Draw(c, Dots(c, vertices), D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST)[3 * kSize + 4], kClear);
  Set(c.alphaTest, {1, 2, 127 / 255.0f, 0});
  EXPECT_NE(Draw(c, Dots(c, vertices), D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST)[3 * kSize + 3], kClear);
}

TEST_F(D3D11DrawShadersTest, FogModesMatchTheReference) {
  struct FogCase {
    const char* name;
    std::uint32_t tableMode;
    float start, end, density;
    bool range;
    bool lighting = false;
  };
  const FogCase cases[] = {
      {"linear", 3, 50, 300, 0, false},
      {"linear range", 3, 50, 300, 0, true},
      {"linear, start = end", 3, 120, 120, 0, false},
      {"exp", 1, 0, 0, 0.01f, false},
      {"exp range", 1, 0, 0, 0.01f, true},
      {"exp2", 2, 0, 0, 0.006f, false},
      {"exp2 range", 2, 0, 0, 0.006f, true},
      {"vertex fog from specular alpha", 0, 0, 0, 0, false},
      {"vertex fog under lighting (specular alpha 0)", 0, 0, 0, 0, false, true},
  };
  for (const FogCase& test : cases) {
    for (bool specularAdd : {false, true}) {
      DrawConstants c = BaseConstants(false);
      // Moving the origin far off the axis separates depth from distance. At z = 0 the distance is
      // already about sqrt(60 * 60 + 40 * 40) = 72, so a shader that confused range fog with depth
      // fog would be well off.
      GridProjection(c.proj, -60, 40);
      c.misc2[0] = 0;
      c.misc3[0] = specularAdd ? 1.0f : 0.0f;
      c.misc3[2] = 1;
      c.misc0[1] = test.lighting ? 1.0f : 0.0f;
      Set(c.matDiffuse, {0.9f, 0.7f, 0.5f, 1});
      Set(c.fogColor, {0.2f, 0.5f, 0.8f, 1});
      SetDrawFog(c, test.tableMode, test.start, test.end, test.density, test.range);
      std::vector<DrawVertex> vertices;
      for (int i = 0; i < 32; ++i) {
        // Two rows of sixteen, on pixel rows 0 and 2. Depth runs from -20 to 383, from behind the
        // eye to past the linear end of 300, and stays inside the (-512, 512) that the grid
        // projection can show.
        DrawVertex v = GridVertex(c, i % 16, 2 * (i / 16), -20.0f + 13.0f * i, -60, 40);
        Set(v.diffuse, Color(i, 3));
        Set(v.specular, Color(i, 77));
        vertices.push_back(v);
      }
      ExpectPoints(std::string(test.name) + (specularAdd ? " with specular" : ""), c, vertices);
    }
  }
}

// The fog constants turn the shader's exp2 forms into the textbook curves.
TEST(DrawFogConstants, GiveTheStandardFogCurves) {
  for (bool range : {false, true}) {
    for (std::uint32_t mode : {1u, 2u, 3u}) {
      DrawConstants c = BaseConstants(false);
      c.misc3[2] = 1;
      const float start = 30, end = 250, density = 0.0125f;
      SetDrawFog(c, mode, start, end, density, range);
      // The last fog word selects the distance: 1 for the length of the eye vector, 2 for eye
      // depth, and 0 for fog from the vertex, as checked further down.
      EXPECT_EQ(c.fogParams[3], range ? 1.0f : 2.0f);
      for (float z = 0; z < 400; z += 7.5f) {
        DrawVertex v{};
        // With x = 3 and y = -4 the squared distance is 25 + z * z, the term used below. World and
        // view are identities here, so the position is also the eye position.
        Set(v.position, {3, -4, z, 1});
        const double d = range ? std::sqrt(25.0 + double{z} * z) : z;
        // At depth 120 the product with the density is 1.5, giving exp(-1.5) = 0.223, exp(-2.25) =
        // 0.105 and, for linear fog, 130 / 220 = 0.591. Linear values are compared without
        // clamping: at depth 0 the expected fog is 250 / 220, above 1.
        const double want = mode == 1   ? std::exp(-density * d)
                            : mode == 2 ? std::exp(-(density * d) * (density * d))
                                        : (end - d) / (end - start);
        EXPECT_NEAR(ReferenceVertex(c, v).fog, want, 2e-4) << "mode " << mode << " z " << z;
      }
    }
  }
  DrawConstants c{};
  SetDrawFog(c, 3, 80, 80, 0, false);
  // Equal start and end give a very steep slope in place of a division by zero: 80 * 8192 + 1 -
  // 8192 * d is 1 at d = 80 and reaches 0 only 1/8192 further on, close to a step.
  EXPECT_EQ(c.fogParams[1], -8192.0f);
  EXPECT_EQ(c.fogParams[0], static_cast<float>(80.0 * 8192 + 1));
  // The same constants are used again, so mode 0 has to overwrite what linear fog left there, and
  // it must ignore the start, end, density and range passed along.
  SetDrawFog(c, 0, 1, 2, 3, true);
  EXPECT_EQ(c.fogParams[0], 1.0f);
  EXPECT_EQ(c.fogParams[1], 1.0f);
  EXPECT_EQ(c.fogParams[3], 0.0f);
  EXPECT_EQ(c.misc3[3], 0.0f);
}

TEST(DrawConstantsPacking, UnpacksXboxColorsAsRgba) {
  float rgba[4];
  UnpackDrawColor(0x80FF0000u, rgba);
  // Alpha is in the top byte, then red, green and blue: 0x80 gives 128 / 255 for alpha. The second
  // value has four different bytes, so any two swapped channels would show.
  EXPECT_EQ((F4{rgba[0], rgba[1], rgba[2], rgba[3]}), (F4{1, 0, 0, 128 / 255.0f}));
  UnpackDrawColor(0x01020304u, rgba);
  EXPECT_EQ((F4{rgba[0], rgba[1], rgba[2], rgba[3]}), (F4{2 / 255.0f, 3 / 255.0f, 4 / 255.0f, 1 / 255.0f}));
}

// Packs a light the way the shader reads it. The type (1 point, 2 spot, 3 directional) goes into
// the fourth word of the position, replacing whatever pos holds there. The fourth word of dir is
// the range, and that of att the spot's falloff exponent.
DrawLight Light(int type, const F4& diffuse, const F4& pos, const F4& dir, const F4& att = {1, 0, 0, 1},
                const F4& spot = {0, 0, 0, 0}) {
  DrawLight l{};
  Set(l.diffuse, diffuse);
  Set(l.specular, {0.9f, 0.8f, 0.6f, 1});
  Set(l.ambient, {0.05f, 0.1f, 0.15f, 1});
  Set(l.pos, {pos[0], pos[1], pos[2], static_cast<float>(type)});
  Set(l.dir, dir);
  Set(l.att, att);
  Set(l.spot, spot);
  return l;
}

TEST_F(D3D11DrawShadersTest, LightTypesMatchTheReference) {
  const float kHuge = 1e30f;
  const DrawLight directional = Light(3, {0.8f, 0.6f, 0.4f, 1}, {0, 0, 0, 0}, {0, 0, 1, 0});
  const DrawLight slanted = Light(3, {0.3f, 0.7f, 0.5f, 1}, {0, 0, 0, 0}, {1, -2, 2, 0});
  const DrawLight point = Light(1, {0.9f, 0.9f, 0.7f, 1}, {6, 4, 10, 0}, {0, 0, 0, kHuge}, {0.5f, 0.02f, 0.0005f, 0});
  const DrawLight shortRange = Light(1, {0.9f, 0.5f, 0.7f, 1}, {6, 4, 10, 0}, {0, 0, 0, 10}, {1, 0, 0, 0});
  // Full strength within 0.45 radians of the axis and nothing beyond 0.7, stored as cosines; in
  // between, the falloff exponent 2 shapes the penumbra.
  const DrawLight spot = Light(2, {1, 0.8f, 0.6f, 1}, {12, 12, -10, 0}, {0, 0, 1, kHuge}, {1, 0.01f, 0, 2},
                               {std::cos(0.45f), std::cos(0.7f), 0, 0});

  struct LightCase {
    std::string name;
    std::vector<DrawLight> lights;
    F4 misc0;  // power, (lighting), colour vertex, normalize
    F4 misc1 = {0, 0, 0, 0};
    F4 misc3 = {0, 0, 0, 0};
    float normalScale = 1;
    int lightCount = -1;  // -1: all given
    bool vertexColors = true;
  };
  const std::vector<LightCase> cases = {
      {"no lights: ambient material times ambient", {}, {0, 1, 0, 0}},
      {"directional", {directional, slanted}, {0, 1, 0, 0}},
      {"point with attenuation", {point}, {0, 1, 0, 0}},
      {"point beyond its range", {shortRange}, {0, 1, 0, 0}},
      {"spot: inside, penumbra with falloff, outside", {spot}, {0, 1, 0, 0}},
      {"specular, local viewer", {point, slanted}, {12, 1, 0, 0}, {0, 0, 0, 0}, {1, 1, 0, 0}},
      {"specular, infinite viewer", {slanted, spot}, {4, 1, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}},
      {"colour vertex sources", {point, directional}, {6, 1, 1, 0}, {1, 2, 1, 1}, {1, 1, 0, 0}},
      {"colour vertex without vertex colours", {point}, {6, 1, 1, 0}, {1, 1, 2, 2}, {1, 0, 0, 0}, 1, -1, false},
      {"unnormalized normals", {directional, point}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 2.5f},
      {"normalized normals", {directional, point}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 2.5f},
      {"eight lights",
       {point, spot, directional, slanted, shortRange, point, spot, slanted},
       {8, 1, 0, 1},
       {0, 0, 0, 0},
       {1, 1, 0, 0}},
      {"lights beyond the count are ignored",
       {directional, point, spot},
       {0, 1, 0, 0},
       {0, 0, 0, 0},
       {0, 0, 0, 0},
       1,
       1},
  };

  for (const LightCase& test : cases) {
    DrawConstants c = BaseConstants(false);
    // World turns a quarter about z and moves; view moves back: normals and positions both
    // go through them.
    std::memset(c.world, 0, sizeof c.world);
    c.world[0][1] = 1;
    c.world[1][0] = -1;
    c.world[2][2] = 1;
    c.world[3][3] = 1;
    // Replaces the whole last row, the 1 set just above included, with the translation. GridVertex
    // solves back through these matrices, so the vertices still land on their pixels.
    Set(c.world[3], {5, -3, 2, 1});
    Set(c.view[3], {-2, 4, 30, 1});
    Set(c.misc0, test.misc0);
    Set(c.misc1, test.misc1);
    Set(c.misc3, test.misc3);
    c.misc2[1] = c.misc2[2] = test.vertexColors ? 1.0f : 0.0f;
    Set(c.matDiffuse, {0.7f, 0.6f, 0.5f, 0.8f});
    Set(c.matAmbient, {0.4f, 0.5f, 0.6f, 1});
    Set(c.matSpecular, {0.9f, 0.9f, 0.9f, 1});
    Set(c.matEmissive, test.lights.empty() ? F4{0, 0, 0, 0} : F4{0.05f, 0.02f, 0, 0});
    Set(c.ambient, {0.3f, 0.2f, 0.25f, 1});
    for (std::size_t i = 0; i < test.lights.size(); ++i) c.lights[i] = test.lights[i];
    // Lights are filled in regardless of the count, so a case with three lights and a count of 1
    // shows that the shader stops at the count and not at the first empty light.
    c.lightCount[0] = test.lightCount < 0 ? static_cast<int>(test.lights.size()) : test.lightCount;

    std::vector<DrawVertex> vertices;
    for (int i = 0; i < 64; ++i) {
      // Four groups of sixteen on rows 1, 3, 5 and 7. Depth repeats every 7 vertices while columns
      // repeat every 16, so depths and normals meet in many combinations.
      const int col = i % 16, row = i / 16 * 2 + 1;
      DrawVertex v = GridVertex(c, col, row, 5.0f + 9.0f * (i % 7));
      // Object normals: (0, 0, -1) first (towards a light along +z), then a fan of others.
      const float a = 0.7f * i, tilt = -0.9f + 0.03f * i;
      float n[3] = {std::cos(a), std::sin(a), tilt};
      if (i == 0) n[0] = n[1] = 0, n[2] = -1;
      // Dividing the length by the scale makes the stored normals normalScale long: at 2.5 they
      // are too long by design, so the results with and without the normalize flag differ.
      const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / test.normalScale;
      for (int k = 0; k < 3; ++k) v.normal[k] = n[k] / length;
      Set(v.diffuse, Color(i, 5));
      Set(v.specular, Color(i, 150));
      vertices.push_back(v);
    }
    ExpectPoints(test.name, c, vertices);

    if (test.lights.empty()) {
      // The diffuse output is ambient material x ambient, alpha the material's.
      const std::vector<std::uint32_t> pixels = Draw(c, Dots(c, vertices), D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
      // Pixel 16 is column 0 of row 1, the first vertex. The products are 0.12, 0.10 and 0.15;
      // this case has its emissive colour set to zero so that nothing else adds to them.
      EXPECT_TRUE(Near(pixels[kSize], ToTexel({0.4f * 0.3f, 0.5f * 0.2f, 0.6f * 0.25f, 0.8f}))) << Hex(pixels[kSize]);
    }
  }
}

struct CoordCase {
  std::string name;
  std::array<int, 4> tci;  // set, generation, count, projected
  int setSize = 2;
  // The rows of the texture matrix, identity by default. A set is extended by a 1 after its last
  // value, so the translation is in row 1 for a one-float set, row 2 for two floats and row 3 for
  // three.
  std::array<F4, 4> texm = {F4{1, 0, 0, 0}, F4{0, 1, 0, 0}, F4{0, 0, 1, 0}, F4{0, 0, 0, 1}};
  F4 texScale = {1, 1, 0, 0};
  bool strip = false;  // a 16 x 1 texture, for coordinates whose v is always 0
};

TEST_F(D3D11DrawShadersTest, TextureCoordinatesMatchTheReference) {
  // Added as a translation to move a result away from a texel edge. In the one-float case column k
  // gives (k / 2 + 0.75) texels, so the fraction is always 0.25 or 0.75.
  const float h = 1.0f / 32;  // half a texel of the 16-texel texture
  const std::vector<CoordCase> cases = {
      {"set passes through", {0, 0, 0, 0}},
      {"set 2", {2, 0, 0, 0}},
      {"index above 3 reads set 3", {7, 0, 0, 0}},
      {"count 2, scale and translate",
       {0, 0, 2, 0},
       2,
       {F4{0.5f, 0, 0, 0}, F4{0, 0.25f, 0, 0}, F4{0.25f, 0.125f, 1, 0}, F4{0, 0, 0, 1}}},
      {"count 2 projected divides by v",
       {1, 0, 2, 1},
       2,
       {F4{0.5f, 0, 0, 0}, F4{0.3f, 2, 0, 0}, F4{0, 1, 1, 0}, F4{0, 0, 0, 1}},
       {1, 0.53f, 0, 0}},
      {"count 3 projected divides by the third",
       {1, 0, 3, 1},
       3,
       {F4{1, 0, 0, 0}, F4{0, 1, 0, 0}, F4{0, 0, 1, 0}, F4{0, 0, 1.5f, 1}}},
      {"count 4 projected divides by w", {3, 0, 4, 1}, 4},
      {"count 1 of a one-float set",
       {2, 0, 1, 0},
       1,
       {F4{0.5f, 0, 0, 0}, F4{h, 0, 0, 0}, F4{0, 0, 0, 0}, F4{0, 0, 0, 1}},
       {1, 1, 0, 0},
       true},
      {"count 3 of a three-float set",
       {1, 0, 3, 0},
       3,
       {F4{1, 0, 0, 0}, F4{0, 0.5f, 0, 0}, F4{0, 0, 1, 0}, F4{0.1f, 0.2f, 0, 1}}},
      {"normal", {0, 1, 2, 0}, 2, {F4{0.45f, 0, 0, 0}, F4{0, -0.45f, 0, 0}, F4{0, 0, 1, 0}, F4{0.5f, 0.5f, 0, 1}}},
      {"normal, untransformed", {0, 1, 0, 0}},
      {"position", {0, 2, 2, 0}, 2, {F4{0, 0, 0, 0}, F4{0, 0, 0, 0}, F4{1.0f / 16, 3.0f / 16, 0, 0}, F4{h, h, 0, 1}}},
      {"reflection", {0, 3, 2, 0}, 2, {F4{0.45f, 0, 0, 0}, F4{0, 0.45f, 0, 0}, F4{0, 0, 1, 0}, F4{0.5f, 0.5f, 0, 1}}},
      {"texel-unit coordinates scaled",
       {0, 0, 0, 0},
       2,
       {F4{1, 0, 0, 0}, F4{0, 1, 0, 0}, F4{0, 0, 1, 0}, F4{0, 0, 0, 1}},
       {1.0f / 16, 1.0f / 16, 0, 0}},
  };

  // Neighbouring texels differ by 16 in red or green, far more than the tolerance, and alpha
  // counts down from 255 to 0 without repeating, so no two texels are alike.
  RefTexture grid{16, 16, {}};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x)
      grid.texels.push_back(Rgba(x * 16 + 8, y * 16 + 8, (x * 7 + y * 3) * 8 & 255, 255 - x - 16 * y));
  }
  RefTexture strip{16, 1, {}};
  for (int x = 0; x < 16; ++x) strip.texels.push_back(Rgba(x * 16 + 3, 200 - x * 9, 90, 255 - x));

  for (const CoordCase& test : cases) {
    DrawConstants c = BaseConstants(false);
    // Copies the four words as they are: set, generation, count and projected. The other stages
    // keep their defaults and are disabled anyway.
    std::memcpy(c.tci[0], test.tci.data(), sizeof c.tci[0]);
    c.stageMisc[0][2] = test.setSize;
    for (int r = 0; r < 4; ++r) Set(c.texm[0][r], test.texm[r]);
    Set(c.texScale[0], test.texScale);
    // Operation 2 passes argument 1 through, so the pixel is the sampled texel itself and a wrong
    // coordinate is visible directly.
    c.colorOp[0][0] = c.alphaOp[0][0] = 2;
    c.colorOp[0][1] = c.alphaOp[0][1] = kTexture;
    c.misc0[3] = 1;  // generated coordinates take unit normals
    std::vector<DrawVertex> vertices;
    for (int i = 0; i < 48; ++i) {
      const int col = i % 16, row = i / 16 * 3 + 2;
      DrawVertex v = GridVertex(c, col, row, 20.0f + i);
      const float a = 0.9f * i + 0.2f;
      // Unit length by construction, since 0.8 * 0.8 + 0.6 * 0.6 = 1. The matrices of the
      // generated cases scale by 0.45 and add 0.5, which keeps the normals within the texture.
      const float n[3] = {0.8f * std::cos(a), 0.8f * std::sin(a), -0.6f};
      std::memcpy(v.normal, n, sizeof n);
      for (int s = 0; s < 4; ++s) {
        // The factor for u is odd, so any sixteen vertices in a row visit all sixteen columns. It
        // also differs per set, so reading the wrong set gives other texels.
        const float u = ((i * (2 * s + 3) + s) % 16 + 0.5f) / 16, t = ((i * (s + 5) + 3 * s) % 16 + 0.5f) / 16;
        const float w = (i % 4 == 0) ? 1.0f : (i % 4 == 1) ? 2.0f : (i % 4 == 2) ? 0.5f : 0.0f;
        // Chosen by the case's name: renaming the case without changing this string would give it
        // ordinary coordinates in 0..1, which the scale of 1/16 would press into a single texel.
        if (test.name == "texel-unit coordinates scaled") {
          Set(v.texCoords[s], {u * 16, t * 16, 0, 0});
        } else if (test.setSize == 4) {
          // The pair is multiplied by w so that the projection's division brings back a texel
          // centre: with w = 2 a u of 0.25 is stored as 0.5. Where w is 0 the pair is stored
          // unchanged, so the reference also decides what a projection by 0 gives.
          Set(v.texCoords[s], {u * (w == 0 ? 1 : w), t * (w == 0 ? 1 : w), 0, w});
        } else if (test.setSize == 3) {
          Set(v.texCoords[s], {u * 0.75f, t, 0.5f + 0.125f * (i % 3), 0});
        } else {
          Set(v.texCoords[s], {u, t, 0, 0});
        }
      }
      vertices.push_back(v);
    }
    ExpectPoints(test.name, c, vertices, {test.strip ? &strip : &grid, nullptr, nullptr, nullptr});
  }
}

TEST_F(D3D11DrawShadersTest, YuvTexelsAreConvertedToRgb) {
  RefTexture yuv{4, 4, {}};
  for (int i = 0; i < 16; ++i) yuv.texels.push_back(Rgba(16 + i * 14, 40 + i * 11, 240 - i * 13, 255 - i * 7));
  DrawConstants c = BaseConstants(true);
  c.colorOp[0][0] = c.alphaOp[0][0] = 2;
  c.colorOp[0][1] = c.alphaOp[0][1] = kTexture;
  Set(c.texScale[0], {1, 1, 1, 0});
  ExpectPoints("yuv", c, ColoredRow(), {&yuv, nullptr, nullptr, nullptr});
}

// The whole target as two triangles whose corners differ in every attribute, so that each
// pixel mixes its own colours and texture coordinates.
std::vector<DrawVertex> CoveringQuad() {
  const float corners[4][2] = {{0, 0}, {kSize, 0}, {0, kSize}, {kSize, kSize}};
  DrawVertex v[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = ScreenVertex(0, 0);
    v[i].position[0] = corners[i][0];
    v[i].position[1] = corners[i][1];
    Set(v[i].diffuse, Color(i * 5, 0));
    Set(v[i].specular, Color(i * 5, 101));
    for (int s = 0; s < 4; ++s) {
      Set(v[i].texCoords[s], {corners[i][0] / kSize * (1.3f + s), corners[i][1] / kSize * (2.1f - s * 0.4f), 0, 0});
    }
  }
  // Both triangles run clockwise on screen: top left, top right, bottom left, and then top right,
  // bottom right, bottom left.
  return {v[0], v[1], v[2], v[1], v[3], v[2]};
}

// For each case, draws the same quad with the general pixel shader and with the text generated for
// the case's key, and requires equal pixels with no tolerance. The second part checks the key
// itself: it must ignore words that have no effect and change with those that do.
TEST_F(D3D11DrawShadersTest, VariantsDrawAsTheGeneralShaderToTheBit) {
  std::vector<StageCase> cases = StageCases();
  // Operations 14 and 16 weigh by the texel's alpha without a texture argument.
  cases.push_back({"colour weighed by the texel's alpha", {{14, kDiffuse, kFactor, 0, 2, kFactor, 0, 0}}});
  cases.push_back({"alpha weighed by the texel's alpha", {{2, kDiffuse, 0, 0, 14, kFactor, kDiffuse, 0}}});
  cases.push_back({"colour added under the texel's alpha", {{16, kDiffuse, kFactor, 0, 2, kDiffuse, 0, 0}}});
  cases.push_back({"argument 0 reads the texture", {{23, kDiffuse, kFactor, kTexture, 24, kDiffuse, kFactor, kTexture}}});
  cases.push_back({"an argument 0 that is not read names the texture",
                   {{4, kDiffuse, kFactor, kTexture, 4, kFactor, kDiffuse, kTexture}}});
  cases.push_back({"only later stages sample",
                   {{5, kDiffuse, kFactor, 0, 2, kDiffuse, 0, 0},
                    {1, 0, 0, 0, 1, 0, 0, 0},
                    {4, kTexture, kCurrent, 0, 4, kTexture, kCurrent, 0}}});
  cases.push_back({"stages 1 and 3 sample",
                   {{2, kDiffuse, 0, 0, 2, kFactor, 0, 0},
                    {4, kTexture, kCurrent, 0, 2, kCurrent, 0, 0},
                    {7, kCurrent, kSpecular, 0, 4, kCurrent, kSpecular, 0, kTemp},
                    {13, kTexture | kComplement, kTemp, 0, 14, kTemp, kCurrent, 0}}});
  cases.push_back({"yuv texels at stage 1",
                   {{2, kTexture, 0, 0, 2, kTexture, 0, 0},
                    {4, kTexture, kCurrent, 0, 4, kTexture, kCurrent, 0, kCurrent, 1, true}}});

  const RefTexture textures[4] = {Pattern(8, 8, 0), Pattern(8, 8, 1), Pattern(8, 8, 2), Pattern(8, 8, 3)};
  const Textures bound = {&textures[0], &textures[1], &textures[2], &textures[3]};
  const std::vector<DrawVertex> quad = CoveringQuad();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const StageCase& test = cases[i];
    DrawConstants c = BaseConstants(true);
    SetStages(c, test.stages);
    // What follows the stages, each on in its own cases (the case's number's bits): flat
    // shading, alpha test, specular and fog.
    if (i & 1) c.alphaTest[3] = 1;
    if (i & 2) Set(c.alphaTest, {1, 6, 40 / 255.0f, c.alphaTest[3]});
    if (i & 4) c.misc3[0] = 1;
    if (i & 8) {
      c.misc3[2] = 1;
      SetDrawFog(c, 0, 0, 0, 0, false);
      Set(c.fogColor, {0.2f, 0.5f, 0.8f, 1});
    }
    const std::string text = DrawPixelShaderVariantText(DrawPixelVariantKeyOf(c));
    ComPtr<ID3D11PixelShader> variant;
    gpu_->device.device->CreatePixelShader(text.data(), text.size(), nullptr, variant.GetAddressOf());
    ASSERT_NE(variant.Get(), nullptr) << test.name;
    const std::vector<std::uint32_t> general =
        Draw(c, quad, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, bound);
    const std::vector<std::uint32_t> fixed =
        Draw(c, quad, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, bound, nullptr, nullptr, nullptr, variant.Get());
    ASSERT_EQ(general.size(), kSize * kSize);
    ASSERT_EQ(fixed.size(), general.size());
    int differing = 0;
    for (std::size_t p = 0; p < general.size(); ++p) differing += general[p] != fixed[p] ? 1 : 0;
    EXPECT_EQ(differing, 0) << test.name << ": first at pixel "
                            << std::distance(general.begin(), std::mismatch(general.begin(), general.end(),
                                                                            fixed.begin()).first);
    // Two empty images would also be equal, so at least one pixel must have been drawn, even where
    // the alpha test discards some.
    EXPECT_NE(std::count(general.begin(), general.end(), kClear), static_cast<long>(general.size())) << test.name;
  }

  // Words no stage reads do not make a new variant.
  DrawConstants a = BaseConstants(true), b = BaseConstants(true);
  // The two differ in arguments their operations do not read, in the alpha words of a stage whose
  // colour is disabled, and in a stage after it. None of this can change a pixel, so the keys must
  // agree.
  SetStages(a, {{4, kDiffuse, kFactor, kTexture, 2, kFactor, kTexture, kSpecular}, {1, 0, 0, 0, 1, 0, 0, 0}});
  SetStages(b, {{4, kDiffuse, kFactor, 0, 2, kFactor, 0, 0}, {1, 3, 3, 3, 7, 2, 2, 2}, {4, 2, 2, 2, 4, 2, 2, 2}});
  EXPECT_EQ(DrawPixelVariantKeyOf(a), DrawPixelVariantKeyOf(b));
  // Argument 2 is read by operation 4, so this change has to reach the key.
  b.colorOp[0][2] = kSpecular;
  EXPECT_NE(DrawPixelVariantKeyOf(a), DrawPixelVariantKeyOf(b));
  // Each of what follows the stages makes its own variant.
  float* const after[] = {&b.alphaTest[3], &b.alphaTest[0], &b.misc3[0], &b.misc3[2]};
  std::set<DrawPixelVariantKey> keys = {DrawPixelVariantKeyOf(a)};
  for (float* flag : after) {
    // Assigning a to b resets its contents but not its address, so the pointers in after stay
    // valid and each pass differs from a in one flag only. One plain key and four flagged ones
    // make the five expected.
    b = a;
    *flag = 1;
    keys.insert(DrawPixelVariantKeyOf(b));
  }
  EXPECT_EQ(keys.size(), 5u);
}

TEST_F(D3D11DrawShadersTest, PositionsLandOnTheirPixels) {
  struct PositionCase {
    const char* name;
    bool pretransformed;
    F4 position;  // pre-transformed: as given; else x and y are solved for, z is eye depth
    F4 vp;
    F4 ssOffset;
    int col, row;  // the pixel whose centre it lands on
  };
  const F4 full = {0, 0, kSize, kSize}, scale1 = {0, 0, 1, 1};
  const PositionCase cases[] = {
      {"screen point", true, {4.96875f, 6.96875f, 0.5f, 1}, full, scale1, 5, 7},
      {"screen offset in the target's scale", true, {4.234375f, 11.234375f, 0.5f, 1}, full, {1, -2, 0.5f, 0.5f}, 5, 9},
      {"rhw does not move a screen point", true, {10.96875f, 1.96875f, 0.25f, 0.125f}, full, scale1, 11, 2},
      {"rhw 0 counts as 1", true, {2.96875f, 12.96875f, 0.5f, 0}, full, scale1, 3, 13},
      {"viewport origin and size", true, {9.96875f, 5.96875f, 0.5f, 1}, {8, 4, 8, 8}, scale1, 10, 6},
      {"perspective", false, {0, 0, 8, 1}, full, scale1, 12, 3},
      {"perspective, offset", false, {0, 0, 6, 1}, full, {2, 1, 0.5f, 0.5f}, 4, 9},
  };
  for (const PositionCase& test : cases) {
    DrawConstants c = BaseConstants(test.pretransformed);
    Set(c.vp, test.vp);
    Set(c.ssOffset, test.ssOffset);
    // Perspective: world moves the point, view swaps x and y, proj divides by eye z.
    std::memset(c.proj, 0, sizeof c.proj);
    // Set for the screen vertices as well: if the shader sent them through these matrices, they
    // would miss their pixels.
    c.proj[0][0] = c.proj[1][1] = 1.5f;
    c.proj[2][2] = 1.0f;
    c.proj[2][3] = 1;
    c.proj[3][2] = -1;
    Set(c.world[3], {0.5f, -0.25f, 2, 1});
    c.view[0][0] = c.view[1][1] = 0;
    c.view[0][1] = c.view[1][0] = 1;
    DrawVertex v{};
    Set(v.position, test.position);
    if (!test.pretransformed) {
      // The eye point whose projection, plus the offset, is the pixel's centre.
      const float z = test.position[2];
      const float ox = test.ssOffset[0] + 0.53125f * test.ssOffset[2];
      const float oy = test.ssOffset[1] + 0.53125f * test.ssOffset[3];
      // Runs the viewport backwards, from pixel centre to clip coordinates. For column 12 at scale
      // 1 this is (12.5 - 0.53125) / 8 - 1 = 0.496, and at depth 8 the eye x is 0.496 * 8 / 1.5 =
      // 2.65.
      const float nx = (test.col + 0.5f - ox) / (kSize / 2.0f) - 1, ny = 1 - (test.row + 0.5f - oy) / (kSize / 2.0f);
      v = EyeVertex(c, nx * z / 1.5f, ny * z / 1.5f, z);
    }
    Set(v.diffuse, {1, 0.5f, 0.25f, 1});
    float x = 0, y = 0;
    ScreenOf(c, v, &x, &y);
    EXPECT_NEAR(x, test.col + 0.5f, 1e-3f) << test.name;
    EXPECT_NEAR(y, test.row + 0.5f, 1e-3f) << test.name;

    const D3D11_VIEWPORT viewport{test.vp[0], test.vp[1], test.vp[2], test.vp[3], 0, 1};
    // The tight corners make this sensitive to 1/32 pixel, and the loop below looks at the whole
    // target, so a point that lands beside its pixel fails both there and where it should have
    // been.
    const std::vector<std::uint32_t> pixels =
        Draw(c, Dots(c, {v}, kTightDot), D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, {}, nullptr, nullptr, &viewport);
    ASSERT_EQ(pixels.size(), kSize * kSize);
    for (int p = 0; p < static_cast<int>(kSize * kSize); ++p) {
      const bool here = p == test.row * static_cast<int>(kSize) + test.col;
      EXPECT_EQ(pixels[p] != kClear, here) << test.name << " pixel " << p % kSize << ", " << p / kSize;
    }
  }
}

TEST_F(D3D11DrawShadersTest, FlatShadingTakesTheFirstVertexAndSmoothIsPerspectiveCorrect) {
  // A screen triangle whose corners have different rhw.
  DrawVertex corners[3] = {ScreenVertex(0, 0), ScreenVertex(0, 0), ScreenVertex(0, 0)};
  const float xy[3][2] = {{0.5f, 0.5f}, {15.5f, 1.5f}, {1.5f, 15.5f}};
  const float rhw[3] = {1.0f, 0.25f, 2.0f};
  const F4 diffuse[3] = {{1, 0, 0, 1}, {0, 1, 0, 0.5f}, {0, 0, 1, 0}};
  const F4 specular[3] = {{0, 0, 0.2f, 0}, {0.3f, 0, 0, 0}, {0, 0.1f, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    Set(corners[i].position, {xy[i][0], xy[i][1], 0.5f, rhw[i]});
    Set(corners[i].diffuse, diffuse[i]);
    Set(corners[i].specular, specular[i]);
  }
  const std::vector<DrawVertex> triangle(corners, corners + 3);
  DrawConstants c = BaseConstants(true);
  c.misc3[0] = 1;  // specular add
  // Cancels the fixed 0.53125, so the corner positions are final pixel coordinates and can be used
  // as they are in the weights below.
  Set(c.ssOffset, {-0.53125f, -0.53125f, 1, 1});

  c.alphaTest[3] = 1;
  std::vector<std::uint32_t> pixels = Draw(c, triangle, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  // Diffuse plus specular of the first corner, with the diffuse alpha. Flat shading has nothing to
  // interpolate, so the comparison allows no difference at all.
  const std::uint32_t first = ToTexel({1, 0, 0.2f, 1});
  int covered = 0;
  for (std::uint32_t p : pixels) {
    if (p == kClear) continue;
    ++covered;
    EXPECT_TRUE(Near(p, first, 0)) << Hex(p);
  }
  // The triangle's area is 112 pixels; the limit only makes sure that the loop above compared a
  // fair number of them.
  EXPECT_GT(covered, 60);

  c.alphaTest[3] = 0;
  pixels = Draw(c, triangle, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  const int probes[][2] = {{3, 3}, {8, 3}, {3, 8}, {6, 6}, {10, 2}, {2, 10}};
  for (const auto& probe : probes) {
    const float px = probe[0] + 0.5f, py = probe[1] + 0.5f;
    // Twice the signed area, here 15 * 15 - 1 * 1 = 224; the weights below are ratios of such
    // areas. Pixel (3, 3) gets 42 / 224 = 0.1875 for corners 1 and 2 and 0.625 for corner 0.
    const float area = (xy[1][0] - xy[0][0]) * (xy[2][1] - xy[0][1]) - (xy[2][0] - xy[0][0]) * (xy[1][1] - xy[0][1]);
    float b[3];
    b[1] = ((px - xy[0][0]) * (xy[2][1] - xy[0][1]) - (xy[2][0] - xy[0][0]) * (py - xy[0][1])) / area;
    b[2] = ((xy[1][0] - xy[0][0]) * (py - xy[0][1]) - (px - xy[0][0]) * (xy[1][1] - xy[0][1])) / area;
    b[0] = 1 - b[1] - b[2];
    // Perspective-correct: weights b_i / w_i, and a screen vertex's clip w is 1 / rhw.
    float sum = 0, weights[3];
    // For pixel (3, 3) the products with rhw are 0.625, 0.047 and 0.375, which add up to 1.047.
    // Corner 0 then counts for 0.597 and corner 1 for only 0.045, far from the plain weights, so
    // interpolation without perspective would fail.
    for (int i = 0; i < 3; ++i) sum += weights[i] = b[i] * rhw[i];
    F4 want{};
    for (int k = 0; k < 4; ++k) {
      float d = 0, s = 0;
      for (int i = 0; i < 3; ++i) {
        d += weights[i] / sum * diffuse[i][k];
        s += weights[i] / sum * specular[i][k];
      }
      // The specular colour is added to red, green and blue and limited to 1; alpha comes from the
      // diffuse colour alone.
      want[k] = k < 3 ? std::min(d + s, 1.0f) : d;
    }
    const std::uint32_t got = pixels[probe[1] * kSize + probe[0]];
    EXPECT_TRUE(Near(got, ToTexel(want)))
        << probe[0] << ", " << probe[1] << ": " << Hex(got) << " vs " << Hex(ToTexel(want));
  }
}

TEST_F(D3D11DrawShadersTest, BlendModesOverTheShaderOutput) {
  auto desc = [](D3D11_BLEND src, D3D11_BLEND dst, D3D11_BLEND_OP op,
                 std::uint8_t mask = D3D11_COLOR_WRITE_ENABLE_ALL) {
    // Direct3D 11 does not accept colour factors in the alpha half of a blend description, so they
    // are replaced by the alpha factor that means the same for that channel. The others are valid
    // for alpha as they are.
    auto alpha = [](D3D11_BLEND b) {
      switch (b) {
        case D3D11_BLEND_SRC_COLOR:
          return D3D11_BLEND_SRC_ALPHA;
        case D3D11_BLEND_INV_SRC_COLOR:
          return D3D11_BLEND_INV_SRC_ALPHA;
        case D3D11_BLEND_DEST_COLOR:
          return D3D11_BLEND_DEST_ALPHA;
        case D3D11_BLEND_INV_DEST_COLOR:
          return D3D11_BLEND_INV_DEST_ALPHA;
        default:
          return b;
      }
    };
    return D3D11_RENDER_TARGET_BLEND_DESC{1, src, dst, op, alpha(src), alpha(dst), op, mask};
  };
  // Covers each blend operation and a range of factors. MIN and MAX ignore their factors, and the
  // last case writes only red and alpha, so green and blue must keep the clear colour.
  const D3D11_RENDER_TARGET_BLEND_DESC cases[] = {
      desc(D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD),
      desc(D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_ADD),
      desc(D3D11_BLEND_DEST_COLOR, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD),
      desc(D3D11_BLEND_ZERO, D3D11_BLEND_INV_SRC_COLOR, D3D11_BLEND_OP_ADD),
      desc(D3D11_BLEND_INV_DEST_ALPHA, D3D11_BLEND_DEST_ALPHA, D3D11_BLEND_OP_ADD),
      desc(D3D11_BLEND_SRC_ALPHA_SAT, D3D11_BLEND_ONE, D3D11_BLEND_OP_ADD),
      desc(D3D11_BLEND_BLEND_FACTOR, D3D11_BLEND_INV_BLEND_FACTOR, D3D11_BLEND_OP_ADD),
      desc(D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_SUBTRACT),
      desc(D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_ONE, D3D11_BLEND_OP_REV_SUBTRACT),
      desc(D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_MIN),
      desc(D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_MAX),
      desc(D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD,
           D3D11_COLOR_WRITE_ENABLE_RED | D3D11_COLOR_WRITE_ENABLE_ALPHA),
  };
  // The reference call below repeats these four numbers; change both together, or the blend factor
  // case compares two different blends.
  const float factor[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  // The shader output: texture modulated by the diffuse colour, so blending sees the
  // combiner's result and its alpha.
  const RefTexture texture = Pattern(4, 4, 9);
  DrawConstants c = BaseConstants(true);
  c.colorOp[0][0] = c.alphaOp[0][0] = 4;
  c.colorOp[0][1] = c.alphaOp[0][1] = kTexture;
  c.colorOp[0][2] = c.alphaOp[0][2] = kDiffuse;
  const std::vector<DrawVertex> vertices = ColoredRow();
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    D3D11_BLEND_DESC blend{};
    blend.RenderTarget[0] = cases[k];
    ComPtr<ID3D11BlendState> state;
    ASSERT_EQ(gpu_->device.device->CreateBlendState(&blend, state.GetAddressOf()), S_OK);
    const std::vector<std::uint32_t> pixels = Draw(c, Dots(c, vertices), D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST,
                                                   {&texture, nullptr, nullptr, nullptr}, state.Get(), factor);
    for (int i = 0; i < 16; ++i) {
      const RefPixel source = ReferencePixel(c, ReferenceVertex(c, vertices[i]), {&texture, nullptr, nullptr, nullptr});
      // The destination is the clear colour, because Draw clears the target each time and each
      // vertex has a pixel to itself, so one blend per pixel is all there is to compute.
      const F4 want = ReferenceBlend(source.color, FromTexel(kClear), cases[k], {0.2f, 0.4f, 0.6f, 0.8f});
      EXPECT_TRUE(Near(pixels[i], ToTexel(want)))
          << "blend case " << k << " vertex " << i << ": " << Hex(pixels[i]) << " vs " << Hex(ToTexel(want));
    }
  }
}

}  // namespace
