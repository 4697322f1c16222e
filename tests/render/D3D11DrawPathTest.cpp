// Draws through the emulated device's calls, read back and compared with the CPU model of
// the draw shaders fed with the constants the device is expected to fill.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "render/xd3d/D3D11Device.h"
#include "render/xd3d/TextureFormats.h"
#include "tests/render/D3D11TestSupport.h"
#include "tests/render/DrawShaderReference.h"
#include "tests/render/RenderTestXbe.h"

namespace {

using namespace zov::platform::d3d11;
using namespace zov::render::xd3d;
using zov::render::test::ReadTexture;
using zov::testing::F4;
using zov::testing::RefTexture;

constexpr std::uint32_t kSize = 16;
// Position, normal, diffuse, one two-float texture set.
constexpr std::uint32_t kFvf = 0x002 | 0x010 | 0x040 | 0x100;
constexpr std::uint32_t kClearColor = 0xFF2040C0u;

// Xbox texture-stage operations and arguments.
constexpr std::uint32_t kOpDisable = 1, kOpSelectArg1 = 2, kOpModulate = 4;
constexpr std::uint32_t kArgDiffuse = 0, kArgCurrent = 1, kArgTexture = 2;

// One source vertex as kFvf lays it out: position, normal, diffuse, then the texture set.
// DrawCovering copies it into vertex buffers as raw bytes, so field order and size must stay in
// step with the format.
struct SourceVertex {
  float position[3];
  float normal[3];
  std::uint32_t diffuse;
  float uv[2];
};
static_assert(sizeof(SourceVertex) == 36);

// Float render states travel as their bit pattern: 1.5f goes in as 0x3FC00000, not as 1.
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

void Set(float* d, const F4& v) { std::memcpy(d, v.data(), sizeof(float) * 4); }

void Identity(float m[4][4]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
  }
}

