/*
 * Takes impact effects through their life: spawning and facing, playing a scene animation,
 * following a node, changing stage, being relit, and ending. Tick advances the age and returns
 * false on the tick that ends the impact, after which the tests stop using the object; PostUpdate
 * brings placement, facing and the kept light up to date. An impact that has not ended is deleted
 * by its test or goes with its stage. Several checks compare floats exactly, so they repeat the
 * same arithmetic in the same order.
 */
#include "effects/Impact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/GameGlobals.h"

#include "EffectsTestLevel.h"
#include "effects/EffectDefs.h"
#include "scene/NiCamera.h"
#include "scene/NiDynamicEffect.h"
#include "scene/NiGeometry.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

using test::EffectsTestLevel;

// Ticks until the object ends; returns the number of ticks it ran, the ending one counted.
int TicksToEnd(GameObject*& object, int limit = 1000) {
  // PostUpdate is skipped after the ending tick, when the object may no longer be used. Running
  // out of ticks gives -1, which no expected count can equal.
  for (int tick = 1; tick <= limit; ++tick) {
    if (!EffectsTestLevel::Tick(object)) return tick;
    object->PostUpdate();
  }
  return -1;
}

TEST(ImpactTest, EndsOnTheTickItsSceneTimePassesTheDurationUnlessHeld) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("Shotgun_Impact"), 0);
  auto* def = level.Find<ImpactDef>("Shotgun_Impact");
  GameObject* object = def->Spawn(level.level, &level.level, {1, 2, 3}, ni::NiMatrix3::Identity(), "hit");
  auto* impact = static_cast<Impact*>(object);
  ASSERT_TRUE(impact->EffectScene);
  EXPECT_EQ(impact->EffectScene->GetParent(), impact->Node.Get());
  EXPECT_EQ(impact->Node->name, "Definition::Shotgun_Impact(hit)");
  for (int tick = 1; tick <= 20; ++tick) ASSERT_TRUE(EffectsTestLevel::Tick(object)) << tick;
  EXPECT_LE(impact->Age, 0.35f);
  // A tick is 1/60 s, so 21 of them are 0.35 on paper; added up as floats they reach 0.35000008,
  // just past the duration. That rounding is why the 21st tick ends the impact and not the 22nd.
  EXPECT_EQ(impact->Age + TickLength, 0.35000008f);
  EXPECT_FALSE(EffectsTestLevel::Tick(object));  // the 21st tick passes 0.35

  GameObject* held = def->Spawn(level.level, &level.level, {}, ni::NiMatrix3::Identity(), nullptr);
  static_cast<Impact*>(held)->Hold = 1;  // the player's damage holds its impact this way
  for (int tick = 0; tick < 100; ++tick) ASSERT_TRUE(EffectsTestLevel::Tick(held));
  // A held impact stops exactly at its duration instead of ageing on, though 100 ticks are about
  // 1.67 s.
  EXPECT_EQ(held->Age, 0.35f);
  delete held;
}

TEST(ImpactTest, PlaysItsSceneAnimationAtTheDefinitionsSpeed) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("Krosso_SpinAir"), 0);  // speed 1.6, the whole scene animation once
  auto* def = level.Find<ImpactDef>("Krosso_SpinAir");
  GameObject* object = def->Spawn(level.level, &level.level, {}, ni::NiMatrix3::Identity(), nullptr);
  auto* impact = static_cast<Impact*>(object);
  for (int tick = 0; tick < 15; ++tick) ASSERT_TRUE(EffectsTestLevel::Tick(object));
  impact->PostUpdate();
  // Scene time 1.6 * 0.25 = 0.4: halfway along the template's first key span (0.2 to 0.6).
  EXPECT_NEAR(impact->EffectScene->local.translation.x, 0.5f, 1e-3f);
  // 0.8 s of scene time at speed 1.6: it ends on the tick whose age passes 0.5.
  float age = impact->Age;
  int left = 0;
  // Steps a copy of the age as the impact does, since 30 ticks give 1.6 * 0.5 = 0.8 on paper and
  // only float rounding decides whether the 30th passes it. With 15 ticks done, 15 must be left.
  while (1.6f * age <= 0.8f) {
    age += TickLength;
    ++left;
  }
  EXPECT_EQ(15 + left, 30);
  EXPECT_EQ(TicksToEnd(object), left);
}

