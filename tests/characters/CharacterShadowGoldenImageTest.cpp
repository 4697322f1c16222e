// The player's projected shadow drawn through the renderer on the Direct3D 11 device: the
// silhouette into its 128 x 128 target, then a view of the floor that the shadow falls on,
// read back and compared with a stored image. A changed image fails and is written next
// to the build; `--update-goldens` rewrites the stored image and its manifest instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "characters/PlayerDef.h"
#include "gamedata/XbeImage.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "scene/NiBSPNode.h"
#include "scene/NiCamera.h"
#include "scene/NiDynamicEffectState.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/fixtures/RenderTables.h"
#include "world/Camera.h"

namespace zov::game {
namespace {

constexpr std::uint32_t kWidth = 160, kHeight = 120;
constexpr int kTolerance = 2;
const fixtures::GoldenImageSet kGoldens{ZOV_CHARACTERS_GOLDEN_DIR, ZOV_CHARACTERS_GOLDEN_ACTUAL_DIR,
                                        fixtures::GoldenImageSet::Manifest::kNameSizeSha1, kTolerance};

// The executable's animation names and the renderer's tables in one default.xbe.
void LoadXbe() {
  static const bool loaded = [] {
    fixtures::XbeBuilder xbe;
    xbe.PlaceAnimationNames();
    std::string error;
    return platform::LoadXbeImage(fixtures::RenderTables::Typical().PlaceInto(xbe).Build(), &error);
  }();
  ASSERT_TRUE(loaded);
}

// A flat horizontal quad at height y over [x0, x1] x [z0, z1], facing up, in one colour
// that stands unlit.
ni::NiPointer<ni::NiTriShape> FlatQuad(float x0, float z0, float x1, float z1, float y, const ni::NiColorA& colour) {
  auto data = ni::NiNew<ni::NiTriShapeData>();
  data->vertexCount = 4;
  data->triangleCount = 2;
  data->vertices = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
  data->normals.assign(4, {0.0f, 1.0f, 0.0f});
  data->colors.assign(4, colour);
  data->triangleList = {0, 1, 2, 0, 2, 3};
  data->modelBound.center = {(x0 + x1) / 2, y, (z0 + z1) / 2};
  data->modelBound.radius = std::max(x1 - x0, z1 - z0);
  auto shape = ni::NiNew<ni::NiTriShape>();
  shape->data = data;
  auto colours = ni::NiNew<ni::NiVertexColorProperty>();
  colours->sourceMode = 1;    // the vertex colours are emissive
  colours->lightingMode = 0;  // and stand without lights
  shape->AttachProperty(colours.Get());
  return shape;
}

// A room on one side of the plane x = 0 (side +1 or -1), holding its floor.
ni::NiPointer<ni::NiRoom> Room(float side, ni::NiTriShape* floor) {
  auto room = ni::NiNew<ni::NiRoom>();
  auto wall = ni::NiNew<ni::NiWall>();
  wall->modelPlane.normal = {side, 0.0f, 0.0f};
  wall->UpdateDownward(0.0f, true);  // walls are not children: their planes are set here
  room->walls.push_back(ni::NiPointer<ni::NiAVObject>(wall.Get()));
  room->AttachChild(floor);
  return room;
}

bool Affects(ni::NiGeometry* shape, const ni::NiTextureEffect* effect) {
  if (!shape->effectState) return false;
  const auto& shadows = shape->effectState->textureEffects1;
  return std::find(shadows.begin(), shadows.end(), effect) != shadows.end();
}

class CharacterShadowGoldenImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadXbe();
    std::string error;
    ASSERT_TRUE(target_.Open(kWidth, kHeight, error)) << error;
    renderer_ = &target_.Renderer();
    level_.Renderer = renderer_;
  }
  void TearDown() override {
    hero_.reset();
    level_.Rooms = nullptr;
    target_.Close();
  }

  // The back buffer compared with the stored image `name`.
  void ExpectGolden(const std::string& name) { kGoldens.Expect(name, target_); }

  // Puts the hero's feet and node at p.
  void Place(const ni::NiPoint3& p) {
    hero_->SetTranslate(p);
    hero_->Node->local.translation = p;
    rooms_->UpdateDownward(0.0f, true);
  }

  fixtures::GoldenImageTarget target_;
  render::nixbox::NiXBoxRenderer* renderer_ = nullptr;
  LevelData level_;
  PlayerDef def_{"vek"};
  ni::NiPointer<ni::NiRoomGroup> rooms_;
  std::unique_ptr<test::TestCharacter> hero_;
};

