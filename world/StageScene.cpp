#include "scene/NiStream.h"
#include "world/LevelAnimations.h"
#include "world/Stage.h"

namespace zov::game {

void Stage::SetupScene(ni::NiStream&, LevelAnimations*) {}

}  // namespace zov::game
