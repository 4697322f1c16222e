/*
 * Checks how parameter records become emitter settings and how those settings reach the emitters
 * spawned from a definition. A sprite definition keeps each setting twice, in a preset block and
 * in a live one. A spawn reads the live block and then sets it back from the preset, so several
 * tests spawn twice and compare the two results. The order of spawns in a test is therefore part
 * of what it checks.
 */
#include "effects/EmitterDef.h"

#include <gtest/gtest.h>

#include <functional>

#include "EffectsTestLevel.h"
#include "effects/EffectTables.h"
#include "effects/MeshEmitter.h"
#include "effects/SpriteEmitter.h"
#include "scene/NiRenderStateProperties.h"

namespace zov::game {
namespace {

using test::EffectsTestLevel;

// Runs one record per case through ApplyParameter on a fresh definition, then covers the text
// records on a mesh definition.
TEST(EmitterDefTest, ParameterRecordsWriteBothBlocksOrOnlyTheirOwn) {
  EffectsTestLevel level;
  struct Case {
    EmitterParam record;
    std::function<bool(const SpriteEmitterDef&)> holds;
  };
  // Wraps a check so that it must hold for the preset pair and the live pair alike; a record that
  // reached only one of them fails.
  const auto both = [](auto get) {
    return [get](const SpriteEmitterDef& d) { return get(d.Preset, d.PresetSprite) && get(d.Live, d.LiveSprite); };
  };
  const std::vector<Case> cases = {
      {EmitterParam::Make(1, 40), both([](const EmitterBlock& b, const SpriteBlock&) {
         // A single value fills both ends of the range, so 40 gives a fixed velocity.
         return b.velocityMin == 40.0f && b.velocityMax == 40.0f;
       })},
      {EmitterParam::Make(4, 0.7f), both([](const EmitterBlock& b, const SpriteBlock&) {
         // Here the single value is only the upper end; the lower end stays 0, giving a spread of
         // 0 to 0.7.
         return b.spreadMin == 0.0f && b.spreadMax == 0.7f;
       })},
      {EmitterParam::Make(7, -3), both([](const EmitterBlock& b, const SpriteBlock&) { return b.amount == -3; })},
      {EmitterParam::Make(11, 1), both([](const EmitterBlock& b, const SpriteBlock&) { return b.infinite == 1; })},
      {EmitterParam::Make(20, 0.46875f, 0.390625f, 0.2148f), both([](const EmitterBlock&, const SpriteBlock& s) {
         // The record carries three components; the alpha of 1 is filled in, and both colours take
         // the same value.
         const ni::NiColorA c{0.46875f, 0.390625f, 0.2148f, 1.0f};
         return s.firstColor == c && s.secondColor == c;
       })},
      {EmitterParam::Make(19, 0.9f, 0.2f), both([](const EmitterBlock&, const SpriteBlock& s) {
         return s.alphaBirth == 0.9f && s.alphaDeath == 0.2f;
       })},
      // Only the preset block takes the additive flag.
      {EmitterParam::Make(16, 1),
       [](const SpriteEmitterDef& d) { return d.PresetSprite.additive == 1 && d.LiveSprite.additive == 0; }},
      // Unknown codes and the mesh codes leave a sprite definition alone.
      {EmitterParam::Make(26, 5), [](const SpriteEmitterDef& d) { return d.Live.amount == 20; }},
      {EmitterParam::Make(23, 1), [](const SpriteEmitterDef& d) { return d.Live.amount == 20; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.code);
    // A new definition for each case keeps the starting values known: the last two cases rely on
    // the untouched amount of 20.
    SpriteEmitterDef def;
    EmitterDef::ApplyParameter(def, c.record, &level.level);
    EXPECT_TRUE(c.holds(def));
  }

  // The flash texture is taken only when the level has it; pieces append even when missing.
  MeshEmitterDef mesh;
  // A name the level lacks leaves the pointer null instead of attaching an empty property.
  EmitterDef::ApplyParameter(mesh, EmitterParam::Text(15, "nothing.tga"), &level.level);
  EXPECT_FALSE(mesh.FlashTexture);
  EmitterDef::ApplyParameter(mesh, EmitterParam::Text(15, "u_BLUESPAWN.tga"), &level.level);
  ASSERT_TRUE(mesh.FlashTexture);
  // The record and this lookup spell the name with different capitals, so the match has to ignore
  // case.
  EXPECT_EQ(mesh.FlashTexture->maps[0].texture.Get(), level.level.FindTexture("U_bluespawn.tga"));
  EXPECT_EQ(mesh.FlashTexture->maps[0].filterMode, 1u);
  EXPECT_EQ(mesh.FlashTexture->maps.size(), 7u);
  EmitterDef::ApplyParameter(mesh, EmitterParam::Text(22, "Bolt"), &level.level);
  EmitterDef::ApplyParameter(mesh, EmitterParam::Text(22, "NoSuchPiece"), &level.level);
  EmitterDef::ApplyParameter(mesh, EmitterParam::Make(18, 3), &level.level);  // sprite only
  // The missing piece still takes a slot, so the list may hold null entries and its size is not
  // the number of usable nodes.
  ASSERT_EQ(mesh.Pieces.size(), 2u);
  EXPECT_EQ(mesh.Pieces[0].Get(), level.level.FindEffectNode("Bolt"));
  EXPECT_EQ(mesh.Pieces[1].Get(), nullptr);
}

// The additive record writes the preset alone, so the first spawn still reads a live block without
// it; the reset after that spawn brings the flag in for the second.
TEST(EmitterDefTest, AdditiveTakesEffectFromTheSecondSpawn) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("effect_sparks"), 0);
  auto* def = level.Find<SpriteEmitterDef>("effect_sparks");
  ASSERT_NE(def, nullptr);
  // Tells the blend by identity: 13 when the geometry carries the shared additive property, 237
  // for the shared normal one, 0 for neither. The cast is unchecked, so pass only what a sprite
  // definition spawned.
  const auto alphaOf = [&](GameObject* object) {
    auto* emitter = static_cast<SpriteEmitter*>(object);
    for (const auto& property : emitter->Geometry->properties) {
      if (property.Get() == static_cast<ni::NiProperty*>(SpriteEmitter::Shared().additiveAlpha.Get())) return 13;
      if (property.Get() == static_cast<ni::NiProperty*>(SpriteEmitter::Shared().normalAlpha.Get())) return 237;
    }
    return 0;
  };
  EXPECT_EQ(alphaOf(def->SpawnEffect(level.level, {}, {0, 1, 0})), 237);
  EXPECT_EQ(alphaOf(def->SpawnEffect(level.level, {}, {0, 1, 0})), 13);
}

// Changes made to the live block last for one spawn, after which the preset's 6, -6 and 0.1 are
// back.
TEST(EmitterDefTest, ALiveOnlyChangeAffectsExactlyTheNextSpawn) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("effect_smoke"), 0);
  auto* def = level.Find<SpriteEmitterDef>("effect_smoke");
  def->Live.amount = 3;
  def->Live.gravity = 1.0f;
  def->LiveSprite.sizeBirth = 9.0f;
  auto* first = static_cast<SpriteEmitter*>(def->SpawnEffect(level.level, {}, {0, 1, 0}));
  auto* second = static_cast<SpriteEmitter*>(def->SpawnEffect(level.level, {}, {0, 1, 0}));
  // Read after the second spawn, so this also shows that the first emitter holds its own copy of
  // the settings.
  EXPECT_EQ(first->Amount, 3u);
  EXPECT_EQ(first->Gravity, 1.0f);
  EXPECT_EQ(first->SizeBirth, 9.0f);
  EXPECT_EQ(second->Amount, 6u);
  EXPECT_EQ(second->Gravity, -6.0f);
  EXPECT_EQ(second->SizeBirth, 0.1f);
}

