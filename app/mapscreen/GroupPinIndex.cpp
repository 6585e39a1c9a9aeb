/*
 * Answers which pins and listings of a group lie in a view without looking at every child.
 * BuildSome reads the children in slices into four grids of hashed cells and a separate list of
 * paths; Sync then follows changes of the child list by patching the stretch that differs, or
 * starts over. Queries read one grid, test the exact locations and sort by order keys. A caller
 * must get true from Sync or Usable before relying on a query, and go on calling BuildSome after a
 * restart.
 */
#include "app/mapscreen/GroupPinIndex.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/mapscreen/DisplayCache.h"
#include "base/WorldCoordinates.h"

namespace {

// From the finest grid to the coarsest: cells of 2^14 world units (some 30 points at
// zoom 15) up to cells of 2^26 (64 across the world).
constexpr std::array<int, 4> kCellShift{14, 18, 22, 26};
// A query reads the finest grid that covers the view with at most this many cells.
constexpr uint64_t kMostCells = 4096;
// Room between the keys of neighbouring children for what is inserted between them.
constexpr uint64_t kKeyGap = uint64_t(1) << 24;
// A stretch of changed children longer than this is read again with the whole group,
// a slice at a time, rather than in one turn.
constexpr size_t kLongestStretch = 16384;

constexpr int64_t kWorldUnits = int64_t(1) << 32;

// Objects of these kinds have one location and go into the grids; path kinds go into paths_
// instead.
bool IsPointKind(int32_t kind) { return kind == UK_PIN || kind == UK_LISTING; }

using CellRange = std::pair<uint32_t, uint32_t>;  // first and last cell, inclusive

// The cells along one axis that hold every location whose centre lies in [min, max] or
// one world to either side of it, as WrappedPointInBounds tests; a cell more at each end
// than rounding needs.
std::vector<CellRange> AxisCells(double min, double max, int shift) {
  const uint32_t lastCell = uint32_t((kWorldUnits - 1) >> shift);
  std::vector<CellRange> ranges;
  // Such a view covers the whole axis; leaving here also keeps infinities out of the integer casts
  // below.
  if (!std::isfinite(min) || !std::isfinite(max) || max - min >= kWorldSize) return {{0, lastCell}};
  for (double offset : {-kWorldSize, 0.0, kWorldSize}) {
    // A location p is tested at p + 0.5, hence the 0.5 taken off. For a view from -1000 to 1000 on
    // the finest grid, offset 0 gives cell 0 and offset one world gives the last cell, 262143,
    // while the third copy lies wholly below 0 and is skipped.
    const double from = std::floor(min + offset - 0.5) - 1, to = std::ceil(max + offset - 0.5) + 1;
    if (to < 0 || from > double(kWorldUnits - 1)) continue;
    const int64_t lo = std::max<int64_t>(0, int64_t(std::max(from, 0.0)));
    const int64_t hi = std::min<int64_t>(kWorldUnits - 1, int64_t(std::min(to, double(kWorldUnits - 1))));
    if (lo <= hi) ranges.emplace_back(uint32_t(lo >> shift), uint32_t(hi >> shift));
  }
  // Overlapping or touching ranges are joined, because a cell present in two of them would be read
  // twice and its objects returned twice.
  std::sort(ranges.begin(), ranges.end());
  std::vector<CellRange> merged;
  for (const CellRange& range : ranges) {
    if (!merged.empty() && range.first <= merged.back().second + 1)
      merged.back().second = std::max(merged.back().second, range.second);
    else
      merged.push_back(range);
  }
  return merged;
}

uint64_t CellCount(const std::vector<CellRange>& ranges) {
  uint64_t count = 0;
  for (const CellRange& range : ranges) count += uint64_t(range.second - range.first) + 1;
  return count;
}

}  // namespace

GroupPinIndex::GroupPinIndex(UserGroup* group) : group_(group) { Restart(); }

