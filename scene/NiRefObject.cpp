#include "scene/NiRefObject.h"

namespace zov::ni {

NiRefObject::~NiRefObject() {
  if (!weak_) return;
  weak_->object = nullptr;
  if (weak_->weakCount == 0) delete weak_;
}

NiRefObject::WeakBlock* NiRefObject::AcquireWeakBlock() {
  if (!weak_) weak_ = new WeakBlock{this, 0};
  ++weak_->weakCount;
  return weak_;
}

void NiRefObject::ReleaseWeakBlock(WeakBlock* block) {
  if (--block->weakCount == 0 && !block->object) delete block;
}

}  // namespace zov::ni
