// The travel guides: one dataset of type "gdb" holding, per language, the title index
// "<name>.tdb.gz" and the article store "<name>.gdb", which arrives as numbered segments
// "<name>.gdb.000", "<name>.gdb.001"... joined into one file when the download completes.
// It answers article lookups by title, lists all titles and keeps the user's article
// lists ("Favorites", "Recents") per language among the dataset's options.
//
// Index, after gzip: count (uint32), then count records of offset (uint32), length
// (uint32) and the NUL-terminated UTF-8 title (NFC); little-endian, unpadded. Store: one
// zlib stream or gzip member per article at the offsets the index gives.
//
// Thread safety: called on the main thread; not synchronised.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/datasets/Dataset.h"

struct guide_t {
  uint32_t offset = 0;
  uint32_t length = 0;
  std::string title;
};

class GuidesDataset : public Dataset {
 public:
  // An article never inflates past this; a larger one is treated as unreadable.
  static constexpr size_t kMaxArticleSize = 16 << 20;

  GuidesDataset() : Dataset(DatasetClass::Guides) {}

  // Makes `Dataset::datasetWithInfo` build this class for "gdb" entries.
  static void registerFactory();

  bool initWithInfo(const ns::Value& info) override;

  int segCount() const;
  bool isDataInstalled() const override;
  void baseFileFragments(std::vector<std::string>& fragments) override;
  double approximateSize() const override { return 2.0 * segCount(); }
  // Joins the downloaded segments into the store; false (the store removed, the earlier
  // installed version recorded again) when a segment is missing, unreadable or empty.
  bool baseFilesInstalled() override;
  void flushCache() override { guides_.clear(); }

  bool loadGuideIndex();
  // The article's wiki mark-up, or none when the title is not in the index or its block
  // cannot be read.
  std::optional<std::string> loadGuide(const std::string& title);
  // Every valid UTF-8 title in index order; none when the index is empty or unreadable.
  std::optional<std::vector<std::string>> getGuidesList();

  std::vector<std::string> getUserList(const std::string& name) const;
  // None removes the list.
  void setUserList(const std::optional<std::vector<std::string>>& list, const std::string& name);

  const std::vector<guide_t>& guides() const { return guides_; }
  const std::map<std::string, int>& segCounts() const { return segCounts_; }

 private:
  std::map<std::string, int> segCounts_;
  std::vector<guide_t> guides_;
};

// Reads index bytes (after gzip) into guides; false when a record is empty or cut short
// before count records were read (the records before it are kept).
bool ReadGuideIndex(const std::string& bytes, std::vector<guide_t>& guides);
