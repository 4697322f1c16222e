// Geometry the effects build themselves, placed by the game's own code and drawn through the
// renderer on the Direct3D 11 device from where the player stands, read back: what faces
// the room is drawn from the room, and nothing of it from behind the surface, where its
// back face is culled. A texel counts as covered when it differs from the same frame drawn
// with the object hidden.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "base/GameGlobals.h"
#include "base/Random.h"
#include "characters/Player.h"
#include "effects/EffectDefs.h"
#include "effects/Flare.h"
#include "effects/FlareDef.h"
#include "effects/Impact.h"
#include "effects/Laser.h"
#include "effects/MarkInstance.h"
#include "effects/ProjectileDef.h"
#include "effects/Ripple.h"
#include "effects/ScorchMark.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "scene/NiCamera.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiStream.h"
#include "tests/fixtures/EffectsScene.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "tests/render/RenderTestXbe.h"
#include "tests/world/PhysicsTestScene.h"
#include "world/Camera.h"
#include "world/DefLibrary.h"
#include "world/EffectScene.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

constexpr std::uint32_t kWidth = 160, kHeight = 120;
const fixtures::GoldenImageSet kFacingGoldens{ZOV_EFFECTS_GOLDEN_DIR, ZOV_EFFECTS_GOLDEN_ACTUAL_DIR,
                                              fixtures::GoldenImageSet::Manifest::kNameSha1, 2};

ni::NiPoint3 Unit(ni::NiPoint3 v) {
  ni::NiPoint3::Normalize(v);
  return v;
}

// Two axes across the unit normal n with u x v = n.
void AxesAcross(const ni::NiPoint3& n, ni::NiPoint3& u, ni::NiPoint3& v) {
  const ni::NiPoint3 reference = std::fabs(n.y) > 0.9f ? ni::NiPoint3{0, 0, 1} : ni::NiPoint3{0, 1, 0};
  u = ni::NiPoint3::NormalizedCross(reference, n);
  v = n.Cross(u);
}

// A square of half size h around `centre` in the plane of the unit normal n, wound
// counter-clockwise about n as level geometry faces its room, in one colour that stands
// unlit.
ni::NiPointer<ni::NiTriShape> Surface(const ni::NiPoint3& centre, const ni::NiPoint3& n, float h,
                                      const ni::NiColorA& colour) {
  ni::NiPoint3 u, v;
  AxesAcross(n, u, v);
  auto data = ni::NiNew<ni::NiTriShapeData>();
  data->vertexCount = 4;
  data->triangleCount = 2;
  data->vertices = {centre - u * h - v * h, centre + u * h - v * h, centre + u * h + v * h, centre - u * h + v * h};
  data->normals.assign(4, n);
  data->colors.assign(4, colour);
  data->triangleList = {0, 1, 2, 0, 2, 3};
  data->modelBound = ni::NiBoundingSphere::ComputeFromPoints(data->vertices);
  auto shape = ni::NiNew<ni::NiTriShape>();
  shape->data = data;
  auto colours = ni::NiNew<ni::NiVertexColorProperty>();
  colours->sourceMode = 1;    // the vertex colours are emissive
  colours->lightingMode = 0;  // and stand without lights
  shape->AttachProperty(colours.Get());
  return shape;
}

