#pragma once
// A level for the effect tests: LevelData with the synthetic Effects scene scanned in, the
// level's definition list, a recording sound and a fixed random seed. Helpers run objects
// as the session does: Update per tick (deleting the object when it answers false) and
// PostUpdate per drawn frame.
#include <memory>
#include <string>
#include <vector>

#include "base/Random.h"
#include "characters/Character.h"
#include "characters/CharacterDef.h"
#include "effects/EffectDefFactory.h"
#include "scene/NiStream.h"
#include "tests/fixtures/EffectsScene.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "world/Def.h"
#include "world/DefLibrary.h"
#include "world/GameObject.h"
#include "world/LevelData.h"

namespace zov::game::test {

struct EffectsTestLevel {
  explicit EffectsTestLevel(fixtures::EffectsSceneOptions options = {}) {
    SeedRandom(1);
    bytes = fixtures::WriteEffectsScene(options);
    loaded = stream.Load(bytes.data(), bytes.size());
    listed = level.ScanEffectScene(stream);
    level.Sound = &sound;
    level.Defs = &library;
  }

  // Builds the effect's definitions; returns the factory's result.
  int Make(const char* name) { return CreateEffectDef(name, &level, library.Defs); }
  template <class T = Def>
  T* Find(const char* name) {
    return dynamic_cast<T*>(library.Find(name));
  }

  // One tick of the object; false when it ended and was deleted.
  static bool Tick(GameObject*& object) {
    if (object->Update()) return true;
    delete object;
    object = nullptr;
    return false;
  }

  fixtures::RecordingGameSound sound;
  DefLibrary library;  // the level clears it when it goes, as a running level does
  LevelData level;
  std::vector<std::uint8_t> bytes;
  ni::NiStream stream;
  bool loaded = false;
  std::vector<std::string> listed;
};

// A character with a body box that counts the damage it takes.
class HurtCharacter : public Character {
 public:
  HurtCharacter(LevelData* level, CharacterDef* def) : Character(level, def) {}
  void Init() override {}
  void TakeDamage(float amount, Character* attacker) override {
    hits.push_back(amount);
    attackers.push_back(attacker);
  }
  std::vector<float> hits;
  std::vector<Character*> attackers;
};

}  // namespace zov::game::test