uint64_t GroupPinIndex::CellKey(Vec2Ci at, size_t level) {
  const int shift = kCellShift[level];
  // The column goes in the high half and the row in the low half: on the finest grid (40000,
  // 20000) lies in column 2, row 1. PointsInBounds takes keys apart the same way.
  return (uint64_t(at.x >> shift) << 32) | uint64_t(at.y >> shift);
}

void GroupPinIndex::Restart() {
  snapshot_.clear();
  orders_.clear();
  entries_.clear();
  for (auto& level : cells_) level.clear();
  paths_.clear();
  duplicates_ = 0;
  built_ = false;
  changed_ = false;
  refreshAt_ = 0;
  // Remembered so that BuildSome notices when the list changes length between two slices.
  buildCount_ = group_ ? group_->children().size() : 0;
}

bool GroupPinIndex::BuildSome(size_t budget) {
  if (built_) return true;
  if (!group_) return false;
  const std::vector<RefPtr<UserObject>>& children = group_->children();
  // Places already read would no longer be the children's: read them again.
  if (children.size() != buildCount_) Restart();
  // At least one child is read per call, so a budget of 0 still makes progress.
  const size_t end = std::min(children.size(), snapshot_.size() + std::max<size_t>(budget, 1));
  snapshot_.reserve(children.size());
  orders_.reserve(children.size());
  for (size_t i = snapshot_.size(); i < end; ++i) {
    // Starting at one gap rather than 0 leaves room for keys in front of the first child.
    const uint64_t order = uint64_t(i + 1) * kKeyGap;
    snapshot_.push_back(children[i]);
    orders_.push_back(order);
    Enter(children[i].get(), order);
  }
  built_ = snapshot_.size() == children.size();
  return built_;
}

bool GroupPinIndex::Usable() const {
  // One entry holds one order key, so a child listed twice cannot be returned at both places; the
  // index then declares itself unusable.
  return built_ && duplicates_ == 0 && group_ && group_->children().size() == snapshot_.size();
}

bool GroupPinIndex::Resync() {
  if (!built_ || !group_) return false;
  const std::vector<RefPtr<UserObject>>& children = group_->children();
  const size_t n = children.size(), m = snapshot_.size();
  size_t prefix = 0;
  while (prefix < n && prefix < m && children[prefix].get() == snapshot_[prefix].get()) ++prefix;
  size_t suffix = 0;
  // Bounded by what the prefix left over, so the two never overlap: going from A, A to A, the
  // prefix takes one and the suffix none, which leaves one removal.
  while (suffix < n - prefix && suffix < m - prefix &&
         children[n - 1 - suffix].get() == snapshot_[m - 1 - suffix].get())
    ++suffix;
  const size_t oldEnd = m - suffix, newEnd = n - suffix;
  const size_t removed = oldEnd - prefix, added = newEnd - prefix;
  if (removed == 0 && added == 0) return true;
  if (removed + added > kLongestStretch) return false;

  const uint64_t low = prefix ? orders_[prefix - 1] : 0;
  // After an append there is no following key, so the new children get full gaps.
  const uint64_t high = suffix ? orders_[oldEnd] : low + uint64_t(added + 1) * kKeyGap;
  // Replacing B in A, B, C leaves low at one gap and high at three; with one child added the step
  // is one gap and the new key is two. Repeated inserts at one spot halve the room each time, and
  // once the step reaches 0 only a full rebuild can hand out new keys.
  const uint64_t step = (high - low) / (added + 1);
  if (step == 0) return false;

  // All leave before any enter: a child that only moved within the stretch would otherwise count
  // as a duplicate and keep its old key. The snapshot's references keep removed objects alive
  // until the erase below.
  for (size_t i = prefix; i < oldEnd; ++i) Leave(snapshot_[i].get());
  std::vector<uint64_t> orders(added);
  for (size_t j = 0; j < added; ++j) {
    orders[j] = low + step * (j + 1);
    Enter(children[prefix + j].get(), orders[j]);
  }
  snapshot_.erase(snapshot_.begin() + std::ptrdiff_t(prefix), snapshot_.begin() + std::ptrdiff_t(oldEnd));
  snapshot_.insert(snapshot_.begin() + std::ptrdiff_t(prefix), children.begin() + std::ptrdiff_t(prefix),
                   children.begin() + std::ptrdiff_t(newEnd));
  orders_.erase(orders_.begin() + std::ptrdiff_t(prefix), orders_.begin() + std::ptrdiff_t(oldEnd));
  orders_.insert(orders_.begin() + std::ptrdiff_t(prefix), orders.begin(), orders.end());
  return true;
}