// The level as a level's load makes it from the synthetic Effects scene (its effect Defs,
// the scorch-mark ring), drawn by the level camera into a 160 x 120 back buffer.
class FacingDrawnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    render::test::LoadRenderXbe();
    std::string error;
    ASSERT_TRUE(target_.Open(kWidth, kHeight, error)) << error;
    target_.Renderer().SetBackgroundColor({0.1f, 0.15f, 0.3f});
    TickLength = 1.0f / 60.0f;
    SeedRandom(1);
    fixtures::EffectsSceneOptions options;
    options.effectList = {"Pistol_Impact", "Shotgun_Impact", "Shoot_Splash", "effect_smoke", "effect_generic",
                          "effect_metal", "effect_BonFire"};
    options.extraTextures = {"Scorch.TGA", "Ripple_white_circle.tga"};
    bytes_ = fixtures::WriteEffectsScene(options);
    ASSERT_TRUE(stream_.Load(bytes_.data(), bytes_.size()));
    level_ = std::make_unique<LevelData>();
    level_->Renderer = &target_.Renderer();
    level_->Defs = &library_;
    level_->Sound = &sound_;
    LoadEffectDefs(&library_, level_.get(), stream_, nullptr, nullptr);
    ring_ = dynamic_cast<MarkInstance*>(level_->MarkEffect.get());
    ASSERT_NE(ring_, nullptr);

    sceneCamera_ = ni::NiNew<ni::NiCamera>();
    sceneCamera_->renderer = &target_.Renderer();
    level_->SceneCamera = sceneCamera_;
    level_->CameraRef = std::make_shared<Camera>(level_.get());
    level_->CameraRef->SetNiCamera(sceneCamera_.Get());
    level_->CameraRef->SetFov(53.130102f);  // a half width of 0.5: 53.3 texels a unit at 3 units
    // Let the level's opening fade run out.
    for (int i = 0; i < 60; ++i) level_->CameraRef->Update(TickLength);
  }
  void TearDown() override {
    surfaces_.clear();
    level_.reset();
    target_.Close();
  }

  // Level geometry: a surface of half size 3 through `point` facing n.
  void AddSurface(const ni::NiPoint3& point, const ni::NiPoint3& n) {
    surfaces_.push_back(Surface(point, Unit(n), 3.0f, {0.2f, 0.35f, 0.2f, 1.0f}));
    level_->SceneRoot->AttachChild(surfaces_.back().Get());
    level_->SceneRoot->UpdateDownward(0.0f, true);
    level_->SceneRoot->UpdateProperties();
    level_->SceneRoot->UpdateEffects();
  }
  void ClearSurfaces() {
    for (const auto& surface : surfaces_) level_->SceneRoot->DetachChild(surface.Get());
    surfaces_.clear();
  }

  // The level camera at `eye` looking at `at`, its rotation's columns direction, up and
  // right = direction x up, as every camera of the game has them.
  void LookFrom(const ni::NiPoint3& eye, const ni::NiPoint3& at) {
    const ni::NiPoint3 d = Unit(at - eye);
    const ni::NiPoint3 reference = std::fabs(d.y) > 0.9f ? ni::NiPoint3{0, 0, 1} : ni::NiPoint3{0, 1, 0};
    const ni::NiPoint3 up = Unit(reference - d * d.Dot(reference));
    ni::NiMatrix3 rotation;
    rotation.SetColumn(0, d);
    rotation.SetColumn(1, up);
    rotation.SetColumn(2, d.Cross(up));
    level_->CameraRef->SetStatic(&eye, &rotation);
  }

  // One frame as the session draws it (bounds gathered, camera, clear, scene), read back.
  render::test::RgbaImage Draw() {
    Camera& camera = *level_->CameraRef;
    render::nixbox::NiXBoxRenderer& renderer = target_.Renderer();
    for (const ni::NiPointer<ni::NiAVObject>& child : level_->SceneRoot->GetChildren()) {
      if (child && child->GetClassName() == "NiNode") child->UpdateWorldBound();
    }
    level_->SceneRoot->UpdateWorldBound();
    camera.Apply();
    renderer.BeginFrame();
    renderer.ClearBuffer(nullptr, FrameClearFlags | 1u);
    renderer.EndFrame();
    camera.DrawScene();
    return target_.ReadBack();
  }

  // Texels that `node` changes in the frame from `eye` looking at `at`.
  int Covered(ni::NiAVObject& node, const ni::NiPoint3& eye, const ni::NiPoint3& at) {
    LookFrom(eye, at);
    const std::uint16_t flags = node.flags;
    node.flags = static_cast<std::uint16_t>(flags & ~ni::NiAVObject::kAppCulled);
    const render::test::RgbaImage shown = Draw();
    node.flags = static_cast<std::uint16_t>(flags | ni::NiAVObject::kAppCulled);
    const render::test::RgbaImage hidden = Draw();
    node.flags = flags;
    int covered = 0;
    for (std::size_t i = 0; i < shown.texels.size() && i < hidden.texels.size(); ++i) {
      for (int channel = 0; channel < 3; ++channel) {
        const int a = static_cast<int>(shown.texels[i] >> (8 * channel) & 0xFF);
        const int b = static_cast<int>(hidden.texels[i] >> (8 * channel) & 0xFF);
        if (std::abs(a - b) > 8) {
          ++covered;
          break;
        }
      }
    }
    return covered;
  }

  fixtures::GoldenImageTarget target_;
  fixtures::RecordingGameSound sound_;
  DefLibrary library_;  // the level clears it when it goes
  std::vector<std::uint8_t> bytes_;
  ni::NiStream stream_;
  std::unique_ptr<LevelData> level_;
  MarkInstance* ring_ = nullptr;
  ni::NiPointer<ni::NiCamera> sceneCamera_;
  std::vector<ni::NiPointer<ni::NiTriShape>> surfaces_;
};

