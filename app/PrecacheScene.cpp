/*
 * Walks a scene tree depth first and hands each geometry it reaches to the renderer, passing the
 * flag down unchanged.
 */
#include "app/PrecacheScene.h"

#include "scene/NiGeometry.h"
#include "scene/NiNode.h"
#include "scene/NiOutline.h"
#include "scene/NiRenderer.h"
#include "scene/NiSkinInstance.h"

namespace zov::game::app {

void PrecacheScene(ni::NiRenderer* renderer, ni::NiAVObject* object, bool flag) {
  // Child slots may be empty, so null ends the recursion here. Testing for outlines first also
  // skips whatever hangs below one.
  if (renderer == nullptr || object == nullptr || dynamic_cast<ni::NiOutline*>(object) != nullptr) return;
  if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
    for (std::uint32_t i = 0; i < node->GetArrayCount(); ++i) PrecacheScene(renderer, node->GetAt(i), flag);
  } else if (auto* geometry = dynamic_cast<ni::NiGeometry*>(object)) {
    const bool skinned = geometry->skinInstance && geometry->skinInstance->skinData;
    renderer->PrecacheGeometry(geometry, skinned ? false : flag);
  }
}

}  // namespace zov::game::app
