#include "world/DefReader.h"

#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "WorldTestKit.h"
#include "characters/GenericNPCDef.h"
#include "characters/PlayerDef.h"
#include "characters/SimpleNPCDef.h"
#include "tests/fixtures/DefsNifBuilder.h"
#include "world/DebrisDef.h"
#include "world/DefLibrary.h"
#include "world/DestructableDef.h"
#include "world/LevelServices.h"
#include "world/PickupDefs.h"
#include "world/StaticDef.h"
#include "world/WeaponDef.h"

namespace zov::game {
namespace {

using fixtures::DefsNifBuilder;
using fixtures::NifWriter;
using test::LoadedNif;

TEST(DefReaderTest, TextRoutines) {
  struct SplitCase {
    const char* text;
    std::vector<std::string> pieces;
  } splits[] = {
      {"", {}},
      {"a", {"a"}},
      {"a;b", {"a", "b"}},
      {";a;;b", {"", "a", "", "b"}},
      {"a;", {"a", ""}},
  };
  for (const SplitCase& c : splits) EXPECT_EQ(SplitList(c.text), c.pieces) << c.text;

  char text[] = "  ,a,,bc  ";
  char* cursor = text;
  EXPECT_STREQ(NextToken(&cursor, " ,"), "a");
  EXPECT_STREQ(NextToken(&cursor, " ,"), "bc");
  EXPECT_EQ(NextToken(&cursor, " ,"), nullptr);

  struct WholeCase {
    const char* text;
    int value;
  } wholes[] = {{"12", 12},           {" -7,3", -7},  {"+5x", 5},          {"x5", 0},
                {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"", 0}, {nullptr, 0}};
  for (const WholeCase& c : wholes) EXPECT_EQ(ParseWholeNumber(c.text), c.value) << (c.text ? c.text : "null");
  EXPECT_EQ(ParseDecimalNumber("2.5,1"), 2.5f);
  EXPECT_EQ(ParseDecimalNumber("abc"), 0.0f);
  EXPECT_TRUE(std::isinf(ParseDecimalNumber("1e300")));
}

TEST(DefReaderTest, PrefixesDecideTheKindIgnoringCase) {
  struct Case {
    const char* name;
    const char* params;
    const char* type;  // null: nothing made
    const char* defName;
  } cases[] = {
      {"StaticDef::Crate", "Polygon", "StaticDef", "Crate"},
      {"staticdef::Crate", "Polygon", "StaticDef", "Crate"},
      {"StaticDef::", "Polygon", "StaticDef", ""},
      {"MoveableDef::Crate", "Polygon", nullptr, nullptr},
      {"ObjectDef::Crate", "5", nullptr, nullptr},
      {"PICKUPDEF::Coin", "5", "PickupDef", "Coin"},
      {"PowerupDef::Health", "50", "PowerupDef", "Health"},
      {"ChargeDef::Orb", "1.5", "ChargeDef", "Orb"},
      {"AmmoDef::Shells", "Shotgun,8", "AmmoDef", "Shells"},
      {"WeaponDef::Gun", "Pistol", "WeaponDef", "Gun"},
      {"DestructableDef::Barrel", "0,0,0,1,1,1,10", "DestructableDef", "Barrel"},
      {"DebrisDef::Plank", "Box,1,2,3,4", "DebrisDef", "Plank"},
      {"StaticDe::Crate", "Polygon", nullptr, nullptr},
      {"Materials", nullptr, nullptr, nullptr},
      {"StaticDef::Bad", "Cone", nullptr, nullptr},  // refused by its reader
  };
  for (const Case& c : cases) {
    DefsNifBuilder defs;
    defs.Definition(c.name, c.params);
    LoadedNif nif(defs.Finish());
    ASSERT_TRUE(nif.ok);
    DefLibrary library;
    Def* def = CreateDef(&library, nif.Top(0), nullptr);
    if (c.type == nullptr) {
      EXPECT_EQ(def, nullptr) << c.name;
      EXPECT_TRUE(library.Defs.empty());
      continue;
    }
    ASSERT_NE(def, nullptr) << c.name;
    EXPECT_EQ(def->GetTypeName(), c.type);
    EXPECT_EQ(def->Name, c.defName);
    ASSERT_EQ(library.Defs.size(), 1u);
    EXPECT_EQ(library.Defs[0].get(), def);
  }
}

TEST(DefReaderTest, OnlyNodesReachTheReadersAndModellessObjectDefsAreMarked) {
  DefsNifBuilder defs;
  NifWriter::AVObjectFields fields;
  fields.name = "StaticDef::Marker";
  fields.extraData = defs.writer.StringExtraData("Polygon");
  defs.AddTopLevel(defs.writer.VKTNode(fields));
  defs.Definition("PickupDef::Bare", "3");
  defs.Definition("PickupDef::Dressed", "3", {defs.MeshNode()});
  LoadedNif nif(defs.Finish());
  ASSERT_TRUE(nif.ok);
  DefLibrary library;
  EXPECT_EQ(CreateDef(&library, nif.Top(0), nullptr), nullptr);
  auto* bare = static_cast<PickupDef*>(CreateDef(&library, nif.Top(1), nullptr));
  auto* dressed = static_cast<PickupDef*>(CreateDef(&library, nif.Top(2), nullptr));
  ASSERT_TRUE(bare && dressed);
  EXPECT_TRUE(bare->NoModel);
  EXPECT_FALSE(dressed->NoModel);
  EXPECT_EQ(CreateDef(nullptr, nif.Top(1), nullptr), nullptr);
  EXPECT_EQ(CreateDef(&library, nullptr, nullptr), nullptr);
}

TEST(DefReaderTest, CharacterDefsAreMadeByNameTunedAndStartTheirLoads) {
  DefLibrary library;
  DefsNifBuilder defs;
  defs.Definition("CharacterDef::Grunt", nullptr);
  defs.Definition("CharacterDef::kamikaze", nullptr);
  defs.Definition("CharacterDef::vek", nullptr);
  LoadedNif nif(defs.Finish());
  LevelData level;
  LevelServices services;
  services.level = &level;
  services.levelName = "Level1-1";
  std::vector<std::string> sounds;
  services.loadSound = [&sounds](const std::string& path, unsigned) {
    sounds.push_back(path);
    return static_cast<unsigned>(sounds.size());
  };
  auto* grunt = dynamic_cast<GenericNPCDef*>(CreateDef(&library, nif.Top(0), &services));
  auto* wasp = dynamic_cast<SimpleNPCDef*>(CreateDef(&library, nif.Top(1), &services));
  auto* vek = dynamic_cast<PlayerDef*>(CreateDef(&library, nif.Top(2), &services));
  ASSERT_TRUE(grunt && wasp && vek);
  for (CharacterDef* def : {static_cast<CharacterDef*>(grunt), static_cast<CharacterDef*>(wasp),
                            static_cast<CharacterDef*>(vek)}) {
    EXPECT_EQ(def->loadOptions, &services) << def->Name;
  }
  // The wasp's own tuning looked its sounds up through the services.
  EXPECT_EQ(wasp->range, 500.0f);
  EXPECT_NE(wasp->hoverLoopSound, 0u);
  EXPECT_EQ(library.Defs.size(), 3u);
}

// A level's whole definitions scene: every reader, the level nodes and an unknown node.
TEST(DefReaderTest, ADefinitionsSceneGivesTheDefsMaterialsAndInstanceTable) {
  DefsNifBuilder defs;
  defs.Definition("StaticDef::Crate", "Box,3,0,1,0,2,2,2", {defs.MeshNode("CrateModel")});
  defs.Definition("PickupDef::Coin", "10,spin", {defs.MeshNode(), defs.IconNode(defs.Texture("coin.tga"))});
  defs.Definition("AmmoDef::Rockets", "rocket,5", {defs.MeshNode()});
  defs.Definition("WeaponDef::Railgun", "Railgun=7", {defs.MeshNode()});
  defs.Definition("DestructableDef::Barrel", "0,1,0,1,1,1,25,Explosion,PartA;PartB,,boom.wav,3",
                  {defs.writer.SwitchNode({}, {defs.MeshNode("Whole")})});
  defs.Definition("DebrisDef::Plank", "Sphere,2,4", {defs.MeshNode("PlankModel")});
  defs.Materials({"Metal", "wood"});
  defs.Instances("3");
  defs.Definition("Stage::StageA", nullptr);
  LoadedNif nif(defs.Finish());
  ASSERT_TRUE(nif.ok);

  test::FakeSound sound;
  LevelServices services;
  services.loadSound = [&sound](const std::string& name, unsigned streamed) {
    return sound.LoadSound(name, streamed != 0);
  };
  // The level lets go of its defs when it goes: the library outlives it.
  DefLibrary library;
  LevelData level;
  level.Name = "Level1-1";
  level.Defs = &library;
  std::vector<std::string> unused;
  for (std::uint32_t id : nif.stream.GetTopLevelLinkIds()) {
    ni::NiObject* object = nif.stream.ResolveLinkID(id);
    if (CreateDef(&library, object, &services) != nullptr) continue;
    if (!level.ReadLevelNode(object, services.loadSound)) unused.push_back(static_cast<ni::NiObjectNET*>(object)->name);
  }
  EXPECT_EQ(unused, (std::vector<std::string>{"Stage::StageA"}));
  ASSERT_EQ(library.Defs.size(), 6u);

  auto* crate = static_cast<StaticDef*>(library.Find("crate"));
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->CollisionCode, 3);
  EXPECT_EQ(crate->BoxHalfExtents[2], 2.0f);
  ASSERT_TRUE(crate->Model);
  EXPECT_EQ(crate->Model->name, "CrateModel");
  EXPECT_EQ(crate->JumpSounds.size(), 5u);
  auto* coin = static_cast<PickupDef*>(library.Find("Coin"));
  EXPECT_EQ(coin->Value, 10);
  ASSERT_TRUE(coin->IconTexture);
  EXPECT_EQ(coin->IconTexture->name, "coin.tga");
  EXPECT_EQ(static_cast<AmmoDef*>(library.Find("Rockets"))->AmmoKind, 4);
  auto* railgun = static_cast<WeaponDef*>(library.Find("Railgun"));
  EXPECT_EQ(railgun->WeaponKind, 3);
  EXPECT_EQ(railgun->WeaponValue, 7.0f);
  auto* barrel = static_cast<DestructableDef*>(library.Find("Barrel"));
  EXPECT_EQ(barrel->Health, 25.0f);
  EXPECT_EQ(barrel->PartDefNames, (std::vector<std::string>{"PartA", "PartB"}));
  EXPECT_TRUE(barrel->SecondDefNames.empty());
  EXPECT_TRUE(barrel->HasBreakSound);
  EXPECT_EQ(barrel->ExtraNumber, 3);
  EXPECT_TRUE(barrel->Model);
  auto* plank = static_cast<DebrisDef*>(library.Find("Plank"));
  EXPECT_EQ(plank->Shape, 2);
  EXPECT_EQ(plank->Mass, 4.0f);

  EXPECT_EQ(level.MaterialIds[0], 1u);
  EXPECT_EQ(level.MaterialIds[1], 3u);
  EXPECT_EQ(level.MaterialIds[2], 0u);
  EXPECT_EQ(level.InstanceCount, 4u);
  EXPECT_EQ(level.InstanceFlags.size(), 4u);
  EXPECT_EQ(level.DamageTypeIds[7], 4);
}

}  // namespace
}  // namespace zov::game
