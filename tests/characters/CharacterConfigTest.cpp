#include <gtest/gtest.h>

#include "characters/CharacterDef.h"
#include "characters/GenericNPCDef.h"
#include "gamedata/KeyValueList.h"
#include "tests/characters/CharacterTestKit.h"

namespace zov::game {
namespace {

using test::CharacterArchiveBuilder;
using test::CharConfigWriter;
using test::Seq;

// A def after reading the text as char.cfg, without a stream.
std::unique_ptr<CharacterDef> Read(const std::string& text) {
  auto def = std::make_unique<GenericNPCDef>("grunt");
  KeyValueList list;
  list.Parse(text.data(), text.size());
  def->ReadConfig(list, nullptr, LevelServices{});
  return def;
}

TEST(CharacterConfigTest, ValueKeysAndTheirRules) {
  struct Case {
    const char* text;
    float CharacterDef::*field;
    float expected;
  };
  const Case cases[] = {
      {"walkspeed 12\n", &CharacterDef::walkSpeed, 12.0f},
      {"runspeed 3\n", &CharacterDef::walkSpeed, 0.0f},  // absent reads 0, not the 10 before
      {"runspeed 3\n", &CharacterDef::stepHeight, 1.8f},
      {"stepheight 0.05\n", &CharacterDef::stepHeight, 1.8f},
      {"stepheight 0.1\n", &CharacterDef::stepHeight, 0.1f},
      {"boundwidth 0\n", &CharacterDef::boundWidth, 1.5f},
      {"boundwidth 2\n", &CharacterDef::boundWidth, 2.0f},
      {"runspeed 3\n", &CharacterDef::boundHeight, 4.5f},
      {"bounddepth -1\n", &CharacterDef::boundDepth, 1.5f},
      {"boundcenter 2.5\n", &CharacterDef::boundCenter, 2.5f},
      {"maxhealth 150.7\n", &CharacterDef::maxHealth, 150.0f},
      {"SneakSpeed 7\n", &CharacterDef::sneakSpeed, 0.0f},  // keys are case-sensitive
      {"sneakspeed 7\nsneakspeed 9\n", &CharacterDef::sneakSpeed, 7.0f},  // the first counts
      {"rotspeed fast\n", &CharacterDef::rotSpeed, 0.0f},
      {"cameralookahead 3", &CharacterDef::cameraLookAhead, 0.0f},  // no final line feed: lost
      {"cameralookahead \"3\"", &CharacterDef::cameraLookAhead, 3.0f},  // closed quote counts
      {"# comment 5\nfpsheight 5\n", &CharacterDef::fpsHeight, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FLOAT_EQ(Read(c.text).get()->*c.field, c.expected);
  }
  EXPECT_EQ(Read("control 3\n")->control, 3);
}

// An archive of four sequences of the animation table and a char.cfg given as text.
struct ConfiguredArchive {
  explicit ConfiguredArchive(const std::string& config) {
    test::LoadAnimationNames();
    archive.Add(Seq(test::Anim(0))).Add(Seq(test::Anim(13))).Add(Seq(test::Anim(14))).Add(Seq(test::Anim(77)));
    archive.AddFile("char.cfg", config);
    test::Deliver(def, archive.Build());
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : def.animations) names.push_back(entry->sequence->name);
    return names;
  }
  const AnimationTransition* To(const char* from, const char* to) const {
    const CharacterAnimation* entry = def.FindAnimation(from);
    if (entry == nullptr) return nullptr;
    for (const AnimationTransition& t : entry->transitions) {
      if (t.target->sequence->name == to) return &t;
    }
    return nullptr;
  }
  CharacterArchiveBuilder archive;
  GenericNPCDef def{"grunt"};
};

TEST(CharacterConfigTest, AnimLinesMakeOneEntryPerSequenceInTheirOrder) {
  CharConfigWriter cfg;
  // Positions 1 to 4 are the sequences (the model is 0); position 9 and the model name nothing.
  cfg.Anim("Run", 3).Anim("Idle", 1).Anim("Again", 3).Anim("Other", 3).Anim("Model", 0).Anim("Far", 9);
  cfg.Raw("anim:NoIndex \"seq\"\n");  // takes the index read last: 9 again
  ConfiguredArchive a(cfg.Text());
  EXPECT_EQ(a.Names(), (std::vector<std::string>{"Run", "Idle"}));
  for (const auto& entry : a.def.animations) EXPECT_EQ(entry->transitions.size(), 1u);
}

TEST(CharacterConfigTest, BlocksSetDamageAndTransitions) {
  CharConfigWriter cfg;
  cfg.Anim("Idle", 1).Anim("Walk", 2).Anim("Run", 3).Anim("Death", 4);
  cfg.Anim("Walk", 2).Open().Value("damage", "2.5").Value("DamageType", "3");
  cfg.Transition("blend", "Run", "step", 0.25f).Transition("MORPH", "Idle", "x", 0.0f).Transition("immed", "Death", "y", -1.0f);
  cfg.Transition("blend", "run", "z", 1.0f);  // target names are exact: changes nothing
  cfg.Close();
  cfg.Anim("Run", 3).Raw("{\r\n").Raw("blend:Walk \"\"\n");  // keeps the word and time read last
  cfg.Raw("}\n");
  cfg.Anim("Idle", 1).Open().Value("damage", "4");  // no "}": the next anim line ends the block
  cfg.Anim("Death", 4).Open().Transition("blend", "Walk", "fall", 0.5f).Close();
  cfg.Anim("Nobody", 9).Open().Value("damage", "9").Close();
  ConfiguredArchive a(cfg.Text());
  ASSERT_EQ(a.Names(), (std::vector<std::string>{"Idle", "Walk", "Run", "Death"}));

  const CharacterAnimation* walk = a.def.FindAnimation("Walk");
  EXPECT_TRUE(walk->hasDamage);
  EXPECT_FLOAT_EQ(walk->damage, 2.5f);
  EXPECT_EQ(walk->damageType, 3);
  EXPECT_FLOAT_EQ(a.def.FindAnimation("Idle")->damage, 4.0f);
  EXPECT_FALSE(a.def.FindAnimation("Run")->hasDamage);

  struct Expected {
    const char* from;
    const char* to;
    bool set;
    std::int32_t kind;
    float time;
    const char* word;
  };
  const Expected expected[] = {
      {"Walk", "Run", true, 1, 0.25f, "step"},
      {"Walk", "Idle", true, 2, 0.0625f, ""},   // time 0 gives 0.0625
      {"Walk", "Death", true, 0, 0.0625f, ""},  // below 0 too
      {"Run", "Walk", true, 1, 1.0f, "z"},      // word and time of the line read last
      {"Death", "Walk", true, 1, 0.5f, "fall"},
      {"Idle", "Walk", false, 1, 0.0625f, ""},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(std::string(e.from) + " -> " + e.to);
    const AnimationTransition* t = a.To(e.from, e.to);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->set, e.set);
    EXPECT_EQ(t->kind, e.kind);
    EXPECT_FLOAT_EQ(t->time, e.time);
    EXPECT_EQ(t->blendSequence, e.word);
  }
}

TEST(CharacterConfigTest, VariantCountsFollowTheEntries) {
  CharConfigWriter cfg;
  cfg.Anim("Idle", 1).Anim("Death", 4);
  ConfiguredArchive a(cfg.Text());
  EXPECT_EQ(a.def.idleCount, 1);
  EXPECT_EQ(a.def.deathCount, 1);
  EXPECT_EQ(a.def.fidgetCount, 0);
  EXPECT_EQ(a.def.group47Count, 0);
  EXPECT_EQ(a.def.group52Count, 1);

  // Without any idle the count is 1; "krosso" always has 2.
  EXPECT_EQ(Read("walkspeed 1\n")->idleCount, 1);
  GenericNPCDef krosso("Krosso");
  KeyValueList list;
  list.Parse("x 1\n", 4);
  krosso.ReadConfig(list, nullptr, {});
  EXPECT_EQ(krosso.idleCount, 2);
}

}  // namespace
}  // namespace zov::game
