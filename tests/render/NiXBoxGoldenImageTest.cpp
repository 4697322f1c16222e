// Small scenes drawn by the renderer on the Direct3D 11 device, read back and compared with
// stored images. A changed image fails and is written next to the build for a person to
// look at; `--update-goldens` on the test's command line rewrites the stored images and
// their manifest instead.
#include <gtest/gtest.h>

#include <algorithm>

#include "render/nixbox/NiXBoxRenderer.h"
#include "scene/NiCamera.h"
#include "scene/NiDynamicEffectState.h"
#include "scene/NiNode.h"
#include "scene/NiOutline.h"
#include "scene/NiSkinData.h"
#include "scene/NiSkinInstance.h"
#include "scene/NiLight.h"
#include "scene/NiScreenPolygon.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/render/RendererTestKit.h"
#include "tests/render/RenderTestXbe.h"

namespace {

using zov::ni::NiNew;
using zov::ni::NiPointer;

constexpr std::uint32_t kWidth = 160, kHeight = 120;
constexpr int kTolerance = 2;
constexpr std::uint32_t kTexturingSlot = 8;
const zov::ni::NiFrustum kFrustum{-0.5f, 0.5f, 0.375f, -0.375f, 1.0f, 100.0f};
const zov::fixtures::GoldenImageSet kGoldens{ZOV_GOLDEN_DIR, ZOV_GOLDEN_ACTUAL_DIR,
                                             zov::fixtures::GoldenImageSet::Manifest::kNameSizeSha1, kTolerance};

// A 4 x 4 texture in two colours, checkered.
NiPointer<zov::ni::NiSourceTexture> CheckerTexture(std::uint32_t a, std::uint32_t b) {
  NiPointer<zov::ni::NiSourceTexture> texture = zov::render::test::MakeTexture();
  std::vector<std::uint8_t>& pixels = texture->pixelData->pixels;
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t argb = ((i % 4) + (i / 4)) % 2 ? a : b;
    for (int c = 0; c < 4; ++c) pixels[4 * i + c] = static_cast<std::uint8_t>(argb >> (8 * c));
  }
  return texture;
}

// A texturing property with CheckerTexture (a, b) as its base map.
NiPointer<zov::ni::NiTexturingProperty> CheckerTexturing(std::uint32_t a, std::uint32_t b, std::uint32_t applyMode) {
  auto texturing = NiNew<zov::ni::NiTexturingProperty>();
  texturing->applyMode = applyMode;
  zov::ni::NiTexturingProperty::MapRecord record;
  record.texture = CheckerTexture(a, b);
  texturing->SetMap(0, record);
  return texturing;
}

// One white directional light shining along `direction` on the shape, without ambient. The
// effect state does not hold its lights: keep the one returned while drawing.
NiPointer<zov::ni::NiDirectionalLight> LightAlong(zov::ni::NiTriShape& shape, const zov::ni::NiPoint3& direction) {
  auto light = NiNew<zov::ni::NiDirectionalLight>();
  light->worldDirection = direction;
  light->ambient = {0.0f, 0.0f, 0.0f};
  shape.effectState = NiNew<zov::ni::NiDynamicEffectState>();
  shape.effectState->Add(light.Get());
  return light;
}

// A quad facing the camera at depth z over [x0, x1] x [y0, y1], normals towards the camera.
NiPointer<zov::ni::NiTriShape> Quad(float x0, float y0, float x1, float y1, float z) {
  auto data = NiNew<zov::ni::NiTriShapeData>();
  data->vertexCount = 4;
  data->triangleCount = 2;
  data->vertices = {{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}};
  data->normals.assign(4, {0.0f, 0.0f, -1.0f});
  data->textureSetCount = 1;
  data->textureCoords = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  data->triangleList = {0, 1, 2, 0, 2, 3};
  auto shape = NiNew<zov::ni::NiTriShape>();
  shape->data = data;
  shape->propertyState = NiNew<zov::ni::NiPropertyState>();
  shape->worldBound.center = {(x0 + x1) / 2, (y0 + y1) / 2, z};
  shape->worldBound.radius = std::max(x1 - x0, y1 - y0);
  return shape;
}

class NiXBoxGoldenImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zov::render::test::LoadRenderXbe();
    std::string error;
    ASSERT_TRUE(target_.Open(kWidth, kHeight, error)) << error;
    R().SetBackgroundColor({0.1f, 0.15f, 0.3f});
    // Looking along +z with +y up, so +x is on the left: a camera's right is always
    // direction x up.
    R().SetCameraData({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, kFrustum, {0.0f, 1.0f, 1.0f, 0.0f});
    R().BeginFrame();
    R().ClearBuffer(nullptr, 5);
  }

  // Ends the frame and compares the back buffer with the stored image `name`.
  void ExpectGolden(const std::string& name) {
    R().EndFrame();
    kGoldens.Expect(name, target_);
  }

  zov::render::nixbox::NiXBoxRenderer& R() { return target_.Renderer(); }

  zov::fixtures::GoldenImageTarget target_;
};

TEST(NiXBoxGoldenManifest, EveryStoredImageMatchesItsManifestEntry) { kGoldens.ExpectManifestMatchesImages(); }

TEST_F(NiXBoxGoldenImageTest, LitTexturedMesh) {
  auto shape = Quad(-1.5f, -1.0f, 1.5f, 1.0f, 5.0f);
  shape->propertyState->properties[kTexturingSlot] = CheckerTexturing(0xFFFFFFFFu, 0xFFE03020u, 2);
  // A light from the side: the quad is lit at the cosine of its angle.
  const auto light = LightAlong(*shape, {0.6f, 0.0f, 0.8f});
  R().RenderShape(shape.Get());
  ExpectGolden("lit-textured-mesh.png");
}

TEST_F(NiXBoxGoldenImageTest, AlphaSortedPair) {
  // Registered near first: only drawing far to near shows the far quad through the near one.
  auto near = Quad(-1.6f, -1.2f, 0.6f, 0.6f, 4.0f);
  auto far = Quad(-0.6f, -0.6f, 1.6f, 1.2f, 6.0f);
  const std::uint32_t colors[2] = {0x80E02020u, 0xC02040F0u};
  int i = 0;
  for (auto* shape : {near.Get(), far.Get()}) {
    auto texturing = NiNew<zov::ni::NiTexturingProperty>();
    texturing->applyMode = 0;  // the texture's colour, unlit
    zov::ni::NiTexturingProperty::MapRecord record;
    record.texture = CheckerTexture(colors[i], colors[i]);
    texturing->SetMap(0, record);
    shape->propertyState->properties[kTexturingSlot] = texturing;
    auto alpha = NiNew<zov::ni::NiAlphaProperty>();
    alpha->flags = 0x00ED;  // source alpha over, sorted
    shape->propertyState->properties[0] = alpha;
    ++i;
  }
  auto camera = NiNew<zov::ni::NiCamera>();
  ASSERT_TRUE(R().BeginSorting(camera.Get()));
  R().RenderShape(near.Get());
  R().RenderShape(far.Get());
  R().EndSorting(camera.Get());
  ExpectGolden("alpha-sorted-pair.png");
}

