// Liquid layers drawn through the renderer into their 128 x 128 render target on the
// Direct3D 11 device, read back after a fixed number of frames and compared with stored
// images: still lava and flowing water. A changed image fails and is written next to the
// build; `--update-goldens` rewrites the stored images and their manifest instead.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "effects/EffectDefs.h"
#include "effects/Liquid.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/D3D11Device.h"
#include "scene/NiCamera.h"
#include "scene/NiNode.h"
#include "scene/NiPixelData.h"
#include "scene/NiSourceTexture.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/render/D3D11TestSupport.h"
#include "tests/render/RenderTestXbe.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

using render::test::RgbaImage;
using render::xd3d::D3D11Device;

const fixtures::GoldenImageSet kLiquidGoldens{ZOV_EFFECTS_GOLDEN_DIR, ZOV_EFFECTS_GOLDEN_ACTUAL_DIR,
                                              fixtures::GoldenImageSet::Manifest::kNameSha1, 2};

// Remembers the last colour surface drawn into other than the back buffer: the liquid's
// render target.
class TargetDevice : public D3D11Device {
 public:
  void SetRenderTarget(render::xd3d::XD3DResource* color, render::xd3d::XD3DResource* depth) override {
    if (color != nullptr && color != GetDefaultColorSurface()) lastTarget = color;
    D3D11Device::SetRenderTarget(color, depth);
  }
  render::xd3d::XD3DResource* lastTarget = nullptr;
};

// A 16 x 16 texture of stripes in two colours (ARGB), so that scrolling shows.
ni::NiPointer<ni::NiSourceTexture> StripeTexture(const char* name, std::uint32_t a, std::uint32_t b) {
  auto pixels = ni::NiNew<ni::NiPixelData>();
  pixels->MakeArgb32(16, 16);
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      const std::uint32_t colour = ((x + 2 * y) / 4) % 2 == 0 ? a : b;
      for (int byte = 0; byte < 4; ++byte) pixels->pixels[(y * 16 + x) * 4 + byte] = (colour >> (8 * byte)) & 0xFF;
    }
  }
  auto texture = ni::NiNew<ni::NiSourceTexture>();
  texture->name = name;
  texture->fileName = name;
  texture->hasPixelData = 1;
  texture->pixelData = pixels;
  return texture;
}

class LiquidGoldenImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    render::test::LoadRenderXbe();
    render::test::UseOffscreenVideo();
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    window_ = SDL_CreateWindow("golden", 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    device_ = std::make_unique<TargetDevice>();
    device_->SetBackBufferSize(64, 64);
    device_->SetRenderScale(1.0);
    std::string error;
    ASSERT_TRUE(device_->Create(window_, 64, 64, error)) << error;
    renderer_ = std::make_unique<render::nixbox::NiXBoxRenderer>(device_.get());
    level_ = std::make_unique<LevelData>();
    level_->Renderer = renderer_.get();
    level_->Defs = &library_;
    level_->Textures = {StripeTexture("LavaGlow.tga", 0xFFFF6000, 0x00200000),
                        StripeTexture("LavaBack.tga", 0xFF400000, 0xFF802000),
                        StripeTexture("WaterShine.tga", 0xFFFFFFFF, 0x00000000),
                        StripeTexture("WaterBack.tga", 0xFF103080, 0xFF2060C0)};
  }
  void TearDown() override {
    level_.reset();
    renderer_.reset();
    device_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // A surface with a base map and vertex colours, and its liquid of the kind.
  Liquid* MakeLiquid(int kind, float flowX) {
    auto def = std::make_unique<LiquidDef>("Liquid");
    def->Kind = kind;
    auto* liquidDef = static_cast<LiquidDef*>(library_.Add(std::move(def)));
    auto data = ni::NiNew<ni::NiTriShapeData>();
    data->vertexCount = 4;
    data->vertices = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}};
    surface_ = ni::NiNew<ni::NiTriShape>();
    surface_->data = data.Get();
    auto texturing = ni::NiNew<ni::NiTexturingProperty>();
    texturing->SetBaseTexture(level_->Textures[0].Get());
    surface_->AttachProperty(texturing.Get());
    surface_->AttachProperty(ni::NiNew<ni::NiVertexColorProperty>().Get());
    return static_cast<Liquid*>(liquidDef->CreateLiquid(*level_, level_.get(), surface_.Get(), flowX, 0.0f, 0.0f));
  }

  // What the liquid last drew into its render target.
  RgbaImage ReadTarget() {
    if (device_->lastTarget == nullptr) return {};
    D3D11Device::Target* target = device_->GetColorTarget(device_->lastTarget);
    if (target == nullptr) return {};
    return {128, 128, render::test::ReadTexture(device_->GetD3DDevice(), device_->GetContext(), target->texture.Get())};
  }

  // Runs the frames (ten ticks each) and compares the target with the stored image.
  void ExpectGolden(Liquid* liquid, int frames, const std::string& name) {
    for (int frame = 0; frame < frames; ++frame) {
      GameObject* object = liquid;
      for (int tick = 0; tick < 10; ++tick) ASSERT_TRUE(object->Update());
      ASSERT_TRUE(liquid->PostUpdate());
    }
    ASSERT_NE(device_->lastTarget, nullptr);
    D3D11Device::Target* target = device_->GetColorTarget(device_->lastTarget);
    ASSERT_NE(target, nullptr);
    RgbaImage actual{128, 128,
                     render::test::ReadTexture(device_->GetD3DDevice(), device_->GetContext(), target->texture.Get())};
    kLiquidGoldens.Expect(name, actual);
  }

  SDL_Window* window_ = nullptr;
  std::unique_ptr<TargetDevice> device_;
  std::unique_ptr<render::nixbox::NiXBoxRenderer> renderer_;
  DefLibrary library_;
  std::unique_ptr<LevelData> level_;
  ni::NiPointer<ni::NiTriShape> surface_;
};