// Gives a test a 16 x 16 device in a plain state: identity transforms and disabled texture stages
// except stage 0, which passes the vertex colour on. Expected describes the same state as shader
// constants. Tests that compare with the model change the device state and the matching constants
// together, then check CentrePixel, so a change to SetUp needs the same change in Expected.
class D3D11DrawPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zov::render::test::LoadRenderXbe();  // texture sizes come from the executable's tables
    zov::render::test::UseOffscreenVideo();
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    window_ = SDL_CreateWindow("draw path", 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    device_ = std::make_unique<D3D11Device>();
    device_->SetBackBufferSize(kSize, kSize);
    device_->SetRenderScale(1.0);
    std::string error;
    ASSERT_TRUE(device_->Create(window_, kSize, kSize, error)) << error;
    D3D11Device& d = *device_;
    d.SetViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
    // With identity transforms a vertex position is already a clip position, which DrawCovering
    // relies on.
    for (std::uint32_t t = 0; t < kTransformCount; ++t) d.SetTransform(t, XD3DMatrix::Identity());
    d.SetRenderState(67, 0x01010101);  // write every channel
    for (std::uint32_t stage = 0; stage < kStageCount; ++stage) {
      d.SetTextureStageState(stage, 12, kOpDisable);
      d.SetTextureStageState(stage, 16, kOpDisable);
      d.SetTextureStageState(stage, 20, kArgCurrent);
      d.SetTexCoordIndex(stage, stage);
    }
    // The loop has just disabled stage 0 as well, so its selection must come after it.
    SelectDiffuse();
    d.SetVertexShader(kFvf);
  }
  void TearDown() override {
    // The device's GL context lives on the window, so the device goes first.
    device_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void SelectDiffuse() {
    device_->SetTextureStageState(0, 12, kOpSelectArg1);
    device_->SetTextureStageState(0, 13, kArgDiffuse);
    device_->SetTextureStageState(0, 16, kOpSelectArg1);
    device_->SetTextureStageState(0, 17, kArgDiffuse);
  }

  // The constants the device should fill for the state SetUp leaves.
  static zov::render::xd3d::DrawConstants Expected() {
    // Value-initialised: constants not named below are expected to be zero.
    DrawConstants c{};
    Identity(c.world);
    Identity(c.view);
    Identity(c.proj);
    for (auto& m : c.texm) Identity(m);
    Set(c.vp, {0, 0, kSize, kSize});
    Set(c.ssOffset, {0, 0, 1, 1});
    Set(c.misc2, {1, 1, 0, 0});
    for (int s = 0; s < 4; ++s) {
      c.tci[s][0] = s;
      c.colorOp[s][0] = c.alphaOp[s][0] = static_cast<int>(kOpDisable);
      c.stageMisc[s][0] = static_cast<int>(kArgCurrent);
      c.stageMisc[s][2] = s == 0 ? 2 : 2;
      Set(c.texScale[s], {1, 1, 0, 0});
    }
    // Stage 0 departs from the loop's values. Stage states 13 and 17 are expected in element 3 of
    // the two operation vectors, and 14 and 18 in element 1, as the lit test shows.
    c.colorOp[0][0] = c.alphaOp[0][0] = static_cast<int>(kOpSelectArg1);
    c.colorOp[0][3] = c.alphaOp[0][3] = static_cast<int>(kArgDiffuse);
    return c;
  }

  // One triangle over the whole target at depth z, every corner alike but its position.
  void DrawCovering(const SourceVertex& like, float z = 0.5f) {
    XD3DResource* buffer = device_->CreateVertexBuffer(3 * sizeof(SourceVertex));
    // The long side runs along x + y = 2 and touches the corner (1, 1), so this one triangle
    // covers the square from -1 to 1 without an inner edge.
    const float corners[3][2] = {{-1, -1}, {-1, 3}, {3, -1}};
    for (int i = 0; i < 3; ++i) {
      SourceVertex v = like;
      v.position[0] = corners[i][0];
      v.position[1] = corners[i][1];
      v.position[2] = z;
      std::memcpy(buffer->bytes.data() + i * sizeof v, &v, sizeof v);
    }
    device_->SetStreamSource(0, buffer, sizeof(SourceVertex));
    device_->DrawVertices(5, 0, 3);
    // The stream is unbound before the buffer is released, so the device is not left pointing at
    // it.
    device_->SetStreamSource(0, nullptr, 0);
    device_->Release(buffer);
  }

  // Reads the whole target back and picks texel (8, 8), number 136. A failed or wrongly sized
  // read-back gives 0.
  std::uint32_t CentrePixel() {
    D3D11Device::Target* target = device_->GetColorTarget(device_->GetDefaultColorSurface());
    const std::vector<std::uint32_t> texels =
        ReadTexture(device_->GetD3DDevice(), device_->GetContext(), target->texture.Get());
    return texels.size() == kSize * kSize ? texels[(kSize / 2) * kSize + kSize / 2] : 0;
  }

  // Depth returns to 1 along with the colour, so nothing a previous case drew carries into the
  // next.
  void ClearTarget() { device_->Clear(0, nullptr, 0xF3, kClearColor, 1.0f, 0); }

  // The model's colour for a vertex like `like` under constants `c`.
  static std::uint32_t Reference(const DrawConstants& c, const SourceVertex& like, const RefTexture* texture,
                                 bool* discarded = nullptr) {
    // One vertex is enough: DrawCovering gives its three corners the same normal, colour and
    // texture coordinates, so interpolation changes nothing at the centre. The depth is fixed at
    // DrawCovering's default 0.5; a test with another z must run the model itself.
    DrawVertex v{};
    Set(v.position, {0, 0, 0.5f, 1});
    std::memcpy(v.normal, like.normal, sizeof like.normal);
    UnpackDrawColor(like.diffuse, v.diffuse);
    v.texCoords[0][0] = like.uv[0];
    v.texCoords[0][1] = like.uv[1];
    const zov::testing::RefVertexOut out = zov::testing::ReferenceVertex(c, v);
    const zov::testing::RefPixel pixel = zov::testing::ReferencePixel(c, out, {texture, nullptr, nullptr, nullptr});
    if (discarded) *discarded = pixel.discarded;
    return zov::testing::ToTexel(pixel.color);
  }

  SDL_Window* window_ = nullptr;
  std::unique_ptr<D3D11Device> device_;
};

// Compares channel by channel and allows one step of rounding between GPU and CPU: 0x7F against
// 0x80 passes, 0x7E does not.
void ExpectNear(std::uint32_t actual, std::uint32_t expected) {
  for (int channel = 0; channel < 4; ++channel) {
    const int a = static_cast<int>((actual >> (8 * channel)) & 255);
    const int e = static_cast<int>((expected >> (8 * channel)) & 255);
    EXPECT_LE(std::abs(a - e), 1) << "channel " << channel << std::hex << ": got 0x" << actual << ", expected 0x"
                                  << expected;
  }
}

