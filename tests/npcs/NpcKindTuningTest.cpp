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
  Tuning() {
    options.loadSound = [this](const std::string& path, unsigned) {
      auto [it, added] = handles.emplace(path, static_cast<unsigned>(handles.size() + 1));
      return it->second;
    };
    options.random = [this] { return draw; };
    options.level = &level;
  }
  GenericNPCDef& Apply(const std::string& name, const std::string& levelName = "level1-1") {
    defs.push_back(std::make_unique<GenericNPCDef>(name));
    auto& def = static_cast<GenericNPCDef&>(*defs.back());
    GenericNPCDef::ApplyKindTuning(def, &options, &level, levelName, defs);
    return def;
  }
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
  int CountNamed(const char* name) const {
    int n = 0;
    for (const auto& d : defs) n += d->Name == name ? 1 : 0;
    return n;
  }

  LevelData level;
  LevelServices options;
  std::map<std::string, unsigned> handles;
  int draw = 0;
  DefLibrary::DefList defs;
};

TEST(NpcKindTuningTest, KindsAreRecognisedByTheirWholeNameInAnyCase) {
  Tuning t;
  for (const char* name : {"TurdMan", "TURDMAN", "turdman"}) {
    SCOPED_TRACE(name);
    GenericNPCDef& def = t.Apply(name);
    EXPECT_FLOAT_EQ(def.alertRadius, 175.0f);
    EXPECT_TRUE(def.rootMotionB);
    EXPECT_EQ(t.Paths(def, 10).size(), 4u);
    EXPECT_EQ(t.Paths(def, 10).front(), "sounds/level1/npc/mutant/attackroar_1.wav");
  }
  GenericNPCDef& other = t.Apply("turdman2");
  EXPECT_FLOAT_EQ(other.alertRadius, 250.0f);
  EXPECT_FALSE(other.rootMotionB);
  EXPECT_TRUE(other.soundEvents.empty());
}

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
    auto* rocket = dynamic_cast<ProjectileDef*>(def.secondaryWeaponDef);
    ASSERT_NE(rocket, nullptr);
    EXPECT_FLOAT_EQ(rocket->Speed, 1.5f);
    EXPECT_EQ(rocket->ExplodeOnContact, 1);
    ASSERT_NE(rocket->TrailEffect, nullptr);
    EXPECT_EQ(rocket->TrailEffect->Name, "effect_toxicsmoke");
  }
}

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
  EXPECT_EQ(laser->Name, "trooper laser");
  EXPECT_FLOAT_EQ(laser->LaserDamage, 8.0f);
  EXPECT_FLOAT_EQ(laser->Colour[1], 0.2f);
  // Its sparks are a second trooper spray, not the muzzle's.
  ASSERT_NE(laser->SparkEmitter, nullptr);
  EXPECT_EQ(laser->SparkEmitter->Name, "effect_toxicpart");
  EXPECT_NE(laser->SparkEmitter, def.muzzleEffectB);
  auto* flare = dynamic_cast<FlareDef*>(def.muzzleEffectA);
  ASSERT_NE(flare, nullptr);
  EXPECT_FLOAT_EQ(flare->PresetSize, 0.1f);
  EXPECT_EQ(t.CountNamed("effect_toxicpart"), 2);
  // The goonbox has no second spray.
  Tuning box;
  box.Apply("goonbox");
  EXPECT_EQ(box.CountNamed("effect_toxicpart"), 1);
}

TEST(NpcKindTuningTest, LavaManHurtPicksOneOfThirteenRecords) {
  Tuning t;
  GenericNPCDef& def = t.Apply("lavaman");
  const std::vector<std::string> hurt = t.Paths(def, 2);
  ASSERT_EQ(hurt.size(), 13u);
  int sfx = 0;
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
  GenericNPCDef::FormatLocalizedPath(out, "a/%s/100%%.wav", nullptr);
  EXPECT_EQ(out, "a/English/100%.wav");
}

TEST(NpcKindTuningTest, WithoutASoundLookupEveryHandleIsZero) {
  DefLibrary::DefList defs;
  LevelData level;
  GenericNPCDef def("goonbox");
  GenericNPCDef::ApplyKindTuning(def, nullptr, &level, "x", defs);
  ASSERT_EQ(def.soundEvents.size(), 7u);
  for (const CharacterDef::SoundEvent& e : def.soundEvents) EXPECT_EQ(e.sound, 0u);
}

}  // namespace
}  // namespace zov::game