TEST_F(LiquidGoldenImageTest, StillLavaAfterTwelveFrames) { ExpectGolden(MakeLiquid(0, 0.0f), 12, "lava-still.png"); }

TEST_F(LiquidGoldenImageTest, FlowingWaterAfterTwelveFrames) {
  ExpectGolden(MakeLiquid(2, 1.0f), 12, "water-flowing.png");
}

// The lava's surface under a fixture node that lies wholly in view, culled by the camera's walk
// each frame before the liquid's frame work, as a level draws it: after the camera has looked
// away for one frame and back, the lava scrolls and draws into its target again.
TEST_F(LiquidGoldenImageTest, LavaDrawsAgainAfterTheCameraLooksAwayAndBack) {
  Liquid* liquid = MakeLiquid(0, 0.0f);
  surface_->data->modelBound = {{2, 0, 2}, 3};
  auto room = ni::NiNew<ni::NiNode>();
  auto fixture = ni::NiNew<ni::NiNode>();
  fixture->local.translation = {10, 0, -2};
  fixture->AttachChild(surface_.Get());
  room->AttachChild(fixture.Get());
  room->UpdateDownward(0.0f, false);
  // At the origin looking down +x; turned round, down -x.
  auto camera = ni::NiNew<ni::NiCamera>();
  camera->SetFrustum({-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 100.0f});
  camera->UpdateWorldTransform();
  ni::NiMatrix3 away;
  away.m[0][0] = -1;
  away.m[2][2] = -1;
  auto frame = [&](bool lookingAway) {
    camera->local.rotation = lookingAway ? away : ni::NiMatrix3::Identity();
    camera->UpdateWorldTransform();
    camera->DrawScene(room.Get());
    GameObject* object = liquid;
    for (int tick = 0; tick < 10; ++tick) ASSERT_TRUE(object->Update());
    ASSERT_TRUE(liquid->PostUpdate());
  };
  for (int i = 0; i < 3; ++i) frame(false);
  const RgbaImage before = ReadTarget();
  ASSERT_FALSE(before.texels.empty());
  frame(true);
  EXPECT_EQ(ReadTarget().texels, before.texels) << "not drawn while out of view";
  for (int i = 0; i < 4; ++i) frame(false);
  const RgbaImage after = ReadTarget();
  ASSERT_EQ(after.texels.size(), before.texels.size());
  int moved = 0;
  for (std::size_t i = 0; i < after.texels.size(); ++i) moved += after.texels[i] != before.texels[i];
  EXPECT_GT(moved, 1000) << "the lava is drawn again once it is back in view";
  EXPECT_EQ(surface_->culledFrames, 0);
}

TEST(LiquidGoldenManifest, EveryStoredImageMatchesItsManifestEntry) { kLiquidGoldens.ExpectManifestMatchesImages(); }

}  // namespace
}  // namespace zov::game