TEST_F(D3D11DrawPathTest, LitTexturedTriangleMatchesTheModel) {
  D3D11Device& d = *device_;
  XD3DLight light;
  light.type = kLightDirectional;
  light.diffuse = {0.9f, 0.7f, 0.5f, 1.0f};
  light.ambient = {0.1f, 0.2f, 0.1f, 1.0f};
  light.direction = {0.0f, 0.6f, 0.8f};
  // Slot 3 is the only light enabled, and the expected constants have it in lights[0] with a count
  // of 1: enabled lights are packed.
  d.SetLight(3, light);
  d.LightEnable(3, true);
  XD3DMaterial material;
  material.diffuse = {0.8f, 0.6f, 0.4f, 0.9f};
  material.ambient = {0.5f, 0.5f, 0.5f, 1.0f};
  material.emissive = {0.05f, 0.0f, 0.1f, 0.0f};
  d.SetMaterial(material);
  d.SetRenderState(102, 1);           // lighting
  d.SetRenderState(115, 0xFF303030);  // ambient
  // A view that turns the light: the device hands the shader eye-space directions.
  XD3DMatrix view = XD3DMatrix::Identity();
  // Vectors are rows multiplied from the left: (0, 0.6, 0.8) gives y = 0.8 * -1 = -0.8 and z = 0.6
  // * 1 = 0.6.
  view.m[1][1] = 0.0f;
  view.m[1][2] = 1.0f;
  view.m[2][1] = -1.0f;
  view.m[2][2] = 0.0f;
  d.SetTransform(0, view);
  // The world undoes the turn for the geometry, so only the light moves.
  XD3DMatrix world = XD3DMatrix::Identity();
  // This is the transpose of the view, which for a rotation is its inverse, so world times view is
  // the identity and positions and normals reach eye space unchanged.
  world.m[1][1] = 0.0f;
  world.m[1][2] = -1.0f;
  world.m[2][1] = 1.0f;
  world.m[2][2] = 0.0f;
  d.SetTransform(6, world);

  // A 2 x 2 texture (linear and swizzled orders agree at this size); the triangle samples texel (1, 0).
  XD3DResource* texture = d.CreateTexture(2, 2, 1, 0, kFormatA8R8G8B8);
  ASSERT_GE(texture->bytes.size(), 16u);
  // The texture coordinates (0.75, 0.25) times 2 are (1.5, 0.5), the exact centre of texel (1, 0),
  // so filtering cannot mix in a neighbour. That texel alone has an alpha below 0xFF, which makes
  // a wrong texel show in alpha too.
  const std::uint32_t argb[4] = {0xFF102030u, 0xC0F0A060u, 0xFF000000u, 0xFFFFFFFFu};
  std::memcpy(texture->bytes.data(), argb, sizeof argb);
  RefTexture ref{2, 2, {}};
  for (std::uint32_t c : argb) ref.texels.push_back(zov::render::test::Rgba((c >> 16) & 255, (c >> 8) & 255, c & 255, c >> 24));
  d.SetTexture(0, texture);
  d.SetTextureStageState(0, 12, kOpModulate);
  d.SetTextureStageState(0, 13, kArgTexture);
  d.SetTextureStageState(0, 14, kArgDiffuse);
  d.SetTextureStageState(0, 16, kOpModulate);
  d.SetTextureStageState(0, 17, kArgTexture);
  d.SetTextureStageState(0, 18, kArgDiffuse);

  // The normal faces the light only once the view has turned the light.
  const SourceVertex like{{0, 0, 0}, {0.0f, 0.8f, -0.6f}, 0xFFFFFFFFu, {0.75f, 0.25f}};
  ClearTarget();
  DrawCovering(like);

  // Only what the calls above changed is set over Expected; the rest must still be as SetUp left
  // it.
  DrawConstants c = Expected();
  std::memcpy(c.view, view.m, sizeof view.m);
  std::memcpy(c.world, world.m, sizeof world.m);
  Set(c.matDiffuse, {0.8f, 0.6f, 0.4f, 0.9f});
  Set(c.matAmbient, {0.5f, 0.5f, 0.5f, 1.0f});
  Set(c.matEmissive, {0.05f, 0.0f, 0.1f, 0.0f});
  UnpackDrawColor(0xFF303030, c.ambient);
  c.misc0[1] = 1;
  c.colorOp[0][0] = c.alphaOp[0][0] = static_cast<int>(kOpModulate);
  c.colorOp[0][1] = c.alphaOp[0][1] = static_cast<int>(kArgDiffuse);
  c.colorOp[0][3] = c.alphaOp[0][3] = static_cast<int>(kArgTexture);
  c.stageMisc[0][1] = 1;
  c.lightCount[0] = 1;
  DrawLight& l = c.lights[0];
  Set(l.diffuse, {0.9f, 0.7f, 0.5f, 1.0f});
  Set(l.ambient, {0.1f, 0.2f, 0.1f, 1.0f});
  Set(l.pos, {0, 0, 0, 3});
  Set(l.dir, {0.0f, -0.8f, 0.6f, 0});  // (0, 0.6, 0.8) through the view
  Set(l.spot, {1, 1, 0, 0});
  const std::uint32_t expected = Reference(c, like, &ref);
  ExpectNear(CentrePixel(), expected);
  // The light must count: without it, or with its direction left untransformed, the
  // model gives another colour.
  DrawConstants unlit = c;
  unlit.lightCount[0] = 0;
  EXPECT_NE(Reference(unlit, like, &ref), expected);
  DrawConstants worldLight = c;
  // The normal reaches the light as (0, 0.8, -0.6). Its dot product with this direction is 0.48 -
  // 0.48 = 0, so the diffuse light is gone; with the transformed one it is -0.64 - 0.36 = -1,
  // which is full light.
  Set(worldLight.lights[0].dir, {0.0f, 0.6f, 0.8f, 0});
  EXPECT_NE(Reference(worldLight, like, &ref), expected);
}

