// The notification centre: named notifications posted by one part of the application and
// delivered to the blocks that other parts registered for that name.
//
// A post calls, synchronously on the posting thread and in registration order, every
// observer registered for the notification's name (or for all names, with an empty
// name) and for its object (or for any object, with a null object). Observers added
// during a post wait for the next post; an observer removed during a post, by itself
// or by another, is not called afterwards.
//
// Thread safety: observers may be added, removed and posted to from any thread. A
// removal from another thread does not wait for a call of that observer that has
// already started.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/ns/Value.h"

namespace ns {

// What a notification is about: nothing, a shared object (a monitor, a dataset), a plain
// pointer value that the poster keeps alive for the post only, or a text (a key).
// Identity decides whether an observer's object matches: the same address for objects
// and pointers, equal text for texts.
class NotificationObject {
 public:
  NotificationObject() = default;
  NotificationObject(std::nullptr_t) {}
  template <class T>
  NotificationObject(std::shared_ptr<T> object)  // NOLINT(google-explicit-constructor)
      : shared_(std::const_pointer_cast<std::remove_cv_t<T>>(std::move(object))), type_(&typeid(std::remove_cv_t<T>)) {
    if (!shared_) type_ = nullptr;
    address_ = shared_.get();
  }
  NotificationObject(std::string text) : text_(std::move(text)), isText_(true) {}
  NotificationObject(const char* text) : text_(text ? text : ""), isText_(text != nullptr) {}

  // A pointer value, not owned.
  template <class T>
  static NotificationObject pointer(T* object) {
    NotificationObject result;
    if (object) {
      result.address_ = static_cast<const void*>(object);
      result.type_ = &typeid(std::remove_cv_t<T>);
    }
    return result;
  }

  bool isNull() const { return !address_ && !isText_; }
  // The object when it was posted as a shared_ptr of exactly T, else null.
  template <class T>
  std::shared_ptr<T> shared() const {
    if (!shared_ || *type_ != typeid(std::remove_cv_t<T>)) return nullptr;
    return std::static_pointer_cast<T>(shared_);
  }
  // The address when the object was given as a T (shared or as a pointer value), else null.
  template <class T>
  T* pointer() const {
    if (!address_ || *type_ != typeid(std::remove_cv_t<T>)) return nullptr;
    return static_cast<T*>(const_cast<void*>(address_));
  }
  // The text, when the object is one.
  const std::string* text() const { return isText_ ? &text_ : nullptr; }

  bool operator==(const NotificationObject& other) const {
    if (isText_ || other.isText_) return isText_ == other.isText_ && text_ == other.text_;
    return address_ == other.address_;
  }

 private:
  std::shared_ptr<void> shared_;
  const void* address_ = nullptr;
  const std::type_info* type_ = nullptr;
  std::string text_;
  bool isText_ = false;
};

struct Notification {
  std::string name;
  NotificationObject object;
  // A dictionary, or null when the poster gave none.
  Value userInfo;
};

class NotificationCenter {
 public:
  using Block = std::function<void(const Notification&)>;
  using Token = uint64_t;

  static NotificationCenter& defaultCenter();

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // Registers block for notifications named name (all when empty) about object (any
  // when null). The token removes it again; tokens are never reused.
  Token addObserver(const std::string& name, const NotificationObject& object, Block block);
  // Removing an unknown or already removed token does nothing.
  void removeObserver(Token token);

  void post(const std::string& name, const NotificationObject& object = {}, const Value& userInfo = {});
  void post(const Notification& notification);

 private:
  struct Observer;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Observer>> observers_;
  Token nextToken_ = 1;
};

}  // namespace ns
