// The level camera drawing through the renderer on the Direct3D 11 device, read back and
// compared with stored images: a flash half faded in over a lit scene, the level fog at
// full intensity, and a static camera after a shake. A changed image fails and is written
// next to the build; `--update-goldens` rewrites the stored images and their manifest
// instead.
#include <gtest/gtest.h>

#include <memory>

#include "base/GameGlobals.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "scene/NiCamera.h"
#include "scene/NiLight.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/render/RenderTestXbe.h"
#include "tests/render/RendererTestKit.h"
#include "tests/world/WorldGolden.h"
#include "tests/world/WorldTestLevel.h"

namespace zov::game {
namespace {

constexpr std::uint32_t kWidth = 160, kHeight = 120;

class CameraGoldenImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    render::test::LoadRenderXbe();
    std::string error;
    ASSERT_TRUE(target_.Open(kWidth, kHeight, error)) << error;
    renderer_ = &target_.Renderer();
    renderer_->SetBackgroundColor({0.1f, 0.15f, 0.3f});

    // The level: a lit cube at the origin on a long floor, the camera above one corner.
    level_ = std::make_unique<LevelData>();
    level_->Renderer = renderer_;
    sceneCamera_ = ni::NiNew<ni::NiCamera>();
    sceneCamera_->renderer = renderer_;
    level_->CameraRef = std::make_shared<Camera>(level_.get());
    Camera& camera = *level_->CameraRef;
    camera.SetNiCamera(sceneCamera_.Get());
    ni::NiPointer<ni::NiCamera> aim = ni::NiNew<ni::NiCamera>();
    const ni::NiPoint3 eye{4.0f, 3.0f, 5.0f};
    render::test::AimCameraAtOrigin(*aim, eye, {});
    camera.SetStatic(&eye, &aim->world.rotation);
    camera.SetFov(53.130102f);  // a half width of 0.5

    ni::NiNode& root = *level_->SceneRoot;
    ni::NiPointer<ni::NiTriShape> cube = render::test::MakeCube();
    ni::NiPointer<ni::NiMaterialProperty> material = ni::NiNew<ni::NiMaterialProperty>();
    material->diffuse = {0.9f, 0.6f, 0.3f};
    material->ambient = {0.15f, 0.1f, 0.05f};
    cube->AttachProperty(material.Get());
    root.AttachChild(cube.Get());
    ni::NiPointer<ni::NiTriShape> floor = render::test::MakeCube();
    floor->local.translation = {-20.0f, -1.5f, -20.0f};
    floor->local.scale = 20.0f;
    floor->data->modelBound.radius = 1.8f;
    ni::NiPointer<ni::NiMaterialProperty> grey = ni::NiNew<ni::NiMaterialProperty>();
    grey->diffuse = {0.5f, 0.55f, 0.6f};
    floor->AttachProperty(grey.Get());
    root.AttachChild(floor.Get());
    floor->local.translation = {0.0f, -21.0f, 0.0f};
    light_ = ni::NiNew<ni::NiDirectionalLight>();
    root.AttachEffect(light_.Get());
    root.UpdateDownward(0.0f, true);
    light_->worldDirection = {-0.48f, -0.8f, -0.36f};
    root.UpdateProperties();
    root.UpdateEffects();
    // Let the level's opening fade run out.
    for (int i = 0; i < 60; ++i) camera.Update(TickLength);
  }
  void TearDown() override {
    level_.reset();
    target_.Close();
  }

  // One frame as the session draws it: clear, camera, scene, overlay.
  void DrawFrame() {
    Camera& camera = *level_->CameraRef;
    camera.Apply();
    renderer_->BeginFrame();
    renderer_->ClearBuffer(nullptr, FrameClearFlags | 1u);
    renderer_->EndFrame();
    camera.DrawScene();
    camera.DrawOverlay();
  }

  void ExpectGolden(const std::string& name) { test::WorldGoldens().Expect(name, target_); }

  fixtures::GoldenImageTarget target_;
  render::nixbox::NiXBoxRenderer* renderer_ = nullptr;
  std::unique_ptr<LevelData> level_;
  ni::NiPointer<ni::NiCamera> sceneCamera_;
  ni::NiPointer<ni::NiDirectionalLight> light_;
};

TEST_F(CameraGoldenImageTest, HalfFadedFlashOverALitScene) {
  Camera& camera = *level_->CameraRef;
  // Half a second in from clear to a warm white: half way after a quarter second.
  camera.StartFade(1.0f, 0.9f, 0.6f, 1.0f, 0.5f, 0.0f, 0.5f);
  for (int i = 0; i < 16; ++i) camera.Update(TickLength);
  ASSERT_NEAR(camera.GetFadeColour().a, 0.5f, 1e-4f);
  DrawFrame();
  ExpectGolden("camera-flash.png");
}

TEST_F(CameraGoldenImageTest, FogAtFullIntensity) {
  Camera& camera = *level_->CameraRef;
  camera.SetFogColor(0.6f, 0.65f, 0.7f);
  camera.SetFogDistance(16.0f);
  camera.SetFogIntensity(1.0f);
  camera.EnableFog();
  DrawFrame();
  EXPECT_EQ(FrameClearFlags, 5u);
  ExpectGolden("camera-fog.png");
}

// A static camera shaken for a tenth of a second, a frame drawn each tick: a second later it
// shows the scene from its own place again, not from the shake's last offset.
TEST_F(CameraGoldenImageTest, AStaticCameraAfterAShake) {
  Camera& camera = *level_->CameraRef;
  DrawFrame();
  camera.StartShake(3.0f, 0.1f);
  for (int i = 0; i < 60; ++i) {
    camera.Update(TickLength);
    DrawFrame();
  }
  ASSERT_FALSE(camera.IsShaking());
  ExpectGolden("camera-after-shake.png");
}

}  // namespace
}  // namespace zov::game
