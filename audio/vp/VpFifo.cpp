/*
 * Writes pile up as method and value pairs until ReplayInto passes them on and clears them.
 */
#include "audio/vp/VpFifo.h"

namespace zov::audio::vp {

void VpFifo::Write(std::uint32_t method, std::uint32_t value) { writes_.emplace_back(method, value); }

void VpFifo::ReplayInto(VpPio& target) {
  for (const auto& [method, value] : writes_) target.Write(method, value);
  writes_.clear();
}

}  // namespace zov::audio::vp
