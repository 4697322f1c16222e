// Small scenes drawn by the renderer on the Direct3D 11 device, read back and compared with
// stored images. A changed image fails and is written next to the build for a person to
// look at; `--update-goldens` on the test's command line rewrites the stored images and
// their manifest instead.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/D3D11Device.h"
#include "scene/NiCamera.h"
#include "scene/NiDynamicEffectState.h"
#include "scene/NiNode.h"
#include "scene/NiOutline.h"
#include "scene/NiSkinData.h"
#include "scene/NiSkinInstance.h"
#include "scene/NiLight.h"
#include "scene/NiScreenPolygon.h"
#include "tests/render/D3D11TestSupport.h"
#include "tests/render/GoldenImage.h"
#include "tests/render/RendererTestKit.h"
#include "tests/render/RenderTestXbe.h"

namespace {

using zov::ni::NiNew;
using zov::ni::NiPointer;
using zov::render::test::RgbaImage;
using zov::render::xd3d::D3D11Device;

constexpr std::uint32_t kWidth = 160, kHeight = 120;
constexpr int kTolerance = 2;
constexpr std::uint32_t kTexturingSlot = 8;
const zov::ni::NiFrustum kFrustum{-0.5f, 0.5f, 0.375f, -0.375f, 1.0f, 100.0f};
const std::filesystem::path kGoldenDir = ZOV_GOLDEN_DIR;
const std::filesystem::path kActualDir = ZOV_GOLDEN_ACTUAL_DIR;
const std::filesystem::path kManifest = kGoldenDir / "MANIFEST";

bool UpdateRequested() {
  const std::vector<std::string> args = ::testing::internal::GetArgvs();
  return std::find(args.begin(), args.end(), "--update-goldens") != args.end();
}

std::string Sha1(const std::filesystem::path& file) {
  const std::string command = "sha1sum '" + file.string() + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  char digest[41] = {};
  const bool read = std::fscanf(pipe, "%40s", digest) == 1;
  pclose(pipe);
  return read ? digest : "";
}

struct ManifestEntry {
  std::uint32_t width = 0, height = 0;
  std::string sha1;
};

// file -> entry; lines are "file width height sha1".
std::map<std::string, ManifestEntry> ReadManifest() {
  std::map<std::string, ManifestEntry> entries;
  std::ifstream in(kManifest);
  std::string name;
  ManifestEntry entry;
  while (in >> name >> entry.width >> entry.height >> entry.sha1) entries[name] = entry;
  return entries;
}

void WriteManifestEntry(const std::string& name, const RgbaImage& image) {
  auto entries = ReadManifest();
  entries[name] = {image.width, image.height, Sha1(kGoldenDir / name)};
  std::ofstream out(kManifest);
  for (const auto& [file, e] : entries) out << file << ' ' << e.width << ' ' << e.height << ' ' << e.sha1 << '\n';
}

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
    zov::render::test::UseOffscreenVideo();
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    window_ = SDL_CreateWindow("golden", kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    device_ = std::make_unique<D3D11Device>();
    device_->SetBackBufferSize(kWidth, kHeight);
    device_->SetRenderScale(1.0);
    std::string error;
    ASSERT_TRUE(device_->Create(window_, kWidth, kHeight, error)) << error;
    renderer_ = std::make_unique<zov::render::nixbox::NiXBoxRenderer>(device_.get());
    renderer_->SetBackgroundColor({0.1f, 0.15f, 0.3f});
    // Looking along +z with +y up, so +x is on the left: a camera's right is always
    // direction x up.
    renderer_->SetCameraData({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, kFrustum, {0.0f, 1.0f, 1.0f, 0.0f});
    renderer_->BeginFrame();
    renderer_->ClearBuffer(nullptr, 5);
  }
  void TearDown() override {
    renderer_.reset();
    device_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Ends the frame, reads the back buffer and compares it with the stored image `name`.
  void ExpectGolden(const std::string& name) {
    renderer_->EndFrame();
    D3D11Device::Target* target = device_->GetColorTarget(device_->GetDefaultColorSurface());
    ASSERT_NE(target, nullptr);
    RgbaImage actual{kWidth, kHeight,
                     zov::render::test::ReadTexture(device_->GetD3DDevice(), device_->GetContext(),
                                                    target->texture.Get())};
    ASSERT_EQ(actual.texels.size(), std::size_t{kWidth} * kHeight);
    std::string error;
    const std::filesystem::path golden = kGoldenDir / name;
    if (UpdateRequested()) {
      ASSERT_TRUE(zov::render::test::WritePng(golden.string(), actual, error)) << error;
      WriteManifestEntry(name, actual);
      return;
    }
    RgbaImage expected;
    ASSERT_TRUE(zov::render::test::ReadPng(golden.string(), expected, error)) << error;
    EXPECT_EQ(ReadManifest().count(name), 1u) << name << " is not in the manifest";
    const std::string difference = zov::render::test::CompareImages(expected, actual, kTolerance);
    if (!difference.empty()) {
      const std::filesystem::path written = kActualDir / ("actual-" + name);
      zov::render::test::WritePng(written.string(), actual, error);
      ADD_FAILURE() << name << ": " << difference << "; the render is in " << written;
    }
  }

  zov::render::nixbox::NiXBoxRenderer& R() { return *renderer_; }

  SDL_Window* window_ = nullptr;
  std::unique_ptr<D3D11Device> device_;
  std::unique_ptr<zov::render::nixbox::NiXBoxRenderer> renderer_;
};

TEST(NiXBoxGoldenManifest, EveryStoredImageMatchesItsManifestEntry) {
  const auto entries = ReadManifest();
  ASSERT_FALSE(entries.empty());
  std::size_t images = 0;
  for (const auto& file : std::filesystem::directory_iterator(kGoldenDir)) {
    if (file.path().extension() == ".png") ++images;
  }
  EXPECT_EQ(images, entries.size()) << "every image is listed, and only those";
  for (const auto& [name, entry] : entries) {
    EXPECT_EQ(Sha1(kGoldenDir / name), entry.sha1) << name << " changed without its manifest entry";
    RgbaImage image;
    std::string error;
    ASSERT_TRUE(zov::render::test::ReadPng((kGoldenDir / name).string(), image, error)) << error;
    EXPECT_EQ(image.width, entry.width) << name;
    EXPECT_EQ(image.height, entry.height) << name;
  }
}

TEST_F(NiXBoxGoldenImageTest, LitTexturedMesh) {
  auto shape = Quad(-1.5f, -1.0f, 1.5f, 1.0f, 5.0f);
  auto texturing = NiNew<zov::ni::NiTexturingProperty>();
  texturing->applyMode = 2;
  zov::ni::NiTexturingProperty::MapRecord record;
  record.texture = CheckerTexture(0xFFFFFFFFu, 0xFFE03020u);
  texturing->SetMap(0, record);
  shape->propertyState->properties[kTexturingSlot] = texturing;
  // A light from the side: the quad is lit at the cosine of its angle.
  auto light = NiNew<zov::ni::NiDirectionalLight>();
  light->worldDirection = {0.6f, 0.0f, 0.8f};
  light->ambient = {0.0f, 0.0f, 0.0f};
  shape->effectState = NiNew<zov::ni::NiDynamicEffectState>();
  shape->effectState->Add(light.Get());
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
