// The map view's sprites by name, at most a fixed number of them. Every look-up marks a
// sprite as just used; storing one more than the capacity lets the least recently used
// go. Names carry the colours users pick, so an unbounded cache would keep a texture for
// every colour ever chosen.
//
// The cache only holds pointers: what leaves it is handed back to the owner, which frees
// it. Thread safety: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sprite_t;

class SpriteCache {
 public:
  static constexpr size_t kDefaultCapacity = 256;

  explicit SpriteCache(size_t capacity = kDefaultCapacity) : capacity_(capacity > 0 ? capacity : 1) {}
  SpriteCache(const SpriteCache&) = delete;
  SpriteCache& operator=(const SpriteCache&) = delete;

  // The sprite stored under the name, now the most recently used; null when none.
  sprite_t* find(std::string_view name);
  // Stores the sprite under the name as the most recently used and returns what left:
  // a different sprite stored under that name before, and the least recently used ones
  // beyond the capacity (each of those counted as an eviction). A null sprite changes
  // nothing.
  std::vector<sprite_t*> insert(std::string_view name, sprite_t* sprite);
  // Empties the cache and returns every sprite it held.
  std::vector<sprite_t*> takeAll();

  size_t size() const { return order_.size(); }
  size_t capacity() const { return capacity_; }
  // Sprites let go for want of room since the cache was made.
  uint64_t evictions() const { return evictions_; }

  // Each stored sprite, most recently used first.
  template <typename Fn>
  void forEach(Fn&& fn) const {
    for (const auto& [name, sprite] : order_) fn(sprite);
  }

 private:
  using Entry = std::pair<std::string, sprite_t*>;
  std::list<Entry> order_;  // most recently used first
  std::map<std::string, std::list<Entry>::iterator, std::less<>> index_;
  size_t capacity_;
  uint64_t evictions_ = 0;
};