TEST(CharacterShadowGoldenManifest, EveryStoredImageMatchesItsManifestEntry) {
  kGoldens.ExpectManifestMatchesImages();
}

TEST_F(CharacterShadowGoldenImageTest, TheSilhouetteFallsOnTheFloorOfTheHerosRoom) {
  // Two rooms either side of x = 0, each with its floor.
  auto floorA = FlatQuad(0.0f, -5.0f, 7.0f, 5.0f, 0.0f, {0.9f, 0.85f, 0.7f, 1.0f});
  auto floorB = FlatQuad(-7.0f, -5.0f, 0.0f, 5.0f, 0.0f, {0.6f, 0.75f, 0.9f, 1.0f});
  auto roomA = Room(1.0f, floorA.Get());
  auto roomB = Room(-1.0f, floorB.Get());
  rooms_ = ni::NiNew<ni::NiRoomGroup>();
  rooms_->rooms = {roomA, roomB};
  rooms_->AttachChild(roomA.Get());
  rooms_->AttachChild(roomB.Get());
  level_.Rooms = rooms_;

  // The hero: a plus sign held 3 units above its feet.
  test::Deliver(def_, test::CharacterArchiveBuilder().Add(test::Seq(test::Anim(0))).Build());
  hero_ = std::make_unique<test::TestCharacter>(&level_, &def_);
  hero_->Init();
  ASSERT_TRUE(hero_->shadowTexture);
  auto bar = FlatQuad(-1.5f, -0.4f, 1.5f, 0.4f, 3.0f, {0.8f, 0.1f, 0.1f, 1.0f});
  auto crossBar = FlatQuad(-0.4f, -1.5f, 0.4f, 1.5f, 3.0f, {0.8f, 0.1f, 0.1f, 1.0f});
  hero_->Node->AttachChild(bar.Get());
  hero_->Node->AttachChild(crossBar.Get());
  roomA->AttachChild(hero_->Node.Get());
  Place({3.5f, 0.0f, 0.0f});
  rooms_->UpdateProperties();
  rooms_->UpdateEffects();

  hero_->RenderShadow(true);
  EXPECT_EQ(hero_->shadowRoom, roomA.Get());
  EXPECT_TRUE(Affects(floorA.Get(), hero_->shadowEffect.Get()));
  EXPECT_FALSE(Affects(floorB.Get(), hero_->shadowEffect.Get()));
  EXPECT_FALSE(Affects(bar.Get(), hero_->shadowEffect.Get())) << "the hero's own model never receives it";
  EXPECT_EQ(hero_->Node->GetParent(), roomA.Get());

  // The view: from behind and above, down onto both floors.
  auto view = ni::NiNew<ni::NiCamera>();
  view->SetFrustum({-0.5f, 0.5f, 0.375f, -0.375f, 1.0f, 100.0f});
  view->local.translation = {0.0f, 12.0f, -12.0f};
  view->UpdateDownward(0.0f, true);
  ASSERT_TRUE(LookAt(*view, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}));
  view->UpdateDownward(0.0f, true);  // the culling planes follow the frustum here
  view->viewport = {0.0f, 1.0f, 1.0f, 0.0f};
  view->renderer = renderer_;
  renderer_->SetBackgroundColor({0.1f, 0.1f, 0.1f});
  renderer_->ClearBuffer(nullptr, 5);
  // Each room as a scene of its own: the group would show only the room of the camera.
  view->DrawScene(roomA.Get());
  view->DrawScene(roomB.Get());
  ExpectGolden("shadow-on-floor.png");

  // Across the wall the lit room follows in the same call.
  Place({-3.5f, 0.0f, 0.0f});
  hero_->RenderShadow(true);
  EXPECT_EQ(hero_->shadowRoom, roomB.Get());
  EXPECT_FALSE(Affects(floorA.Get(), hero_->shadowEffect.Get()));
  EXPECT_TRUE(Affects(floorB.Get(), hero_->shadowEffect.Get()));
  EXPECT_EQ(hero_->shadowEffect->GetAffectedNodes(), (std::vector<ni::NiNode*>{roomB.Get()}));

  // First person: the effect goes off.
  hero_->RenderShadow(false);
  EXPECT_EQ(hero_->shadowEffect->on, 0);
}

}  // namespace
}  // namespace zov::game
