// One recorded change of the synced tree, kept until the sync service has accepted it.
//
// A big home's first sync holds millions of these: the identifier texts (uuid texts, 36
// characters) are kept inside the event rather than each in an allocation of its own, so
// that a list of events is one block of memory to make, move and let go.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ns/Value.h"

class SyncEvent {
 public:
  enum Action : int32_t { UpdateObject = 0, UpdateAux = 1, GroupAdd = 2, GroupRemove = 3 };

  // Stamped now.
  SyncEvent(int32_t action, std::string_view uuid, std::optional<std::string_view> parent = std::nullopt);
  SyncEvent(int32_t action, std::string_view uuid, std::optional<std::string_view> parent, double timestamp);
  // From the plain form [action, timestamp, uuid, parent or ""]; none when the value is
  // not a four-member array.
  static std::optional<SyncEvent> fromInfo(const ns::Value& info);

  // The plain form the cache file keeps.
  ns::Value info() const;
  std::string description() const;
  // "UpdateObject", "UpdateAux", "GroupAdd", "GroupRemove", else "Unknown".
  static const char* actionName(int32_t action);

  int32_t action() const { return action_; }
  double timestamp() const { return timestamp_; }
  std::string uuid() const { return std::string(uuid_.view()); }
  std::optional<std::string> parent_uuid() const {
    return hasParent_ ? std::optional<std::string>(std::string(parent_.view())) : std::nullopt;
  }
  // The same texts without a copy; the parent's is empty when there is none.
  std::string_view uuidView() const { return uuid_.view(); }
  std::string_view parentView() const { return parent_.view(); }
  bool hasParent() const { return hasParent_; }

  // Same action, time, object and parent.
  friend bool operator==(const SyncEvent& a, const SyncEvent& b) {
    return a.action_ == b.action_ && a.timestamp_ == b.timestamp_ && a.hasParent_ == b.hasParent_ &&
           a.uuid_.view() == b.uuid_.view() && a.parent_.view() == b.parent_.view();
  }

 private:
  // A text held in place up to the length of a uuid text, longer ones on the heap.
  class Text {
   public:
    Text() = default;
    explicit Text(std::string_view text) { assign(text); }
    Text(const Text& other) { assign(other.view()); }
    Text(Text&& other) noexcept : size_(other.size_) {
      if (size_ == kLong) {
        long_ = other.long_;
        other.size_ = 0;
      } else {
        std::memcpy(inline_, other.inline_, size_);
      }
    }
    Text& operator=(const Text& other) {
      if (this != &other) {
        release();
        assign(other.view());
      }
      return *this;
    }
    Text& operator=(Text&& other) noexcept {
      if (this != &other) {
        release();
        size_ = other.size_;
        if (size_ == kLong) {
          long_ = other.long_;
          other.size_ = 0;
        } else {
          std::memcpy(inline_, other.inline_, size_);
        }
      }
      return *this;
    }
    ~Text() { release(); }
    std::string_view view() const {
      return size_ == kLong ? std::string_view(*long_) : std::string_view(inline_, size_);
    }

   private:
    static constexpr size_t kInline = 39;
    static constexpr uint8_t kLong = 0xff;
    void assign(std::string_view text) {
      if (text.size() <= kInline) {
        size_ = uint8_t(text.size());
        if (!text.empty()) std::memcpy(inline_, text.data(), text.size());
      } else {
        size_ = kLong;
        long_ = new std::string(text);
      }
    }
    void release() {
      if (size_ == kLong) delete long_;
      size_ = 0;
    }
    union {
      char inline_[kInline];
      std::string* long_;
    };
    uint8_t size_ = 0;
  };

  double timestamp_;
  Text uuid_;
  Text parent_;
  int32_t action_;
  bool hasParent_;
};
