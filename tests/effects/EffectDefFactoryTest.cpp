#include "effects/EffectDefFactory.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "EffectsTestLevel.h"
#include "base/GameGlobals.h"
#include "effects/EffectDefs.h"
#include "effects/EffectTables.h"
#include "effects/EmitterDef.h"
#include "effects/FireDef.h"
#include "effects/ProjectileDef.h"
#include "effects/SpellDef.h"
#include "scene/NiTimeController.h"
#include "tests/fixtures/TestLevel.h"
#include "world/EffectScene.h"

namespace zov::game {
namespace {

using test::EffectsTestLevel;

std::vector<std::string> DefNames(const DefLibrary& library) {
  std::vector<std::string> names;
  for (const auto& def : library.Defs) names.push_back(def->Name);
  return names;
}

TEST(EffectDefFactoryTest, EveryNameMakesItsDefsButRainFeathersAndMissingTemplatesFail) {
  EffectsTestLevel full;
  fixtures::EffectsSceneOptions bare;
  bare.templates = false;
  EffectsTestLevel empty(bare);
  ASSERT_TRUE(full.loaded && empty.loaded);
  for (int index = 0; index < kEffectNameCount; ++index) {
    SCOPED_TRACE(EffectNames[index]);
    const std::size_t before = full.library.Defs.size();
    const int made = full.Make(EffectNames[index]);
    EXPECT_EQ(made, index == 83 ? kEffectDefNoRecipe : kEffectDefMade);
    EXPECT_EQ(full.library.Defs.size() > before, made == kEffectDefMade);

    bool needsTemplate = false;
    for (const EffectSpec& row : EffectSpecs) {
      needsTemplate |= row.index == index && (row.kind == EffectSpecKind::Impact || row.kind == EffectSpecKind::Splash ||
                                              row.kind == EffectSpecKind::Shockwave);
    }
    const std::size_t emptyBefore = empty.library.Defs.size();
    const int withoutTemplates = empty.Make(EffectNames[index]);
    EXPECT_EQ(withoutTemplates, needsTemplate ? kEffectDefMissingNode : made);
    if (withoutTemplates != kEffectDefMade) {
      EXPECT_EQ(empty.library.Defs.size(), emptyBefore);
    }
  }
}

TEST(EffectDefFactoryTest, NamesAreExactAndTheTablesHoldTheirRows) {
  EffectsTestLevel level;
  EXPECT_EQ(level.Make("Effect_Smoke"), kEffectDefUnknownName);
  EXPECT_EQ(level.Make("qwerty"), kEffectDefUnknownName);
  EXPECT_EQ(level.Make(nullptr), kEffectDefUnknownName);
  EXPECT_TRUE(level.library.Defs.empty());
  // Some definitions are named apart from their effect.
  for (const auto& [effect, def] : std::vector<std::pair<const char*, const char*>>{
           {"Quibbet_Bang", "Quibbet_Boom"}, {"effect_Teleport", "Quibbet_Teleport"},
           {"chicken_shield_on", "Chicken_shield_on"}, {"Weasel_wind", "Weasel_Wind"}}) {
    ASSERT_EQ(level.Make(effect), kEffectDefMade);
    EXPECT_EQ(level.library.Defs.back()->Name, def);
  }
}

TEST(EffectDefFactoryTest, PickupFlareComesFromPresetRowZero) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("effect_pickupflare"), kEffectDefMade);
  ASSERT_EQ(level.library.Defs.size(), 1u);
  auto* flare = level.Find<SpriteEmitterDef>("effect_pickupflare");
  ASSERT_NE(flare, nullptr);
  EXPECT_EQ(flare->Live.amount, 1);
  EXPECT_EQ(flare->Live.velocityMin, 0.0f);
  EXPECT_EQ(flare->Live.velocityMax, 0.0f);
  EXPECT_EQ(flare->Live.lifetimeMin, 1.0f);
  EXPECT_EQ(flare->LiveSprite.sizeBirth, 0.1f);
  EXPECT_EQ(flare->LiveSprite.sizeDeath, 2.5f);
  EXPECT_EQ(flare->LiveSprite.alphaBirth, 0.7f);
  EXPECT_EQ(flare->LiveSprite.alphaDeath, 0.0f);
  EXPECT_EQ(flare->PresetSprite.additive, 1);
  ASSERT_TRUE(flare->SpriteTexture);
  EXPECT_EQ(flare->SpriteTexture->maps[0].texture.Get(), level.level.FindTexture("pickupflare.tga"));
}

TEST(EffectDefFactoryTest, SpellsAppendTheirEmitterThenTheSpell) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("spell_warp"), kEffectDefMade);
  EXPECT_EQ(DefNames(level.library), (std::vector<std::string>{"effect_warp", "spell_warp"}));
  auto* warp = level.Find<SpriteEmitterDef>("effect_warp");
  auto* spell = level.Find<SpellDef>("spell_warp");
  ASSERT_TRUE(warp && spell);
  EXPECT_EQ(warp->LiveSprite.firstColor, (ni::NiColorA{0.0f, 0.0f, 1.0f, 1.0f}));
  EXPECT_EQ(spell->Emitters[0], warp);
  EXPECT_EQ(spell->Emitters[1], warp);
  EXPECT_EQ(spell->Modes[0], 1);
  EXPECT_EQ(spell->Modes[1], 2);
  EXPECT_TRUE(spell->IsKind(DefKind::Effect));
}

