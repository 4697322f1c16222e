/*
 * Runs the per-kind tuning on bare definitions, with no archive loaded and nothing spawned, and
 * checks the fields it leaves behind. A small fixture stands in for the level's services: it
 * numbers sound paths, returns a fixed random draw and owns the definition list. The tuning writes
 * settings into the given definition and appends the weapons and effects it makes to that same
 * list. Tests therefore read results from the definition's fields, from counts by name in the
 * list, or by turning sound handles back into paths.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/CaseInsensitiveCompare.h"
#include "characters/GenericNPCDef.h"
#include "effects/EmitterDef.h"
#include "effects/FlareDef.h"
#include "effects/ProjectileDef.h"
#include "world/LevelData.h"
#include "world/LevelServices.h"

namespace zov::game {
namespace {

// Load options whose sound lookup hands out handles 1, 2, 3, ... per new path.
struct Tuning {
  // The callbacks capture this and options holds the address of level, so a Tuning must stay where
  // it was built; a copy's callbacks would still use the first object's handles and draw.
  Tuning() {
    options.loadSound = [this](const std::string& path, unsigned) {
      // The new handle is worked out before the insert, so the first path gets 1 and the second 2.
      // A path seen before keeps its old handle, as emplace leaves an existing entry alone. Handle
      // 0 is not given out.
      auto [it, added] = handles.emplace(path, static_cast<unsigned>(handles.size() + 1));
      return it->second;
    };
    // The draw is read at call time, so a test can set it after construction, as long as it does
    // so before Apply.
    options.random = [this] { return draw; };
    options.level = &level;
  }
  GenericNPCDef& Apply(const std::string& name, const std::string& levelName = "level1-1") {
    defs.push_back(std::make_unique<GenericNPCDef>(name));
    // Taken before the tuning runs, because the tuning appends weapons and effects and back()
    // would then be one of those. The reference outlives any growth of the list, since the list
    // holds pointers to the definitions.
    auto& def = static_cast<GenericNPCDef&>(*defs.back());
    GenericNPCDef::ApplyKindTuning(def, &options, &level, levelName, defs);
    return def;
  }
  // Turns an event's handles back into paths, in the order the records were added. A path recorded
  // twice is listed twice, so the size counts records rather than distinct sounds. A handle that
  // loadSound didn't give out adds nothing.
  std::vector<std::string> Paths(const GenericNPCDef& def, int event) const {
    std::vector<std::string> out;
    for (const CharacterDef::SoundEvent& e : def.soundEvents) {
      if (e.eventId != event) continue;
      for (const auto& [path, handle] : handles) {
        if (handle == e.sound) out.push_back(path);
      }
    }
    return out;
  }
  // Compares case exactly and covers everything applied to this Tuning so far, so counts for a
  // single kind need a fresh one.
  int CountNamed(const char* name) const {
    int n = 0;
    for (const auto& d : defs) n += d->Name == name ? 1 : 0;
    return n;
  }

  LevelData level;
  LevelServices options;
  std::map<std::string, unsigned> handles;
  int draw = 0;
  // Owns both the tuned definitions and those the tuning adds, so references from Apply last as
  // long as the Tuning.
  DefLibrary::DefList defs;
};

TEST(NpcKindTuningTest, KindsAreRecognisedByTheirWholeNameInAnyCase) {
  Tuning t;
  for (const char* name : {"TurdMan", "TURDMAN", "turdman"}) {
    SCOPED_TRACE(name);
    GenericNPCDef& def = t.Apply(name);
    EXPECT_FLOAT_EQ(def.alertRadius, 175.0f);
    EXPECT_TRUE(def.rootMotionB);
    // The three spellings share one handle table, so the second and third get the handles of the
    // first, and each definition still lists four paths.
    EXPECT_EQ(t.Paths(def, 10).size(), 4u);
    EXPECT_EQ(t.Paths(def, 10).front(), "sounds/level1/npc/mutant/attackroar_1.wav");
  }
  // One extra character is enough to miss the kind, which leaves the defaults: radius 250, no root
  // motion and no sounds.
  GenericNPCDef& other = t.Apply("turdman2");
  EXPECT_FLOAT_EQ(other.alertRadius, 250.0f);
  EXPECT_FALSE(other.rootMotionB);
  EXPECT_TRUE(other.soundEvents.empty());
}

// Every kind's row of settings. Flags by letter: S static, A special attack, C caster,
// R resurrectable, X explodes on death, a/b/c root motion A/B/C, F fire anytime, g fragile;
// t not targetable, h not hittable, n not a counted enemy. A kind not named in a column
// keeps the definition's default there.
TEST(NpcKindTuningTest, EveryKindsRowOfSettings) {
  struct Row {
    const char* name;
    float range, sound, loop, flinch;
    int behaviour, interval;
    float hit, idleMin, idleMax;
    const char* flags;
    const char* primary;  // the primary weapon's name, "" for none
  };
  // The defaults, named so that a literal number in these columns stands out as a kind's own
  // setting. In the behaviour and interval columns the defaults are 0 and 30.
  constexpr float R = 250.0f, Sd = 100.0f, L = 50.0f, Fl = 100.0f, H = 3.5f;
  const Row rows[] = {
      {"turdman", 175, Sd, L, Fl, 0, 30, H, 2, 4, "b", ""},
      {"lavaman", 400, Sd, L, Fl, 0, 30, H, 2, 4, "b", ""},
      {"rockmonster", 200, Sd, L, Fl, 0, 30, H, 2, 4, "b", ""},
      {"tentacle_dude", 150, Sd, L, Fl, 0, 30, H, 2, 4, "nS", ""},
      {"toxicwarrior", R, Sd, 25, 15, 1, 5, H, 2, 4, "A", "ENEMY-LASERSPAM"},
      {"cosmicray", R, Sd, L, Fl, 0, 30, H, 2, 4, "ntS", ""},
      {"gunturret", 300, Sd, L, Fl, 2, 30, H, 2, 4, "hFSX", "trooper laser"},
      {"chickenwalker", 300, Sd, L, Fl, 5, 30, H, 2, 4, "t", "ChickenLaser"},
      {"stormtrooper", 300, 200, L, 15, 2, 12, H, 2, 4, "AX", "trooper laser"},
      {"goonskinny", 200, Sd, L, 15, 2, 12, H, 2, 4, "X", "trooper laser"},
      {"goonbox", 200, Sd, L, 15, 2, 12, H, 2, 4, "X", "trooper laser"},
      {"warthog", 200, Sd, L, 15, 0, 30, H, 2, 4, "Fb", ""},
      {"goonsneak", 200, Sd, L, 15, 11, 30, H, 2, 4, "X", "granate"},
      {"aquafish", 200, Sd, L, Fl, 0, 30, H, 2, 4, "X", ""},
      {"kfish", 100, Sd, L, Fl, 0, 30, 1, 2, 4, "Sa", ""},
      {"crocodile", 200, Sd, L, Fl, 0, 30, H, 8, 14, "ntS", ""},
      {"hooker1", R, Sd, L, Fl, 0, 30, H, 2, 4, "ntS", ""},
      {"hooker2", R, Sd, L, Fl, 0, 30, H, 2, 4, "ntS", ""},
      {"alien_pod", R, Sd, L, Fl, 0, 30, H, 2, 4, "ntS", ""},
      {"eyestalk", 200, Sd, L, 5, 2, 30, H, 2, 4, "S", "eyestalk"},
      {"weasel", R, Sd, L, 15, 9, 30, 2, 2, 4, "b", "snot"},
      {"junkbot", R, Sd, L, Fl, 0, 30, H, 2, 4, "c", ""},
      {"carnivorous_plant", R, Sd, L, Fl, 0, 30, H, 2, 4, "ntS", ""},
      {"cactusmonster", R, Sd, L, Fl, 0, 30, H, 2, 4, "ntS", ""},
      {"flowerplant", R, Sd, L, Fl, 10, 30, H, 2, 4, "ntS", "flower"},
      {"stormtrooper_mk2", 300, 200, L, 15, 11, 30, H, 2, 4, "X", "granate"},
      {"orlam_boss", 400, 600, 600, Fl, 12, 30, H, 2, 4, "Ftn", "Orlam_Laser"},
      {"tank", 400, 200, L, Fl, 2, 30, H, 2, 4, "Fth", "TankFx_Laser"},
      {"owl", 200, Sd, L, Fl, 0, 30, H, 8, 14, "nS", ""},
      {"statuehead", 300, Sd, L, Fl, 13, 30, H, 2, 4, "nS", "Statue_Laser"},
      {"high_priest", 300, Sd, L, 45, 13, 30, H, 2, 4, "FhC", "priest_spell"},
      {"skel_hth", 300, Sd, L, 0, 15, 30, 1.5f, 2, 4, "R", ""},
      {"skel_ranged", 300, Sd, L, 0, 14, 12, 2.5f, 2, 4, "R", "skeleton laser"},
      {"pyrrik", 1000, Sd, L, Fl, 13, 30, H, 2, 4, "th", "fireball_pyrrik"},
      {"mosquito", 400, Sd, L, Fl, 0, 30, H, 2, 4, "t", ""},
      {"pirahna", R, Sd, L, Fl, 0, 30, H, 2, 4, "ta", ""},
      {"kamikaze", R, Sd, L, Fl, 0, 30, H, 2, 4, "", ""},
      {"patrol_guard", 400, Sd, L, 0, 0, 30, H, 2, 4, "Sgt", ""},
      {"spinbot", 400, Sd, L, 0, 0, 30, H, 2, 4, "hbg", ""},
      {"destructor", 400, 800, 400, 0, 16, 12, H, 2, 4, "nthAX", "Destructor_Laser"},
      {"quibbet_1-2", 200, 50, 25, Fl, 0, 30, H, 2, 4, "nS", ""},
      {"quibbet_1-4", 200, 50, 25, Fl, 0, 30, H, 2, 4, "nS", ""},
      {"quibbet_1-6", 200, 50, 25, Fl, 0, 30, H, 2, 4, "nS", ""},
      {"quibbet_2", 200, 50, 25, Fl, 0, 30, H, 2, 4, "nS", ""},
      {"quibbet_3", 200, 50, 25, Fl, 0, 30, H, 2, 4, "nS", ""},
      {"quibbet_4", 200, 50, 25, Fl, 0, 30, H, 2, 4, "nS", ""},
      {"quibbet_5", 200, 50, 25, Fl, 0, 30, H, 2, 4, "nS", ""},
  };
  Tuning t;  // draws 0: the toxicwarrior's interval is 5
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const GenericNPCDef& def = t.Apply(row.name);
    const std::string flags = row.flags;
    // Case matters here: 'A' is the special attack and 'a' a root motion. A letter left out is
    // checked too, as its flag must then have the opposite value. For "ntS" the definition must be
    // static, not targetable and not counted, with every other flag at its usual value.
    auto has = [&](char letter) { return flags.find(letter) != std::string::npos; };
    EXPECT_FLOAT_EQ(def.alertRadius, row.range);
    EXPECT_FLOAT_EQ(def.soundRadius, row.sound);
    EXPECT_FLOAT_EQ(def.loopSoundRadius, row.loop);
    EXPECT_FLOAT_EQ(def.flinchDamage, row.flinch);
    EXPECT_EQ(def.behaviourKind, row.behaviour);
    EXPECT_EQ(def.specialAttackInterval, row.interval);
    EXPECT_FLOAT_EQ(def.hitRadius, row.hit);
    EXPECT_FLOAT_EQ(def.soundIntervalMin, row.idleMin);
    EXPECT_FLOAT_EQ(def.soundIntervalMax, row.idleMax);
    EXPECT_EQ(def.staticFlag, has('S'));
    EXPECT_EQ(def.specialAttack, has('A'));
    EXPECT_EQ(def.caster, has('C'));
    EXPECT_EQ(def.resurrectable, has('R'));
    EXPECT_EQ(def.explodesOnDeath, has('X'));
    EXPECT_EQ(def.rootMotionA, has('a'));
    EXPECT_EQ(def.rootMotionB, has('b'));
    EXPECT_EQ(def.rootMotionC, has('c'));
    EXPECT_EQ(def.fireAnytime, has('F'));
    EXPECT_EQ(def.fragile, has('g'));
    EXPECT_EQ(def.targetable, !has('t'));
    EXPECT_EQ(def.canBeHit, !has('h'));
    EXPECT_EQ(def.countedEnemy, !has('n'));
    // A missing weapon compares as "", so a row with "" fails if the tuning sets a named one.
    EXPECT_EQ(def.primaryWeaponDef != nullptr ? def.primaryWeaponDef->Name : std::string(), row.primary);
  }
}

// The level name must match whole but in any case: "LEVEL5-3" counts, "Level5-3b" does not.
// Behaviours and the rocket stay the same on every level tried. The settings table runs on
// level1-1, which is why its destructor row carries 'n'.
TEST(NpcKindTuningTest, TheDestructorCountsOnlyOnItsOwnLevel) {
  struct Case {
    const char* level;
    bool counted;
  };
  for (const Case& c : {Case{"level5-3", true}, Case{"LEVEL5-3", true}, Case{"Level5-3b", false}, Case{"level1-1", false}}) {
    SCOPED_TRACE(c.level);
    Tuning t;
    GenericNPCDef& def = t.Apply("destructor", c.level);
    EXPECT_EQ(def.countedEnemy, c.counted);
    EXPECT_EQ(def.behaviourKind, 16);
    EXPECT_EQ(def.secondBehaviourKind, 17);
    ASSERT_NE(def.secondaryWeaponDef, nullptr);
    EXPECT_EQ(def.secondaryWeaponDef->Name, "Destructor_Rocket");
  }
}

// The interval is 5 plus the draw modulo 10: 9 gives 14, 10 wraps round to 5, and 32767 leaves 7
// and gives 12.
TEST(NpcKindTuningTest, ToxicWarriorSpecialIntervalLiesInFiveToFourteen) {
  struct Case {
    int draw, interval;
  };
  for (const Case& c : {Case{0, 5}, Case{9, 14}, Case{10, 5}, Case{32767, 12}}) {
    Tuning t;
    t.draw = c.draw;
    GenericNPCDef& def = t.Apply("toxicwarrior");
    EXPECT_EQ(def.specialAttackInterval, c.interval);
    EXPECT_TRUE(def.specialAttack);
    // The field holds a base pointer, so the cast also checks the weapon's class; a wrong class
    // gives null and the next line ends the test.
    auto* rocket = dynamic_cast<ProjectileDef*>(def.secondaryWeaponDef);
    ASSERT_NE(rocket, nullptr);
    EXPECT_FLOAT_EQ(rocket->Speed, 1.5f);
    EXPECT_EQ(rocket->ExplodeOnContact, 1);
    ASSERT_NE(rocket->TrailEffect, nullptr);
    EXPECT_EQ(rocket->TrailEffect->Name, "effect_toxicsmoke");
  }
}

// Each Apply adds its own laser, flare and spray without looking for earlier ones of the same
// name. Names in the list are therefore not unique, and code that searches by name can't tell the
// copies apart.
TEST(NpcKindTuningTest, TwoTroopersMakeTheirDefinitionsTwice) {
  Tuning t;
  t.Apply("stormtrooper");
  t.Apply("Stormtrooper");
  EXPECT_EQ(t.CountNamed("trooper laser"), 2);
  EXPECT_EQ(t.CountNamed("TrooperFlare"), 2);
  EXPECT_EQ(t.CountNamed("effect_toxicpart"), 2);
}

TEST(NpcKindTuningTest, GoonSkinnyFiresTheRedTrooperLaser) {
  Tuning t;
  GenericNPCDef& def = t.Apply("goonskinny");
  EXPECT_FLOAT_EQ(def.alertRadius, 200.0f);
  EXPECT_FALSE(def.specialAttack);
  EXPECT_EQ(def.behaviourKind, 2);
  auto* laser = dynamic_cast<LaserDef*>(def.primaryWeaponDef);
  ASSERT_NE(laser, nullptr);
  // The name is the same as the other troopers' laser, so the damage and colour below are what
  // tell this one apart.
  EXPECT_EQ(laser->Name, "trooper laser");
  EXPECT_FLOAT_EQ(laser->LaserDamage, 8.0f);
  EXPECT_FLOAT_EQ(laser->Colour[1], 0.2f);
  // Its sparks are a second trooper spray, not the muzzle's.
  ASSERT_NE(laser->SparkEmitter, nullptr);
  EXPECT_EQ(laser->SparkEmitter->Name, "effect_toxicpart");
  // Both sprays have the same name, so only comparing the pointers shows that they are two
  // objects.
  EXPECT_NE(laser->SparkEmitter, def.muzzleEffectB);
  auto* flare = dynamic_cast<FlareDef*>(def.muzzleEffectA);
  ASSERT_NE(flare, nullptr);
  EXPECT_FLOAT_EQ(flare->PresetSize, 0.1f);
  EXPECT_EQ(t.CountNamed("effect_toxicpart"), 2);
  // The goonbox has no second spray.
  Tuning box;
  // A fresh Tuning is needed, as the first list already holds the two sprays of the goonskinny.
  box.Apply("goonbox");
  EXPECT_EQ(box.CountNamed("effect_toxicpart"), 1);
}

TEST(NpcKindTuningTest, LavaManHurtPicksOneOfThirteenRecords) {
  Tuning t;
  GenericNPCDef& def = t.Apply("lavaman");
  const std::vector<std::string> hurt = t.Paths(def, 2);
  ASSERT_EQ(hurt.size(), 13u);
  int sfx = 0;
  // The search is case-sensitive. Nine of the thirteen paths contain this text and the other four
  // do not.
  for (const std::string& path : hurt) sfx += path.find("ImpactSFX") != std::string::npos ? 1 : 0;
  EXPECT_EQ(sfx, 9);
  EXPECT_EQ(t.Paths(def, 73), (std::vector<std::string>{"Sounds/Level3/Generic/Fall-in-lava.wav"}));
}

TEST(NpcKindTuningTest, LocalizedPathsFallBackToEnglish) {
  Tuning t;
  GenericNPCDef& def = t.Apply("pyrrik");
  const std::vector<std::string> laughs = t.Paths(def, 23);
  ASSERT_EQ(laughs.size(), 3u);
  EXPECT_EQ(laughs[0], "sounds/localized/English/Chars/Pyrrik/laugh-1.wav");
  std::string out;
  // A null language selects English for the %s, and the doubled percent sign comes out as a single
  // one, as in printf.
  GenericNPCDef::FormatLocalizedPath(out, "a/%s/100%%.wav", nullptr);
  EXPECT_EQ(out, "a/English/100%.wav");
}

TEST(NpcKindTuningTest, WithoutASoundLookupEveryHandleIsZero) {
  DefLibrary::DefList defs;
  LevelData level;
  GenericNPCDef def("goonbox");
  // With null options there is no lookup to call, yet the seven sound records are still added,
  // each with handle 0. The definition is a local outside the list, which shows that the tuning
  // doesn't need to find it there.
  GenericNPCDef::ApplyKindTuning(def, nullptr, &level, "x", defs);
  // Checked first, because the loop below would pass without testing anything if the list were
  // empty.
  ASSERT_EQ(def.soundEvents.size(), 7u);
  for (const CharacterDef::SoundEvent& e : def.soundEvents) EXPECT_EQ(e.sound, 0u);
}

}  // namespace
}  // namespace zov::game