// A lit quad, white in its material and red in its vertex colours, under a white light
// straight on: the vertex-colour property decides which colour the light falls on.
TEST_F(NiXBoxGoldenImageTest, LightFallsOnTheColourTheVertexColourPropertyNames) {
  struct Case {
    std::uint32_t sourceMode;
    std::uint32_t lightingMode;
    std::uint32_t rgb;  // red in the low byte
    bool textured;       // a white texture modulated
  };
  // Drawn in a row, so that the source mode the renderer remembers changes each way.
  const Case cases[] = {
      {0, 1, 0xFFFFFF, false},  // vertex colours ignored: the material's white
      {2, 1, 0x0000FF, false},  // ambient and diffuse from the vertex colours: red
      {1, 1, 0xFFFFFF, false},  // vertex colours emissive (red) under the material's lit white
      {2, 1, 0x0000FF, true},
      {0, 1, 0xFFFFFF, true},
      {2, 1, 0x0000FF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "source " << c.sourceMode << ", lighting " << c.lightingMode
                                    << (c.textured ? ", textured" : ""));
    R().ClearBuffer(nullptr, 5);
    auto shape = Quad(-1.5f, -1.0f, 1.5f, 1.0f, 5.0f);
    shape->data->colors.assign(4, {1.0f, 0.0f, 0.0f, 1.0f});
    auto material = NiNew<zov::ni::NiMaterialProperty>();
    material->ambient = material->diffuse = {1.0f, 1.0f, 1.0f};
    shape->propertyState->properties[3] = material;
    auto vertexColor = NiNew<zov::ni::NiVertexColorProperty>();
    vertexColor->sourceMode = c.sourceMode;
    vertexColor->lightingMode = c.lightingMode;
    shape->propertyState->properties[zov::ni::NiPropertyState::kVertexColorSlot] = vertexColor;
    if (c.textured) shape->propertyState->properties[kTexturingSlot] = CheckerTexturing(0xFFFFFFFFu, 0xFFFFFFFFu, 2);
    const auto light = LightAlong(*shape, {0.0f, 0.0f, 1.0f});
    R().RenderShape(shape.Get());
    const zov::render::test::RgbaImage image = target_.ReadBack();
    ASSERT_EQ(image.texels.size(), std::size_t{kWidth} * kHeight);
    const std::uint32_t middle = image.texels[kHeight / 2 * kWidth + kWidth / 2];
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_NEAR(static_cast<int>(middle >> (8 * channel) & 0xFF), static_cast<int>(c.rgb >> (8 * channel) & 0xFF),
                  kTolerance)
          << "channel " << channel;
    }
  }
  R().EndFrame();
}

TEST_F(NiXBoxGoldenImageTest, SkinnedMesh) {
  // The edge at -x follows a bone that stays, the edge at +x one raised and pushed back.
  auto shape = Quad(-1.5f, -1.0f, 1.5f, 1.0f, 5.0f);
  auto texturing = NiNew<zov::ni::NiTexturingProperty>();
  texturing->applyMode = 0;
  zov::ni::NiTexturingProperty::MapRecord record;
  record.texture = CheckerTexture(0xFFF0F0F0u, 0xFF30A040u);
  texturing->SetMap(0, record);
  shape->propertyState->properties[kTexturingSlot] = texturing;
  auto root = NiNew<zov::ni::NiNode>();
  auto left = NiNew<zov::ni::NiNode>(), right = NiNew<zov::ni::NiNode>();
  right->world.translation = {0.0f, 0.6f, 1.0f};
  auto skinData = NiNew<zov::ni::NiSkinData>();
  skinData->bones.resize(2);
  skinData->bones[0].weightCount = 2;
  skinData->bones[0].weights = {{0, 1.0f}, {1, 1.0f}};
  skinData->bones[1].weightCount = 2;
  skinData->bones[1].weights = {{2, 1.0f}, {3, 1.0f}};
  auto skin = NiNew<zov::ni::NiSkinInstance>();
  skin->skinData = skinData;
  skin->skeletonRoot = root.Get();
  skin->bones = {left.Get(), right.Get()};
  shape->skinInstance = skin;
  R().RenderShape(shape.Get());
  ExpectGolden("skinned-mesh.png");
}