// A device made again (a new window, a lost device) keeps the textures the game made; each
// uploads again into the new device and draws as before.
TEST_F(D3D11DrawPathTest, TexturesDrawAgainOnADeviceMadeAgain) {
  D3D11Device& d = *device_;
  XD3DResource* texture = d.CreateTexture(2, 2, 1, 0, kFormatA8R8G8B8);
  ASSERT_GE(texture->bytes.size(), 16u);
  const std::uint32_t argb[4] = {0xFF20A060u, 0xFF20A060u, 0xFF20A060u, 0xFF20A060u};
  std::memcpy(texture->bytes.data(), argb, sizeof argb);
  d.SetTexture(0, texture);
  d.SetTextureStageState(0, 14, kArgTexture);  // the first argument of stage 0's selection
  d.SetTextureStageState(0, 18, kArgTexture);
  // The vertex colour is black, so a draw that fell back to it could not pass for the texture's
  // colour.
  const SourceVertex like{{0, 0, 0}, {0, 0, 1}, 0xFF000000u, {0.5f, 0.5f}};
  const std::uint32_t expected = zov::render::test::Rgba(0x20, 0xA0, 0x60);
  // The first round draws on the device from SetUp. The second calls Create on the same object and
  // sets nothing again, so the texture, its binding and the stage, transform and viewport states
  // must survive a new Create.
  for (int made = 1; made <= 2; ++made) {
    SCOPED_TRACE(made);
    if (made == 2) {
      std::string error;
      ASSERT_TRUE(d.Create(window_, kSize, kSize, error)) << error;
    }
    ClearTarget();
    DrawCovering(like);
    ExpectNear(CentrePixel(), expected);
  }
  // Unbound first, so that stage 0 is not left pointing at a released texture.
  d.SetTexture(0, nullptr);
  d.Release(texture);
}

TEST_F(D3D11DrawPathTest, FogModesMatchTheModel) {
  struct Case {
    const char* name;
    std::uint32_t tableMode;
    float start, end, density;
    float z;
  };
  // With z as the distance the usual formulas give (2 - 0.5) / 2 = 0.75 for linear, e^-0.9 = 0.41
  // for exp and e^-0.7056 = 0.49 for exp2. Equal start and end would divide by zero; z lies half
  // of 1/8192 before them, where the checks still require a partial fog, so the ramp there must be
  // very steep but finite.
  const Case cases[] = {
      {"linear", 3, 0.0f, 2.0f, 0.0f, 0.5f},
      {"linear, start = end", 3, 0.25f, 0.25f, 0.0f, 0.25f - 0.5f / 8192},
      {"exp", 1, 0.0f, 0.0f, 1.5f, 0.6f},
      {"exp2", 2, 0.0f, 0.0f, 1.2f, 0.7f},
  };
  D3D11Device& d = *device_;
  d.SetRenderState(92, 1);
  d.SetRenderState(138, 0xFF00E040);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    d.SetRenderState(93, k.tableMode);
    d.SetRenderState(94, Bits(k.start));
    d.SetRenderState(95, Bits(k.end));
    d.SetRenderState(96, Bits(k.density));
    const SourceVertex like{{0, 0, 0}, {0, 0, 1}, 0xFF8010F0u, {0, 0}};
    ClearTarget();
    DrawCovering(like, k.z);

    DrawConstants c = Expected();
    c.misc3[2] = 1;
    SetDrawFog(c, k.tableMode, k.start, k.end, k.density, false);
    UnpackDrawColor(0xFF00E040, c.fogColor);
    DrawVertex v{};
    Set(v.position, {0, 0, k.z, 1});
    UnpackDrawColor(like.diffuse, v.diffuse);
    const auto out = zov::testing::ReferenceVertex(c, v);
    const auto pixel = zov::testing::ReferencePixel(c, out, {nullptr, nullptr, nullptr, nullptr});
    const std::uint32_t expected = zov::testing::ToTexel(pixel.color);
    ExpectNear(CentrePixel(), expected);
    EXPECT_GT(out.fog, 0.02f);  // the fog shows
    EXPECT_LT(out.fog, 0.98f);
  }
}

