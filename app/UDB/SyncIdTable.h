// A table keyed by object identifiers for the sync's passes over a whole home: one block
// of slots, no allocation per entry, so that a million entries are made, looked up and
// let go without the allocator's per-entry work on the main thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/UUID.h"

namespace syncid {

// A membership: the member's identifier, then its group's.
struct Pair {
  UUID member;
  UUID group;
  friend bool operator==(const Pair&, const Pair&) = default;
};

inline uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}
inline uint64_t Hash(const UUID& id) {
  uint64_t a, b;
  std::memcpy(&a, id.bytes.data(), 8);
  std::memcpy(&b, id.bytes.data() + 8, 8);
  return Mix(a ^ Mix(b));
}
inline uint64_t Hash(const Pair& pair) { return Mix(Hash(pair.member) ^ (Hash(pair.group) * 0x9e3779b97f4a7c15ull)); }

// The identifier an event's text names; none for a text that is not one.
inline std::optional<UUID> Parse(std::string_view text) {
  if (text.size() < 32) return std::nullopt;
  try {
    return UUID::Parse(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Open addressing, at most half full. Entries are never removed one by one.
template <typename Key, typename Value>
class Table {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void reserve(size_t count) {
    if (count * 2 > slots_.size()) grow(count * 2);
  }
  // Keeps the first value given for a key; true when the key is new.
  bool insert(const Key& key, Value value) {
    if ((size_ + 1) * 2 > slots_.size()) grow(std::max<size_t>(64, slots_.size() * 2));
    Slot& slot = find(key);
    if (slot.used) return false;
    slot.used = true;
    slot.key = key;
    slot.value = std::move(value);
    ++size_;
    return true;
  }
  const Value* lookup(const Key& key) const {
    if (slots_.empty()) return nullptr;
    const Slot& slot = const_cast<Table*>(this)->find(key);
    return slot.used ? &slot.value : nullptr;
  }
  Value* lookup(const Key& key) {
    if (slots_.empty()) return nullptr;
    Slot& slot = find(key);
    return slot.used ? &slot.value : nullptr;
  }
  bool contains(const Key& key) const { return lookup(key) != nullptr; }

 private:
  struct Slot {
    Key key{};
    Value value{};
    bool used = false;
  };
  Slot& find(const Key& key) {
    const size_t mask = slots_.size() - 1;
    for (size_t at = size_t(Hash(key)) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (!slot.used || slot.key == key) return slot;
    }
  }
  void grow(size_t atLeast) {
    size_t capacity = 64;
    while (capacity < atLeast) capacity *= 2;
    std::vector<Slot> old(capacity);
    std::swap(old, slots_);
    for (Slot& slot : old) {
      if (!slot.used) continue;
      Slot& into = find(slot.key);
      into = std::move(slot);
    }
  }
  std::vector<Slot> slots_;
  size_t size_ = 0;
};

}  // namespace syncid
