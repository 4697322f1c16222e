#include "world/DefLibrary.h"

#include <gtest/gtest.h>

#include "WorldTestKit.h"
#include "world/DebrisDef.h"
#include "world/DestructableDef.h"
#include "world/PickupDefs.h"
#include "world/ScorchMarkDefs.h"
#include "world/StaticDef.h"
#include "world/WeaponDef.h"

namespace zov::game {
namespace {

using test::Log;
using test::TestDef;

TEST(DefLibraryTest, KindMasksCategoriesAndTypeNames) {
  struct Case {
    std::unique_ptr<Def> def;
    const char* type;
    const char* category;
    // IsKind of 0, 0x4, 0x404, 0x804, 0xC, 0x1000, 0x40, 0x20, 0x100004
    const char* kinds;
  };
  Case cases[] = {
      {std::make_unique<PickupDef>("p"), "PickupDef", "PickupDef", "110000000"},
      {std::make_unique<PowerupDef>("p"), "PowerupDef", "PowerupDef", "111000000"},
      {std::make_unique<AmmoDef>("p"), "AmmoDef", "AmmoDef", "110100000"},
      {std::make_unique<ChargeDef>("p"), "ChargeDef", "ChargeDef", "110000001"},
      {std::make_unique<WeaponDef>("p"), "WeaponDef", "WeaponDef", "110010000"},
      {std::make_unique<StaticDef>("p"), "StaticDef", "StaticDef", "100001000"},
      {std::make_unique<DestructableDef>("p"), "DestructableDef", "Destructable", "100000100"},
      {std::make_unique<SMarkFactoryDef>("p"), "SMarkFactoryDef", "EffectDef", "100000010"},
      {std::make_unique<DebrisDef>("p"), "DebrisDef", "DebrisDef", "000000000"},
      {std::make_unique<ScorchMarkDef>("p"), "ScorchMarkDef", "Definition", "000000000"},
  };
  const int questions[] = {0, 0x4, 0x404, 0x804, 0xC, 0x1000, 0x40, 0x20, 0x100004};
  for (const Case& c : cases) {
    EXPECT_EQ(c.def->GetTypeName(), c.type);
    EXPECT_STREQ(c.def->GetCategory(), c.category) << c.type;
    EXPECT_TRUE(c.def->SpawnsInStage());
    for (std::size_t i = 0; i < std::size(questions); ++i) {
      EXPECT_EQ(c.def->IsKind(questions[i]), c.kinds[i] == '1') << c.type << " " << std::hex << questions[i];
    }
  }
}

TEST(DefLibraryTest, FindIgnoresCaseAndNeverFindsAnEmptyName) {
  DefLibrary library;
  library.Add(std::make_unique<TestDef>(""));
  Def* crate = library.Add(std::make_unique<TestDef>("Crate"));
  library.Add(std::make_unique<TestDef>("CRATE"));
  EXPECT_EQ(library.Find("cRaTe"), crate);
  EXPECT_EQ(library.Find(""), nullptr);
  EXPECT_EQ(library.Find("Crate2"), nullptr);
}

TEST(DefLibraryTest, RemoveOfACachedOnlyDefClearsTheCacheAndDeletesNothing) {
  Log log;
  DefLibrary library;
  library.Add(std::make_unique<TestDef>("a", 0, &log));
  Def* b = library.Add(std::make_unique<TestDef>("b", 0, &log));
  library.Add(std::make_unique<TestDef>("c", 0, &log));
  TestDef outside("outside", 0, &log);
  library.Cached[0] = &outside;
  library.Cached[2] = &outside;
  library.Remove(&outside);
  EXPECT_EQ(library.Cached[0], nullptr);
  EXPECT_EQ(library.Cached[2], nullptr);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(library.Defs.size(), 3u);

  library.Cached[1] = b;
  library.Remove(b);
  library.Remove(nullptr);
  EXPECT_EQ(log, (Log{"def b"}));
  EXPECT_EQ(library.Cached[1], nullptr);
  ASSERT_EQ(library.Defs.size(), 2u);
  EXPECT_EQ(library.Defs[0]->Name, "a");
  EXPECT_EQ(library.Defs[1]->Name, "c");
}

TEST(DefLibraryTest, ClearDeletesTheCharacterDefsFirst) {
  Log log;
  {
    DefLibrary library;
    library.Add(std::make_unique<TestDef>("crate", 0x1000, &log));
    library.Add(std::make_unique<TestDef>("vek", 0x3, &log));
    library.Add(std::make_unique<TestDef>("ammo", 0x804, &log));
    library.Add(std::make_unique<TestDef>("grunt", 0x200001, &log));
    library.Add(std::make_unique<TestDef>("rat", 0x1, &log));
    library.Clear();
    EXPECT_TRUE(library.Defs.empty());
    EXPECT_EQ(log, (Log{"def vek", "def grunt", "def rat", "def crate", "def ammo"}));
    log.clear();
  }
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace zov::game
