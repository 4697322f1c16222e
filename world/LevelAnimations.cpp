#include "world/LevelAnimations.h"

namespace zov::game {

// The animation sets come with the level animation code; until then a level has none.
void LevelAnimations::UnbindStage(Stage*) {}

void LevelAnimations::Clear() {}

}  // namespace zov::game
