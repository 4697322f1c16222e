#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiMath.h"

namespace zov::ni {

class NiAVObject;
class NiCamera;
class NiRenderer;

// The state of one cull traversal: the planes to test against (the camera's six, then
// the portal planes of the current walk) and which of them are already known to hold
// the current object wholly inside.
class NiCullContext {
 public:
  // The plane mask's width: no more planes than this are ever in the list.
  static constexpr std::size_t kMaxPlanes = 128;

  explicit NiCullContext(NiCamera* camera);

  // Visits one object: application-culled objects count a culled frame; otherwise the
  // object is tested against the planes still in doubt and, when not outside, visited.
  void Process(NiAVObject* object);

  bool IsMasked(std::size_t plane) const { return (mask_[plane >> 6] >> (plane & 63)) & 1; }
  void SetMasked(std::size_t plane, bool masked) {
    const std::uint64_t bit = std::uint64_t{1} << (plane & 63);
    mask_[plane >> 6] = masked ? mask_[plane >> 6] | bit : mask_[plane >> 6] & ~bit;
  }

  NiCamera* camera;
  std::vector<const NiPlane*> planes;
  std::int32_t activeCount = 6;  // planes not masked
  NiRenderer* renderer = nullptr;

 private:
  std::uint64_t mask_[2] = {};
};

}  // namespace zov::ni
