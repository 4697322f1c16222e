#pragma once
// What the robot, turret and tank tests share: archives with the nodes and sequences those
// kinds look for, and a weapon Def that records its shots.
#include <string>
#include <vector>

#include "effects/ProjectileDef.h"
#include "tests/npcs/NpcTestKit.h"

namespace zov::game::test {

// A weapon or effect Def that records what it is asked to spawn and spawns nothing.
class WarShotRecorder : public ProjectileDef {
 public:
  using ProjectileDef::ProjectileDef;
  struct Shot {
    ni::NiPoint3 position;
    ni::NiMatrix3 rotation;
    std::string name;
  };
  struct Effect {
    ni::NiPoint3 position;
    ni::NiPoint3 direction;
  };
  GameObject* Spawn(LevelData&, Owner*, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* instanceName) override {
    shots.push_back({position, rotation, instanceName != nullptr ? instanceName : ""});
    return nullptr;
  }
  GameObject* SpawnEffect(LevelData&, const ni::NiPoint3& position, const ni::NiPoint3& direction) override {
    effects.push_back({position, direction});
    return nullptr;
  }
  std::vector<Shot> shots;
  std::vector<Effect> effects;
};

// A sequence of its own name, length and text keys.
struct NamedSequence {
  std::string name;
  float duration = 1.0f;
  std::vector<CharacterArchiveBuilder::TextKey> keys = {};
};

// An NPC archive with the indexed animations, the named sequences and, besides the attack
// node "tip", empty nodes of the given names.
inline CharacterArchiveBuilder WarMachineArchive(const std::vector<NpcAnimation>& animations,
                                                 const std::vector<NamedSequence>& sequences,
                                                 const std::vector<std::string>& nodes) {
  CharacterArchiveBuilder archive = KindArchive("Npc_ROOTBONE:Animation (Translational)", animations);
  for (const NamedSequence& s : sequences) archive.Add(Seq(s.name, s.duration, s.keys));
  archive.namedNodes.insert(archive.namedNodes.end(), nodes.begin(), nodes.end());
  return archive;
}

// The animations with a "morph:firew" key halfway.
inline std::vector<NpcAnimation> WithFireKey(std::vector<NpcAnimation> animations, std::initializer_list<int> fired) {
  for (int index : fired) animations.push_back({index, 1.0f, {{0.5f, "morph:firew"}}});
  return animations;
}

// The number of sound starts of the sample in the recording.
inline int SoundStarts(const fixtures::RecordingGameSound& sound, std::uint32_t sample) {
  int n = 0;
  for (const std::string& line : sound.log) {
    if (line.rfind("play", 0) == 0 && line.size() > 0 &&
        line.substr(line.find_last_of(' ') + 1) == std::to_string(sample)) {
      ++n;
    }
  }
  return n;
}

}  // namespace zov::game::test
