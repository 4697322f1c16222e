// The first-person toggle, Vek's aim and lock, and the crosshair scene.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/NiGeometryData.h"
#include "tests/characters/HeroLevelKit.h"
#include "tests/characters/PlayerCombatKit.h"
#include "characters/CharacterDefFactory.h"
#include "hud/HudIcons.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiRenderStateProperties.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "world/PickupDefs.h"
#include "world/Session.h"
#include "world/Stage.h"
#include "scene/NiSourceTexture.h"
#include "script/ScriptTriggers.h"
#include "script/TriggerVolume.h"
#include "tests/fixtures/PhysicsScene.h"
#include "tests/world/PhysicsTestScene.h"
#include "tests/fixtures/TestLevel.h"
#include "world/DefScene.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"

namespace zov::game {
namespace {

using test::Anim;
using test::CombatRig;
using test::Seq;

// UpdateFirstPersonView acts on the change from clear to set, so three calls with the bit held
// give a single toggle. The held state must belong to the player: the second one's press has to
// count although the first one's button is still down.
TEST(PlayerViewTest, OneToggleForEachPressAndEachPlayerItsOwnLatch) {
  CombatRig rig("yssel");
  Player& p = *rig.player;
  auto* second = static_cast<Player*>(rig.def.SpawnPlayer(rig.level, &rig.level, {}, ni::NiMatrix3(), "two"));
  p.actionBits = 0x20;  // the view toggle's bit, as the pad controls set it while the button is held
  for (int i = 0; i < 3; ++i) p.UpdateFirstPersonView();
  EXPECT_TRUE(p.firstPerson) << "held down: one toggle";
  EXPECT_EQ(rig.level.CameraRef->GetMode(), Camera::kPlayerView);
  second->actionBits = 0x20;
  second->UpdateFirstPersonView();
  EXPECT_TRUE(second->firstPerson) << "another player's held button is not this one's";
  // Both players share the level's camera, so the second gives up its view before the first one's
  // is tested further.
  second->ExitFirstPersonView();
  p.actionBits = 0;
  // A call with the bit clear is what arms the toggle again. Without it the next press would pass
  // for the same hold and the view would stay on.
  p.UpdateFirstPersonView();
  p.actionBits = 0x20;
  p.UpdateFirstPersonView();
  EXPECT_FALSE(p.firstPerson);
  EXPECT_NE(rig.level.CameraRef->GetMode(), Camera::kPlayerView);

  p.actionBits = 0;
  // The release is seen before the ladder is set, so the refusal below comes from the ladder and
  // not from a button still counted as held.
  p.UpdateFirstPersonView();
  p.onLadder = 1;
  p.actionBits = 0x20;
  p.UpdateFirstPersonView();
  EXPECT_FALSE(p.firstPerson) << "refused on a ladder";
}

// Entering the view through the pad turns the player to the camera's heading with the pitch taken
// out. UpdatePadControls hands the new rotation back through its second argument.
TEST(PlayerViewTest, ThePadsFirstPersonViewFacesTheCameraAndEndsOffTheGround) {
  CombatRig rig("vek");
  Player& p = *rig.player;
  p.body->grounded = true;
  Camera& camera = *rig.level.CameraRef;
  // A field of view other than 90 beforehand, so that the 90 expected below must have been set on
  // entering the view.
  camera.SetFov(60.0f);
  // The camera looks down and along +z.
  ni::NiMatrix3 view;
  view.SetColumn(0, {0.0f, -0.6f, 0.8f});
  view.SetColumn(1, {0.0f, 0.8f, 0.6f});
  view.SetColumn(2, {1.0f, 0.0f, 0.0f});
  rig.sceneCamera->world.rotation = view;
  rig.PressControl(20);
  ni::NiPoint3 move;
  ni::NiMatrix3 facing = p.rotation;
  p.UpdatePadControls(move, facing);
  ASSERT_TRUE(p.firstPerson);
  EXPECT_EQ(camera.GetMode(), Camera::kPlayerView);
  // The look direction (0, -0.6, 0.8) loses its y and is scaled back to length 1, giving (0, 0,
  // 1). Up becomes plain +y, and the third column is the cross product of the first two: (0, 0, 1)
  // x (0, 1, 0) = (-1, 0, 0).
  const ni::NiPoint3 columns[3] = {{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}};
  for (int c = 0; c < 3; ++c) {
    const ni::NiPoint3 got = facing.GetColumn(c);
    EXPECT_NEAR(got.x, columns[c].x, 1e-6f) << c;
    EXPECT_NEAR(got.y, columns[c].y, 1e-6f) << c;
    EXPECT_NEAR(got.z, columns[c].z, 1e-6f) << c;
  }
  EXPECT_EQ(camera.GetFov(), 90.0f) << "no weapon";

  // Off the ground the view ends.
  p.body->grounded = false;
  p.airTime = 1.0f;
  p.UpdatePadControls(move, facing);
  EXPECT_FALSE(p.firstPerson);
  EXPECT_NE(camera.GetMode(), Camera::kPlayerView);
}

// BuildTargetingNode hangs the crosshair under the level's scene root and not under the player, so
// the player's own node does not carry it along and the destructor has to detach it.
TEST(PlayerViewTest, CrosshairMeshesAndTheirPlace) {
  CombatRig rig("vek", {Seq(Anim(0))});
  Player& p = *rig.player;
  p.BuildTargetingNode();
  ASSERT_TRUE(p.targetingNode);
  EXPECT_EQ(p.targetingNode->GetParent(), rig.level.SceneRoot.Get());
  auto* crossNode = dynamic_cast<ni::NiNode*>(FindObjectByName(p.targetingNode.Get(), "CrossHairNode"));
  ASSERT_NE(crossNode, nullptr);
  ASSERT_EQ(crossNode->GetChildCount(), 1u);
  auto* cross = dynamic_cast<ni::NiGeometry*>(crossNode->GetChildren()[0].Get());
  ASSERT_NE(cross, nullptr);
  auto* data = static_cast<ni::NiTriShapeData*>(cross->data.Get());
  ASSERT_EQ(data->vertices.size(), 9u);
  EXPECT_EQ(data->vertices[5], (ni::NiPoint3{0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(data->triangleCount, 8);
  // The bound is far larger than the mesh, whose checked vertex lies one unit from the centre, so
  // culling by bound has little chance of dropping the crosshair.
  EXPECT_EQ(data->modelBound.radius, 100000.0f);
  auto* hair = dynamic_cast<ni::NiGeometry*>(FindObjectByName(p.targetingNode.Get(), "ZoomHair"));
  ASSERT_NE(hair, nullptr);
  EXPECT_EQ(hair->data->vertices.size(), 16u);
  // The bracket's corners start at the origin. UpdateCrosshair writes their real places as the
  // bracket closes.
  EXPECT_EQ(hair->data->vertices[6], (ni::NiPoint3{0.0f, 0.0f, 0.0f}));
  // This reference keeps the node alive past the player's deletion, so that its parent can still
  // be read afterwards.
  ni::NiPointer<ni::NiAVObject> targeting = p.targetingNode;
  delete static_cast<GameObject*>(rig.player);
  EXPECT_EQ(targeting->GetParent(), nullptr) << "the player takes its crosshair with it";
}

// Goes through the real level loader on files held by the test, so the texture has to be found by
// its name in the loaded level.
TEST(PlayerViewTest, TheSyntheticLevelsCrosshairTextureShows) {
  test::LoadAnimationNames();
  fixtures::TestLevelOptions options;
  options.crosshair = true;
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  LevelLoadOptions load;
  load.readFile = files.MakeReader();
  LoadedLevel loaded;
  ASSERT_TRUE(LoadLevel("TestLv", load, loaded)) << loaded.error;
  Player* vek = loaded.level->Player;
  ASSERT_NE(vek, nullptr);
  vek->BuildTargetingNode();
  ASSERT_TRUE(vek->crosshairTexture);
  const auto& base = vek->crosshairTexture->maps.at(ni::NiTexturingProperty::kBaseMap);
  ASSERT_NE(base.texture, nullptr);
  // Compares pointers: the crosshair must use the level's own texture object, not a second one
  // with the same picture.
  EXPECT_EQ(base.texture.Get(), loaded.level->FindTexture("crosshairG.tga"));
  EXPECT_EQ(vek->targetingNode->GetParent(), loaded.level->SceneRoot.Get());
}

// UpdateCrosshair alone decides what shows: lock and view decide whether the node is culled,
// aimOnTarget picks the colour, and zoomTime drives the bracket that closes around a new target.
TEST(PlayerViewTest, CrosshairColourScaleAndTheClosingBracket) {
  CombatRig rig("vek", {Seq(Anim(0))});
  Player& p = *rig.player;
  p.EquipWeapon(rig.AddGun());
  p.UpdateCrosshair();
  ASSERT_TRUE(p.targetingNode);
  EXPECT_NE(p.targetingNode->flags & ni::NiAVObject::kAppCulled, 0) << "no lock, third person: hidden";

  p.lockedOn = 1;
  p.aimOnTarget = 1;
  p.aimPoint = {10.0f, 2.0f, 0.0f};
  // Zero starts the bracket's closing from its widest.
  p.zoomTime = 0.0f;
  int shown = 0;
  ni::NiAVObject* zoomNode = FindObjectByName(p.targetingNode.Get(), "ZoomTargetNode");
  auto* hair = dynamic_cast<ni::NiGeometry*>(FindObjectByName(p.targetingNode.Get(), "ZoomHair"));
  for (int i = 0; i < 30; ++i) {
    p.UpdateCrosshair();
    if (i == 0) {
      EXPECT_EQ(p.targetingNode->flags & ni::NiAVObject::kAppCulled, 0);
      EXPECT_EQ(p.targetingMaterial->emissive, (ni::NiColor{1.0f, 0.0f, 0.0f}));
      // z = 0.05: the outer corner at 16 - 0.75, the inner at 14 x 0.95.
      EXPECT_FLOAT_EQ(hair->data->vertices[0].y, 15.25f);
      EXPECT_FLOAT_EQ(hair->data->vertices[5].z, -13.3f);
    }
    // The closing value grows by 0.05 an update. It stands at 0.95 after the nineteenth and
    // reaches 1 on the twentieth, where the bracket is hidden again, hence 19 of the 30.
    if ((zoomNode->flags & ni::NiAVObject::kAppCulled) == 0) ++shown;
  }
  EXPECT_EQ(shown, 19) << "a third of a second";
  p.aimOnTarget = 0;
  // The lock stays on while the aim is off the target, so the crosshair remains and turns from red
  // to blue.
  p.UpdateCrosshair();
  EXPECT_EQ(p.targetingMaterial->emissive, (ni::NiColor{0.0f, 0.0f, 1.0f}));
  ni::NiAVObject* crossNode = FindObjectByName(p.targetingNode.Get(), "CrossHairNode");
  EXPECT_EQ(crossNode->local.translation, p.aimPoint);
  EXPECT_EQ(crossNode->local.scale, 1.0f);
  p.firstPerson = true;
  for (float held : {0.0f, 3.0f}) {
    p.fireHeldTime = held;
    p.UpdateCrosshair();
    // In first person the scale follows how long fire has been held: 0 s gives 0.5 and 3 s gives
    // 1.5. In third person it was 1 above.
    EXPECT_FLOAT_EQ(crossNode->local.scale, held / 3.0f + 0.5f);
  }
}

// UpdateAim drops a lock on a target too far above the player. It also times how long the aim
// button has been up: a short gap steps to the next candidate, a longer one starts over.
TEST(PlayerViewTest, ASteepTargetBreaksTheLockAndQuickPressesStepOn) {
  CombatRig rig("vek", {Seq(Anim(0))});
  Player& p = *rig.player;
  p.boundCenter = 2.0f;
  p.EquipWeapon(rig.AddGun());
  const std::uint8_t aim = p.controlMap.current[15];
  // The mapped value indexes the pad's buttons below, so it is checked first.
  ASSERT_LE(aim, 15);
  p.pad = &rig.pad;
  rig.pad.buttons[aim].value = 1.0f;
  // Now and before are both down, which makes this a held button and not a new press. The call
  // then tests the existing lock instead of choosing a target.
  rig.pad.buttons[aim].previous = 1.0f;
  // 20 up for 5 along, a slope of about 76 degrees.
  test::Target* high = rig.AddTarget({5.0f, 20.0f, 0.0f});
  p.lockedOn = 1;
  p.lockOnTarget = high;
  ni::NiMatrix3 facing = p.rotation;
  p.UpdateAim(facing);
  EXPECT_EQ(p.lockedOn, 0);
  EXPECT_EQ(p.lockOnTarget, nullptr);

  // Released for 0.1 s, pressed again: the next candidate.
  rig.pad.buttons[aim].value = 0.0f;
  // Six updates at a sixtieth of a second make the 0.1 s.
  for (int i = 0; i < 6; ++i) p.UpdateAim(facing);
  // Set after the release has run, so the step from 4 to 5 can come from nothing but the press.
  p.lockOnIndex = 4;
  rig.pad.buttons[aim].value = 1.0f;
  rig.pad.buttons[aim].previous = 0.0f;
  p.UpdateAim(facing);
  EXPECT_EQ(p.lockOnIndex, 5);
  // Released for 0.2 s: back to the first.
  rig.pad.buttons[aim].value = 0.0f;
  rig.pad.buttons[aim].previous = 1.0f;
  // Twelve updates make 0.2 s, so the limit for a quick press lies somewhere between the two gaps
  // tried here.
  for (int i = 0; i < 12; ++i) p.UpdateAim(facing);
  rig.pad.buttons[aim].value = 1.0f;
  rig.pad.buttons[aim].previous = 0.0f;
  p.UpdateAim(facing);
  EXPECT_EQ(p.lockOnIndex, 0);
}

// The level's script triggers, holding the volumes a test lists.
class AimVolumeTriggers : public ScriptTriggers {
 public:
  void ResolveAll() override {}
  // Hands out pointers into the vector, so volumes must not grow while a caller still holds the
  // list. The tests fill it before they search.
  void ListHealthVolumes(std::vector<TriggerVolume*>& out) override {
    for (TriggerVolume& v : volumes) out.push_back(&v);
  }
  std::vector<TriggerVolume> volumes;
};

// FindAimTarget returns the near surface of a volume's sphere, not its centre. A volume straight
// ahead at 20 with radius 1 is found at 19. With alongAim the aim's own ray must cross the sphere:
// 0.5 to the side it enters at 20 - sqrt(1 - 0.25) = 19.134, and 2 to the side it misses.
TEST(PlayerViewTest, TheAimPointSearchFindsHealthVolumesInPlainView) {
  struct Case {
    const char* what;
    ni::NiPoint3 centre;  // relative to the player's target point
    std::uint32_t kind;
    bool playerMay;
    float health;
    bool wall;
    bool alongAim;
    bool found;
    float hitX;  // the point's distance along +x when found
  };
  const Case cases[] = {
      {"ahead", {20.0f, 0.0f, 0.0f}, 8, true, 10.0f, false, false, true, 19.0f},
      {"ahead, along the aim", {20.0f, 0.0f, 0.5f}, 8, true, 10.0f, false, true, true, 19.134f},
      {"beside the aim's ray", {20.0f, 0.0f, 2.0f}, 8, true, 10.0f, false, true, false, 0.0f},
      {"no hit points left", {20.0f, 0.0f, 0.0f}, 8, true, 0.0f, false, false, false, 0.0f},
      {"the player may not hit it", {20.0f, 0.0f, 0.0f}, 8, false, 10.0f, false, false, false, 0.0f},
      {"not a health volume", {20.0f, 0.0f, 0.0f}, 5, true, 10.0f, false, false, false, 0.0f},
      {"off the aim", {5.0f, 0.0f, 5.0f}, 8, true, 10.0f, false, false, false, 0.0f},
      {"behind a wall", {20.0f, 0.0f, 0.0f}, 8, true, 10.0f, true, false, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the scene and the rig, so it is destroyed after both and the next case
    // starts from the restored query state.
    phys::testing::QueryStateGuard guard;
    fixtures::PhysicsSceneBuilder builder;
    // The wall stands at x = 10, between the player and the volume.
    if (c.wall) builder.AddWall(10.0f, -1.0f, 10.0f, 1.0f, -5.0f, 20.0f);
    auto scene = phys::testing::LoadPhysicsScene(builder);
    CombatRig rig("vek");
    auto triggers = std::make_shared<AimVolumeTriggers>();
    rig.level.ScriptTriggersRef = triggers;
    // Centres are offsets from this point, so the expected distances hold whatever height the
    // player aims from.
    const ni::NiPoint3 eye = rig.player->GetTargetPoint();
    TriggerVolume v;
    v.kind = c.kind;
    v.radius = 1.0f;
    v.centre = eye + c.centre;
    v.playerMayDamage = c.playerMay;
    v.health = c.health;
    triggers->volumes.push_back(v);
    float cosine = 0.0f;
    ni::NiPoint3 point;
    ASSERT_EQ(rig.player->FindAimTarget(cosine, point, c.alongAim), c.found);
    if (!c.found) continue;
    EXPECT_NEAR(point.x - eye.x, c.hitX, 1e-3f);
    // For the volume 0.5 to the side this is the cosine of the aim's ray. The direction to the
    // centre would give 20 / 20.006 = 0.9997 and fail.
    EXPECT_NEAR(cosine, 1.0f, 1e-6f);
  }
  // Of two in view, the nearer one on the aim ranks first.
  CombatRig rig("vek");
  auto triggers = std::make_shared<AimVolumeTriggers>();
  rig.level.ScriptTriggersRef = triggers;
  const ni::NiPoint3 eye = rig.player->GetTargetPoint();
  // Both lie dead ahead with the same cosine, so distance decides. The farther is listed first, so
  // taking the first one found would give 29 instead of 11.
  for (float x : {30.0f, 12.0f}) {
    TriggerVolume v;
    v.kind = 8;
    v.radius = 1.0f;
    v.centre = eye + ni::NiPoint3{x, 0.0f, 0.0f};
    v.playerMayDamage = true;
    v.health = 1.0f;
    triggers->volumes.push_back(v);
  }
  float cosine = 0.0f;
  ni::NiPoint3 point;
  ASSERT_TRUE(rig.player->FindAimTarget(cosine, point, false));
  EXPECT_NEAR(point.x - eye.x, 11.0f, 1e-3f);
}

// Krosso on the synthetic level, the Session ticking it: a quest item he stands on pops up
// with its glow; the view toggle hides the HUD while the glow flares, and then nothing of
// the HUD is lit; toggled back, none of the pop-up comes back.
TEST(PlayerViewTest, KrossosFirstPersonHidesAQuestItemsPopUpAndLeavingItBringsNoneBack) {
  test::LoadAnimationNames();
  fixtures::TestLevelOptions options;
  options.hero = "krosso";
  options.fullEffects = true;  // the level texture "respawn.tga", the HUD glows' picture
  options.cockpitOverlay = true;
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  test::HeroLevel rig;
  ASSERT_TRUE(rig.Load(files, 3));
  ASSERT_TRUE(rig.Settle(60));
  LevelData& level = rig.Level();
  Player* krosso = rig.hero;
  input::Pad& pad = rig.Pad();
  auto ticks = [&rig](int n) { rig.Ticks(n); };
  auto* items = dynamic_cast<HudItems*>(level.HudRef->FindElement("items"));
  ASSERT_NE(items, nullptr);
  // What of the overlay camera reaches the screen, the level's fade apart.
  auto lit = [&] {
    std::vector<float> alphas;
    for (const auto& polygon : level.CameraRef->GetOverlayCamera()->screenPolygons) {
      // The fade polygon belongs to the level and may be lit whatever the HUD does, so counting it
      // would spoil the check for an empty result.
      if (!polygon || polygon.Get() == level.CameraRef->GetFadePolygon()) continue;
      for (const auto& property : polygon->properties) {
        auto* material = dynamic_cast<ni::NiMaterialProperty*>(property.Get());
        if (material == nullptr) continue;
        if (material->alpha > 0.0f) alphas.push_back(material->alpha);
        // A polygon's first material settles its alpha; the rest of its properties are not looked
        // at.
        break;
      }
    }
    return alphas;
  };
  auto glowAlpha = [&] {
    for (const auto& property : items->glow->quads[0]->properties) {
      if (auto* material = dynamic_cast<ni::NiMaterialProperty*>(property.Get())) return material->alpha;
    }
    // Negative, so a glow without a material cannot pass for one faded to 0.
    return -1.0f;
  };

  // The synthetic level has no quest item: the rig adds one to the level's library, its
  // icon a level texture, and lays it at his feet for the stage's pickup pass.
  auto key = std::make_unique<PickupDef>("KeyCard");
  key->Model = ni::NiNew<ni::NiNode>();
  key->IconTexture = level.FindTexture("respawn.tga");
  // The library takes ownership here, so the model and icon are set beforehand and the plain
  // pointer is used from now on.
  Def* keyDef = level.Defs->Add(std::move(key));
  ASSERT_NE(keyDef->Spawn(level, level.CurrentStage, krosso->GetTranslate(), ni::NiMatrix3(), nullptr), nullptr);
  ticks(20);
  ASSERT_NE(items->icon, nullptr) << "picked up, popping up";
  ASSERT_NE(items->glow, nullptr);
  // The hide has to fall in the middle of the flare. A glow already faded would be dark afterwards
  // without any hiding.
  ASSERT_GT(glowAlpha(), 0.3f) << "flaring";
  ASSERT_FALSE(lit().empty()) << "the HUD shown";

  const std::uint8_t view = krosso->controlMap.current[20];
  auto toggle = [&] {
    pad.buttons[view].value = 1.0f;
    ticks(1);
    // The release is not seen until the next tick. The 30 ticks between the two toggles supply it,
    // so the second press counts as a new one.
    pad.buttons[view].value = 0.0f;
  };
  toggle();
  ASSERT_TRUE(krosso->firstPerson);
  ASSERT_FALSE(items->visible);
  ticks(30);
  EXPECT_EQ(lit(), std::vector<float>{}) << "the HUD hidden";

  toggle();
  ASSERT_FALSE(krosso->firstPerson);
  ASSERT_TRUE(items->visible);
  ticks(1);
  EXPECT_EQ(items->icon, nullptr) << "the pop-up ended with the hide";
  EXPECT_EQ(glowAlpha(), 0.0f);
  // A second tick, because a pop-up that was merely paused could be dark at first and then carry
  // on.
  ticks(1);
  EXPECT_EQ(glowAlpha(), 0.0f) << "and does not run on";
}

}  // namespace
}  // namespace zov::game
