#pragma once
#include <cstddef>
#include <type_traits>

#include "scene/NiRefObject.h"

namespace zov::ni {

// An uncounted reference that reads as null once its object is gone. For links that
// must not keep their object alive (a controller's target holds the controller) but
// may outlive it, as a file's links into objects its user did not keep do.
template <class T>
class NiWeakPointer {
 public:
  NiWeakPointer() = default;
  NiWeakPointer(std::nullptr_t) {}
  NiWeakPointer(T* object) { Reset(object); }
  NiWeakPointer(const NiWeakPointer& other) : object_(other.object_), block_(other.block_) {
    if (block_) ++block_->weakCount;
  }
  NiWeakPointer& operator=(const NiWeakPointer& other) {
    if (this != &other) {
      if (other.block_) ++other.block_->weakCount;
      Release();
      object_ = other.object_;
      block_ = other.block_;
    }
    return *this;
  }
  NiWeakPointer& operator=(T* object) {
    Reset(object);
    return *this;
  }
  NiWeakPointer& operator=(std::nullptr_t) {
    Release();
    return *this;
  }
  ~NiWeakPointer() { Release(); }

  T* Get() const { return block_ && block_->object ? object_ : nullptr; }
  operator T*() const { return Get(); }
  T* operator->() const { return Get(); }

 private:
  void Reset(T* object) {
    NiRefObject::WeakBlock* block = object ? static_cast<NiRefObject*>(object)->AcquireWeakBlock() : nullptr;
    Release();
    object_ = object;
    block_ = block;
  }
  void Release() {
    if (block_) NiRefObject::ReleaseWeakBlock(block_);
    object_ = nullptr;
    block_ = nullptr;
  }

  T* object_ = nullptr;
  NiRefObject::WeakBlock* block_ = nullptr;
};

}  // namespace zov::ni