TEST_F(NiXBoxGoldenImageTest, ScreenPolygon) {
  // Positions count from the bottom left; the strip's first triangle runs counter-clockwise,
  // as a front face must.
  const zov::ni::NiPoint3 positions[4] = {{0.1f, 0.1f, 0.0f}, {0.6f, 0.1f, 0.0f}, {0.1f, 0.9f, 0.0f}, {0.9f, 0.7f, 0.0f}};
  const zov::ni::NiColorA colors[4] = {{1, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}, {1, 1, 1, 1}};
  const zov::ni::NiTexCoord uvs[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  auto polygon = NiNew<zov::ni::NiScreenPolygon>(4, positions, uvs, colors);
  polygon->strip = 1;
  auto texturing = NiNew<zov::ni::NiTexturingProperty>();
  texturing->applyMode = 2;
  zov::ni::NiTexturingProperty::MapRecord record;
  record.texture = CheckerTexture(0xFFFFFFFFu, 0xFF2060E0u);
  texturing->SetMap(0, record);
  polygon->AttachProperty(texturing.Get());
  auto vertexColor = NiNew<zov::ni::NiVertexColorProperty>();  // unlit: the corners' colours
  vertexColor->sourceMode = 1;
  vertexColor->lightingMode = 0;
  polygon->AttachProperty(vertexColor.Get());
  R().RenderScreenPolygon(polygon.Get());
  ExpectGolden("screen-polygon.png");
}

TEST_F(NiXBoxGoldenImageTest, ScreenPolygonsOnPixelEdgesCoverExactlyTheirPixels) {
  // A screen polygon whose corners lie on pixel edges covers the pixels between them: a
  // full-screen one (a movie, a fade) its first and last rows and columns too.
  struct Case {
    const char* what;
    float x0, y0, x1, y1;        // positions from the bottom left
    std::uint32_t left, top, right, bottom;  // the pixels covered, from the top left, end excluded
  };
  const Case cases[] = {
      {"the whole screen", 0.0f, 0.0f, 1.0f, 1.0f, 0, 0, kWidth, kHeight},
      {"the left half", 0.0f, 0.0f, 0.5f, 1.0f, 0, 0, kWidth / 2, kHeight},
      {"the top right quarter", 0.5f, 0.5f, 1.0f, 1.0f, kWidth / 2, 0, kWidth, kHeight / 2},
  };
  const zov::ni::NiColorA white[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != &cases[0]) {
      R().BeginFrame();
      R().ClearBuffer(nullptr, 5);
    }
    const zov::ni::NiPoint3 positions[4] = {{c.x0, c.y0, 0}, {c.x1, c.y0, 0}, {c.x1, c.y1, 0}, {c.x0, c.y1, 0}};
    auto polygon = NiNew<zov::ni::NiScreenPolygon>(4, positions, nullptr, white);
    auto vertexColor = NiNew<zov::ni::NiVertexColorProperty>();
    vertexColor->sourceMode = 1;
    vertexColor->lightingMode = 0;
    polygon->AttachProperty(vertexColor.Get());
    R().RenderScreenPolygon(polygon.Get());
    R().EndFrame();
    const zov::render::test::RgbaImage image = target_.ReadBack();
    ASSERT_EQ(image.texels.size(), std::size_t{kWidth} * kHeight);
    int wrong = 0;
    std::string first;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        const bool white = (image.texels[y * kWidth + x] & 0xFFFFFFu) == 0xFFFFFFu;
        if (inside == white) continue;
        if (wrong++ == 0) first = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
      }
    }
    EXPECT_EQ(wrong, 0) << "pixels wrong, the first at " << first;
  }
}

TEST_F(NiXBoxGoldenImageTest, OutlinedMesh) {
  // A lit cube seen from above one corner through its camera: its three near faces in
  // three shades, ringed by the ink of its silhouette and nothing else.
  auto root = NiNew<zov::ni::NiNode>();
  auto outline = NiNew<zov::ni::NiOutline>();
  NiPointer<zov::ni::NiTriShape> cube = zov::render::test::MakeCube();
  auto material = NiNew<zov::ni::NiMaterialProperty>();
  material->diffuse = {0.9f, 0.6f, 0.3f};
  material->ambient = {0.15f, 0.1f, 0.05f};
  cube->AttachProperty(material.Get());
  auto light = NiNew<zov::ni::NiDirectionalLight>();
  outline->AttachChild(cube.Get());
  root->AttachChild(outline.Get());
  root->AttachEffect(light.Get());
  root->UpdateDownward(0.0f, true);
  light->worldDirection = {-0.48f, -0.8f, -0.36f};  // top, +x and +z faces lit at 0.8, 0.48, 0.36
  root->UpdateProperties();
  root->UpdateEffects();
  outline->BuildData();
  auto camera = NiNew<zov::ni::NiCamera>();
  zov::render::test::AimCameraAtOrigin(*camera, {4.0f, 3.0f, 5.0f}, kFrustum);
  camera->renderer = &R();
  camera->DrawScene(root.Get());
  ExpectGolden("outlined-mesh.png");
}

}  // namespace
