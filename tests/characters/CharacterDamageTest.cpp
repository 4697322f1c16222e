#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "base/Random.h"
#include "characters/GenericNPCDef.h"
#include "characters/PlayerDef.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "world/CharBody.h"
#include "world/Physic.h"

namespace zov::game {
namespace {

using test::Anim;
using test::Seq;

// A character that records the hits its sweeps land.
class Fighter : public test::TestCharacter {
 public:
  using TestCharacter::TestCharacter;
  void ApplyHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags) override {
    hits.push_back({target, direction, flags});
  }
  struct Hit {
    GameObject* target;
    ni::NiPoint3 direction;
    std::uint32_t flags;
  };
  std::vector<Hit> hits;
};

// A crate: an object whose definition answers as a destructable's.
class CrateDef : public Def {
 public:
  using Def::Def;
  std::string_view GetTypeName() const override { return "CrateDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Destructable, flags); }
};
class Crate : public GameObject {
 public:
  using GameObject::GameObject;
  void Init() override {}
};

struct CharacterDamageTest : ::testing::Test {
  void SetUp() override {
    test::LoadAnimationNames();
    test::Deliver(npcDef, test::CharacterArchiveBuilder().Add(Seq(Anim(0))).Build());
    npcDef.maxHealth = 100.0f;
    level.InstanceCount = 4;
    level.InstanceFlags.assign(4, 0);
  }
  std::unique_ptr<Fighter> Make(float health, const ni::NiPoint3& foot = {}) {
    auto c = std::make_unique<Fighter>(&level, &npcDef);
    c->Init();
    c->health = health;
    c->maxHealth = 100.0f;
    if (level.PhysicRef) {
      c->body = std::make_unique<phys::CharBody>(1.0f, 2.0f, 1.0f, level.PhysicRef.get());
      c->body->owner = c.get();
    }
    c->SetTranslate(foot);
    return c;
  }

