#pragma once
#include "world/DefLibrary.h"

namespace zov::game {

class LevelData;

// Results of CreateEffectDef.
enum EffectDefResult : int {
  kEffectDefMade = 0,
  kEffectDefMissingNode = 1,  // a template row's node is not in the Effects scene
  kEffectDefUnknownName = 2,  // not one of the 101 effect names (compared exactly)
  kEffectDefNoRecipe = 3,     // a known name without a recipe
};

// Builds the definitions of one effect name from its hard-coded recipe, its emitter preset
// row or its scene-template row, and appends them to the level's definitions. Nothing is
// appended unless the result is 0.
int CreateEffectDef(const char* name, LevelData* level, DefLibrary::DefList& defs);

}  // namespace zov::game
