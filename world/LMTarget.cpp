/*
 * Builds the switched-off lights of one node and unlinks the holder from its manager on
 * destruction.
 */
#include "world/LMTarget.h"

#include "scene/NiLight.h"
#include "scene/NiNode.h"
#include "world/LightManager.h"

namespace zov::game {

LMTarget::LMTarget(ni::NiNode* node, int pointLights, std::int32_t kind) : Kind(kind) {
  // The count must not be negative: the cast would make it a huge size and reserve would throw.
  PointLights.reserve(static_cast<std::size_t>(pointLights));
  for (int i = 0; i < pointLights; ++i) {
    ni::NiPointer<ni::NiPointLight> light = ni::NiNew<ni::NiPointLight>();
    light->on = 0;
    light->AddAffectedNode(node);
    PointLights.push_back(light);
  }
  Directional = ni::NiNew<ni::NiDirectionalLight>();
  Directional->on = 0;
  Directional->AddAffectedNode(node);
}

LMTarget::~LMTarget() {
  if (Manager != nullptr) Manager->Unlink(this);
}

void LMTarget::UpdateWorldBound() { worldBound = {world.translation, 0.0f}; }

}  // namespace zov::game