// The flag on the definition flips from 0 to 1 during the first spawn, while the emitter keeps the
// value it was spawned with.
TEST(EmitterDefTest, PieceOrderHoldsForTheFirstSpawnOnly) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("effect_pigparts"), 0);
  auto* def = level.Find<MeshEmitterDef>("effect_pigparts");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->RandomPieces, 0);
  auto* ordered = static_cast<MeshEmitter*>(def->SpawnEffect(level.level, {}, {0, 1, 0}));
  EXPECT_EQ(ordered->RandomPieces, 0);
  EXPECT_EQ(def->RandomPieces, 1);
  auto* random = static_cast<MeshEmitter*>(def->SpawnEffect(level.level, {}, {0, 1, 0}));
  EXPECT_EQ(random->RandomPieces, 1);
}

TEST(EmitterDefTest, KindsTypesAndCategories) {
  SpriteEmitterDef sprite;
  MeshEmitterDef mesh;
  for (const EmitterDef* def : {static_cast<const EmitterDef*>(&sprite), static_cast<const EmitterDef*>(&mesh)}) {
    EXPECT_TRUE(def->IsKind(DefKind::Emitter));
    EXPECT_TRUE(def->IsKind(0));
    // A mask matches only when all its bits are present: 0 asks for nothing and passes, while
    // Emitter with Effect fails although the category reads "EffectDef".
    EXPECT_FALSE(def->IsKind(DefKind::Emitter | DefKind::Effect));
    EXPECT_STREQ(def->GetCategory(), "EffectDef");
  }
  EXPECT_EQ(sprite.GetTypeName(), "SpriteEmitterDef");
  EXPECT_EQ(mesh.GetTypeName(), "MeshEmitterDef");
}

}  // namespace
}  // namespace zov::game