TEST_F(D3D11DrawPathTest, AlphaBlendingMatchesTheModel) {
  struct Case {
    const char* name;
    std::uint32_t source, destination, operation;
    // Direct3D 11 refuses colour factors in the alpha slots, so the alpha pair is listed apart:
    // DEST_COLOR becomes DEST_ALPHA there, and INV_SRC_COLOR becomes INV_SRC_ALPHA.
    D3D11_BLEND d3dSource, d3dDestination, d3dSourceAlpha, d3dDestinationAlpha;
    D3D11_BLEND_OP d3dOperation;
  };
  const Case cases[] = {
      {"source alpha over", 0x302, 0x303, 0x8006, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA,
       D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD},
      {"additive", 1, 1, 0x8006, D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_ONE,
       D3D11_BLEND_OP_ADD},
      {"destination colour, reverse subtract", 0x306, 0x301, 0x800B, D3D11_BLEND_DEST_COLOR,
       D3D11_BLEND_INV_SRC_COLOR, D3D11_BLEND_DEST_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_REV_SUBTRACT},
  };
  D3D11Device& d = *device_;
  d.SetRenderState(59, 1);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    d.SetRenderState(62, k.source);
    d.SetRenderState(63, k.destination);
    d.SetRenderState(74, k.operation);
    // In the first case red is 0xC0 at alpha 0x80 over 0x20: 192 * 128/255 + 32 * 127/255 = 112.
    const SourceVertex like{{0, 0, 0}, {0, 0, 1}, 0x80C06020u, {0, 0}};
    // The target is cleared for each case because blending reads what is already there;
    // kClearColor is the destination the model gets.
    ClearTarget();
    DrawCovering(like);

    // The fields run enable, colour source, destination and operation, then the same three for
    // alpha, then the write mask. Alpha shares the colour operation, and 15 writes all four
    // channels.
    D3D11_RENDER_TARGET_BLEND_DESC desc{1,          k.d3dSource, k.d3dDestination, k.d3dOperation, k.d3dSourceAlpha,
                                        k.d3dDestinationAlpha, k.d3dOperation, 15};
    float destination[4];
    UnpackDrawColor(kClearColor, destination);
    float source[4];
    UnpackDrawColor(like.diffuse, source);
    const F4 blended = zov::testing::ReferenceBlend({source[0], source[1], source[2], source[3]},
                                                    {destination[0], destination[1], destination[2], destination[3]},
                                                    desc, {0, 0, 0, 0});
    ExpectNear(CentrePixel(), zov::testing::ToTexel(blended));
  }
}

TEST_F(D3D11DrawPathTest, AlphaTestKeepsOrDiscardsAsTheModel) {
  struct Case {
    std::uint32_t function;  // Xbox compare function
    std::uint32_t alpha;
  };
  // The first four alphas lie at or one step from the reference 0x80: function 0x204 is tried just
  // below and just above it, 0x202 at it and just above. A reference or alpha off by a step would
  // flip a result.
  const Case cases[] = {{0x204, 0x7F}, {0x204, 0x81}, {0x202, 0x80}, {0x202, 0x81}, {0x201, 0x10}, {0x206, 0x80}};
  D3D11Device& d = *device_;
  d.SetRenderState(60, 1);
  d.SetRenderState(61, 0x180);  // only the low byte counts
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.function << " alpha " << k.alpha);
    d.SetRenderState(58, k.function);
    const SourceVertex like{{0, 0, 0}, {0, 0, 1}, (k.alpha << 24) | 0x40A0E0u, {0, 0}};
    ClearTarget();
    DrawCovering(like);

    DrawConstants c = Expected();
    // The shader gets the function's low three bits (0x204 becomes 4) and the reference as a
    // fraction, 0x80 / 255.
    Set(c.alphaTest, {1, static_cast<float>(k.function & 7), 0x80 / 255.0f, 0});
    bool discarded = false;
    const std::uint32_t drawn = Reference(c, like, nullptr, &discarded);
    float clear[4];
    UnpackDrawColor(kClearColor, clear);
    // A discarded pixel leaves the clear colour standing, so that is what the target must show.
    ExpectNear(CentrePixel(), discarded ? zov::testing::ToTexel({clear[0], clear[1], clear[2], clear[3]}) : drawn);
  }
}

TEST(D3D11DrawPrimitives, FansQuadsAndListsBecomeIndexLists) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::vector<std::uint32_t> elements;
    bool drawn;
    std::vector<std::uint32_t> indices;
    D3D11_PRIMITIVE_TOPOLOGY topology;
  };
  // A fan of n elements gives n - 2 triangles that share the first element; a quad a, b, c, d
  // becomes a, b, c and a, c, d, and elements past the last whole quad are dropped. Too few
  // elements is not a refusal: the call returns true with an empty list, so a caller must expect
  // no indices. Line loops, quad strips and the unknown type return false.
  const Case cases[] = {
      {"5-vertex fan", 7, {0, 1, 2, 3, 4}, true, {0, 1, 2, 0, 2, 3, 0, 3, 4}, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST},
      {"polygon as a fan", 10, {5, 6, 7, 8}, true, {5, 6, 7, 5, 7, 8}, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST},
      {"2-element fan", 7, {0, 1}, true, {}, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST},
      {"6-element quad list", 8, {0, 1, 2, 3, 4, 5}, true, {0, 1, 2, 0, 2, 3}, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST},
      {"two quads", 8, {0, 1, 2, 3, 9, 8, 7, 6}, true, {0, 1, 2, 0, 2, 3, 9, 8, 7, 9, 7, 6},
       D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST},
      {"3-element quad list", 8, {0, 1, 2}, true, {}, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST},
      {"points", 1, {3, 1}, true, {3, 1}, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST},
      {"lines", 2, {0, 1}, true, {0, 1}, D3D11_PRIMITIVE_TOPOLOGY_LINELIST},
      {"line strip", 4, {0, 1, 2}, true, {0, 1, 2}, D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP},
      {"triangles", 5, {2, 1, 0}, true, {2, 1, 0}, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST},
      {"strip", 6, {0, 1, 2, 3}, true, {0, 1, 2, 3}, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP},
      {"line loop", 3, {0, 1, 2}, false, {}, D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED},
      {"quad strip", 9, {0, 1, 2, 3}, false, {}, D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED},
      {"unknown", 11, {0, 1, 2}, false, {}, D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The leftover 77 must be gone afterwards: the list is replaced, not appended to.
    std::vector<std::uint32_t> indices = {77};
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    ASSERT_EQ(D3D11Device::BuildPrimitiveIndices(k.type, k.elements, indices, topology), k.drawn);
    if (!k.drawn) continue;
    EXPECT_EQ(indices, k.indices);
    EXPECT_EQ(topology, k.topology);
  }
}

