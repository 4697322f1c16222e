#pragma once

namespace zov::platform::d3d11 {

// Owning pointer to a reference-counted layer object: releases what it holds when reset or
// destroyed and takes a reference when copied.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(T* p) : p_(p) {  // takes a new reference
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  ~ComPtr() { Reset(); }
  ComPtr& operator=(const ComPtr& other) {
    ComPtr copy(other);
    Swap(copy);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr moved(static_cast<ComPtr&&>(other));
    Swap(moved);
    return *this;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For creation functions that hand out a new reference.
  T** GetAddressOf() { return &p_; }
  T** ReleaseAndGetAddressOf() {
    Reset();
    return &p_;
  }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  // Hands the reference to the caller.
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  void Swap(ComPtr& other) {
    T* p = p_;
    p_ = other.p_;
    other.p_ = p;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace zov::platform::d3d11
