#include "world/DestructableDef.h"

#include <gtest/gtest.h>

#include "DefReaderTestKit.h"

namespace zov::game {
namespace {

using fixtures::DefsNifBuilder;
using test::DefNode;

std::unique_ptr<DestructableDef> Read(const char* name, const char* params, test::RecordingServices* services = nullptr) {
  DefsNifBuilder defs;
  defs.Definition(name, params, {defs.Node("Holder", {defs.writer.SwitchNode({}, {defs.MeshNode()})})});
  DefNode def(defs);
  return ReadDestructableDef(def.node, services != nullptr ? &services->services : nullptr);
}

TEST(DestructableDefTest, SevenNumbersLeaveTheRestAtItsDefaults) {
  std::unique_ptr<DestructableDef> barrel = Read("DestructableDef::Crate", "1,2,3,4,5,6,70");
  ASSERT_TRUE(barrel);
  EXPECT_EQ(barrel->BoxCenter[2], 3.0f);
  EXPECT_EQ(barrel->BoxHalfExtents[0], 4.0f);
  EXPECT_EQ(barrel->Health, 70.0f);
  EXPECT_TRUE(barrel->ExplodeDefName.empty());
  EXPECT_TRUE(barrel->PartDefNames.empty());
  EXPECT_FALSE(barrel->HasBreakSound);
  EXPECT_FALSE(barrel->HasExtraNumber);
  EXPECT_EQ(barrel->MineMode, 0);
  EXPECT_EQ(barrel->TuningValues[0], 45.0f);
  EXPECT_EQ(barrel->TuningValues[4], 1.3f);
  EXPECT_FALSE(barrel->DamagesPlayer);
  ASSERT_TRUE(barrel->Model);  // the switch node below the first child
  EXPECT_EQ(barrel->Model->GetParent(), nullptr);
}

TEST(DestructableDefTest, NamedFieldsKeepTheirPlacesAndTuningSkipsEmptyFields) {
  test::RecordingServices services;
  std::unique_ptr<DestructableDef> mine =
      Read("DestructableDef::Mine", "0,0,0,1,1,1,5,,A;B,C,crash.wav,-4,,1,2,,3", &services);
  ASSERT_TRUE(mine);
  EXPECT_TRUE(mine->ExplodeDefName.empty());
  EXPECT_EQ(mine->PartDefNames, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(mine->SecondDefNames, (std::vector<std::string>{"C"}));
  EXPECT_EQ(mine->BreakSoundName, "crash.wav");
  EXPECT_EQ(services.loaded, (std::vector<std::string>{"crash.wav"}));
  EXPECT_EQ(mine->BreakSound, 1u);
  EXPECT_TRUE(mine->HasExtraNumber);
  EXPECT_EQ(mine->ExtraNumber, -4);
  EXPECT_EQ(mine->MineMode, 1);
  EXPECT_EQ(mine->TuningValues[0], 2.0f);
  EXPECT_EQ(mine->TuningValues[1], 3.0f);
  EXPECT_EQ(mine->TuningValues[2], 0.0f);  // missing
  EXPECT_EQ(mine->TuningValues[8], 0.0f);
}

TEST(DestructableDefTest, OnlyTheExactBarrelNamesHurtThePlayer) {
  for (const char* name : {"Sewerbarrel", "Suncity_steelbarrel_explosive", "Explosive_Barrel", "explosive_barrel"}) {
    std::unique_ptr<DestructableDef> barrel = Read((std::string("DestructableDef::") + name).c_str(), "0");
    ASSERT_TRUE(barrel);
    const bool hurts = std::string_view(name) != "explosive_barrel";
    EXPECT_EQ(barrel->DamagesPlayer, hurts) << name;
    EXPECT_EQ(barrel->PlayerDamage, hurts ? 80.0f : 0.0f) << name;
    EXPECT_EQ(barrel->DamageRadius, hurts ? 20.0f : 0.0f) << name;
  }
  EXPECT_EQ(Read("DestructableDef::X", ""), nullptr);
}

}  // namespace
}  // namespace zov::game
