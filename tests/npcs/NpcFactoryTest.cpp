/*
 * Spawns characters into a test world and checks what the factory makes of them. The def's name
 * and the number at the end of the instance name together choose the class, model variant and, for
 * some kinds, health. Spawning can also write back to the shared def or add a helper def to the
 * library, so some tests depend on the order of their spawns.
 */
#include <gtest/gtest.h>

#include <typeindex>

#include "base/CaseInsensitiveCompare.h"
#include "tests/npcs/NpcTestKit.h"

namespace zov::game {
namespace {

using test::NpcWorld;

struct NpcFactoryTest : ::testing::Test {
  NpcWorld world;
};

// A final ":N" gives variant N - 1, and only the last number counts: "box:2:4" gives 3. The
// turdman rows differ: "t1" gives variant 1, while "t:2" gives the big class with variant 0.
TEST_F(NpcFactoryTest, KindsAndVariantsByNameAndInstanceSuffix) {
  struct Case {
    const char* def;
    const char* instance;
    std::type_index kind;
    std::uint32_t variant;
    float health;  // 0: the def's
  };
  const Case cases[] = {
      {"goonbox", "box:2:4", typeid(Goon), 3, 0.0f},
      {"goonbox", "box:3", typeid(Goon), 2, 0.0f},
      {"goonbox", nullptr, typeid(Goon), 0, 0.0f},
      {"Turdman", "t1", typeid(Turdman), 1, 100.0f},
      {"turdman", "t:2", typeid(TurdManBig), 0, 0.0f},
      {"toxicwarrior", "w:4", typeid(ToxicWarrior4), 3, 75.0f},
      {"toxicwarrior", "w:3", typeid(ToxicWarrior3), 2, 200.0f},
      {"skel_ranged", "s:2", typeid(SkeletonKamikaze), 1, 1.0f},
      {"skel_hth", "s:3", typeid(SkeletonGuard), 2, 120.0f},
      {"junkbot", "j:2", typeid(Junkbot2), 1, 0.0f},
      {"stormtrooper_mk2", nullptr, typeid(StormtrooperMk2), 0, 0.0f},
      {"weasel", nullptr, typeid(Weasel), 0, 40.0f},
      {"tank", nullptr, typeid(Tank), 0, 0.0f},
      // Names match whole.
      {"tank2", nullptr, typeid(GenericNpc), 0, 0.0f},
      {"xgoonbox", "g:4", typeid(GenericNpc), 0, 0.0f},
  };
  for (const Case& c : cases) {
    // A null instance prints as "-", since a std::string can't be built from a null pointer.
    SCOPED_TRACE(std::string(c.def) + " " + (c.instance != nullptr ? c.instance : "-"));
    GenericNPCDef& def = world.Def(c.def);
    GenericNpc& npc = world.Spawn(def, c.instance);
    EXPECT_EQ(std::type_index(typeid(npc)), c.kind);
    EXPECT_EQ(npc.modelVariant, c.variant);
    EXPECT_FLOAT_EQ(npc.health, c.health != 0.0f ? c.health : def.maxHealth);
    EXPECT_EQ(npc.InstanceName.has_value(), c.instance != nullptr);
  }
}

TEST_F(NpcFactoryTest, APlainToxicWarriorGivesItsDefTheShotgunSpread) {
  GenericNPCDef& def = world.Def("toxicwarrior");
  def.behaviourKind = 1;
  // The numbered warrior must spawn first: the plain one changes the def itself, and that change
  // outlasts the spawn.
  world.Spawn(def, "w:4");
  EXPECT_EQ(def.behaviourKind, 1);
  GenericNpc& plain = world.Spawn(def, "w:2");
  EXPECT_EQ(std::type_index(typeid(plain)), std::type_index(typeid(GenericNpc)));
  EXPECT_EQ(plain.modelVariant, 1u);
  EXPECT_EQ(def.behaviourKind, 4);
}

TEST_F(NpcFactoryTest, TwoLavaMenShareOneLiquid) {
  test::CharacterArchiveBuilder archive = test::NpcArchive(test::StandardAnimations());
  archive.meshName = "TM_MeshShape:0";
  GenericNPCDef& def = world.Def("lavaman", {}, archive);
  world.Spawn(def);
  world.Spawn(def);
  int liquids = 0;
  for (const std::unique_ptr<Def>& d : world.library.Defs) liquids += EqualsIgnoreCase(d->Name, "Liquid_LavaMan") ? 1 : 0;
  EXPECT_EQ(liquids, 1);
  // Without the mesh no liquid is made.
  NpcWorld other;
  // This needs a second world, because the first library already holds the liquid.
  other.Spawn(other.Def("lavaman"));
  EXPECT_EQ(other.library.Find("Liquid_LavaMan"), nullptr);
}

TEST_F(NpcFactoryTest, InitSetsTheTypeOfTheBigKinds) {
  struct Case {
    const char* def;
    std::uint32_t type;
  };
  // The grunt is the control: an ordinary kind keeps type 0.
  for (const Case& c : {Case{"pyrrik", 12}, Case{"destructor", 14}, Case{"tank", 11}, Case{"chickenwalker", 10},
                        Case{"grunt", 0}}) {
    SCOPED_TRACE(c.def);
    GenericNPCDef& def = world.Def(c.def);
    // An odd radius shows that drawDistance comes from the def.
    def.alertRadius = 321.0f;
    GenericNpc& npc = world.Spawn(def);
    EXPECT_EQ(npc.characterType, c.type);
    EXPECT_FLOAT_EQ(npc.drawDistance, 321.0f);
  }
}

}  // namespace
}  // namespace zov::game
