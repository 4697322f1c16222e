/*
 * Registering a shape draws it on the spot instead of queuing it, so ending the pass only forgets
 * the camera. The camera set at the start supplies the renderer, so nothing is drawn outside a
 * started pass.
 */
#include "characters/MasterPropertyAccumulator.h"

#include <utility>

#include "base/ReportNotPorted.h"
#include "scene/NiCamera.h"
#include "scene/NiGeometry.h"
#include "scene/NiPropertyState.h"
#include "scene/NiRenderer.h"

namespace zov::game {

bool MasterPropertyAccumulator::StartAccumulating(ni::NiCamera* cam) {
  if (camera != nullptr) return false;
  camera = cam;
  return true;
}

void MasterPropertyAccumulator::FinishAccumulating() { camera = nullptr; }

bool MasterPropertyAccumulator::RegisterObject(ni::NiGeometry* geometry) {
  if (camera == nullptr || camera->renderer == nullptr) return false;
  ni::NiRenderer* renderer = camera->renderer;
  ni::NiPropertyState* state = geometry->propertyState.Get();
  // Swaps the masters into the shape's state and, called again, back out.
  auto swap = [&] {
    if (state == nullptr) return;
    // Keep the masters non-null and at most one per slot. Both passes run in the same order, so
    // two sharing a slot would leave the shape with a master instead of its own property.
    for (ni::NiPointer<ni::NiProperty>& master : properties) {
      const std::uint32_t slot = master->GetTypeIndex();
      if (slot < ni::NiPropertyState::kSlotCount) std::swap(master, state->properties[slot]);
    }
  };
  swap();
  renderer->SetSorter(nullptr);
  if (dynamic_cast<ni::NiTriShape*>(geometry) != nullptr) {
    renderer->RenderShape(geometry);
  } else {
    ReportNotPorted("MasterPropertyAccumulator: the display of a geometry class other than NiTriShape");
  }
  renderer->SetSorter(this);
  swap();
  return true;
}

}  // namespace zov::game