// Surface normals a shot meets: the six axes, walls across the diagonals, ramps rising
// along x and along z, and a slanted ceiling.
const ni::NiPoint3 kNormals[] = {{1, 0, 0},    {-1, 0, 0},   {0, 1, 0},  {0, -1, 0},  {0, 0, 1},
                                 {0, 0, -1},   {1, 0, 1},    {-1, 0, 1}, {-0.5f, 1, 0}, {0, 1, 0.5f},
                                 {0.3f, -1, 0.4f}};

// The ring's marks lie flat on every surface, 0.01 off it on the room's side, and are drawn
// from the room: about the whole square (of half size 0.325 to 0.5, so 1,200 to 2,800
// texels at 3 units) shows over the surface, and nothing from behind it.
TEST_F(FacingDrawnTest, ScorchMarksShowFromTheRoomOnEverySurface) {
  int index = 0;
  for (const ni::NiPoint3& normal : kNormals) {
    const ni::NiPoint3 n = Unit(normal);
    SCOPED_TRACE(testing::Message() << "normal " << normal.x << " " << normal.y << " " << normal.z);
    const ni::NiPoint3 point{10.0f * static_cast<float>(index), 2.0f, 0.0f};  // apart: each a new mark
    AddSurface(point, n);
    ASSERT_TRUE(ring_->AddMarkOnSurface(0, point, n));
    ScorchMark* mark = ring_->Slots[index++];
    ASSERT_NE(mark, nullptr);
    ASSERT_TRUE(mark->Quad);
    const float half = mark->Quad->data->vertices[2].x;
    const float square = 4.0f * half * half * 53.33f * 53.33f;
    const int front = Covered(*mark->Node, point + n * 3.0f, point);
    EXPECT_GT(front, 0.9f * square) << "seen from the room";
    EXPECT_LT(front, 1.1f * square);
    EXPECT_EQ(Covered(*mark->Node, point - n * 3.0f, point), 0) << "seen from inside the surface";
    // The next surface stands alone: this mark burns out and its surface goes.
    mark->Node->flags |= ni::NiAVObject::kAppCulled;
    ClearSurfaces();
  }
}

// A shot's impact spawned as the laser spawns it at a surface (drawn back 0.02 from it,
// facing the hit normal): the synthetic art, a triangle wound about its +z, faces the room
// on every surface and shows from there, and not from inside the surface.
TEST_F(FacingDrawnTest, ImpactsFaceTheRoomOnEverySurface) {
  Def* def = library_.Find("Pistol_Impact");
  ASSERT_NE(def, nullptr);
  int index = 0;
  for (const ni::NiPoint3& normal : kNormals) {
    const ni::NiPoint3 n = Unit(normal);
    SCOPED_TRACE(testing::Message() << "normal " << normal.x << " " << normal.y << " " << normal.z);
    const ni::NiPoint3 point{10.0f * static_cast<float>(index++), 2.0f, 0.0f};
    AddSurface(point, n);
    GameObject* impact = def->SpawnFacing(*level_, level_.get(), point + n * 0.02f, n, "Impressive");
    ASSERT_NE(impact, nullptr);
    impact->PostUpdate();
    EXPECT_GT(Covered(*impact->Node, point + n * 3.0f, point), 200) << "seen from the room";
    EXPECT_EQ(Covered(*impact->Node, point - n * 3.0f, point), 0) << "seen from inside the surface";
    delete impact;
    ClearSurfaces();
  }
}

