/*
 * Keeps returned indices on a stack beside a rising counter. Return checks nothing, so callers
 * must hand back each taken index once, or two effects could share it.
 */
#include "scene/NiEffectIndexPool.h"

#include "base/Fatal.h"

namespace zov::ni {

std::uint32_t NiEffectIndexPool::Take() {
  if (!free_.empty()) {
    const std::uint32_t index = free_.back();
    free_.pop_back();
    return index;
  }
  if (next_ > kMaxIndex) zov::Fatal("more than %u dynamic effects are alive", kMaxIndex);
  return next_++;
}

void NiEffectIndexPool::Return(std::uint32_t index) {
  free_.push_back(static_cast<std::uint16_t>(index));
}

NiEffectIndexPool& NiEffectIndexPool::Get() {
  static NiEffectIndexPool pool;
  return pool;
}

}  // namespace zov::ni
