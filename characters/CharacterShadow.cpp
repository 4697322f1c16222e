// The player's projected shadow.
#include "characters/Character.h"
#include "characters/MasterPropertyAccumulator.h"
#include "scene/NiCamera.h"
#include "scene/NiRenderedTexture.h"

namespace zov::game {

void Character::InitShadow() {}
void Character::RenderShadow(bool enabled) { (void)enabled; }

}  // namespace zov::game
