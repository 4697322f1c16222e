#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

namespace zov::game {

// An agent's tuning record. Scripts read and write it as 26 little-endian words of 4 bytes,
// so the layout is fixed; words 4, 5, 20 and 21 are always the squares of 2, 3, 18 and 19.
struct AiProfile {
  std::int32_t autoTarget = 1;       // looks for targets and reacts to damage
  float viewCone = 1.0f;             // inside when 1 - cos(angle off forward) <= this
  float sightRange = 35.0f;
  float hearingRange = 75.0f;
  float sightRangeSq = 1225.0f;
  float hearingRangeSq = 5625.0f;
  std::int32_t noiseThreshold = 50;  // percent of strength a noise needs to be followed
  std::int32_t warpPointCount = 0;   // a caster's waypoints "<name>_w<n>"
  float summonInterval = 5.0f;       // seconds between a caster's resurrections
  std::int32_t canMove = 1;
  std::int32_t canTurn = 1;
  std::int32_t dodges = 0;           // strafes while reloading
  std::int32_t directWalk = 0;       // an NPC plays list 1 directly, without the modes
  std::int32_t omniscient = 0;       // sees through walls; never turns to look
  std::int32_t melee = 1;
  std::int32_t ranged = 1;
  std::int32_t reserved16 = 1;
  std::int32_t retaliates = 0;       // attacks whoever hurts it even when it would not engage
  float meleeRange = 5.0f;
  float rangedRange = 25.0f;         // also scales the strafing distance
  float meleeRangeSq = 25.0f;
  float rangedRangeSq = 625.0f;
  float reserved22 = 3.0f;
  float reloadTime = 1.0f;           // seconds between attacks; the pause of the think/pause cycle
  float attackTime = 0.5f;           // one attack phase; the think of the think/pause cycle
  float loseTargetTime = 10.0f;      // seconds an attacker goes on without seeing its target

  // Recomputes the four squared ranges from the ranges.
  void ComputeSquares() {
    sightRangeSq = sightRange * sightRange;
    hearingRangeSq = hearingRange * hearingRange;
    meleeRangeSq = meleeRange * meleeRange;
    rangedRangeSq = rangedRange * rangedRange;
  }
  // out = in with the squares computed afresh.
  static void Assign(AiProfile& out, const AiProfile& in) {
    out = in;
    out.ComputeSquares();
  }
};

static_assert(std::endian::native == std::endian::little, "scripts see the profile as little-endian words");
static_assert(sizeof(AiProfile) == 104);
static_assert(offsetof(AiProfile, autoTarget) == 0 && offsetof(AiProfile, viewCone) == 4);
static_assert(offsetof(AiProfile, sightRange) == 8 && offsetof(AiProfile, hearingRange) == 12);
static_assert(offsetof(AiProfile, sightRangeSq) == 16 && offsetof(AiProfile, hearingRangeSq) == 20);
static_assert(offsetof(AiProfile, noiseThreshold) == 24 && offsetof(AiProfile, warpPointCount) == 28);
static_assert(offsetof(AiProfile, summonInterval) == 32 && offsetof(AiProfile, canMove) == 36);
static_assert(offsetof(AiProfile, canTurn) == 40 && offsetof(AiProfile, dodges) == 44);
static_assert(offsetof(AiProfile, directWalk) == 48 && offsetof(AiProfile, omniscient) == 52);
static_assert(offsetof(AiProfile, melee) == 56 && offsetof(AiProfile, ranged) == 60);
static_assert(offsetof(AiProfile, reserved16) == 64 && offsetof(AiProfile, retaliates) == 68);
static_assert(offsetof(AiProfile, meleeRange) == 72 && offsetof(AiProfile, rangedRange) == 76);
static_assert(offsetof(AiProfile, meleeRangeSq) == 80 && offsetof(AiProfile, rangedRangeSq) == 84);
static_assert(offsetof(AiProfile, reserved22) == 88 && offsetof(AiProfile, reloadTime) == 92);
static_assert(offsetof(AiProfile, attackTime) == 96 && offsetof(AiProfile, loseTargetTime) == 100);

}  // namespace zov::game