  LevelData level;
  GenericNPCDef npcDef{"grunt"};
};

TEST_F(CharacterDamageTest, TakeDamageCases) {
  const ni::NiColor white{1.0f, 1.0f, 1.0f}, red{1.0f, 0.0f, 0.0f}, green{0.0f, 1.0f, 0.0f};
  struct Case {
    const char* name;
    float health;
    float amount;
    float after;
    ni::NiColor flash;
  };
  const Case cases[] = {
      {"nothing", 50.0f, 0.0f, 50.0f, white},
      {"negative", 50.0f, -5.0f, 50.0f, white},
      {"hurt", 50.0f, 10.0f, 40.0f, red},
      {"killed", 50.0f, 80.0f, 0.0f, red},
      {"invulnerable", 55555.0f, 10.0f, 55555.0f, green},
      {"invulnerable dies to 55555", 55555.0f, 55555.0f, 0.0f, red},
      {"already dead", 0.0f, 10.0f, 0.0f, white},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto victim = Make(c.health);
    victim->TakeDamage(c.amount, nullptr);
    EXPECT_FLOAT_EQ(victim->health, c.after);
    EXPECT_EQ(victim->Light->ambient, c.flash);
  }
}

TEST_F(CharacterDamageTest, OnlyALevelCharacterGetsTheKill) {
  auto victim = Make(10.0f);
  victim->InstanceId = 2;  // the spawner gives a level character its instance number
  auto killer = Make(10.0f);
  victim->TakeDamage(20.0f, killer.get());
  EXPECT_EQ(victim->killer, killer.get());
  EXPECT_EQ(level.InstanceFlags[2] & 0x10u, 0x10u);
  EXPECT_EQ(level.KilledCount, 1);
  EXPECT_TRUE(victim->AddHealth(5.0f));
  EXPECT_EQ(level.InstanceFlags[2] & 0x10u, 0u);

  LevelData elsewhere;
  Fighter stranger(&elsewhere, &npcDef);
  auto other = Make(10.0f);
  other->TakeDamage(20.0f, &stranger);
  EXPECT_EQ(other->killer, nullptr);
}

TEST_F(CharacterDamageTest, KillAndHealing) {
  auto weak = Make(100.0f);
  weak->Kill(nullptr);
  EXPECT_FLOAT_EQ(weak->health, 0.0f);
  EXPECT_EQ(weak->deathKind, 3u);
  auto strong = Make(150.0f);
  strong->Kill(nullptr);
  EXPECT_FLOAT_EQ(strong->health, 50.0f);
  EXPECT_EQ(strong->deathKind, 3u);

  auto full = Make(100.0f);
  EXPECT_FALSE(full->AddHealth(10.0f));
  EXPECT_EQ(full->Light->ambient, (ni::NiColor{1.0f, 1.0f, 1.0f}));
  auto hurt = Make(95.0f);
  EXPECT_TRUE(hurt->AddHealth(10.0f));
  EXPECT_FLOAT_EQ(hurt->health, 100.0f);
  EXPECT_EQ(hurt->Light->ambient, (ni::NiColor{0.5f, 0.5f, 1.0f}));
}

TEST_F(CharacterDamageTest, SweepsHitEachBodyOncePerAttack) {
  level.PhysicRef = std::make_shared<phys::Physic>();
  auto attacker = Make(100.0f);
  auto target = Make(100.0f, {0.0f, 0.0f, 2.0f});
  auto dead = Make(0.0f, {0.0f, 0.0f, -2.0f});
  // Straight up: one sphere of the full radius at the body centre.
  attacker->boundCenter = 2.0f;
  attacker->HitSweep("center", 3.0f, 0, false);
  ASSERT_EQ(attacker->hits.size(), 1u);
  EXPECT_EQ(attacker->hits[0].target, target.get());
  EXPECT_FLOAT_EQ(attacker->hits[0].direction.z, 1.0f);
  EXPECT_TRUE(attacker->hitList.empty());

  attacker->hits.clear();
  attacker->attackSweeping = true;
  for (int i = 0; i < 3; ++i) attacker->HitSweep("center", 3.0f, 0, false);
  EXPECT_EQ(attacker->hits.size(), 1u);
  attacker->ResetHitList();
  EXPECT_FALSE(attacker->attackSweeping);
  attacker->HitSweep("center", 3.0f, 0, false);
  EXPECT_EQ(attacker->hits.size(), 2u);
}

TEST_F(CharacterDamageTest, OnlyFlagBitOneLetsASweepBreakThings) {
  level.PhysicRef = std::make_shared<phys::Physic>();
  CrateDef crateDef("crate");
  Crate crate(&level, &crateDef);
  crate.SetTranslate({0.0f, 0.0f, 2.0f});
  phys::CharBody crateBody(1.0f, 2.0f, 1.0f, level.PhysicRef.get());
  crateBody.owner = &crate;
  crateBody.SetPosition({0.0f, 2.0f, 2.0f});
  auto attacker = Make(100.0f);
  attacker->boundCenter = 2.0f;
  auto npc = Make(100.0f, {0.0f, 0.0f, -2.0f});
  struct Case {
    std::uint32_t flags;
    bool crateHit;
  };
  for (const Case& c : {Case{0x0, false}, Case{0x6, false}, Case{0x1, true}, Case{0x7, true}}) {
    SCOPED_TRACE(c.flags);
    attacker->hits.clear();
    attacker->HitSweep("center", 3.0f, c.flags, false);
    std::vector<GameObject*> targets;
    for (const Fighter::Hit& hit : attacker->hits) {
      targets.push_back(hit.target);
      EXPECT_EQ(hit.flags, c.flags) << "the caller's bits pass through";
    }
    std::vector<GameObject*> expected{npc.get()};
    if (c.crateHit) expected.insert(expected.begin(), &crate);
    std::sort(targets.begin(), targets.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(targets, expected);
  }
}

TEST_F(CharacterDamageTest, SoundEventVariants) {
  fixtures::RecordingGameSound sound;
  level.Sound = &sound;
  npcDef.soundEvents = {{11, 5}, {12, 9}, {13, 5}, {14, 5}};
  auto c = Make(100.0f);

  // Flags 0 and variant 2: always the third entry of kind 5.
  sound.log.clear();
  EXPECT_NE(c->PlaySoundEvent(5, nullptr, 0, 2, nullptr), 0u);
  EXPECT_EQ(sound.log, (std::vector<std::string>{"play 14"}));
  EXPECT_EQ(c->PlaySoundEvent(5, nullptr, 0, 3, nullptr), 0u);
  EXPECT_EQ(c->PlaySoundEvent(5, nullptr, 0, -1, nullptr), 0u);
  EXPECT_EQ(c->PlaySoundEvent(6, nullptr, 0x2, 0, nullptr), 0u);

  // A random variant: the game's generator modulo the count.
  SeedRandom(7);
  std::vector<int> expected;
  for (int i = 0; i < 300; ++i) expected.push_back(Random() % 3);
  SeedRandom(7);
  std::map<std::string, int> counts;
  for (int i = 0; i < 300; ++i) {
    sound.log.clear();
    c->PlaySoundEvent(5, nullptr, 0x2, 0, nullptr);
    ASSERT_EQ(sound.log.size(), 1u);
    const char* names[] = {"play 11", "play 13", "play 14"};
    EXPECT_EQ(sound.log[0], names[expected[i]]);
    ++counts[sound.log[0]];
  }
  for (const auto& [name, n] : counts) EXPECT_GT(n, 70) << name;

  // Stopping keeps or clears the id; an ended voice keeps it.
  sound.playing = true;
  std::uint32_t voice = c->PlaySoundEvent(5, nullptr, 0, 0, nullptr);
  c->StopSound(&voice, false);
  EXPECT_NE(voice, 0u);
  sound.playing = false;
  EXPECT_FALSE(c->IsSoundPlaying(voice));
  c->StopAndClearSound(&voice);
  EXPECT_NE(voice, 0u);
  sound.playing = true;
  c->StopAndClearSound(&voice);
  EXPECT_EQ(voice, 0u);
}

}  // namespace
}  // namespace zov::game
