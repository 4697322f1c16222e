/*
 * Unlinks a light source from its manager on destruction.
 */
#include "world/LMSource.h"

#include "world/LightManager.h"

namespace zov::game {

LMSource::~LMSource() {
  if (Manager != nullptr) Manager->Unlink(this);
}

}  // namespace zov::game
