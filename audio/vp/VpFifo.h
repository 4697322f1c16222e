#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "audio/vp/VpPio.h"

namespace zov::audio::vp {

// Queues method writes so that one thread can issue them and another apply them later,
// in the same order.
class VpFifo : public VpPio {
 public:
  void Write(std::uint32_t method, std::uint32_t value) override;
  // Hands every queued write to `target` in issue order, then empties the queue. The
  // queue keeps its capacity, so a steady stream of writes stops allocating.
  void ReplayInto(VpPio& target);
  bool Empty() const { return writes_.empty(); }
  std::size_t Size() const { return writes_.size(); }

 private:
  std::vector<std::pair<std::uint32_t, std::uint32_t>> writes_;
};

}  // namespace zov::audio::vp
