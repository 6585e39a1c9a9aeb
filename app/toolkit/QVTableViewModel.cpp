/*
 * Answers how many rows a section has and translates between row keys and index paths. A section
 * counts as counted when its item count is above zero and otherwise falls back on its row keys,
 * and both the row count and the key look-up follow that rule. Equality runs from the model down
 * to its sections and is sensitive to order, so moving a section or a row key makes two models
 * differ.
 */
#include "app/toolkit/QVTableViewModel.h"

#include <algorithm>
#include <utility>

QVTableViewModelSection::QVTableViewModelSection(std::optional<std::string> key, int64_t itemCount)
    : key_(std::move(key)), itemCount_(itemCount) {}

QVTableViewModelSection::QVTableViewModelSection(std::optional<std::string> key, int64_t offset, int64_t itemCount)
    : key_(std::move(key)), offset_(offset), itemCount_(itemCount) {}

// The item count stays 0, which is what marks the section as keyed.
QVTableViewModelSection::QVTableViewModelSection(std::optional<std::string> key,
                                                 std::optional<std::vector<std::string>> itemKeys)
    : key_(std::move(key)), itemKeys_(std::move(itemKeys)) {}

std::shared_ptr<QVTableViewModelSection> QVTableViewModelSection::infoWithKeyAndItemCount(
    std::optional<std::string> key, int64_t itemCount) {
  return std::make_shared<QVTableViewModelSection>(std::move(key), itemCount);
}

std::shared_ptr<QVTableViewModelSection> QVTableViewModelSection::infoWithKeyOffsetAndItemCount(
    std::optional<std::string> key, int64_t offset, int64_t itemCount) {
  return std::make_shared<QVTableViewModelSection>(std::move(key), offset, itemCount);
}

std::shared_ptr<QVTableViewModelSection> QVTableViewModelSection::infoWithKeyAndItemKeys(
    std::optional<std::string> key, std::optional<std::vector<std::string>> itemKeys) {
  return std::make_shared<QVTableViewModelSection>(std::move(key), std::move(itemKeys));
}

std::optional<std::string> QVTableViewModelSection::keyForItem(int64_t item) const {
  // A positive count wins over the keys, so giving a keyed section a count through its setter
  // hides its row keys here.
  if (itemCount_ > 0 || !itemKeys_ || item < 0 || static_cast<uint64_t>(item) >= itemKeys_->size()) {
    return std::nullopt;
  }
  return (*itemKeys_)[static_cast<size_t>(item)];
}

bool QVTableViewModelSection::isEqualToModelSection(const QVTableViewModelSection* other) const {
  // This comes before the key test, so a section without a key still equals itself, though not a
  // separately built twin.
  if (other == this) return true;
  if (!other) return false;
  // A missing key equals nothing, not even another missing key.
  if (!key_ || !other->key_ || *key_ != *other->key_) return false;
  if (offset_ != other->offset_ || itemCount_ != other->itemCount_) return false;
  // An absent key list and an empty one are different here, even though both give zero rows.
  return itemKeys_ == other->itemKeys_;
}

bool QVTableViewModelSection::isEqual(const QVTableViewModelSection* other) const {
  if (other == this) return true;
  if (!other) return false;
  return isEqualToModelSection(other);
}

QVTableViewModel::QVTableViewModel(Sections sections) { setSections(std::move(sections)); }

std::shared_ptr<QVTableViewModel> QVTableViewModel::modelWithSections(Sections sections) {
  return std::make_shared<QVTableViewModel>(std::move(sections));
}

int64_t QVTableViewModel::rowCountForSection(int64_t section) const {
  // An index out of range throws, and so does a negative one, which turns into a huge unsigned
  // value.
  const auto& info = sections_.at(static_cast<size_t>(section));
  if (info->itemCount() > 0) return info->itemCount();
  return info->itemKeys() ? static_cast<int64_t>(info->itemKeys()->size()) : 0;
}

std::shared_ptr<QVTableViewModelSection> QVTableViewModel::infoForSection(int64_t section) const {
  // Unlike the row count, this look-up tolerates a bad index and answers null, which the index
  // path look-up relies on.
  if (section < 0 || section >= sectionCount()) return nullptr;
  return sections_[static_cast<size_t>(section)];
}

int64_t QVTableViewModel::indexOfSectionWithKey(const std::string& key) const {
  for (size_t i = 0; i < sections_.size(); ++i) {
    // The first match wins if a key occurs twice, and a section without a key never matches.
    if (sections_[i]->key() == key) return static_cast<int64_t>(i);
  }
  // The answer for no match is a very large positive number, so callers must compare with the
  // constant and not test for a negative value.
  return QVTableViewModelSection::NotFound;
}

std::optional<ui::IndexPath> QVTableViewModel::indexPathForKey(const std::string& key) const {
  for (size_t s = 0; s < sections_.size(); ++s) {
    const auto& keys = sections_[s]->itemKeys();
    if (!keys) continue;
    auto it = std::find(keys->begin(), keys->end(), key);
    if (it != keys->end()) {
      // The row is the key's position in its section: the third key of the second section gives
      // row 2, section 1. If a key is repeated, the earliest section and row win.
      return ui::IndexPath::forRow(it - keys->begin(), static_cast<int64_t>(s));
    }
  }
  return std::nullopt;
}

std::optional<std::string> QVTableViewModel::keyForIndexPath(const ui::IndexPath& indexPath) const {
  auto info = infoForSection(indexPath.section);
  // A bad section and a row without a key both come back as no key, so callers cannot tell them
  // apart.
  if (!info) return std::nullopt;
  return info->keyForItem(indexPath.row);
}

bool QVTableViewModel::isEqualToModel(const QVTableViewModel* other) const {
  if (other == this) return true;
  if (!other || other->sections_.size() != sections_.size()) return false;
  for (size_t i = 0; i < sections_.size(); ++i) {
    const auto& a = sections_[i];
    const auto& b = other->sections_[i];
    // Models may share section objects, and a shared one is equal without a look inside. A count
    // changed in place on a shared section therefore does not show up as a difference; a new
    // section object is needed for that.
    if (a == b) continue;
    // A null section on the left is caught here, one on the right by the section comparison.
    if (!a || !a->isEqualToModelSection(b.get())) return false;
  }
  return true;
}

bool QVTableViewModel::isEqual(const QVTableViewModel* other) const {
  if (other == this) return true;
  if (!other) return false;
  return isEqualToModel(other);
}
