#pragma once
// Which of the script's health volumes a shot from a held weapon may hurt: the Player's shot
// one the Player may damage and not one only the others may; another holder's the other way
// round. The shots name no shooter, so the holder alone decides.
namespace zov::game::test {

struct HeldShotCase {
  const char* what;
  bool playerHolds;
  bool playerMayDamage, othersMayDamage;
  bool hurt;
};

inline constexpr HeldShotCase kHeldShotCases[] = {
    {"the Player's shot, a volume only the Player may damage", true, true, false, true},
    {"the Player's shot, a volume only the others may damage", true, false, true, false},
    {"an NPC's shot, a volume only the Player may damage", false, true, false, false},
    {"an NPC's shot, a volume only the others may damage", false, false, true, true},
};

}  // namespace zov::game::test