TEST(ImpactTest, MovesToTheStageWhoseRoomHoldsIt) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("Pistol_Impact"), 0);
  level.level.Rooms = ni::NiNew<ni::NiRoomGroup>();
  ni::NiPointer<ni::NiRoom> room = ni::NiNew<ni::NiRoom>();  // no walls: holds every point
  level.level.Rooms->rooms.push_back(room);
  Stage* first = level.level.CreateStage("Stage1");
  Stage* second = level.level.CreateStage("Stage2");
  // Only the second stage lists the room. The impact is spawned with the level as owner, so
  // landing in Stage2 shows that the room decides, not the owner passed in or the order of the
  // stages.
  second->FilledRooms.push_back(room);
  GameObject* object = level.Find<ImpactDef>("Pistol_Impact")
                           ->Spawn(level.level, &level.level, {}, ni::NiMatrix3::Identity(), nullptr);
  auto* impact = static_cast<Impact*>(object);
  EXPECT_EQ(impact->OwningStage, second);
  EXPECT_EQ(impact->OwnerRef, second);
  EXPECT_NE(impact->OwnerRef, first);
  level.level.RemoveStage(second);  // unloading the stage takes the impact with it
  // The impact pointer is dead by now, so the check goes through the definition's instances, of
  // which none may remain.
  EXPECT_EQ(level.Find<ImpactDef>("Pistol_Impact")->FirstInstance, nullptr);
}

