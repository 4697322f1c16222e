// Damage, healing, kills and the melee hit sweep.
#include "characters/Character.h"

namespace zov::game {

void Character::TakeCharacterDamage(float amount, Character* attacker) {
  (void)amount;
  (void)attacker;
}
void Character::KillCharacter(Character* attacker) {
  TakeDamage(100.0f, attacker);
  deathKind = 3;
}
void Character::Flash(const ni::NiColor& colour) { (void)colour; }
bool Character::AddHealth(float amount) {
  (void)amount;
  return false;
}
void Character::HitSweep(const char*, float, std::uint32_t, bool) {}
void Character::ResetHitList() {
  hitList.clear();
  attackSweeping = false;
}
void Character::SweepTriggers(const ni::NiPoint3&, float, const ni::NiPoint3&, const ni::NiPoint3&) {}
ni::NiPoint3 Character::HitWorld(const ni::NiBsp::RayHit&, const ni::NiPoint3&, const ni::NiPoint3&, float,
                                 std::uint32_t) {
  return {};
}
void Character::SpawnSmack(const ni::NiPoint3&, const ni::NiPoint3&, bool) {}

}  // namespace zov::game