// The ripples a flying shot lays across its beam (the pistol's charged shot, the cannon's
// shield breaker: the player's own shots) show to the one who fired, watching from behind.
TEST_F(FacingDrawnTest, AShotsRipplesFaceTheShooter) {
  LaserDef* def = level_->AddLaserDef("Pistol-LaserCharge");
  ASSERT_NE(def, nullptr);
  RippleDef* ripple = CreateRippleDef(*level_, "RippleLaser", "Ripple_white_circle.tga", 0.0f);
  ASSERT_NE(ripple, nullptr);
  ASSERT_TRUE(ripple->Texture);
  ripple->Rate = 1.0f;
  def->Ripple = ripple;
  def->RippleSize = 1.0f;  // its peak alpha
  const ni::NiPoint3 muzzle{0.0f, 2.0f, 0.0f};
  for (const ni::NiPoint3& aim : {ni::NiPoint3{1, 0, 0}, ni::NiPoint3{0, 0, -1}, ni::NiPoint3{0.6f, 0.0f, 0.8f}}) {
    SCOPED_TRACE(testing::Message() << "aim " << aim.x << " " << aim.y << " " << aim.z);
    // The shot's frame: the beam along its first column.
    ni::NiMatrix3 frame;
    frame.SetColumn(0, aim);
    frame.SetColumn(1, {0, 1, 0});
    frame.SetColumn(2, aim.Cross({0, 1, 0}));
    GameObject* shot = def->Spawn(*level_, level_.get(), muzzle, frame, "Pistol-LaserCharge");
    ASSERT_NE(shot, nullptr);
    ASSERT_TRUE(shot->Update());
    shot->PostUpdate();
    Ripple* ring = nullptr;
    for (GameObject* o = level_->NextObject(nullptr); o != nullptr; o = level_->NextObject(o)) {
      if (o->DefRef == ripple) ring = static_cast<Ripple*>(o);
    }
    ASSERT_NE(ring, nullptr);
    for (int tick = 0; tick < 12; ++tick) {
      ASSERT_TRUE(ring->Update());
      ring->PostUpdate();
    }
    const ni::NiPoint3 at = ring->GetTranslate();
    shot->Node->flags |= ni::NiAVObject::kAppCulled;  // the beam drawn or not changes nothing below
    EXPECT_GT(Covered(*ring->Node, muzzle - aim * 3.0f + ni::NiPoint3{0, 0.5f, 0}, at), 200) << "from behind the shooter";
    EXPECT_EQ(Covered(*ring->Node, at + aim * 4.0f, at), 0) << "from ahead, its back";
    delete ring;
    delete shot;
  }
}

// A box of half size 0.3 whose face turned to -z is red and whose face turned to +z is
// green (the others grey), wound counter-clockwise about its outward normals as a modeller
// writes a closed mesh, in vertex colours that stand unlit.
ni::NiPointer<ni::NiNode> TwoColourBox() {
  auto data = ni::NiNew<ni::NiTriShapeData>();
  const ni::NiPoint3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {1.0f, -1.0f}) {
      const ni::NiPoint3 n = axes[axis] * sign;
      ni::NiPoint3 u, v;
      AxesAcross(n, u, v);
      const auto base = static_cast<std::uint16_t>(data->vertices.size());
      for (const ni::NiPoint3& corner : {n - u - v, n + u - v, n + u + v, n - u + v}) data->vertices.push_back(corner * 0.3f);
      const ni::NiColorA colour = axis != 2 ? ni::NiColorA{0.5f, 0.5f, 0.5f, 1.0f}
                                  : sign > 0 ? ni::NiColorA{0.0f, 1.0f, 0.0f, 1.0f}
                                             : ni::NiColorA{1.0f, 0.0f, 0.0f, 1.0f};
      data->colors.insert(data->colors.end(), 4, colour);
      data->normals.insert(data->normals.end(), 4, n);
      for (int k : {0, 1, 2, 0, 2, 3}) data->triangleList.push_back(static_cast<std::uint16_t>(base + k));
    }
  }
  data->vertexCount = 24;
  data->triangleCount = 12;
  data->modelBound.radius = 0.6f;
  auto box = ni::NiNew<ni::NiTriShape>();
  box->data = data;
  auto colours = ni::NiNew<ni::NiVertexColorProperty>();
  colours->sourceMode = 1;
  colours->lightingMode = 0;
  box->AttachProperty(colours.Get());
  auto node = ni::NiNew<ni::NiNode>();
  node->AttachChild(box.Get());
  return node;
}