TEST(D3D11DrawVertices, EveryFormatWidensToTheDrawVertex) {
  // Pre-transformed position, point size, diffuse, specular, sets of 1, 3 and 4 floats and
  // a fifth set that is not read.
  const std::uint32_t fvf = 0x004 | 0x020 | 0x040 | 0x080 | 0x500 | (3u << 16) | (1u << 18) | (2u << 20);
  // From bit 16 on, two bits per set choose its size: 3 is one float, 1 is three, 2 is four and 0
  // is two. With 0x500 for five sets the vertex takes 16 + 4 + 4 + 4 + 4 + 12 + 16 + 8 + 8 = 76
  // bytes. The calls to put below must keep this field order.
  std::vector<std::uint8_t> bytes;
  const auto put = [&bytes](const void* data, std::size_t size) {
    bytes.insert(bytes.end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
  };
  const float position[4] = {1, 2, 3, 0.25f};
  const std::uint32_t pointSize = 0x7F7F7F7F, diffuse = 0x80FF0000u, specular = 0x00336699u;
  const float set0 = 9, set1[3] = {4, 5, 6}, set2[4] = {7, 8, 10, 11}, set3[2] = {12, 13}, set4[2] = {14, 15};
  put(position, sizeof position);
  put(&pointSize, 4);
  put(&diffuse, 4);
  put(&specular, 4);
  put(&set0, 4);
  put(set1, sizeof set1);
  put(set2, sizeof set2);
  put(set3, sizeof set3);
  put(set4, sizeof set4);
  EXPECT_EQ(D3D11Device::FvfVertexSize(fvf), bytes.size());

  D3D11Device::Vertex v;
  // The 0xCD fill exposes a field left unwritten: parts absent from the format must be written as
  // zero, not skipped.
  std::memset(&v, 0xCD, sizeof v);
  D3D11Device::ConvertVertex(fvf, bytes.data(), v);
  // The 31 floats are position 4, normal 3, diffuse 4, specular 4 and four sets of 4. Point size
  // has no place among them. A short set is filled with zeros, so the single 9 becomes 9, 0, 0, 0.
  const float expected[31] = {1, 2, 3, 0.25f,                          // position
                              0, 0, 0,                                  // no normal
                              1, 0, 0, 128 / 255.0f,                    // diffuse
                              0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 0,  // specular
                              9, 0, 0, 0, 4, 5, 6, 0, 7, 8, 10, 11, 12, 13, 0, 0};
  float actual[31];
  std::memcpy(actual, &v, sizeof actual);
  for (int i = 0; i < 31; ++i) EXPECT_FLOAT_EQ(actual[i], expected[i]) << "float " << i;

  // Any position that is not pre-transformed reads three floats and gets w = 1.
  const float plain[6] = {1, 2, 3, 0, 0, -1};
  // v still holds the first result, so w = 1 must be written anew over 0.25.
  D3D11Device::ConvertVertex(0x012, reinterpret_cast<const std::uint8_t*>(plain), v);
  EXPECT_EQ(D3D11Device::FvfVertexSize(0x012), 24u);
  EXPECT_FLOAT_EQ(v.position[3], 1.0f);
  EXPECT_FLOAT_EQ(v.normal[2], -1.0f);
}

TEST(D3D11DrawVertices, RendererFormatsWidenFieldByField) {
  // Untransformed positions with each mix of normal, diffuse and specular and zero to two
  // two-float sets (the formats the renderer draws), two vertices apart by a padded stride.
  for (std::uint32_t parts = 0; parts < 8; ++parts) {
    for (std::uint32_t sets = 0; sets <= 2; ++sets) {
      const bool normal = parts & 1, diffuse = parts & 2, specular = parts & 4;
      const std::uint32_t fvf =
          0x002 | (normal ? 0x010 : 0) | (diffuse ? 0x040 : 0) | (specular ? 0x080 : 0) | sets << 8;
      std::vector<std::uint8_t> bytes;
      std::vector<float> expected;
      for (int v = 0; v < 2; ++v) {
        const auto put = [&bytes](const void* data, std::size_t size) {
          bytes.insert(bytes.end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
        };
        // The second vertex adds 10 to its floats, so a wrong stride or a repeated first vertex
        // shows.
        const float f = static_cast<float>(10 * v);
        const float position[3] = {f + 1, f + 2, f + 3}, n[3] = {f + 4, f + 5, f + 6};
        const std::uint32_t colors[2] = {0x80FF0000u + static_cast<std::uint32_t>(v), 0x00336699u};
        const float uv[2][2] = {{f + 7, f + 8}, {f + 9, f + 11}};
        // Offsets in the widened vertex: position 0, normal 4, diffuse 7, specular 11, and set s
        // from 15 + 4s. Parts not in the format stay at zero.
        std::vector<float> e(31, 0.0f);
        put(position, 12);
        std::copy(position, position + 3, e.begin());
        e[3] = 1.0f;
        if (normal) {
          put(n, 12);
          std::copy(n, n + 3, e.begin() + 4);
        }
        if (diffuse) {
          put(&colors[0], 4);
          e[7] = 1.0f;
          e[9] = static_cast<float>(v) / 255.0f;
          e[10] = 128 / 255.0f;
        }
        if (specular) {
          put(&colors[1], 4);
          e[11] = 0x33 / 255.0f;
          e[12] = 0x66 / 255.0f;
          e[13] = 0x99 / 255.0f;
        }
        for (std::uint32_t set = 0; set < sets; ++set) {
          put(uv[set], 8);
          e[15 + 4 * set] = uv[set][0];
          e[16 + 4 * set] = uv[set][1];
        }
        bytes.resize(bytes.size() + 8, 0xEE);  // padding the stride skips
        expected.insert(expected.end(), e.begin(), e.end());
      }
      // bytes holds two equally long vertices, so half of it is the stride; with a position alone
      // that is 12 + 8 = 20.
      const std::size_t stride = bytes.size() / 2;
      ASSERT_EQ(D3D11Device::FvfVertexSize(fvf) + 8, stride) << std::hex << fvf;
      D3D11Device::Vertex out[2];
      std::memset(out, 0xCD, sizeof out);
      D3D11Device::ConvertVertices(fvf, bytes.data(), stride, 2, out);
      float actual[62];
      std::memcpy(actual, out, sizeof actual);
      for (int i = 0; i < 62; ++i) {
        EXPECT_FLOAT_EQ(actual[i], expected[static_cast<std::size_t>(i)]) << std::hex << fvf << std::dec << " float " << i;
      }
    }
  }
}

TEST_F(D3D11DrawPathTest, IndexedDrawConvertsOnlyTheRangeItUses) {
  D3D11Device& d = *device_;
  d.SetVertexShader(0x002);
  XD3DResource* buffer = d.CreateVertexBuffer(120 * 12);
  // Each vertex carries its own number as x, so the staged positions tell which ones were
  // converted.
  for (int i = 0; i < 120; ++i) {
    const float p[3] = {static_cast<float>(i), 0, 0};
    std::memcpy(buffer->bytes.data() + i * 12, p, 12);
  }
  XD3DResource* indexBuffer = d.CreateIndexBuffer(8);
  const std::uint16_t indices[4] = {101, 100, 103, 102};
  std::memcpy(indexBuffer->bytes.data(), indices, sizeof indices);
  d.SetStreamSource(0, buffer, 12);
  d.SetIndices(indexBuffer, 10);
  // Base 10 plus indices 100 to 103 selects vertices 110 to 113. Only these four are staged, and
  // the indices are rebased on the smallest: 101, 100, 103, 102 become 1, 0, 3, 2, which type 8
  // splits into 1, 0, 3 and 1, 3, 2.
  d.DrawIndexedVertices(8, 4, reinterpret_cast<const std::uint16_t*>(indexBuffer->bytes.data()));

  ASSERT_EQ(d.GetStagedVertices().size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.GetStagedVertices()[i].position[0], 110.0f + i);
  EXPECT_EQ(d.GetStagedIndices(), (std::vector<std::uint32_t>{1, 0, 3, 1, 3, 2}));

  // A plain draw rebases to its start vertex.
  d.DrawVertices(7, 50, 4);
  ASSERT_EQ(d.GetStagedVertices().size(), 4u);
  EXPECT_EQ(d.GetStagedVertices()[0].position[0], 50.0f);
  EXPECT_EQ(d.GetStagedIndices(), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(D3D11DrawPathTest, DrawsThatWouldReadPastTheirDataAreDropped) {
  D3D11Device& d = *device_;
  // 24-byte vertices (position, diffuse, one two-float set) at a 16-byte stride: three
  // vertices pass a stride-only check over 48 bytes, but the last one reads to byte 56.
  d.SetVertexShader(0x002 | 0x040 | 0x100);
  XD3DResource* shortBuffer = d.CreateVertexBuffer(48);
  XD3DResource* fullBuffer = d.CreateVertexBuffer(56);
  XD3DResource* indexBuffer = d.CreateIndexBuffer(6);
  const std::uint16_t triangle[3] = {0, 1, 2};
  std::memcpy(indexBuffer->bytes.data(), triangle, sizeof triangle);
  const auto* indexData = reinterpret_cast<const std::uint16_t*>(indexBuffer->bytes.data());

  d.SetStreamSource(0, shortBuffer, 16);
  d.DrawVertices(5, 0, 3);
  // An empty list shows that the draw stopped before staging vertices. The draws that succeed come
  // last, because vertices they stage could hide a later drop from this check.
  EXPECT_TRUE(d.GetStagedVertices().empty());

  // Huge base vertex indices must not wrap into range.
  d.SetStreamSource(0, fullBuffer, 16);
  // In 32 bits, 0xFFFFFFFF plus index 1 is 0 and plus index 2 is 1, both inside the buffer, so a
  // wrapped sum would look valid.
  d.SetIndices(indexBuffer, 0xFFFFFFFFu);
  d.DrawIndexedVertices(5, 3, indexData);
  EXPECT_TRUE(d.GetStagedVertices().empty());

  // Six indices from an index buffer that holds three.
  d.SetIndices(indexBuffer, 0);
  d.DrawIndexedVertices(5, 6, indexData);
  EXPECT_TRUE(d.GetStagedVertices().empty());

  // Within its data the same draw goes ahead.
  d.DrawIndexedVertices(5, 3, indexData);
  EXPECT_EQ(d.GetStagedVertices().size(), 3u);
  d.DrawVertices(5, 0, 3);
  EXPECT_EQ(d.GetStagedIndices().size(), 3u);
}

// A point list puts one pixel per vertex on the target.
TEST_F(D3D11DrawPathTest, PointListsDrawOnePixelPerVertex) {
  D3D11Device& d = *device_;
  ClearTarget();
  XD3DResource* buffer = d.CreateVertexBuffer(sizeof(SourceVertex));
  // Clip position (0, 0) falls on the corner shared by the four centre pixels, since 16 / 2 = 8 is
  // a pixel edge. Which of them is lit depends on rasterisation, so the checks below allow 7 to 9.
  const SourceVertex point{{0, 0, 0.5f}, {0, 0, 1}, 0xFFFFFFFFu, {0, 0}};
  std::memcpy(buffer->bytes.data(), &point, sizeof point);
  d.SetStreamSource(0, buffer, sizeof(SourceVertex));
  d.DrawVertices(1, 0, 1);
  d.SetStreamSource(0, nullptr, 0);
  d.Release(buffer);

  D3D11Device::Target* target = d.GetColorTarget(d.GetDefaultColorSurface());
  const std::vector<std::uint32_t> texels = ReadTexture(d.GetD3DDevice(), d.GetContext(), target->texture.Get());
  ASSERT_EQ(texels.size(), std::size_t{kSize} * kSize);
  int lit = 0;
  for (std::uint32_t y = 0; y < kSize; ++y) {
    for (std::uint32_t x = 0; x < kSize; ++x) {
      if (texels[y * kSize + x] != zov::render::test::Rgba(255, 255, 255)) continue;
      ++lit;
      EXPECT_LE(std::abs(static_cast<int>(x) - static_cast<int>(kSize / 2)), 1);
      EXPECT_LE(std::abs(static_cast<int>(y) - static_cast<int>(kSize / 2)), 1);
    }
  }
  EXPECT_EQ(lit, 1);
}

TEST_F(D3D11DrawPathTest, CullModeAndFrontFaceChooseTheCulledWinding) {
  struct Case {
    std::uint32_t frontFace, cullMode;
    bool clockwiseDrawn, counterClockwiseDrawn;
  };
  // Cull mode 0 drops nothing. In the other four rows equal values of front face and cull mode
  // drop the clockwise triangle, and unequal values the counter-clockwise one.
  const Case cases[] = {
      {0x900, 0, true, true},
      {0x900, 0x900, false, true},
      {0x900, 0x901, true, false},
      {0x901, 0x900, true, false},
      {0x901, 0x901, false, true},
  };
  D3D11Device& d = *device_;
  const SourceVertex like{{0, 0, 0}, {0, 0, 1}, 0xFFFFFFFFu, {0, 0}};
  for (const Case& k : cases) {
    d.SetRenderState(146, k.frontFace);
    d.SetRenderState(147, k.cullMode);
    for (const bool clockwise : {true, false}) {
      SCOPED_TRACE(testing::Message() << std::hex << "front face " << k.frontFace << ", cull " << k.cullMode
                                      << (clockwise ? ", clockwise" : ", counter-clockwise"));
      ClearTarget();
      // On screen (y down) the corners (-1, -1), (-1, 3), (3, -1) of DrawCovering run
      // clockwise; a negative x scale in the projection mirrors them.
      XD3DMatrix proj = XD3DMatrix::Identity();
      // Mirrored, the corners are (1, -1), (1, 3) and (-3, -1), which still cover the centre, so a
      // missing pixel points to culling and not to coverage.
      if (!clockwise) proj.m[0][0] = -1.0f;
      d.SetTransform(1, proj);
      DrawCovering(like);
      const bool drawn = CentrePixel() == zov::render::test::Rgba(255, 255, 255);
      EXPECT_EQ(drawn, clockwise ? k.clockwiseDrawn : k.counterClockwiseDrawn);
    }
  }
}

}  // namespace
