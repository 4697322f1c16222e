/*
 * Reads WeaponDefs from definition scenes built in memory and checks what the first word of the
 * parameter text selects: the kind, the animation names and the sounds to load. The remaining
 * checks follow the number after that word and the place of the mesh, which decides whether the
 * model is taken out of the definition. Recording services show what was loaded.
 */
#include "world/WeaponDef.h"

#include <gtest/gtest.h>

#include "DefReaderTestKit.h"
#include "world/DefScene.h"

namespace zov::game {
namespace {

using fixtures::DefsNifBuilder;
using test::DefNode;

TEST(WeaponDefTest, TheTableGivesKindAnimationsAndSounds) {
  DefsNifBuilder defs;
  defs.Definition("WeaponDef::LaserPistol", "Pistol", {defs.MeshNode()});
  DefNode def(defs);
  test::RecordingServices services;
  std::unique_ptr<WeaponDef> weapon = ReadWeaponDef(def.node, &services.services);
  ASSERT_TRUE(weapon);
  EXPECT_EQ(weapon->Name, "LaserPistol");
  EXPECT_EQ(weapon->WeaponKind, 1);
  EXPECT_EQ(weapon->MoveAttack1Animation, "move_pistol_attack1");
  EXPECT_EQ(weapon->PutawayAnimation, "pistol_putaway");
  EXPECT_EQ(services.loaded.size(), 6u);
  EXPECT_EQ(services.loaded[1], "sounds/weapons/laser pistol reload.wav");
  // Handles count up from 1 in load order, so these numbers also fix the order of the sounds. A
  // beam loop of 0 means that this weapon has none.
  EXPECT_EQ(weapon->FireSound, 1u);
  EXPECT_EQ(weapon->ReloadSound, 2u);
  EXPECT_EQ(weapon->EmptySound, 3u);
  EXPECT_EQ(weapon->AltFireSound, 6u);
  EXPECT_EQ(weapon->BeamLoopSound, 0u);
  EXPECT_EQ(weapon->WeaponValue, 0.0f);
  ASSERT_TRUE(weapon->Model);
  // One mesh serves as both models; the two members share the same node.
  EXPECT_EQ(weapon->HeldModel, weapon->Model);
  EXPECT_EQ(weapon->Model->GetParent(), nullptr);  // a direct child leaves the definition
}

// The lookup is case sensitive: "Machinegun" misses the row of "MachineGun" and gets kind 0, no
// sounds and no idle animation. The number is read apart from the lookup, so the miss still yields
// 2.5, and a comma separates it as well as an equals sign.
TEST(WeaponDefTest, NamesAreLookedUpExactly) {
  struct Case {
    const char* params;
    int kind;
    float value;
    std::size_t sounds;
    const char* idle;
  } cases[] = {
      {"MachineGun=2.5", 4, 2.5f, 6, "shotgun_idle"},
      {"Machinegun=2.5", 0, 2.5f, 0, ""},
      {"Railgun", 3, 0.0f, 6, "railgun_idle"},
      {"Hammer,1.5", 0, 1.5f, 2, "hammer_idle"},
      {"=", 0, 0.0f, 0, ""},  // no key: "<end of line>"
  };
  for (const Case& c : cases) {
    DefsNifBuilder defs;
    defs.Definition("WeaponDef::W", c.params);
    DefNode def(defs);
    test::RecordingServices services;
    std::unique_ptr<WeaponDef> weapon = ReadWeaponDef(def.node, &services.services);
    // An unknown name still makes a Def.
    ASSERT_TRUE(weapon) << c.params;
    EXPECT_EQ(weapon->WeaponKind, c.kind) << c.params;
    EXPECT_EQ(weapon->WeaponValue, c.value) << c.params;
    EXPECT_EQ(services.loaded.size(), c.sounds) << c.params;
    EXPECT_EQ(weapon->IdleAnimation, c.idle) << c.params;
    // These definitions have no mesh child, so both models stay null.
    EXPECT_FALSE(weapon->Model);
    EXPECT_FALSE(weapon->HeldModel);
  }
  DefsNifBuilder empty;
  empty.Definition("WeaponDef::W", "");
  DefNode def(empty);
  EXPECT_EQ(ReadWeaponDef(def.node, nullptr), nullptr);
}

TEST(WeaponDefTest, ADeepMeshStaysInPlace) {
  DefsNifBuilder defs;
  // Holder stands between the definition and the mesh, so the mesh is no direct child and keeps
  // its parent.
  defs.Definition("WeaponDef::W", "Shotgun", {defs.Node("Holder", {defs.MeshNode()})});
  DefNode def(defs);
  std::unique_ptr<WeaponDef> weapon = ReadWeaponDef(def.node, nullptr);
  ASSERT_TRUE(weapon && weapon->Model);
  EXPECT_EQ(weapon->Model->GetParent()->name, "Holder");
  EXPECT_EQ(weapon->FireSound, 0u);  // no services: no sounds
}

}  // namespace
}  // namespace zov::game
