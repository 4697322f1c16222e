#include "characters/MasterPropertyAccumulator.h"

namespace zov::game {

bool MasterPropertyAccumulator::StartAccumulating(ni::NiCamera* cam) {
  if (camera != nullptr) return false;
  camera = cam;
  return true;
}
void MasterPropertyAccumulator::FinishAccumulating() { camera = nullptr; }
bool MasterPropertyAccumulator::RegisterObject(ni::NiGeometry*) { return false; }

}  // namespace zov::game
