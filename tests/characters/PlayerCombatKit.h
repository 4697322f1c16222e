#pragma once
// What the player's combat tests share: the player rig with a model of the given sequences
// (and its char.cfg) for the player, and NPC targets with bodies.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "characters/GenericNPCDef.h"
#include "hud/Hud.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/characters/PlayerRig.h"
#include "tests/fixtures/MessageHud.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "world/CharBody.h"

namespace zov::game::test {

// An NPC that other code may hit, hold or aim at.
class Target : public TestCharacter {
 public:
  using TestCharacter::TestCharacter;
  void Knockback() override { ++knockbacks; }
  int knockbacks = 0;
};

// A weapon stand-in: a level object whose Def answers as a weapon's.
class GunDef : public Def {
 public:
  using Def::Def;
  std::string_view GetTypeName() const override { return "GunDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Weapon | DefKind::Pickup, flags); }
};
class Gun : public GameObject {
 public:
  using GameObject::GameObject;
  void Init() override {}
};

// A HUD that records the numbers its elements are sent.
inline std::shared_ptr<fixtures::MessageHud> NumberHud() {
  auto hud = std::make_shared<fixtures::MessageHud>();
  hud->RecordGameElements();
  return hud;
}

struct CombatRig : PlayerRig {
  // `sequences` become the player's model under the hero's own root bone (the model names
  // the type); `config` its char.cfg (may be empty; then only its anim lines make entries).
  explicit CombatRig(const std::string& defName, std::vector<CharacterArchiveBuilder::Sequence> sequences = {},
                     const std::string& config = "")
      : PlayerRig(defName) {
    if (!sequences.empty()) {
      CharacterArchiveBuilder archive;
      const int type = PlayerTypeFromName(defName);
      archive.rootBone = type == 2 ? kYsselBone : type == 3 ? kKrossoBone : kVekBone;
      for (auto& s : sequences) archive.Add(std::move(s));
      if (!config.empty()) archive.AddFile("char.cfg", config);
      Deliver(def, archive.Build());
      def.ComputeVariantCounts();
      player->Init();
    }
    npcDef.maxHealth = 100.0f;
    Deliver(npcDef, CharacterArchiveBuilder().Add(Seq(Anim(0))).Add(Seq(Anim(49))).Build());
  }
  ~CombatRig() { targets.clear(); }

  // A weapon in the player's inventory.
  Gun* AddGun() {
    auto* gun = new Gun(&level, &gunDef);
    gun->SetOwner(&player->inventory);
    return gun;
  }
  // An NPC standing at `foot` with a 1 x 2 x 1 body and the given health.
  Target* AddTarget(const ni::NiPoint3& foot, float health = 100.0f) {
    auto t = std::make_unique<Target>(&level, &npcDef);
    t->Init();
    t->CreateModel();
    t->health = health;
    t->maxHealth = 100.0f;
    t->boundCenter = 2.0f;
    t->body = std::make_unique<phys::CharBody>(1.0f, 2.0f, 1.0f, level.PhysicRef.get());
    t->body->owner = t.get();
    t->SetTranslate(foot);
    targets.push_back(std::move(t));
    return targets.back().get();
  }

  GenericNPCDef npcDef{"grunt"};
  GunDef gunDef{"Gun"};
  std::vector<std::unique_ptr<Target>> targets;
};

// Voices that play until they are stopped, as a looping voice does.
class LiveVoices : public fixtures::RecordingGameSound {
 public:
  VoiceId PlaySoundOn(SampleHandle sample, ni::NiAVObject* node, bool loop) override {
    const VoiceId voice = RecordingGameSound::PlaySoundOn(sample, node, loop);
    live[voice] = sample;
    return voice;
  }
  bool IsPlaying(VoiceId voice) override { return live.count(voice) != 0; }
  void StopSound(VoiceId voice) override {
    RecordingGameSound::StopSound(voice);
    live.erase(voice);
  }
  int Playing(SampleHandle sample) const {
    return static_cast<int>(std::count_if(live.begin(), live.end(), [&](const auto& v) { return v.second == sample; }));
  }
  std::map<VoiceId, SampleHandle> live;
};

// Control-map entries of the two attack controls.
constexpr int kAttack0 = 31;
constexpr int kAttack1 = 32;

}  // namespace zov::game::test
