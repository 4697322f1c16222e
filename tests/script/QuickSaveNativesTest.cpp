// The checkpoint natives on the synthetic level with its weapons and pickups, the effects'
// and characters' own code in place (this executable installs their hooks for good).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "characters/CharacterDefFactory.h"
#include "characters/ChickenWalker.h"
#include "effects/EffectDefFactory.h"
#include "effects/EffectDefs.h"
#include "effects/Pickup.h"
#include "script/natives/NativeContext.h"
#include "tests/script/LevelScriptHarness.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;

// Walks the owner's objects from the first and returns the first pickup on the "gem" definition
// that has an instance name, or has none, as `named` asks; null when there is no such gem.
game::Pickup* FindGem(game::Owner& owner, bool named) {
  for (game::GameObject* o = owner.NextObject(nullptr); o != nullptr; o = owner.NextObject(o)) {
    auto* gem = dynamic_cast<game::Pickup*>(o);
    if (gem != nullptr && o->DefRef->Name == "gem" && o->InstanceName.has_value() == named) return gem;
  }
  return nullptr;
}

// The script stops at a wait before each native, so the ticks divide the test: the first reaches
// the first wait, the second runs 319 and saves, the third runs 318 and restores. Between them the
// test sets the state and then spoils it.
TEST(QuickSaveNativesTest, CheckpointRoundTripRestoresThePlayersState) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  for (std::uint32_t native : {319u, 318u}) {
    b.PushFloat(0.0f);
    b.Wait();  // the test sets the state, then changes it
    CallNative(b, native, {});
  }
  b.End();
  fixtures::TestLevelOptions options;
  options.weapons = true;
  LevelScriptHarness h(b, options);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::LevelData& level = h.level();
  game::Player* player = level.Player;
  ASSERT_NE(player, nullptr);
  h.Tick();

  game::Def* pistolDef = level.Defs->Find("pistol");
  game::Def* gemDef = level.Defs->Find("gem");
  ASSERT_NE(pistolDef, nullptr);
  ASSERT_NE(gemDef, nullptr);
  game::GameObject* pistol = pistolDef->Spawn(level, player->GetInventory(), {}, ni::NiMatrix3(), "pistol");
  player->EquipWeapon(pistol);
  ASSERT_EQ(player->GetCurrentWeapon(), pistol);
  // The name holds the character that separates the fields of a checkpoint line. It must be
  // written as %7C, or reading the line back would cut the name in two.
  auto* named = dynamic_cast<game::Pickup*>(gemDef->Spawn(level, player->GetInventory(), {}, ni::NiMatrix3(), "a|b"));
  ASSERT_NE(named, nullptr);
  named->SetId("gemA");
  named->SetInstanceId(2);
  gemDef->Spawn(level, player->GetInventory(), {}, ni::NiMatrix3(), nullptr);
  // The slots get 3 to 7, all different, so ammo restored to the wrong slot would show.
  for (int slot = 0; slot < 5; ++slot) player->SetAmmo(slot, 3 + slot);
  player->walker = new game::ChickenWalker(&level, player);
  player->walker->rockets = 7;  // as the rocket natives leave them
  player->chargeLevel = 1.5f;
  level.Collectables = 4;
  level.InstanceFlags.at(5) |= 2;
  h.Tick();
  ASSERT_TRUE(level.HasQuickSave);
  const std::string& text = *level.QuickSaveText;
  EXPECT_NE(text.find("\nEquip=pistol|0|NULL\n"), std::string::npos) << text;
  // The fields are the definition, the instance id, the id and the instance name; the gem without
  // an id, below, has NULL in that place.
  EXPECT_NE(text.find("\nPickup=gem|2|gemA|a%7Cb\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nPickup=gem|0|NULL\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nChickRockets=7\nEquip="), std::string::npos) << text;
  EXPECT_NE(text.find("\nFlag_Pickup=5\n"), std::string::npos) << text;

  // Every value is moved away from what was saved, for example 4 collectables to 9 and 7 rockets
  // to 50, so a restore that skips one of them cannot pass by chance.
  player->ClearInventory();
  ASSERT_EQ(player->GetCurrentWeapon(), nullptr);
  for (int slot = 0; slot < 5; ++slot) player->SetAmmo(slot, 0);
  player->walker->rockets = 50;  // as the rocket natives leave them
  player->chargeLevel = 0.0f;
  player->health = 5.0f;
  level.Collectables = 9;
  level.InstanceFlags.at(5) = 0;
  h.Tick();

  game::GameObject* equipped = player->GetCurrentWeapon();
  ASSERT_NE(equipped, nullptr);
  // Compared by definition and not with the `pistol` pointer: the inventory was cleared, and this
  // weapon is the one the checkpoint put back.
  EXPECT_EQ(equipped->DefRef, pistolDef);
  game::Pickup* gemA = FindGem(*player->GetInventory(), true);
  ASSERT_NE(gemA, nullptr);
  EXPECT_EQ(*gemA->InstanceName, "a|b");
  std::string id;
  EXPECT_TRUE(gemA->GetId(id));
  EXPECT_EQ(id, "gemA");
  EXPECT_EQ(gemA->InstanceId, 2u);
  EXPECT_NE(FindGem(*player->GetInventory(), false), nullptr);
  for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(player->GetAmmo(slot), 3 + slot) << slot;
  EXPECT_EQ(player->walker->rockets, 7);
  EXPECT_EQ(player->chargeLevel, 1.5f);
  // Health was lowered to 5 after the save; the player comes back with full health.
  EXPECT_EQ(player->health, player->GetMaxHealth());
  EXPECT_EQ(level.Collectables, 4);
  // The flags were cleared to 0 before the restore, so both low bits (1 and 2, together 3) come
  // from the checkpoint's Flag_Pickup line.
  EXPECT_EQ(level.InstanceFlags.at(5), 3u);
  EXPECT_EQ(level.InstanceFlags.at(2), 3u) << "the named gem's instance is restored";
  EXPECT_FALSE(level.CollectablesLocked);
}

// Runs the respawn native once and looks for the effect it puts in the level, owned by the level
// itself and not by the Player.
TEST(QuickSaveNativesTest, AtRespawnShowsTheRespawnEffectAboveThePlayer) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  CallNative(b, 328, {});
  b.End();
  fixtures::TestLevelOptions options;
  options.weapons = true;
  LevelScriptHarness h(b, options);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Player* player = h.level().Player;
  ASSERT_NE(player, nullptr);
  // Checks that the glow's definition is loaded in its cached slot, so a level without it fails
  // here and not at the search for the effect below.
  ASSERT_NE(dynamic_cast<game::RespawnEffectDef*>(h.level().Defs->Cached[2]), nullptr);
  h.Tick();  // the script runs last in the tick: the Player stands where the native found it
  game::GameObject* effect = FindOwnedObjectByName("Respawn_Eff", &h.level());
  ASSERT_NE(effect, nullptr);
  // The effect sits 4 units up the y axis from the Player: with the Player at (1, 2, 3) it would
  // be at (1, 6, 3).
  EXPECT_EQ(effect->GetTranslate(), (player->GetTranslate() + ni::NiPoint3{0.0f, 4.0f, 0.0f}));
}

}  // namespace
}  // namespace zov::script::test
