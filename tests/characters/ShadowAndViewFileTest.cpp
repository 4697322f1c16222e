#include <gtest/gtest.h>

#include <memory>

#include "characters/CharacterDefFactory.h"
#include "characters/ChickenWalker.h"
#include "characters/GenericNPCDef.h"
#include "characters/MasterPropertyAccumulator.h"
#include "characters/PlayerDef.h"
#include "characters/ViewFile.h"
#include "scene/NiRenderStateProperties.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/characters/PlayerRig.h"
#include "tests/fixtures/NifWriter.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/fixtures/WalkerRide.h"
#include "scene/StreamRequest.h"
#include "world/DefScene.h"

namespace zov::game {
namespace {

using fixtures::NifWriter;
using test::Anim;
using test::Seq;

struct ShadowTest : ::testing::Test {
  void SetUp() override {
    test::LoadAnimationNames();
    test::Deliver(def, test::CharacterArchiveBuilder().Add(Seq(Anim(0))).Build());
    hero = std::make_unique<test::TestCharacter>(&level, &def);
    hero->Init();
  }
  LevelData level;
  PlayerDef def{"vek"};
  std::unique_ptr<test::TestCharacter> hero;
};

TEST_F(ShadowTest, APlayerDefinitionGetsTheShadowPieces) {
  ASSERT_TRUE(hero->shadowEffect);
  ASSERT_TRUE(hero->shadowCamera);
  ASSERT_TRUE(hero->shadowAccumulator);
  EXPECT_FALSE(hero->shadowTexture);  // no renderer in this level
  EXPECT_EQ(hero->shadowEffect->textureType, 1u);
  EXPECT_EQ(hero->shadowEffect->textureClamping, 0u);
  EXPECT_FLOAT_EQ(hero->shadowCamera->frustum.nearDistance, 100.0f);
  EXPECT_FLOAT_EQ(hero->shadowCamera->frustum.farDistance, 10000.0f);
  ASSERT_EQ(hero->shadowAccumulator->properties.size(), 4u);
  auto* material = dynamic_cast<ni::NiMaterialProperty*>(hero->shadowAccumulator->properties[1].Get());
  ASSERT_NE(material, nullptr);
  EXPECT_FLOAT_EQ(material->alpha, 0.75f);
}

TEST_F(ShadowTest, TheFrustumAndProjectionFollowTheModelsRadius) {
  hero->shadowTexture = ni::NiNew<ni::NiRenderedTexture>();
  hero->SetTranslate({10.0f, 2.0f, -4.0f});
  hero->Node->worldBound.radius = 3.0f;
  hero->RenderShadow(true);
  EXPECT_EQ(hero->shadowEffect->on, 1);
  EXPECT_NEAR(hero->shadowCamera->frustum.right, 3.0f / 1000.0f * 1.55f, 1e-6f);
  EXPECT_NEAR(hero->shadowCamera->frustum.bottom, -3.0f / 1000.0f * 1.55f, 1e-6f);
  // A world point maps to 0.5 + k (R . (x - Pc)) with k = 1 / 9.3.
  const ni::NiMatrix3& m = hero->shadowEffect->modelProjection;
  const float k = std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2]);
  EXPECT_NEAR(k, 1.0f / 9.3f, 1e-6f);
  const ni::NiPoint3 feet = hero->GetTranslate();
  const ni::NiPoint3 t = hero->shadowEffect->modelProjectionTranslation;
  EXPECT_NEAR(m.m[0][0] * feet.x + m.m[0][1] * feet.y + m.m[0][2] * feet.z + t.x, 0.5f, 1e-4f);
  EXPECT_NEAR(m.m[1][0] * feet.x + m.m[1][1] * feet.y + m.m[1][2] * feet.z + t.y, 0.5f, 1e-4f);

  // First person: off.
  hero->RenderShadow(false);
  EXPECT_EQ(hero->shadowEffect->on, 0);
  // A model without size casts none.
  hero->Node->worldBound.radius = 0.0f;
  hero->RenderShadow(true);
  EXPECT_EQ(hero->shadowEffect->on, 0);
}

std::vector<std::uint8_t> OverlayFile(bool withZBuffer) {
  NifWriter w;
  NifWriter::AVObjectFields node;
  node.name = "vision";
  if (withZBuffer) {
    const std::uint32_t z = w.Begin("NiZBufferProperty");
    w.PropertyPart({}, 3);
    if (w.Version() >= 0x04010005) w.U32(3);
    node.properties = {z};
  }
  return w.Finish({w.Node(node, {})});
}