// The effect's +z goes to the direction by a rotation (no mirror, no collapse) whatever
// the direction: into walls, floors, ceilings and slopes, of any length.
TEST(ImpactTest, SpawnFacingTurnsPlusZToTheDirectionByARotation) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("Tank_Impact"), 0);
  Def* def = level.Find("Tank_Impact");
  struct Case {
    ni::NiPoint3 direction;
    ni::NiPoint3 columns[3];
  };
  // The third column is the direction at unit length: (0, 0, -2) gives (0, 0, -1). Straight up, y
  // cannot also serve as the up axis, so z takes its place, and a zero direction falls back to the
  // identity.
  for (const Case& c : {Case{{1, 0, 0}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}},
                        Case{{0, 0, 1}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
                        Case{{0, 0, -2}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
                        Case{{0, 3, 0}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
                        Case{{0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}}) {
    GameObject* object = def->SpawnFacing(level.level, &level.level, {}, c.direction, nullptr);
    ASSERT_NE(object, nullptr);
    for (int column = 0; column < 3; ++column) {
      EXPECT_EQ(object->Node->local.rotation.GetColumn(column), c.columns[column]) << column;
    }
    delete object;
  }
  for (const ni::NiPoint3& direction : {ni::NiPoint3{0, -1, 0}, ni::NiPoint3{-0.5f, 1, 0}, ni::NiPoint3{0, 1, 0.5f},
                                        ni::NiPoint3{0.3f, -1, 0.4f}, ni::NiPoint3{2, 0.5f, -1}}) {
    SCOPED_TRACE(testing::Message() << direction.x << " " << direction.y << " " << direction.z);
    GameObject* object = def->SpawnFacing(level.level, &level.level, {}, direction, nullptr);
    const ni::NiMatrix3& r = object->Node->local.rotation;
    // The triple product is 1 for a rotation, -1 for a mirror and 0 when the columns collapse into
    // a plane. The length and right-angle checks below are still needed, since a skewed matrix can
    // also have determinant 1.
    EXPECT_NEAR(r.GetColumn(0).Dot(r.GetColumn(1).Cross(r.GetColumn(2))), 1.0f, 1e-5f) << "determinant";
    for (int column = 0; column < 3; ++column) {
      EXPECT_NEAR(r.GetColumn(column).Dot(r.GetColumn(column)), 1.0f, 1e-5f);
      EXPECT_NEAR(r.GetColumn(column).Dot(r.GetColumn((column + 1) % 3)), 0.0f, 1e-5f);
    }
    ni::NiPoint3 d = direction;
    ni::NiPoint3::Normalize(d);
    EXPECT_NEAR(r.GetColumn(2).Dot(d), 1.0f, 1e-5f);
    delete object;
  }
  ni::NiPoint3 direction{5, 5, 5};
  // The direction is taken by reference and overwritten: (5, 5, 5) goes in and (0, 0, 1) comes
  // back. The node's third column is (0, 0, -1), so the effect's +z points against the returned
  // vector.
  GameObject* forward = def->SpawnFacingForward(level.level, &level.level, {}, direction, nullptr);
  EXPECT_EQ(direction, (ni::NiPoint3{0, 0, 1}));
  // x to -x with y up, as ever, and a rotation: half a turn about the vertical.
  EXPECT_EQ(forward->Node->local.rotation.GetColumn(0), (ni::NiPoint3{-1, 0, 0}));
  EXPECT_EQ(forward->Node->local.rotation.GetColumn(1), (ni::NiPoint3{0, 1, 0}));
  EXPECT_EQ(forward->Node->local.rotation.GetColumn(2), (ni::NiPoint3{0, 0, -1}));
  delete forward;
}

TEST(ImpactTest, FollowsANodeAndFacesTheCameraWithItsRoll) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("Smack_Impact"), 0);
  auto* def = level.Find<ImpactDef>("Smack_Impact");
  level.level.SceneCamera = ni::NiNew<ni::NiCamera>();
  ni::NiMatrix3 view;
  ni::NiMatrix3::FromAxisAngle(view, 0.5f, 0.0f, 1.0f, 0.0f);
  level.level.SceneCamera->local.rotation = view;
  // Carries the local rotation into the world one. The camera has no parent, so the two are equal
  // and view can stand for its world rotation below.
  level.level.SceneCamera->UpdateDownward(0.0f, false);
  GameObject* object = def->SpawnRandomRoll(level.level, &level.level, {}, nullptr);
  auto* impact = static_cast<Impact*>(object);
  EXPECT_EQ(impact->Roll, 1);
  // 41 * 1.8 is about 73.8, which the matrix below uses as radians. Another random draw before
  // this spawn would change the value.
  EXPECT_EQ(impact->RollAngle, static_cast<float>(41 % 100) * 1.7999999523162842f);  // the first draw of seed 1
  ni::NiPointer<ni::NiNode> bone = ni::NiNew<ni::NiNode>();
  bone->local.translation = {3, 4, 5};
  bone->UpdateDownward(0.0f, false);
  impact->FollowNode(bone.Get());
  impact->SetTranslate({0, 1, 0});  // an offset of the effect scene under the bone
  impact->PostUpdate();
  EXPECT_EQ(impact->Node->local.translation, (ni::NiPoint3{3, 4, 5}));
  EXPECT_EQ(impact->EffectScene->local.translation.y, 1.0f);
  // Its x and y along the camera's right and up, its +z back to the camera: a rotation.
  ni::NiMatrix3 facing;
  // The view's columns are forward, up and right. Taken as right, up and forward they would form a
  // mirror, so the last one is negated.
  facing.SetColumn(0, view.GetColumn(2));
  facing.SetColumn(1, view.GetColumn(1));
  facing.SetColumn(2, -view.GetColumn(0));
  ni::NiMatrix3 roll;
  roll.m[0][0] = std::cos(impact->RollAngle);
  roll.m[0][1] = std::sin(impact->RollAngle);
  roll.m[1][0] = -std::sin(impact->RollAngle);
  roll.m[1][1] = std::cos(impact->RollAngle);
  // The roll stands on the right, so it turns the effect about its own z before the facing is
  // applied, and the effect spins in the screen plane. Swapping the factors would turn it about
  // the world's z instead.
  EXPECT_EQ(impact->Node->local.rotation, facing * roll);
  delete object;
}

