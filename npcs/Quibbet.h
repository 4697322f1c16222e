#pragma once
#include <cstdint>

#include "npcs/GenericNpc.h"

namespace zov::game {

// A collectable creature, not an enemy: it takes no damage; hit by the player (or, on a
// plinth, reached by it) it bursts from its cage, waits in a reaction loop for the player to
// come near, and teleports away, counting as collected.
class Quibbet : public GenericNpc {
 public:
  Quibbet(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~Quibbet() override;

  void CreateModel() override;
  void ReleaseModel() override;
  void UpdateSounds() override;
  void UpdateAnimation(float dt) override;
  // Never changes health; only the player's attack touches it.
  void TakeDamage(float amount, Character* attacker) override;
  bool IsTargetable() override;
  // Its body sleeps while it waits under the floor, and on the walker's level leaves its
  // own model out, every tick, before its movement, which a script's switch of its controls
  // stops.
  void UpdateMovement(float dt) override;
  // Keeps it where it stands: the move and the turn are ignored.
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;

  // One step of the burst, reaction and teleport.
  void Teleport();

  // 1 sunk and still ("quibbet_4", "level4-1"), 2 untouchable ("level1-6"), 3 "level2-6",
  // else 0.
  std::int32_t mode = 0;
  bool touched = false;
  bool placed = false;          // its body has been lowered once
  float teleportTime = -1.0f;   // -1 until the teleport starts
  // The teleport sound is the kind voice.
};

}  // namespace zov::game