bool GroupPinIndex::Sync() {
  if (!built_ || !group_) return false;
  // Besides what notifications said, the ends and the count: a list emptied and filled
  // again shows there at once, at the cost of two comparisons.
  const std::vector<RefPtr<UserObject>>& children = group_->children();
  // The sizes are compared first, so front and back are read only when both lists have elements. A
  // swap in the middle goes unseen here unless changed_ is set.
  const bool differs =
      children.size() != snapshot_.size() || (!children.empty() && (children.front().get() != snapshot_.front().get() ||
                                                                    children.back().get() != snapshot_.back().get()));
  if (changed_ || differs) {
    changed_ = false;
    if (!Resync()) {
      Restart();
      return false;
    }
  }
  return Usable();
}

void GroupPinIndex::Refresh(size_t count) {
  if (!built_ || snapshot_.empty()) return;
  for (size_t i = 0; i < std::min(count, snapshot_.size()); ++i) {
    // Continues where the last call stopped and wraps around, also when the snapshot has shrunk
    // below the position. With 1000 children and a count of 64, each is checked again within 16
    // calls.
    if (refreshAt_ >= snapshot_.size()) refreshAt_ = 0;
    Update(snapshot_[refreshAt_++].get());
  }
}

void GroupPinIndex::Update(const UserObject* object) {
  auto it = entries_.find(object);
  if (it == entries_.end() || !IsPointKind(object->kind)) return;
  const Vec2Ci now = object->Location();
  Entry& entry = it->second;
  if (now == entry.at) return;
  // Moved within its cells, it stays where it is.
  bool sameCells = true;
  for (size_t level = 0; level < kLevels && sameCells; ++level)
    sameCells = CellKey(now, level) == CellKey(entry.at, level);
  // Must come before entry.at changes, since the cells to leave are found from the old location.
  if (!sameCells) TakeFromCells(object, entry);
  entry.at = now;
  if (!sameCells) PlaceInCells(const_cast<UserObject*>(object), entry);
}

void GroupPinIndex::Enter(UserObject* object, uint64_t order) {
  const bool point = IsPointKind(object->kind);
  // Other kinds get no entry, yet stay in snapshot_ and orders_ so that positions there match the
  // child list.
  if (!point && !IsPathKind(object->kind)) return;
  auto [it, fresh] = entries_.try_emplace(object);
  Entry& entry = it->second;
  if (!fresh) {
    ++entry.count;
    ++duplicates_;
    return;
  }
  entry.order = order;
  entry.count = 1;
  if (point) {
    entry.at = object->Location();
    PlaceInCells(object, entry);
  } else {
    // A path uses only its first slot, as its index in paths_.
    entry.slot[0] = uint32_t(paths_.size());
    paths_.push_back(object);
  }
}

void GroupPinIndex::Leave(const UserObject* object) {
  auto it = entries_.find(object);
  if (it == entries_.end()) return;
  Entry& entry = it->second;
  if (entry.count > 1) {
    --entry.count;
    --duplicates_;
    return;
  }
  if (IsPointKind(object->kind)) {
    TakeFromCells(object, entry);
  } else {
    const uint32_t slot = entry.slot[0];
    UserObject* last = paths_.back();
    // The last path fills the hole and its slot is corrected, so removal takes constant time: A,
    // B, C without A becomes C, B.
    paths_[slot] = last;
    if (last != object) entries_[last].slot[0] = slot;
    paths_.pop_back();
  }
  entries_.erase(it);
}