TEST(ImpactTest, AScaleIsItsMagnitudeAndALightIsKept) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("Orlam_Impact"), 0);
  GameObject* object = level.Find<ImpactDef>("Orlam_Impact")
                           ->Spawn(level.level, &level.level, {}, ni::NiMatrix3::Identity(), nullptr);
  auto* impact = static_cast<Impact*>(object);
  EXPECT_EQ(impact->SetScale(-2.0f), impact->Node.Get());
  EXPECT_EQ(impact->Node->local.scale, 2.0f);
  impact->SetAmbientLight(nullptr);
  EXPECT_FALSE(impact->KeptLight);
  ni::NiPointer<ni::NiAmbientLight> light = ni::NiNew<ni::NiAmbientLight>();
  impact->SetAmbientLight(light.Get());
  EXPECT_EQ(impact->KeptLight.Get(), light.Get());
  // Switched off by hand to show that PostUpdate turns a kept light on again.
  light->on = 0;
  impact->PostUpdate();
  EXPECT_EQ(light->on, 1);
  delete object;
}

// A kept light replaces the scene's own lighting set-up: vertex colours and materials are
// made over for the grey ambient and the kept light, and the light reaches the scene.
TEST(ImpactTest, AKeptLightMakesTheSceneOverForIt) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("Orlam_Impact"), 0);
  GameObject* object = level.Find<ImpactDef>("Orlam_Impact")
                           ->Spawn(level.level, &level.level, {}, ni::NiMatrix3::Identity(), nullptr);
  auto* impact = static_cast<Impact*>(object);
  ASSERT_TRUE(impact->EffectScene);
  ni::NiAVObject* shape = impact->EffectScene.Get();
  while (auto* node = dynamic_cast<ni::NiNode*>(shape)) shape = node->GetChildren().at(0).Get();
  ASSERT_NE(dynamic_cast<ni::NiTriShape*>(shape), nullptr);
  auto material = ni::NiNew<ni::NiMaterialProperty>();
  material->ambient = {0.9f, 0.9f, 0.9f};
  material->diffuse = {0.2f, 0.4f, 0.6f};
  material->emissive = {1.0f, 1.0f, 1.0f};
  shape->AttachProperty(material.Get());
  auto colors = ni::NiNew<ni::NiVertexColorProperty>();
  colors->sourceMode = 2;
  shape->AttachProperty(colors.Get());
  // The scene's property list holds its own reference, so the property outlives this temporary
  // pointer. It has to be attached before SetAmbientLight, as do the two above, because that call
  // does the making over.
  impact->EffectScene->AttachProperty(ni::NiNew<ni::NiShadeProperty>().Get());

  ni::NiPointer<ni::NiAmbientLight> light = ni::NiNew<ni::NiAmbientLight>();
  impact->SetAmbientLight(light.Get());
  // Ambient takes over the diffuse colour, so the 0.9 grey is lost, and emissive goes to black so
  // that the shape no longer glows by itself.
  EXPECT_EQ(material->ambient, (ni::NiColor{0.2f, 0.4f, 0.6f}));
  EXPECT_EQ(material->emissive, (ni::NiColor{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(colors->sourceMode, 0u);
  EXPECT_EQ(colors->lightingMode, 1u);
  // The scene's root draws unlit with depth test and write, and its shade property is gone.
  const ni::NiZBufferProperty* depth = nullptr;
  const ni::NiVertexColorProperty* rootColors = nullptr;
  for (const ni::NiPointer<ni::NiProperty>& property : impact->EffectScene->properties) {
    EXPECT_EQ(dynamic_cast<ni::NiShadeProperty*>(property.Get()), nullptr);
    if (auto* p = dynamic_cast<ni::NiZBufferProperty*>(property.Get())) depth = p;
    if (auto* p = dynamic_cast<ni::NiVertexColorProperty*>(property.Get())) rootColors = p;
  }
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->flags & 3u, 3u);
  ASSERT_NE(rootColors, nullptr);
  EXPECT_EQ(rootColors->sourceMode, 0u);
  const std::vector<ni::NiNode*>& lit = light->GetAffectedNodes();
  // A light reaches only the nodes on its affected list, so the scene's root must be there.
  EXPECT_NE(std::find(lit.begin(), lit.end(), impact->EffectScene.Get()), lit.end());
  delete object;
}

}  // namespace
}  // namespace zov::game
