#pragma once

namespace zov::game {

// Installs the spawns of the pickup, destructable and debris Defs and the seams through
// which the stage's pickup pass reads pickups and shows the recharge icon. The executable
// that installs them links the characters' library (the pickups give ammo and health).
void InstallPickupHooks();

}  // namespace zov::game