TEST(EffectDefFactoryTest, LasersAppendTheirSparkDefsInOrder) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("fireball"), kEffectDefMade);
  EXPECT_EQ(DefNames(level.library), (std::vector<std::string>{"fireball", "Something", "effect_fireball_tail"}));
  auto* fireball = dynamic_cast<LaserDef*>(level.library.Defs[0].get());
  ASSERT_NE(fireball, nullptr);
  EXPECT_EQ(fireball->SparkEmitter, level.library.Defs[2].get());
  EXPECT_EQ(fireball->Scene.Get(), level.level.FindEffectNode("Lava_ball"));
  EXPECT_EQ(fireball->BeamLength, 2.0f);
  EXPECT_EQ(fireball->LaserDamage, 50.0f);

  level.library.Defs.clear();
  ASSERT_EQ(level.Make("qwerty_laser"), kEffectDefMade);
  EXPECT_EQ(DefNames(level.library),
            (std::vector<std::string>{"qwerty_laser", "Something", "qwerty_laser", "Something"}));
  auto* plain = dynamic_cast<LaserDef*>(level.library.Defs[0].get());
  auto* red = dynamic_cast<LaserDef*>(level.library.Defs[2].get());
  ASSERT_TRUE(plain && red);
  EXPECT_EQ(plain->Range, 3000.0f);
  EXPECT_EQ(red->Range, 200.0f);
  EXPECT_EQ(red->Colour[2], 0.3f);
  EXPECT_EQ(red->Colour[3], 1.0f);
  EXPECT_EQ(red->SparkEmitter, level.library.Defs[3].get());
  // The texture named for the beam shows in the glow, and the reverse.
  ASSERT_TRUE(plain->GlowTexture && plain->BeamTexture);
  EXPECT_EQ(plain->GlowTexture->maps[0].texture.Get(), level.level.FindTexture("las_beam.tga"));
  EXPECT_EQ(plain->BeamTexture->maps[0].texture.Get(), level.level.FindTexture("las_glow.tga"));
}

// Every controller's cycle type (flag bits 1 and 2).
void CollectCycles(ni::NiAVObject* object, std::vector<int>& cycles) {
  for (ni::NiTimeController* c = object->controllers.Get(); c != nullptr; c = c->next.Get()) {
    cycles.push_back(c->GetCycleType());
  }
  if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
    for (std::uint32_t i = 0; i < node->GetArrayCount(); ++i) {
      if (node->GetAt(i) != nullptr) CollectCycles(node->GetAt(i), cycles);
    }
  }
}

TEST(EffectDefFactoryTest, ImpactsTakeOverTheirSceneTimingWhenTheRowAsks) {
  EffectsTestLevel level;
  struct Case {
    const char* effect;
    const char* def;
    const char* scene;
    float speed;
    float duration;
    int cycle;  // -1: untouched (loop, as written)
  };
  const float span = fixtures::kTemplateEnd - fixtures::kTemplateBegin;
  for (const Case& c : {Case{"Shotgun_Impact", "Shotgun_Impact", "Shotgun_impact", 1.0f, 0.35f, -1},
                        Case{"Smack_Impact", "Smack_Impact", "Krosso_yssel_hit", 1.0f, span, ni::NiTimeController::kClamp},
                        Case{"Krosso_SpinAir", "Krosso_SpinAir", "Spin_air", 1.6f, span, ni::NiTimeController::kClamp},
                        Case{"Krosso_SpinFlame", "Krosso_SpinFlame", "Swirl_Group", 1.0f, span, ni::NiTimeController::kLoop},
                        Case{"Weasel_wind", "Weasel_Wind", "Weasel_wind", 0.444f, 0.6667f, -1}}) {
    SCOPED_TRACE(c.effect);
    ASSERT_EQ(level.Make(c.effect), kEffectDefMade);
    auto* impact = level.Find<ImpactDef>(c.def);
    ASSERT_NE(impact, nullptr);
    EXPECT_EQ(impact->Scene.Get(), level.level.FindEffectNode(c.scene));
    EXPECT_FLOAT_EQ(impact->Speed, c.speed);
    EXPECT_FLOAT_EQ(impact->Duration, c.duration);
    EXPECT_EQ(impact->StartAge, 0.0f);
    EXPECT_EQ(impact->Flag, 1);
    std::vector<int> cycles;
    CollectCycles(impact->Scene.Get(), cycles);
    const int expected = c.cycle == -1 ? ni::NiTimeController::kLoop : c.cycle;
    EXPECT_EQ(cycles, std::vector<int>(2, expected));
  }
}

