// The character's two-phase tick, the visibility pass, surface reactions and standing.
#include "characters/Character.h"

namespace zov::game {

bool Character::UpdateBeforePhysics(float dt) {
  (void)dt;
  return true;
}

bool Character::UpdateAfterPhysics(float dt) {
  (void)dt;
  return !removeRequested;
}

void Character::UpdateTimers(float dt) { (void)dt; }
bool Character::ShouldReleaseCharacterModel() { return false; }
void Character::UpdateVisibility() {}
void Character::UpdateSurfaceReactions() {}
void Character::UpdateStanding() {}
ni::NiNode* Character::UpdateNodeTransform() { return Node.Get(); }
void Character::SetDeathKindBySurface(std::uint32_t flags) { (void)flags; }
void Character::UpdateCharacterLight() {}

ni::NiColor StepColourTowards(const ni::NiColor& current, float step, const ni::NiColor& target) {
  (void)step;
  (void)target;
  return current;
}

}  // namespace zov::game
