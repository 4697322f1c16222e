/*
 * Checks how definition nodes become pickup, powerup, charge and ammo records. Each case builds a
 * small scene with DefsNifBuilder, loads it through DefNode and hands the resulting node to one
 * reader. A null result means the parameter text was rejected, and the loop then skips the field
 * checks, which would dereference it.
 */
#include "world/PickupDefs.h"

#include <gtest/gtest.h>

#include "DefReaderTestKit.h"
#include "scene/NiRenderStateProperties.h"
#include "world/DefScene.h"

namespace zov::game {
namespace {

using fixtures::DefsNifBuilder;
using test::DefNode;

// A leading number is enough: "12,turns" reads as 12. Text without a number still makes a pickup,
// worth 0, while empty or null text makes none.
TEST(PickupDefsTest, PickupValueModelIconAndScale) {
  struct Case {
    const char* params;
    bool made;
    int value;
  } cases[] = {{"12,turns", true, 12}, {"7", true, 7}, {"lots", true, 0}, {"", false, 0}, {nullptr, false, 0}};
  for (const Case& c : cases) {
    DefsNifBuilder defs;
    const std::uint32_t texture = defs.Texture("coin.tga");
    defs.Definition("PickupDef::Coin", c.params, {defs.Node("Holder", {defs.MeshNode()}), defs.IconNode(texture)});
    DefNode def(defs);
    std::unique_ptr<PickupDef> pickup = ReadPickupDef(def.node);
    ASSERT_EQ(pickup != nullptr, c.made) << (c.params ? c.params : "null");
    if (!pickup) continue;
    EXPECT_EQ(pickup->Value, c.value);
    ASSERT_TRUE(pickup->Model);
    EXPECT_EQ(pickup->Model->name, "Mesh");  // found below the first child that holds it
    // The scale comes from reading a pickup: a powerup built from the same default mesh is
    // expected to stay at 1.0 below.
    EXPECT_EQ(pickup->Model->local.scale, 1.4f);
    ASSERT_TRUE(pickup->IconTexture);
    EXPECT_EQ(pickup->IconTexture->name, "coin.tga");
    // Reading changes the definition's tree, so this lookup only means something after
    // ReadPickupDef has run.
    EXPECT_EQ(FindChildNode(def.node, "Icon"), nullptr);  // the icon left the definition
    EXPECT_NE(FindObjectByName(def.node, "Mesh"), nullptr);  // the model stays where it is
  }
}

TEST(PickupDefsTest, KrossoRubyLosesAlphaBlendingInAnyLetterCase) {
  for (const char* name : {"PickupDef::KrossoRuby", "PickupDef::krossoruby", "PickupDef::Emerald"}) {
    DefsNifBuilder defs;
    const std::uint32_t alpha = defs.writer.AlphaProperty({}, 0x00ED);
    defs.Definition(name, "1", {defs.MeshNode("Mesh", {alpha}, "ammoShape1")});
    DefNode def(defs);
    std::unique_ptr<PickupDef> pickup = ReadPickupDef(def.node);
    ASSERT_TRUE(pickup && pickup->Model);
    ni::NiProperty* property = FindProperty(FindObjectByName(pickup->Model.Get(), "ammoShape1"), 0);
    ASSERT_NE(property, nullptr);
    // Only bit 0, which enables blending, is cleared: 0x00ED becomes 0x00EC and the other alpha
    // settings survive. The string_view makes this a comparison of text, not of pointers.
    EXPECT_EQ(property->flags, std::string_view(name) == "PickupDef::Emerald" ? 0x00ED : 0x00EC) << name;
  }
}

TEST(PickupDefsTest, PowerupChargeAndAmmoTexts) {
  struct AmountCase {
    const char* params;
    bool made;
    float amount;
  } amounts[] = {{"50.5", true, 50.5f}, {"full", true, 0.0f}, {"", false, 0.0f}};
  for (const AmountCase& c : amounts) {
    DefsNifBuilder defs;
    defs.Definition("PowerupDef::Health", c.params, {defs.MeshNode()});
    DefNode def(defs);
    std::unique_ptr<PowerupDef> powerup = ReadPowerupDef(def.node);
    ASSERT_EQ(powerup != nullptr, c.made) << c.params;
    if (!powerup) continue;
    EXPECT_EQ(powerup->Amount, c.amount);
    EXPECT_EQ(powerup->Name, "Health");
    EXPECT_EQ(powerup->Model->local.scale, 1.0f);
    DefsNifBuilder charges;
    charges.Definition("ChargeDef::Orb", c.params);
    DefNode chargeNode(charges);
    // No null check is needed, since the empty text has already left the loop body above; only
    // "50.5" and "full" are read as charges.
    EXPECT_EQ(ReadChargeDef(chargeNode.node)->Amount, c.amount);
  }

  // The comma decides whether a record is made: "Shotgun" alone is rejected, yet ",7" passes. Kind
  // names match in any letter case, an empty name or "Flamer" gives kind 0 just as "Pistol" does,
  // and an amount that is no number gives 0.
  struct AmmoCase {
    const char* params;
    bool made;
    int kind;
    int amount;
  } ammo[] = {
      {"Pistol,10", true, 0, 10},  {"rocket,5", true, 4, 5},    {"MACHINEGUN,99", true, 3, 99},
      {",7", true, 0, 7},          {"Shotgun", false, 0, 0},    {"Railgun,x", true, 2, 0},
      {"Flamer,3", true, 0, 3},    {"", false, 0, 0},
  };
  for (const AmmoCase& c : ammo) {
    DefsNifBuilder defs;
    defs.Definition("AmmoDef::Box", c.params, {defs.Node("Holder", {defs.MeshNode()})});
    DefNode def(defs);
    std::unique_ptr<AmmoDef> def2 = ReadAmmoDef(def.node);
    ASSERT_EQ(def2 != nullptr, c.made) << c.params;
    if (!def2) continue;
    EXPECT_EQ(def2->AmmoKind, c.kind) << c.params;
    EXPECT_EQ(def2->Amount, c.amount) << c.params;
    EXPECT_TRUE(def2->Model) << c.params;  // FindChildNode looks below the children too
  }
}

}  // namespace
}  // namespace zov::game
