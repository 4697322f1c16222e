#pragma once
#include <cstddef>
#include <type_traits>
#include <utility>

namespace zov::ni {

// A counted reference to a NiRefObject. Assigning takes the new object before it
// releases the old one, so assigning the object already held is harmless.
template <class T>
class NiPointer {
 public:
  NiPointer() = default;
  NiPointer(std::nullptr_t) {}
  NiPointer(T* object) : object_(object) { Take(object_); }
  NiPointer(const NiPointer& other) : object_(other.object_) { Take(object_); }
  NiPointer(NiPointer&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  NiPointer(const NiPointer<U>& other) : object_(other.Get()) {
    Take(object_);
  }
  ~NiPointer() { Drop(object_); }

  NiPointer& operator=(T* object) {
    T* old = object_;
    Take(object);
    object_ = object;
    Drop(old);
    return *this;
  }
  NiPointer& operator=(const NiPointer& other) { return *this = other.object_; }
  NiPointer& operator=(NiPointer&& other) noexcept {
    if (this != &other) {
      T* old = object_;
      object_ = std::exchange(other.object_, nullptr);
      Drop(old);
    }
    return *this;
  }
  NiPointer& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

  friend bool operator==(const NiPointer& a, const NiPointer& b) { return a.object_ == b.object_; }
  friend bool operator==(const NiPointer& a, const T* b) { return a.object_ == b; }
  friend bool operator==(const NiPointer& a, std::nullptr_t) { return a.object_ == nullptr; }

 private:
  static void Take(T* object) {
    if (object) object->IncRefCount();
  }
  static void Drop(T* object) {
    if (object) object->DecRefCount();
  }

  T* object_ = nullptr;
};

// Creates a scene object and hands back the first counted reference to it, so a new
// object is never left uncounted.
template <class T, class... Args>
NiPointer<T> NiNew(Args&&... args) {
  return NiPointer<T>(new T(std::forward<Args>(args)...));
}

}  // namespace zov::ni
