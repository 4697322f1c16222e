#pragma once
// What the NPC tests share: NPC definitions loaded from synthetic character archives with
// the animation indices the NPC code chooses, and NPCs made by the real factory.
#include <memory>
#include <string>
#include <vector>

#include "base/GameGlobals.h"
#include "characters/GenericNPCDef.h"
#include "npcs/GenericNpc.h"
#include "npcs/NpcKinds.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"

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

// The animations most tests need: idle, walk, sneak, run, strafes, turns, attacks, hurt,
// death and the alert idle.
inline std::vector<NpcAnimation> StandardAnimations() {
  return {{0}, {13}, {17}, {21}, {22}, {23}, {25}, {26}, {47}, {48}, {52}, {71}, {77}, {98}};
}

// A level with a recording sound layer and a Def library, and NPCs of a Def made through
// the factory (no owner: the test deletes them).
class NpcWorld {
 public:
  NpcWorld() {
    InstallNpcHooks();
    level.Sound = &sound;
    level.Defs = &library;
  }
  ~NpcWorld() {
    npcs.clear();
    defs.clear();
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

  fixtures::RecordingGameSound sound;
  DefLibrary library;
  LevelData level;
  std::vector<std::unique_ptr<GenericNPCDef>> defs;
  std::vector<std::unique_ptr<GenericNpc>> npcs;
};

}  // namespace zov::game::test
