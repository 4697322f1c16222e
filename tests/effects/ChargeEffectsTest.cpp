/*
 * Spawns the charge-up, recharge and respawn effects in a small test level and checks their values
 * against ages and positions worked out by hand. An effect is either ticked, so that its age moves
 * by itself, or given an age and a single PostUpdate, which writes its look for that age. The
 * results are read from the effect's fields, the polygons on the camera, the numbers sent to the
 * HUD and the player's culled flag. Tests that tick an effect to its end don't touch it
 * afterwards; the glow test calls Update directly because it still reads the effect then.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/GameGlobals.h"
#include "effects/ChargeUpEffect.h"
#include "effects/EffectDefs.h"
#include "effects/RechargeEffect.h"
#include "effects/RespawnEffect.h"
#include "tests/effects/PickupTestKit.h"
#include "world/Camera.h"

namespace zov::game {
namespace {

// A level whose camera sits at the origin looking along +x (its right axis +z): a point
// 1.5 ahead lands on the screen centre, one to the -z side left of it.
struct ChargeRig : test::PickupLevel {
  // The rig keeps its own reference to the camera, so Shown can read the polygons an effect puts
  // there. The definition is handed to the library, and def is only a plain pointer to it. Both
  // textures are set because Spawn gives null without them.
  ChargeRig() {
    level.CameraRef = std::make_shared<Camera>(&level);
    view = ni::NiNew<ni::NiCamera>();
    level.CameraRef->SetNiCamera(view.Get());
    auto made = std::make_unique<ChargeUpEffectDef>("ChargeUpEffect");
    made->Textures[0] = ni::NiNew<ni::NiSourceTexture>();
    made->Textures[1] = ni::NiNew<ni::NiSourceTexture>();
    def = static_cast<ChargeUpEffectDef*>(library.Add(std::move(made)));
  }
  // Gives null when the definition refuses to spawn, since the cast passes a null through.
  ChargeUpEffect* Spawn(const ni::NiPoint3& at, int chargeLevel) {
    return static_cast<ChargeUpEffect*>(def->Spawn(level, &level, at, chargeLevel, "ChargeUp_eff"));
  }
  // Entries of screenPolygons can be null, so the filled ones are counted instead of taking the
  // size.
  std::size_t Shown() const {
    std::size_t n = 0;
    for (const auto& polygon : view->screenPolygons) n += polygon ? 1 : 0;
    return n;
  }
  ni::NiPointer<ni::NiCamera> view;
  ChargeUpEffectDef* def = nullptr;
};

TEST(ChargeEffectsTest, TheChargeLevelPicksASlotHeldToTheFour) {
  // The slot is the level less one, held to 0 through 3: level 4 gives 3, levels 0 and -7 are
  // raised to 0, and 5 and 300 are lowered to 3.
  const std::pair<int, int> cases[] = {{1, 0}, {4, 3}, {0, 0}, {-7, 0}, {5, 3}, {300, 3}};
  ChargeRig rig;
  for (const auto& [chargeLevel, slot] : cases) {
    ChargeUpEffect* effect = rig.Spawn({1.5f, 0.0f, 0.0f}, chargeLevel);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->slot, slot) << chargeLevel;
    delete effect;
  }
  rig.def->Textures[1] = nullptr;
  EXPECT_EQ(rig.Spawn({1.5f, 0.0f, 0.0f}, 1), nullptr) << "both textures are needed";
}

TEST(ChargeEffectsTest, AChargeLeftOfItsSlotSetsTheCounterAtOnce) {
  ChargeRig rig;
  // A charge of level 2 belongs to slot 1, hence kTargets[1]. The assertion below makes sure the
  // icon already starts within 0.01 of the slot's x or left of it, so the first tick is also the
  // arrival.
  ChargeUpEffect* effect = rig.Spawn({1.5f, 0.0f, -0.6f}, 2);
  ASSERT_LT(effect->x, ChargeUpEffect::kTargets[1][0] + 0.01f);
  EXPECT_EQ(rig.Shown(), 1u);
  EXPECT_FALSE(test::Tick(effect));
  // The number sent is the charge level itself, 2, not the slot index 1.
  EXPECT_EQ(rig.hud->numbers, std::vector<std::string>{"charge charge 2.000000"});
  EXPECT_EQ(rig.Shown(), 0u);
}

TEST(ChargeEffectsTest, TheIconFliesPulsingToItsSlot) {
  ChargeRig rig;
  ChargeUpEffect* effect = rig.Spawn({1.5f, 0.0f, 0.0f}, 1);
  // The position is a fraction of the screen, so 0.5 is the middle. Sizes are fractions as well:
  // 256 pixels are 256/640 of the width but 256/480 of the height.
  EXPECT_NEAR(effect->x, 0.5f, 1e-5f);
  const ni::NiScreenPolygon* polygon = effect->polygon.Get();
  EXPECT_NEAR(polygon->positions[1].x - polygon->positions[0].x, 256.0f / 640.0f, 1e-5f);
  int ticks = 0;
  while (test::Tick(effect)) {
    // At t = 0 the cosine is 1 and the icon is the full 256 pixels wide, the size it was spawned
    // with. Comparing against the age after the tick would be one step out.
    const float t = effect->Age - TickLength;  // the size is written before the age moves
    const float size = std::fabs(std::cos(3.3f * t)) * 256.0f;
    EXPECT_NEAR(polygon->positions[1].x - polygon->positions[0].x, size / 640.0f, 1e-5f) << ticks;
    EXPECT_NEAR(polygon->positions[2].y - polygon->positions[1].y, size / 480.0f, 1e-5f) << ticks;
    // The bound makes an icon that doesn't arrive fail the test instead of looping forever.
    ASSERT_LT(++ticks, 200);
  }
  EXPECT_GT(ticks, 10);
  EXPECT_EQ(rig.hud->numbers, std::vector<std::string>{"charge charge 1.000000"});
}

TEST(ChargeEffectsTest, AnIconDeletedOnItsWayLeavesTheScreen) {
  ChargeRig rig;
  ChargeUpEffect* effect = rig.Spawn({1.5f, 0.0f, 0.0f}, 3);
  ASSERT_TRUE(test::Tick(effect));
  EXPECT_EQ(rig.Shown(), 1u);
  delete effect;  // the player's inventory cleared
  EXPECT_EQ(rig.Shown(), 0u);
  // Only an arrival sets the counter; deleting the icon in flight takes its polygon away and sends
  // no number.
  EXPECT_TRUE(rig.hud->numbers.empty());
}

TEST(ChargeEffectsTest, WithoutACameraTheIconOnlySetsTheCounter) {
  // The plain level is used because ChargeRig would set up a camera. The definition stays outside
  // the library, so the local pointer owns it and outlives the ticks.
  test::PickupLevel rig;
  auto made = std::make_unique<ChargeUpEffectDef>("ChargeUpEffect");
  made->Textures[0] = made->Textures[1] = ni::NiNew<ni::NiSourceTexture>();
  GameObject* effect = made->Spawn(rig.level, &rig.level, {}, 4, nullptr);
  ASSERT_NE(effect, nullptr);
  EXPECT_FALSE(test::Tick(effect));
  EXPECT_EQ(rig.hud->numbers, std::vector<std::string>{"charge charge 4.000000"});
}

TEST(ChargeEffectsTest, TheRechargeIconClimbsAboveThePlayer) {
  test::PickupLevel rig;
  Player& player = rig.MakePlayer({3.0f, 1.0f, 2.0f});
  const ni::NiPoint3 foot = player.GetTranslate();
  RechargeEffectDef def("RechargeEff");
  // Only entry 4 has a texture. Kind 3 therefore finds an empty entry, and -1 and 1000 show that a
  // kind outside the array gives null too.
  def.Textures[4] = ni::NiNew<ni::NiSourceTexture>();
  for (int kind : {-1, 3, 6, 1000}) EXPECT_EQ(def.SpawnAtPlayer(rig.level, &rig.level, nullptr, kind), nullptr) << kind;
  auto* icon = static_cast<RechargeEffect*>(def.SpawnAtPlayer(rig.level, &rig.level, "Rechargeive", 4));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->GetTranslate(), (foot + ni::NiPoint3{0.0f, 12.0f, 0.0f}));
  // Setting the age skips the ticks: at 0.5 the icon is 1.5 above its starting height of 12, and
  // its alpha is down to 0.75.
  icon->Age = 0.5f;  // half a second of ticks
  icon->PostUpdate();
  EXPECT_NEAR(icon->Node->local.translation.y, foot.y + 12.0f + 1.5f, 1e-5f);
  EXPECT_NEAR(icon->material->alpha, 0.75f, 1e-6f);
  int ticks = 0;
  while (test::Tick(icon)) ++ticks;
  EXPECT_NEAR(static_cast<float>(ticks), 1.5f / (2.0f * TickLength), 2.0f) << "age 0.5 to 2 at twice the tick rate";
}

TEST(ChargeEffectsTest, ThePlayerShowsAgainOnceTheRespawnAgePassesOne) {
  test::PickupLevel rig;
  Player& player = rig.MakePlayer();
  RespawnEffectDef def("RespawnEffect");
  EXPECT_EQ(def.CreateRespawnEffect(rig.level, &rig.level, {}, "Respawn_Eff"), nullptr) << "no texture";
  def.Texture = ni::NiNew<ni::NiSourceTexture>();
  GameObject* effect = def.CreateRespawnEffect(rig.level, &rig.level, {0.0f, 4.0f, 0.0f}, "Respawn_Eff");
  ASSERT_NE(effect, nullptr);
  auto hidden = [&player] { return (player.Node->flags & ni::NiAVObject::kAppCulled) != 0; };
  EXPECT_TRUE(hidden());
  // The tick that carries the age past 1.0 still leaves the player hidden, as the check inside the
  // loop shows. The tick after the loop is the first to start with an age above 1.0, and that one
  // shows him.
  while (effect->Age <= 1.0f) {
    ASSERT_TRUE(test::Tick(effect));
    EXPECT_TRUE(hidden()) << effect->Age;
  }
  ASSERT_TRUE(test::Tick(effect));
  EXPECT_FALSE(hidden()) << "the first tick past 1.0 shows the player";
  while (test::Tick(effect)) {
  }
  EXPECT_FALSE(hidden());
}

// Deleted before its age passes 1.0 (its stage removed, the level ended): the player shows.
TEST(ChargeEffectsTest, ARespawnDeletedEarlyShowsThePlayer) {
  test::PickupLevel rig;
  Player& player = rig.MakePlayer();
  RespawnEffectDef def("RespawnEffect");
  def.Texture = ni::NiNew<ni::NiSourceTexture>();
  GameObject* effect = def.CreateRespawnEffect(rig.level, &rig.level, {}, "Respawn_Eff");
  ASSERT_NE(effect, nullptr);
  // Ten ticks leave the age short of 1.0, which the culled flag confirms, so only the deletion can
  // bring the player back.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(test::Tick(effect));
  ASSERT_NE(player.Node->flags & ni::NiAVObject::kAppCulled, 0);
  delete effect;
  EXPECT_EQ(player.Node->flags & ni::NiAVObject::kAppCulled, 0);
}

// Both glows pulse with |sin 1.8 t|, turn against each other at 2.66 rad/s and breathe with
// |sin 1.44 t| and |sin 1.08 t|; the effect ends on the first tick past age 1.75, its age
// running at twice the tick.
TEST(ChargeEffectsTest, TheRespawnGlowsPulseTurnAndEndPastOneAndThreeQuarters) {
  test::PickupLevel rig;
  rig.MakePlayer();
  RespawnEffectDef def("RespawnEffect");
  def.Texture = ni::NiNew<ni::NiSourceTexture>();
  auto* effect =
      static_cast<RespawnEffect*>(def.CreateRespawnEffect(rig.level, &rig.level, {0.0f, 4.0f, 0.0f}, "Respawn_Eff"));
  ASSERT_NE(effect, nullptr);
  // At 2.5 the sines of 4.5 and 3.6 are negative, so the absolute value is tested there. That age
  // is past the effect's end, but PostUpdate alone doesn't end it.
  for (float t : {0.5f, 2.5f}) {
    SCOPED_TRACE(t);
    effect->Age = t;  // t seconds of ticks
    effect->PostUpdate();
    for (const auto& material : effect->materials) EXPECT_NEAR(material->alpha, std::fabs(std::sin(1.8f * t)), 1e-5f);
    EXPECT_NEAR(effect->billboards[0]->local.scale, std::fabs(std::sin(1.44f * t)), 1e-5f);
    EXPECT_NEAR(effect->billboards[1]->local.scale, std::fabs(std::sin(1.08f * t)), 1e-5f);
    const ni::NiMatrix3& one = effect->billboards[0]->local.rotation;
    const ni::NiMatrix3& two = effect->billboards[1]->local.rotation;
    EXPECT_NEAR(one.m[0][0], std::cos(2.66f * t), 1e-5f);
    // Absolute values leave the direction of the turn open; only its angle is fixed here.
    EXPECT_NEAR(std::fabs(one.m[0][1]), std::fabs(std::sin(2.66f * t)), 1e-5f);
    EXPECT_NEAR(one.m[2][2], 1.0f, 1e-6f) << "about the view axis";
    for (int r = 0; r < 3; ++r) {
      // The transpose of a rotation is its inverse, so comparing rows with columns checks for an
      // equal turn in the opposite direction.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(two.m[r][c], one.m[c][r], 1e-5f) << "the other way round";
    }
  }
  effect->Age = 0.0f;  // its first tick again
  // These references keep the quads alive once the effect lets go of them, so their parents can
  // still be read after the end.
  const ni::NiPointer<ni::NiTriShape> quads[2] = {effect->quads[0], effect->quads[1]};
  int ticks = 0;
  while (effect->Update()) ++ticks;
  EXPECT_GT(effect->Age, 1.75f);
  EXPECT_LE(effect->Age, 1.75f + 2.0f * TickLength + 1e-4f);
  EXPECT_EQ(ticks, 53);
  EXPECT_EQ(quads[0]->GetParent(), nullptr) << "the glows are taken down";
  EXPECT_EQ(quads[1]->GetParent(), nullptr);
  delete effect;
}

}  // namespace
}  // namespace zov::game
