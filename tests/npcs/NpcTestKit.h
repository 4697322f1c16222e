#pragma once
// What the NPC tests share: NPC definitions loaded from synthetic character archives with
// the animation indices the NPC code chooses, and NPCs made by the real factory.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/GameGlobals.h"
#include "characters/GenericNPCDef.h"
#include "characters/Player.h"
#include "characters/PlayerDef.h"
#include "npcs/GenericNpc.h"
#include "npcs/NpcKinds.h"
#include "script/TriggerManager.h"
#include "scene/NiSequence.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/Physic.h"

namespace zov::game::test {

// A sequence per animation index, each `duration` seconds, with the text keys given.
struct NpcAnimation {
  int index;
  float duration = 1.0f;
  std::vector<CharacterArchiveBuilder::TextKey> keys = {};
};

inline CharacterArchiveBuilder NpcArchive(const std::vector<NpcAnimation>& animations) {
  LoadAnimationNames();
  CharacterArchiveBuilder archive;
  archive.models = 4;
  archive.rootBone = "Npc_ROOTBONE:Animation (Translational)";
  archive.namedNodes = {"sword2", "Head"};
  for (const NpcAnimation& a : animations) archive.Add(Seq(Anim(static_cast<unsigned>(a.index)), a.duration, a.keys));
  return archive;
}

// The archive of an enemy kind: its root bone, the nodes its behaviour looks for (the grenade
// hand, the kamikaze's particle mesh, the head of the dizzy stars, the attack node "tip"), and
// named sequences besides the indexed ones.
inline CharacterArchiveBuilder KindArchive(const std::string& rootBone, const std::vector<NpcAnimation>& animations,
                                           const std::vector<std::string>& namedSequences = {}) {
  CharacterArchiveBuilder archive = NpcArchive(animations);
  archive.rootBone = rootBone;
  archive.namedNodes = {"sword2", "Head", "R_Hand", "polySurface6", "tip"};
  for (const std::string& name : namedSequences) archive.Add(Seq(name, 1.0f));
  return archive;
}

// The explosions asked for, by place name: the level looks each place up among its triggers.
class ExplosionPlaces : public TriggerManager {
 public:
  Trigger* FindByObject(GameObject*) override { return nullptr; }
  void BindObject(GameObject*) override {}
  void RebindAll() override {}
  ni::NiPoint3 GetPosition(Trigger*) override { return {}; }
  Trigger* Find(const char* name) override { return entries.count(name) != 0 ? &entries[name] : nullptr; }
  Trigger* GetOrCreate(const char* name) override {
    ++asked[name];
    Trigger& entry = entries[name];
    entry.name = name;
    return &entry;
  }
  const std::vector<Trigger*>& GetMagnets() override { return magnets; }
  int Total() const {
    int total = 0;
    for (const auto& [name, count] : asked) total += count;
    return total;
  }

  std::map<std::string, int> asked;
  std::map<std::string, Trigger> entries;
  std::vector<Trigger*> magnets;
};

// What the animation step does when a one-shot animation reaches its end.
inline void FinishAnimation(Character& character) { character.finished = character.interruptible = true; }

// Makes the character play animation `index` (a sequence of its own) until Stop.
class PlayedAnimation {
 public:
  PlayedAnimation(Character& character, int index) : character_(character), index_(index) {
    character_.animationTable[index_] = sequence_.Get();
    character_.currentSequence = sequence_.Get();
  }
  ~PlayedAnimation() { Stop(); }
  void Stop() {
    if (character_.currentSequence == sequence_.Get()) character_.currentSequence = nullptr;
    if (character_.animationTable[index_] == sequence_.Get()) character_.animationTable[index_] = nullptr;
  }

 private:
  Character& character_;
  int index_;
  ni::NiPointer<ni::NiSequence> sequence_ = ni::NiNew<ni::NiSequence>();
};

// The animations most tests need: idle, walk, sneak, run, strafes, turns, attacks, hurt,
// death and the alert idle.
inline std::vector<NpcAnimation> StandardAnimations() {
  return {{0}, {13}, {17}, {21}, {22}, {23}, {25}, {26}, {47}, {48}, {52}, {71}, {77}, {98}};
}

// A level with a recording sound layer and a Def library, and NPCs of a Def made through
// the factory (no owner: the test deletes them).
class NpcWorld {
 public:
  // Unless `agentsThink`, the agents stand still: the tests write the requests an agent would.
  explicit NpcWorld(bool agentsThink = false) {
    level.Sound = &sound;
    level.Defs = &library;
    level.AiActive = agentsThink;
  }
  ~NpcWorld() {
    npcs.clear();
    player.reset();
    level.TriggerManagerRef.reset();
    defs.clear();
    // Objects a def keeps (a ripple's pool) leave the level as they go: before the level does.
    library.Clear();
    level.Defs = nullptr;
    level.Sound = nullptr;
  }

  GenericNPCDef& Def(const std::string& name, const std::vector<NpcAnimation>& animations = StandardAnimations(),
                     CharacterArchiveBuilder archive = {}) {
    auto def = std::make_unique<GenericNPCDef>(name);
    CharacterArchiveBuilder built = archive.sequences.empty() ? NpcArchive(animations) : archive;
    Deliver(*def, built.Build());
    // What reading char.cfg ends with.
    def->ComputeVariantCounts();
    def->sneakSpeed = 5.0f, def->walkSpeed = 10.0f, def->runSpeed = 20.0f, def->rotSpeed = 2.0f;
    defs.push_back(std::move(def));
    return *defs.back();
  }

  // A live NPC with its model made, idling at the origin.
  GenericNpc& Spawn(GenericNPCDef& def, const char* instanceName = nullptr, const ni::NiPoint3& at = {}) {
    GameObject* made = def.Spawn(level, nullptr, at, ni::NiMatrix3(), instanceName);
    npcs.emplace_back(static_cast<GenericNpc*>(made));
    GenericNpc& npc = *npcs.back();
    npc.CreateModel();
    npc.PlayAnimation(npc.animationTable[0], false, true, true, 0.0f);
    return npc;
  }

  // A physics world for the bodies made from now on: sweeps and contacts find them.
  void AddPhysics() { level.PhysicRef = std::make_shared<phys::Physic>(); }
  // Records the explosions asked of the level.
  ExplosionPlaces& RecordExplosions() {
    auto places = std::make_shared<ExplosionPlaces>();
    level.TriggerManagerRef = places;
    return *places;
  }
  // The level's Player, a character of the level, with a body.
  Player& AddPlayer(const ni::NiPoint3& at = {}) {
    player = std::make_unique<Player>(level, playerDef, at, ni::NiMatrix3(), "Player");
    player->health = player->maxHealth = 100.0f;
    return *player;
  }

  fixtures::RecordingGameSound sound;
  DefLibrary library;
  LevelData level;
  std::vector<std::unique_ptr<GenericNPCDef>> defs;
  std::vector<std::unique_ptr<GenericNpc>> npcs;
  PlayerDef playerDef{"Hero"};
  std::unique_ptr<Player> player;
};

}  // namespace zov::game::test
