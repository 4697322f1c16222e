#pragma once
#include <cstdint>

namespace zov::ni {

template <class T>
class NiPointer;

// Root of every reference-counted scene class. A new object has a count of 0 and lives
// while some NiPointer holds it; the last release deletes it through the virtual
// destructor. Only NiPointer moves the count, and the destructor is protected, so an
// object can neither be deleted by hand nor live on the stack.
class NiRefObject {
 public:
  NiRefObject(const NiRefObject&) = delete;
  NiRefObject& operator=(const NiRefObject&) = delete;

  std::uint32_t GetRefCount() const { return refCount_; }

 protected:
  NiRefObject() = default;
  virtual ~NiRefObject();

 private:
  template <class T>
  friend class NiPointer;

  template <class T>
  friend class NiWeakPointer;

  void IncRefCount() { ++refCount_; }
  void DecRefCount() {
    if (--refCount_ == 0) delete this;
  }

  // Shared by the object and its weak references; it outlives whichever goes last, and
  // the object clears it when it dies.
  struct WeakBlock {
    NiRefObject* object;
    std::uint32_t weakCount;
  };
  WeakBlock* AcquireWeakBlock();
  static void ReleaseWeakBlock(WeakBlock* block);

  // Plain, not atomic: scene objects live on the game thread only.
  std::uint32_t refCount_ = 0;
  WeakBlock* weak_ = nullptr;  // made by the first weak reference
};

}  // namespace zov::ni
