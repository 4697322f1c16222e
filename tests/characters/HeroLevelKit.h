#pragma once
// What the player tests on the synthetic level share: "TestLv" of a test's files loaded for
// real, its physics on and its Session ticking it, its hero the Player the "Start" marker
// spawned.
#include <cstdint>

#include <gtest/gtest.h>

#include "audio/GameSound.h"
#include "characters/Player.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/fixtures/TestLevel.h"
#include "world/CharBody.h"
#include "world/LevelData.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/Physic.h"
#include "world/Session.h"

namespace zov::game::test {

// The files are read while the level runs: they outlive it.
struct HeroLevel {
  // The level of the files, with the sound when one is given; succeeds when it loads with a
  // Player of `characterType` (1 Vek, 2 Yssel, 3 Krosso).
  ::testing::AssertionResult Load(const fixtures::TestLevelFiles& files, std::uint32_t characterType,
                                  sound::GameSound* sound = nullptr) {
    LevelLoadOptions load;
    load.readFile = files.MakeReader();
    load.sound = sound;
    if (!LoadLevel("TestLv", load, loaded)) return ::testing::AssertionFailure() << loaded.error;
    loaded.level->PhysicRef->enabled = true;
    hero = loaded.level->Player;
    if (hero == nullptr) return ::testing::AssertionFailure() << "no Player";
    if (hero->characterType != characterType) {
      return ::testing::AssertionFailure() << "the Player is of type " << hero->characterType;
    }
    return ::testing::AssertionSuccess();
  }
  // The first pad present, and `ticks` ticks with it idle: the hero lands on the floor.
  ::testing::AssertionResult Settle(int ticks) {
    Pad().present = true;
    Ticks(ticks);
    if (!hero->body->grounded) return ::testing::AssertionFailure() << "not settled at the start";
    return ::testing::AssertionSuccess();
  }
  LevelData& Level() { return *loaded.level; }
  input::Pad& Pad() { return *loaded.level->Pads->pads[0]; }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) loaded.session->Update();
  }

  LoadedLevel loaded;
  Player* hero = nullptr;
};

}  // namespace zov::game::test
