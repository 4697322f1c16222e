#pragma once

namespace zov::ni {

class NiCamera;
class NiGeometry;

// A renderer's sorter: it may take geometry offered during one camera's cull visit and
// draw it later, when the accumulation finishes.
class NiAccumulator {
 public:
  NiAccumulator() = default;
  NiAccumulator(const NiAccumulator&) = delete;
  NiAccumulator& operator=(const NiAccumulator&) = delete;
  virtual ~NiAccumulator() = default;

  // False when already accumulating for a camera.
  virtual bool StartAccumulating(NiCamera* camera) = 0;
  // Draws what was taken and returns to idle.
  virtual void FinishAccumulating() = 0;
  // True when the geometry was taken; the caller must not draw it now.
  virtual bool RegisterObject(NiGeometry* geometry) = 0;
};

}  // namespace zov::ni
