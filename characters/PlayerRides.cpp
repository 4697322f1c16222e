// The player's rides: Krosso's cannon on "level2-5", Vek's walker on "level1-6" and the
// rodent's ride, made with the player and run from its pad controls.
#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "characters/Cannon.h"
#include "characters/ChickenWalker.h"
#include "characters/Player.h"
#include "characters/RatRide.h"
#include "scene/NiLight.h"
#include "world/LevelData.h"

namespace zov::game {

void Player::CreateRides() {
  if (Level == nullptr) return;
  if (characterType == 3 && EqualsIgnoreCase(Level->Name, "level2-5")) cannon = new Cannon(Level, this);
  if (characterType == 4) ratRide = new RatRide(Level, this);
  if (characterType == 1 && EqualsIgnoreCase(Level->Name, "level1-6")) walker = new ChickenWalker(Level, this);
}

void Player::DeleteRides() {
  delete cannon;
  cannon = nullptr;
  delete ratRide;
  ratRide = nullptr;
  delete walker;
  walker = nullptr;
}

bool Player::RideHoldsBodyApart() { return walker != nullptr && walker->IsActive(); }

bool Player::RideStarting() const { return ratRide != nullptr && ratRide->rideTimer < 3.0f; }

void Player::AddRatRidePath(Stage& stage) {
  if (ratRide != nullptr && ratRide->active) ratRide->AddStage(stage);
}

bool Player::RunRideControls(ni::NiPoint3& move, ni::NiMatrix3& facing) {
  if (cannon != nullptr && cannon->IsMounted()) {
    cannon->Update();
    // The gunner is lit like the level around it.
    if (Light && Level != nullptr) {
      const ni::NiColor colour = StepColourTowards(Light->ambient, TickLength, Level->AmbientColor);
      Light->ambient = Light->diffuse = Light->specular = colour;
      Light->revision++;
    }
  }
  if (walker != nullptr && Level != nullptr && EqualsIgnoreCase(Level->Name, "level1-6")) walker->Activate("ChickenNet");
  if (walker != nullptr && walker->active) {
    walker->Update(move, facing);
    return true;
  }
  return false;
}

}  // namespace zov::game