// Texels of the box's colours in a frame: its red -z face, green +z face and grey sides.
struct BoxColours {
  int red = 0, green = 0, grey = 0;
};
BoxColours CountBoxColours(const render::test::RgbaImage& image) {
  BoxColours seen;
  for (std::uint32_t texel : image.texels) {
    const int r = static_cast<int>(texel & 0xFF), g = static_cast<int>(texel >> 8 & 0xFF);
    const int b = static_cast<int>(texel >> 16 & 0xFF);
    seen.red += r > 200 && g < 60;
    seen.green += g > 200 && r < 60;
    seen.grey += r > 100 && r < 160 && std::abs(r - g) < 16 && std::abs(r - b) < 16;
  }
  return seen;
}

// A muzzle flare, turned along the shot with its random roll, keeps its art's shape and
// winding: from behind the gun the art's +z face, turned back to the one who fired, shows,
// never the far face through it.
TEST_F(FacingDrawnTest, AMuzzleFlareShowsItsNearFaceFromBehindTheGun) {
  FlareDef* def = level_->AddFlareDef("PistolFlare", nullptr);
  ASSERT_NE(def, nullptr);
  def->EffectNode = TwoColourBox();  // the synthetic copy has no muzzle art
  const ni::NiPoint3 muzzle{0.0f, 2.0f, 0.0f};
  for (const ni::NiPoint3& aim : {ni::NiPoint3{1, 0, 0}, ni::NiPoint3{0, 0, -1}, ni::NiPoint3{-0.6f, 0.0f, 0.8f},
                                  ni::NiPoint3{0.0f, 0.3f, 1.0f}}) {
    SCOPED_TRACE(testing::Message() << "aim " << aim.x << " " << aim.y << " " << aim.z);
    GameObject* flare = def->SpawnEffect(*level_, muzzle, aim);
    ASSERT_NE(flare, nullptr);
    flare->PostUpdate();
    LookFrom(muzzle - Unit(aim) * 3.0f, muzzle);
    const BoxColours seen = CountBoxColours(Draw());
    EXPECT_GT(seen.green, 200) << "the face turned to the one who fired";
    EXPECT_EQ(seen.grey, 0) << "the sides, from inside";
    EXPECT_EQ(seen.red, 0);
    delete flare;
  }
}

// An impact that faces the camera with its roll (a hit on a character) turns its art's +z
// to the camera by a rotation: the near face of the box shows and hides the rest, never its
// inside (the far face and the inner sides) as a mirror would show it.
TEST_F(FacingDrawnTest, ACameraFacingImpactShowsItsNearFace) {
  auto* def = dynamic_cast<ImpactDef*>(library_.Find("Pistol_Impact"));
  ASSERT_NE(def, nullptr);
  def->Scene = TwoColourBox();
  const ni::NiPoint3 at{0.0f, 2.0f, 0.0f};
  for (const ni::NiPoint3& eye : {ni::NiPoint3{0, 2, 3}, ni::NiPoint3{-3, 2.5f, 0}, ni::NiPoint3{2, 4, -2}}) {
    SCOPED_TRACE(testing::Message() << "eye " << eye.x << " " << eye.y << " " << eye.z);
    GameObject* impact = def->SpawnRandomRoll(*level_, level_.get(), at, "SMACK!!!");
    ASSERT_NE(impact, nullptr);
    LookFrom(eye, at);
    level_->CameraRef->Apply();
    sceneCamera_->UpdateDownward(0.0f, false);
    impact->PostUpdate();  // faces the camera as placed for this frame
    const BoxColours seen = CountBoxColours(Draw());
    EXPECT_GT(seen.green, 200) << "the face turned to the camera";
    EXPECT_EQ(seen.grey, 0) << "the sides, from inside";
    EXPECT_EQ(seen.red, 0);
    delete impact;
  }
}

