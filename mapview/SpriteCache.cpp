/*
 * A list ordered by recency owns the names, and an index maps each name to its list node; look-ups
 * and stores move a node to the front, evictions take from the back.
 */
#include "mapview/SpriteCache.h"

sprite_t* SpriteCache::find(std::string_view name) {
  auto it = index_.find(name);
  if (it == index_.end()) return nullptr;
  // Splicing relinks the node in place, so the iterator held by the index stays valid.
  order_.splice(order_.begin(), order_, it->second);
  return it->second->second;
}

std::vector<sprite_t*> SpriteCache::insert(std::string_view name, sprite_t* sprite) {
  std::vector<sprite_t*> gone;
  if (!sprite) return gone;
  if (auto it = index_.find(name); it != index_.end()) {
    order_.splice(order_.begin(), order_, it->second);
    if (it->second->second != sprite) gone.push_back(it->second->second);
    it->second->second = sprite;
    return gone;
  }
  order_.emplace_front(std::string(name), sprite);
  index_.emplace(order_.front().first, order_.begin());
  while (order_.size() > capacity_) {
    gone.push_back(order_.back().second);
    // The index entry goes first, because its key is read from the node that pop_back destroys.
    index_.erase(order_.back().first);
    order_.pop_back();
    ++evictions_;
  }
  return gone;
}

std::vector<sprite_t*> SpriteCache::takeAll() {
  std::vector<sprite_t*> all;
  all.reserve(order_.size());
  for (const auto& [name, sprite] : order_) all.push_back(sprite);
  order_.clear();
  index_.clear();
  return all;
}