void GroupPinIndex::PlaceInCells(UserObject* object, Entry& entry) {
  for (size_t level = 0; level < kLevels; ++level) {
    Cell& cell = cells_[level][CellKey(entry.at, level)];
    // The slot lets TakeFromCells remove the object without searching the cell. It has to be
    // corrected whenever the object is moved within the cell.
    entry.slot[level] = uint32_t(cell.size());
    cell.push_back(object);
  }
}

void GroupPinIndex::TakeFromCells(const UserObject* object, const Entry& entry) {
  for (size_t level = 0; level < kLevels; ++level) {
    auto found = cells_[level].find(CellKey(entry.at, level));
    if (found == cells_[level].end()) continue;
    Cell& cell = found->second;
    const uint32_t slot = entry.slot[level];
    UserObject* last = cell.back();
    cell[slot] = last;
    if (last != object) entries_[last].slot[level] = slot;
    cell.pop_back();
    // Empty cells are dropped so that the size of the map counts occupied cells, which
    // PointsInBounds relies on when it chooses how to read the grid.
    if (cell.empty()) cells_[level].erase(found);
  }
}

void GroupPinIndex::PointsInBounds(const Bounds2Cd& bounds, std::vector<UserObject*>* out) {
  out->clear();
  if (bounds.IsEmpty() || entries_.empty()) return;
  size_t level = 0;
  std::vector<CellRange> xs, ys;
  for (; level < kLevels; ++level) {
    xs = AxisCells(bounds.min().x, bounds.max().x, kCellShift[level]);
    ys = AxisCells(bounds.min().y, bounds.max().y, kCellShift[level]);
    // A view 2^22 units square spans about 257 by 257 of the finest cells, too many, but about 17
    // by 17 of the next grid, which is used. The coarsest has 64 by 64 = 4096 cells in all, so it
    // always fits.
    if (CellCount(xs) * CellCount(ys) <= kMostCells || level + 1 == kLevels) break;
  }
  const std::unordered_map<uint64_t, Cell>& cells = cells_[level];
  std::vector<std::pair<uint64_t, UserObject*>> found;
  auto readCell = [&](uint32_t x, uint32_t y) {
    auto it = cells.find((uint64_t(x) << 32) | y);
    if (it == cells.end()) return;
    for (UserObject* object : it->second) {
      ++visited_;
      // The live location decides, not entry.at; but an object that moved without an Update is
      // still found only through its old cells.
      const Vec2Ci location = object->Location();
      if (!WrappedPointInBounds({location.x + 0.5, location.y + 0.5}, bounds)) continue;
      found.emplace_back(entries_.find(object)->second.order, object);
    }
  };
  // A sparse grid has fewer cells than the view covers: reading them all is cheaper.
  if (cells.size() < CellCount(xs) * CellCount(ys)) {
    auto within = [](const std::vector<CellRange>& ranges, uint32_t at) {
      return std::any_of(ranges.begin(), ranges.end(),
                         [at](const CellRange& r) { return at >= r.first && at <= r.second; });
    };
    for (const auto& [key, cell] : cells) {
      const uint32_t x = uint32_t(key >> 32), y = uint32_t(key);
      if (within(xs, x) && within(ys, y)) readCell(x, y);
    }
  } else {
    for (const CellRange& rx : xs)
      for (uint64_t x = rx.first; x <= rx.second; ++x)
        for (const CellRange& ry : ys)
          for (uint64_t y = ry.first; y <= ry.second; ++y) readCell(uint32_t(x), uint32_t(y));
  }
  // Keys are handed out rising along the child list, so the result does not depend on the order of
  // the hash map or on swaps inside cells.
  std::sort(found.begin(), found.end());
  out->reserve(found.size());
  for (const auto& [order, object] : found) out->push_back(object);
}