// A shot fired at the level's geometry, the whole road: the laser meets the surface, takes
// its normal and leaves its mark and its named impact there; from behind the one who fired,
// both show.
TEST_F(FacingDrawnTest, AShotsMarkAndImpactShowToTheShooter) {
  LaserDef* def = level_->AddLaserDef("Beam");
  ASSERT_NE(def, nullptr);
  struct Case {
    const char* name;
    ni::NiPoint3 muzzle, aim, surfacePoint, surfaceNormal;
  };
  const Case cases[] = {{"a wall facing -x", {0, 1, 0}, {1, 0, 0}, {6, 1, 0}, {-1, 0, 0}},
                        {"a wall facing +z", {0, 1, 0}, {0, 0, -1}, {0, 1, -6}, {0, 0, 1}},
                        {"the floor", {0, 3, 0}, {0.6f, -0.8f, 0}, {2.25f, 0, 0}, {0, 1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::PhysicsSceneBuilder builder;
    builder.AddWall(6, 10, 6, -10, -10, 10);          // x = 6, facing -x
    builder.AddWall(10, -6, -10, -6, -10, 10);        // z = -6, facing +z
    builder.AddFloor(-10, 10, -10, 10, 0, 5);          // y = 0, facing up
    const phys::testing::PhysicsTestScene scene = phys::testing::LoadPhysicsScene(builder);
    AddSurface(c.surfacePoint, c.surfaceNormal);
    ni::NiMatrix3 frame;  // the beam along the first column
    const ni::NiPoint3 side = ni::NiPoint3::NormalizedCross(c.aim, {0, 1, 0});
    frame.SetColumn(0, c.aim);
    frame.SetColumn(1, side.Cross(c.aim));
    frame.SetColumn(2, side);
    auto* shot = static_cast<Laser*>(def->Spawn(*level_, level_.get(), c.muzzle, frame, "Pistol-Laser"));
    ASSERT_NE(shot, nullptr);
    for (int frameCount = 0; frameCount < 200 && shot->done == 0; ++frameCount) {
      ASSERT_TRUE(shot->Update());
      shot->PostUpdate();
    }
    ASSERT_EQ(shot->done, 1);
    GameObject* object = shot;
    delete object;
    ScorchMark* mark = nullptr;
    Impact* impact = nullptr;
    for (GameObject* o = level_->NextObject(nullptr); o != nullptr; o = level_->NextObject(o)) {
      if (auto* m = dynamic_cast<ScorchMark*>(o)) mark = m;
      if (auto* i = dynamic_cast<Impact*>(o)) impact = i;
    }
    ASSERT_NE(mark, nullptr);
    ASSERT_NE(impact, nullptr);
    impact->PostUpdate();
    const ni::NiPoint3 eye = c.muzzle - c.aim * 2.0f + ni::NiPoint3{0, 0.5f, 0};
    EXPECT_GT(Covered(*mark->Node, eye, c.surfacePoint), 100) << "the mark";
    EXPECT_GT(Covered(*impact->Node, eye, c.surfacePoint), 50) << "the impact";
    mark->Node->flags |= ni::NiAVObject::kAppCulled;  // burnt out for the next case
    delete impact;
    ClearSurfaces();
  }
}

// The pieces the game builds that are meant to be seen from any side: a bonfire's flames
// (quads on billboards turned to the camera), smoke (point sprites), a flying shot's beam
// (blades drawn on both faces) and a wading character's ripple (a ring facing up, seen from
// above the water). Each shows from four sides and from above.
TEST_F(FacingDrawnTest, PiecesSeenFromAnySideShowFromEachSide) {
  RippleDef* ripple = CreateRippleDef(*level_, "Character_Ripple", "Ripple_white_circle.tga", 0.0f);
  ASSERT_NE(ripple, nullptr);
  LaserDef* laserDef = level_->AddLaserDef("Beam");
  const ni::NiPoint3 at{0.0f, 1.0f, 0.0f};
  struct Piece {
    const char* name;
    std::function<GameObject*()> spawn;
  };
  const Piece pieces[] = {
      {"bonfire",
       [&] {
         Def* bonfire = library_.Find("effect_BonFire");
         if (bonfire == nullptr) return static_cast<GameObject*>(nullptr);
         GameObject* fire = bonfire->Spawn(*level_, level_.get(), at, {}, nullptr);
         for (int tick = 0; tick < 90; ++tick) fire->Update();
         fire->PostUpdate();
         return fire;
       }},
      {"smoke",
       [&] {
         GameObject* smoke = library_.Find("effect_smoke")->SpawnEffect(*level_, at, {0, 1, 0});
         for (int tick = 0; tick < 30; ++tick) {
           smoke->Update();
           smoke->PostUpdate();
         }
         return smoke;
       }},
      {"a shot's beam",
       [&] {
         GameObject* shot = laserDef->Spawn(*level_, level_.get(), at, {}, "Pistol-Laser");
         shot->Update();
         shot->PostUpdate();
         return shot;
       }},
      {"a wading character's ripple",
       [&] {
         GameObject* ring = ripple->SpawnRipple(*level_, level_.get(), at, {}, 1.0f, 1.0f, 1.0f, 3.0f, 3.0f, FLT_MAX);
         for (int tick = 0; tick < 12; ++tick) {
           ring->Update();
           ring->PostUpdate();
         }
         return ring;
       }},
  };
  for (const Piece& piece : pieces) {
    SCOPED_TRACE(piece.name);
    GameObject* object = piece.spawn();
    ASSERT_NE(object, nullptr);
    const ni::NiPoint3 centre = object->GetTranslate();
    for (const ni::NiPoint3& from : {ni::NiPoint3{6, 3, 0}, ni::NiPoint3{-6, 3, 0}, ni::NiPoint3{0, 3, 6},
                                     ni::NiPoint3{0, 3, -6}, ni::NiPoint3{0.5f, 7, 0}}) {
      EXPECT_GT(Covered(*object->Node, centre + from, centre), 20) << "from " << from.x << " " << from.y << " " << from.z;
    }
    delete object;
  }
}

// Vek's shot flies in a right-handed frame (the shot, up, the side); the beam's three blades
// are the same picture under a mirror across its up axis, so the beam drawn in that frame is
// the one drawn in the mirrored frame (its up turned down), from behind, beside and above.
TEST_F(FacingDrawnTest, AShotsBeamInItsFrameDrawsAsInTheMirroredFrame) {
  LaserDef* def = level_->AddLaserDef("Beam");
  ASSERT_NE(def, nullptr);
  const ni::NiPoint3 muzzle{0.0f, 1.0f, 0.0f};
  for (const ni::NiPoint3& aim : {ni::NiPoint3{1, 0, 0}, ni::NiPoint3{-0.6f, 0.0f, 0.8f}, ni::NiPoint3{0.0f, 0.3f, -1.0f}}) {
    SCOPED_TRACE(testing::Message() << "aim " << aim.x << " " << aim.y << " " << aim.z);
    const ni::NiMatrix3 frame = Player::SpreadShotFrame(Unit(aim), 0.0f);
    ni::NiMatrix3 mirrored = frame;
    mirrored.SetColumn(1, frame.GetColumn(1) * -1.0f);
    const auto draw = [&](const ni::NiMatrix3& rotation, const ni::NiPoint3& eye) {
      GameObject* shot = def->Spawn(*level_, level_.get(), muzzle, rotation, "Pistol-Laser");
      shot->Update();
      shot->PostUpdate();
      LookFrom(eye, shot->GetTranslate() + Unit(aim) * 2.0f);
      render::test::RgbaImage image = Draw();
      delete shot;
      return image;
    };
    for (const ni::NiPoint3& from : {ni::NiPoint3{0.0f, 0.4f, 0.0f} - Unit(aim) * 3.0f, ni::NiPoint3{0.0f, 3.0f, 0.0f},
                                     ni::NiPoint3{0.0f, 0.5f, 0.0f} + Unit(ni::NiPoint3{-aim.z, 0.0f, aim.x}) * 4.0f}) {
      const ni::NiPoint3 eye = muzzle + from;
      SeedRandom(7);
      const render::test::RgbaImage turned = draw(frame, eye);
      SeedRandom(7);
      const render::test::RgbaImage before = draw(mirrored, eye);
      SeedRandom(7);
      LookFrom(eye, muzzle + Unit(aim) * 2.0f);
      const render::test::RgbaImage empty = Draw();
      ASSERT_EQ(turned.texels.size(), before.texels.size());
      int differ = 0, drawn = 0;
      for (std::size_t i = 0; i < turned.texels.size(); ++i) {
        differ += turned.texels[i] != before.texels[i];
        drawn += turned.texels[i] != empty.texels[i];
      }
      EXPECT_GT(drawn, 20) << "the beam shows from " << from.x << " " << from.y << " " << from.z;
      EXPECT_LE(differ, 2) << "from " << from.x << " " << from.y << " " << from.z;
    }
  }
}

// The Player's charged shot flying away down a corridor floor, its ripples left along the
// beam, as the one who fired sees them from behind.
TEST_F(FacingDrawnTest, AShotsRipplesFromBehindTheShooterGolden) {
  LaserDef* def = level_->AddLaserDef("Pistol-LaserCharge");
  ASSERT_NE(def, nullptr);
  RippleDef* ripple = CreateRippleDef(*level_, "RippleLaser", "Ripple_white_circle.tga", 0.0f);
  ASSERT_NE(ripple, nullptr);
  ripple->Rate = 1.0f;
  def->Ripple = ripple;
  def->RippleSize = 1.0f;
  AddSurface({0.0f, 0.0f, -8.0f}, {0, 1, 0});
  ni::NiMatrix3 frame;  // fired along -z: the beam along the first column
  frame.SetColumn(0, {0, 0, -1});
  frame.SetColumn(1, {0, 1, 0});
  frame.SetColumn(2, {1, 0, 0});
  GameObject* shot = def->Spawn(*level_, level_.get(), {0.0f, 1.5f, 0.0f}, frame, "Pistol-LaserCharge");
  ASSERT_NE(shot, nullptr);
  for (int frameCount = 0; frameCount < 4; ++frameCount) {
    for (int tick = 0; tick < 3; ++tick) {
      ASSERT_TRUE(shot->Update());
      for (GameObject* o = level_->NextObject(nullptr); o != nullptr; o = level_->NextObject(o)) {
        if (o->DefRef == ripple) o->Update();
      }
    }
    shot->PostUpdate();
    for (GameObject* o = level_->NextObject(nullptr); o != nullptr; o = level_->NextObject(o)) {
      if (o->DefRef == ripple) o->PostUpdate();
    }
  }
  LookFrom({0.0f, 2.5f, 4.0f}, {0.0f, 1.5f, -4.0f});
  kFacingGoldens.Expect("shot-ripples-from-behind.png", Draw());
  GameObject* object = shot;
  delete object;
}

// A corner of a room as the player sees it: a shot's mark and impact on the floor, the
// back wall and both side walls, each laid by the game's own code.
TEST_F(FacingDrawnTest, MarksAndImpactsInARoomGolden) {
  struct Spot {
    ni::NiPoint3 point, normal;
    ni::NiColorA colour;
  };
  const Spot spots[] = {{{0.0f, 0.0f, -1.0f}, {0, 1, 0}, {0.35f, 0.3f, 0.25f, 1.0f}},
                        {{0.5f, 1.5f, -4.0f}, {0, 0, 1}, {0.2f, 0.35f, 0.2f, 1.0f}},
                        {{-3.0f, 1.5f, -2.0f}, {1, 0, 0}, {0.2f, 0.25f, 0.4f, 1.0f}},
                        {{3.0f, 1.5f, -2.0f}, {-1, 0, 0}, {0.4f, 0.2f, 0.2f, 1.0f}}};
  Def* impactDef = library_.Find("Pistol_Impact");
  ASSERT_NE(impactDef, nullptr);
  std::vector<GameObject*> impacts;
  for (const Spot& spot : spots) {
    surfaces_.push_back(Surface(spot.point, spot.normal, 4.0f, spot.colour));
    level_->SceneRoot->AttachChild(surfaces_.back().Get());
    ASSERT_TRUE(ring_->AddMarkOnSurface(0, spot.point, spot.normal));
    const ni::NiPoint3 beside = spot.point + (spot.normal.y != 0.0f ? ni::NiPoint3{1.2f, 0, 0} : ni::NiPoint3{0, -0.9f, 0});
    impacts.push_back(impactDef->SpawnFacing(*level_, level_.get(), beside + spot.normal * 0.02f, spot.normal, "Impressive"));
    impacts.back()->PostUpdate();
  }
  level_->SceneRoot->UpdateDownward(0.0f, true);
  level_->SceneRoot->UpdateProperties();
  level_->SceneRoot->UpdateEffects();
  for (GameObject* impact : impacts) impact->PostUpdate();
  LookFrom({0.0f, 2.5f, 4.0f}, {0.0f, 1.0f, -2.0f});
  kFacingGoldens.Expect("marks-and-impacts-in-a-room.png", Draw());
  for (GameObject* impact : impacts) delete impact;
}

}  // namespace
}  // namespace zov::game
