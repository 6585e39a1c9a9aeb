// The shape of a table whose rows are not a plain list: an ordered list of sections, each
// named by a key and holding either a row count or an ordered list of row keys. Screens
// build a fresh model whenever their data changes and compare it with the stored one to
// decide whether the table needs a reload.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"

class QVTableViewModelSection {
 public:
  // The not-found answer of the model's key look-ups.
  static constexpr int64_t NotFound = INT64_MAX;

  QVTableViewModelSection(std::optional<std::string> key, int64_t itemCount);
  QVTableViewModelSection(std::optional<std::string> key, int64_t offset, int64_t itemCount);
  QVTableViewModelSection(std::optional<std::string> key, std::optional<std::vector<std::string>> itemKeys);

  static std::shared_ptr<QVTableViewModelSection> infoWithKeyAndItemCount(std::optional<std::string> key,
                                                                          int64_t itemCount);
  static std::shared_ptr<QVTableViewModelSection> infoWithKeyOffsetAndItemCount(std::optional<std::string> key,
                                                                                int64_t offset, int64_t itemCount);
  static std::shared_ptr<QVTableViewModelSection> infoWithKeyAndItemKeys(
      std::optional<std::string> key, std::optional<std::vector<std::string>> itemKeys);

  const std::optional<std::string>& key() const { return key_; }
  int64_t offset() const { return offset_; }
  const std::optional<std::vector<std::string>>& itemKeys() const { return itemKeys_; }
  int64_t itemCount() const { return itemCount_; }
  void setItemCount(int64_t count) { itemCount_ = count; }

  // The row's key; none for a counted section or a row past the keys.
  std::optional<std::string> keyForItem(int64_t item) const;

  bool isEqualToModelSection(const QVTableViewModelSection* other) const;
  bool isEqual(const QVTableViewModelSection* other) const;

 private:
  std::optional<std::string> key_;
  int64_t offset_ = 0;
  std::optional<std::vector<std::string>> itemKeys_;
  int64_t itemCount_ = 0;
};

class QVTableViewModel {
 public:
  using Sections = std::vector<std::shared_ptr<QVTableViewModelSection>>;

  explicit QVTableViewModel(Sections sections);
  static std::shared_ptr<QVTableViewModel> modelWithSections(Sections sections);

  const Sections& sections() const { return sections_; }
  void setSections(Sections sections) { sections_ = std::move(sections); }

  int64_t sectionCount() const { return static_cast<int64_t>(sections_.size()); }
  // `section` must be valid.
  int64_t rowCountForSection(int64_t section) const;
  std::shared_ptr<QVTableViewModelSection> infoForSection(int64_t section) const;
  // QVTableViewModelSection::NotFound when no section has the key.
  int64_t indexOfSectionWithKey(const std::string& key) const;
  std::optional<ui::IndexPath> indexPathForKey(const std::string& key) const;
  std::optional<std::string> keyForIndexPath(const ui::IndexPath& indexPath) const;

  bool isEqualToModel(const QVTableViewModel* other) const;
  bool isEqual(const QVTableViewModel* other) const;

 private:
  Sections sections_;
};