TEST(EffectDefFactoryTest, SpecRowsMakeSplashesShockwavesLiquidsAndRipples) {
  EffectsTestLevel level;
  for (const char* name : {"Water_Splash", "Shockwave_Pyrrik", "Liquid_Swamp", "RippleCroc"}) {
    ASSERT_EQ(level.Make(name), kEffectDefMade) << name;
  }
  auto* splash = level.Find<SplashDef>("Water_Splash");
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->Scene.Get(), level.level.FindEffectNode("Water_Death_Splash_mb"));
  EXPECT_EQ(splash->Duration, 0.6f);
  auto* shock = level.Find<ShockwaveDef>("Shockwave_Pyrrik");
  ASSERT_NE(shock, nullptr);
  EXPECT_EQ(shock->Values[1], 2.0833333f);
  EXPECT_EQ(shock->SpawnEffect(level.level, {}, {}), nullptr);
  auto* swamp = level.Find<LiquidDef>("Liquid_Swamp");
  ASSERT_NE(swamp, nullptr);
  EXPECT_EQ(swamp->Kind, 4);
  auto* ripple = level.Find<RippleDef>("RippleCroc");
  ASSERT_NE(ripple, nullptr);
  EXPECT_EQ(ripple->Texture.Get(), level.level.FindTexture("wave.tga"));
  EXPECT_EQ(ripple->Rate, 0.3f);
}

TEST(EffectDefFactoryTest, FireRecipesAndTextureDefs) {
  fixtures::EffectsSceneOptions bare;
  bare.templates = false;
  EffectsTestLevel level(bare);
  for (const char* name : {"effect_BonFire", "effect_PyrrikHairFire", "effect_FireCircle", "RechargeEff", "ChargeUpEffect"}) {
    ASSERT_EQ(level.Make(name), kEffectDefMade) << name;
  }
  auto* bonfire = level.Find<FireDef>("effect_BonFire");
  ASSERT_NE(bonfire, nullptr);
  EXPECT_EQ(bonfire->Layers[0].count, 24);
  EXPECT_EQ(bonfire->Layers[1].count, 16);
  EXPECT_EQ(bonfire->Layers[0].rise, static_cast<float>(static_cast<double>(TickLength) * 6.0));
  EXPECT_EQ(bonfire->Layers[1].spread, TickLength);
  ASSERT_TRUE(bonfire->FlameQuad);
  EXPECT_EQ(bonfire->FlameQuad->triangleList, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
  ASSERT_TRUE(bonfire->FlameTexture && bonfire->SmokeTexture);
  EXPECT_EQ(bonfire->FlameTexture->maps[0].texture.Get(), level.level.FindTexture("Fire4.tga"));
  auto* circle = level.Find<FireCircleDef>("effect_FireCircle");
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->FlamesPerColumn, 8);
  EXPECT_EQ(circle->Layers[0].spin, 12.566370964050293f);
  EXPECT_TRUE(circle->IsKind(DefKind::FireCircle));
  EXPECT_FALSE(circle->IsKind(DefKind::Fire));
  auto* recharge = level.Find<RechargeEffectDef>("RechargeEff");
  ASSERT_NE(recharge, nullptr);
  EXPECT_EQ(recharge->Textures[5].Get(), level.level.FindTexture("Ammo_100.tga"));
  auto* charge = level.Find<ChargeUpEffectDef>("ChargeUpEffect");
  ASSERT_NE(charge, nullptr);
  EXPECT_EQ(charge->Textures[0].Get(), level.level.FindTexture("chrg_fx.tga"));
  EXPECT_EQ(charge->Textures[1].Get(), level.level.FindTexture("respawn.tga"));
}

TEST(EffectDefFactoryTest, OnlyKnownNamesFeedTheEffectList) {
  EffectsTestLevel level;
  CreateEffectDef("effect_glass", &level.level, level.library.Defs);
  CreateEffectDef("RainFeathers", &level.level, level.library.Defs);
  EXPECT_EQ(DefNames(level.library), std::vector<std::string>{"effect_glass"});
}

TEST(EffectDefFactoryTest, TheSharedLevelsEffectsStepBuildsEveryListedEffect) {
  fixtures::TestLevelOptions options;
  options.fullEffects = true;
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  const std::vector<std::uint8_t>* scene = files.Find("Effects\\TestLv.nif");
  ASSERT_NE(scene, nullptr);
  ni::NiStream stream;
  ASSERT_TRUE(stream.Load(scene->data(), scene->size()));
  DefLibrary library;
  LevelData level;
  level.Defs = &library;
  LoadEffectDefs(&library, &level, stream, nullptr, {});
  for (const std::string& name : fixtures::AllEffectNames()) {
    if (name == "RainFeathers") continue;
    EXPECT_TRUE(library.Find(name) != nullptr || name == "Quibbet_Bang" || name == "effect_Teleport") << name;
  }
  EXPECT_NE(library.Find("Quibbet_Boom"), nullptr);
  EXPECT_EQ(library.Find("RainFeathers"), nullptr);
  EXPECT_EQ(library.Find("effect_Template"), nullptr);  // not an effect name
  auto* respawn = dynamic_cast<RespawnEffectDef*>(library.Cached[2]);
  ASSERT_NE(respawn, nullptr);
  EXPECT_EQ(respawn->Texture.Get(), level.FindTexture("respawn.tga"));
}

}  // namespace
}  // namespace zov::game
