#include "characters/PhysicController.h"

#include <cfloat>

#include "characters/Character.h"
#include "world/DefScene.h"

namespace zov::game {

PhysicController::PhysicController(Character* owner) : character(owner) {
  flags = 4;  // clamp, not active
  frequency = 1.0f;
  phase = 0.0f;
  beginTime = FLT_MAX;
  endTime = -FLT_MAX;
  firstUpdateTime = lastUpdateTime = currentTime = -FLT_MAX;
  // Its time range is empty, so its scaled time never changes: with a time of its own every
  // update after the first would be skipped and the bone pinned only once.
  computesOwnTime = false;
}

PhysicController::~PhysicController() = default;

void PhysicController::Update(float time) {
  if (character == nullptr || SkipUpdate(time) || !IsActive()) return;
  if (rootNode == nullptr) return;
  ni::NiPoint3& t = rootNode->local.translation;
  t = {restTranslation.x, keepVertical ? t.y : restTranslation.y, restTranslation.z};
}

void PhysicController::SetRootNode(const char* name) {
  rootNode = character != nullptr ? FindObjectByName(character->Node.Get(), name) : nullptr;
  restTranslation = rootNode != nullptr ? rootNode->local.translation : ni::NiPoint3();
}

}  // namespace zov::game
