// Intrusive reference counting for the engine's shared objects (user objects, map data,
// providers, filters, metadata sets).
//
// A new object starts with a count of 0; the first RefPtr that takes it adds the first
// reference, and releasing the last reference deletes it through its virtual destructor.
// base::RefCounted counts with plain increments and must only be used by one thread at
// a time; base::RefCountedThreadSafe counts atomically and may be shared across threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <utility>

namespace base {

template <class T, typename Count = int>
class RefCounted {
 public:
  void AddRef() const { ++ref_count_; }
  void Release() const {
    if (--ref_count_ == 0) delete this;
  }
  Count RefCount() const { return ref_count_; }

 protected:
  RefCounted() = default;
  // A copy is a new object: it starts unreferenced.
  RefCounted(const RefCounted&) : ref_count_(0) {}
  RefCounted& operator=(const RefCounted&) { return *this; }
  virtual ~RefCounted() = default;

 private:
  mutable Count ref_count_ = 0;
};

template <class T, typename Count = int>
class RefCountedThreadSafe {
 public:
  void AddRef() const { ref_count_.fetch_add(1, std::memory_order_relaxed); }
  void Release() const {
    if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  Count RefCount() const { return ref_count_.load(std::memory_order_relaxed); }

 protected:
  RefCountedThreadSafe() = default;
  RefCountedThreadSafe(const RefCountedThreadSafe&) : ref_count_(0) {}
  RefCountedThreadSafe& operator=(const RefCountedThreadSafe&) { return *this; }
  virtual ~RefCountedThreadSafe() = default;

 private:
  mutable std::atomic<Count> ref_count_{0};
};

}  // namespace base

// How RefPtr adds and releases references: through the object's own AddRef/Release.
struct RefCountedPtrInfo {
  template <class T>
  static void AddRef(T* object) {
    object->AddRef();
  }
  template <class T>
  static void Release(T* object) {
    object->Release();
  }
};

template <class T, class Info = RefCountedPtrInfo>
class RefPtr {
 public:
  using element_type = T;

  RefPtr() = default;
  RefPtr(std::nullptr_t) {}
  RefPtr(T* object) : ptr_(object) {
    if (ptr_) Info::AddRef(ptr_);
  }
  RefPtr(const RefPtr& other) : RefPtr(other.ptr_) {}
  RefPtr(RefPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  RefPtr(const RefPtr<U, Info>& other) : RefPtr(other.get()) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  RefPtr(RefPtr<U, Info>&& other) noexcept : ptr_(other.release()) {}
  ~RefPtr() {
    if (ptr_) Info::Release(ptr_);
  }

  RefPtr& operator=(RefPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  void reset(T* object = nullptr) { *this = RefPtr(object); }
  // Gives up the reference without releasing it; the caller now owns it.
  [[nodiscard]] T* release() { return std::exchange(ptr_, nullptr); }
  void swap(RefPtr& other) noexcept { std::swap(ptr_, other.ptr_); }

  template <class U>
  bool operator==(const RefPtr<U, Info>& other) const {
    return ptr_ == other.get();
  }
  bool operator==(const T* other) const { return ptr_ == other; }
  bool operator==(std::nullptr_t) const { return ptr_ == nullptr; }
  template <class U>
  bool operator<(const RefPtr<U, Info>& other) const {
    return std::less<const void*>()(ptr_, other.get());
  }

 private:
  T* ptr_ = nullptr;
};

template <class T, class Info>
struct std::hash<RefPtr<T, Info>> {
  size_t operator()(const RefPtr<T, Info>& p) const { return std::hash<T*>()(p.get()); }
};