TEST(ViewFileTest, TheOverlayIsDrawnOverEverything) {
  fixtures::TestLevelOptions options;
  options.cockpitOverlay = true;
  const fixtures::TestLevelFiles level = fixtures::WriteTestLevel(options);
  ASSERT_NE(level.Find("Cockpit\\Krosso_vision.nif"), nullptr);
  const std::pair<const char*, std::vector<std::uint8_t>> files[] = {
      {"without a z-buffer", OverlayFile(false)},
      {"with one", OverlayFile(true)},
      {"the synthetic level's", *level.Find("Cockpit\\Krosso_vision.nif")}};
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    test::TestStreams streams;
    streams.files["Cockpit\\Krosso_vision.nif"] = file;
    ViewFile view("Cockpit\\Krosso_vision.nif", "FPView", 0, nullptr);
    EXPECT_TRUE(view.firstPersonView);
    EXPECT_FALSE(view.root);
    streams.PumpUntilIdle();
    ASSERT_TRUE(view.scene);
    ASSERT_TRUE(view.root);
    EXPECT_EQ(view.drawRoot, view.root);
    EXPECT_FALSE(view.request);
    auto* zbuffer = dynamic_cast<ni::NiZBufferProperty*>(FindProperty(view.scene.Get(), 11));
    ASSERT_NE(zbuffer, nullptr);
    EXPECT_EQ(zbuffer->flags & 3, 0);
    EXPECT_FLOAT_EQ(view.camera->local.translation.x, -2.0f);
  }
  ViewFile other("Cockpit\\Yssel_vision.nif", "fpview", 1, nullptr);
  EXPECT_FALSE(other.firstPersonView);
  EXPECT_FALSE(other.request);  // no stream service: nothing is asked for
}

// A Player a level script makes while another file is on its way (an archive here, a stage
// in play) asks for its overlay or its walker's cockpit while that file waits for its
// delivery: each loads its own file, not the one waiting.
TEST(PlayerFilesTest, AskedWhileAnotherFileWaitsTheOverlayAndTheCockpitLoadTheirOwn) {
  struct Case {
    const char* hero;
    const char* levelName;  // the walker comes with Vek on its own level
  };
  for (const Case& c : {Case{"krosso", "TestLv"}, Case{"vek", "level1-6"}}) {
    SCOPED_TRACE(c.hero);
    test::PlayerRig rig(c.hero);  // the level's own Player, made before any file queue
    rig.level.Name = c.levelName;
    test::TestStreams streams;
    streams.files["Cockpit\\Krosso_vision.nif"] = OverlayFile(false);
    streams.files["Cockpit\\ChickenCockpit.nif"] = fixtures::ChickenCockpitFile();
    GenericNPCDef grunt("grunt");
    streams.files[grunt.archivePath] = test::CharacterArchiveBuilder().Add(Seq(Anim(0))).Build();
    RequestCharacterLoad(grunt, nullptr);
    ASSERT_TRUE(grunt.request);
    for (int i = 0; i < 10 && grunt.request->GetState() != stream::Request::kParsed; ++i) streams.service.Pump();
    ASSERT_EQ(grunt.request->GetState(), stream::Request::kParsed) << "the archive waits for its delivery";

    auto* made = static_cast<Player*>(rig.def.SpawnPlayer(rig.level, &rig.level, {}, ni::NiMatrix3(), "made"));
    ASSERT_NE(made, nullptr);
    streams.PumpUntilIdle();
    ASSERT_TRUE(grunt.archiveDelivered);
    if (made->characterType == 3) {
      ASSERT_TRUE(made->viewFile && made->viewFile->scene);
      EXPECT_EQ(made->viewFile->scene->name, "vision");
      EXPECT_EQ(streams.reads["Cockpit\\Krosso_vision.nif"], 1);
    } else {
      ASSERT_NE(made->walker, nullptr);
      ASSERT_TRUE(made->walker->cockpit);
      EXPECT_EQ(made->walker->cockpit->name, "ChickenCockpit");
      EXPECT_NE(made->walker->cameraNode, nullptr);
      EXPECT_EQ(streams.reads["Cockpit\\ChickenCockpit.nif"], 1);
    }
  }
}

// Out of the first-person view the overlay picks one of its two variants at random each
// frame: over 200 frames both come up.
TEST(ViewFileTest, OutOfTheViewTheOverlayDrawsEitherVariant) {
  fixtures::TestLevelOptions options;
  options.cockpitOverlay = true;
  const fixtures::TestLevelFiles level = fixtures::WriteTestLevel(options);
  test::TestStreams streams;
  streams.files["Cockpit\\Krosso_vision.nif"] = *level.Find("Cockpit\\Krosso_vision.nif");
  test::PlayerRig rig("krosso");
  streams.PumpUntilIdle();
  ASSERT_TRUE(rig.player->viewFile && rig.player->viewFile->scene);
  ASSERT_NE(rig.level.CameraRef->GetMode(), Camera::kPlayerView);
  int ones = 0;
  for (int frame = 0; frame < 200; ++frame) {
    rig.player->AdvanceViewOverlay(TickLength);
    ones += rig.player->viewFile->variant;
  }
  EXPECT_GT(ones, 50);
  EXPECT_LT(ones, 150);
}

}  // namespace
}  // namespace zov::game
