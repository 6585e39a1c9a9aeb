// Writes guide datasets: the title index "<name>.tdb.gz" (gzip of count, then offset,
// length and NUL-terminated title per record, little-endian, unpadded) and the article
// store, one zlib stream or gzip member per article, whole ("<name>.gdb") or cut into
// numbered download segments ("<name>.gdb.000", ...). For tests (damaged files included)
// and the sample data folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace guidestore {

struct Article {
  std::string title;  // written as given: the caller chooses the normal form
  std::string text;
  bool gzip = false;  // a gzip member instead of a zlib stream
};

struct IndexEntry {
  uint32_t offset = 0;
  uint32_t length = 0;
  std::string title;
};

// The compressed bytes of one article.
std::string CompressArticle(const Article& article);
std::string Gzip(std::string_view bytes);

// The uncompressed index bytes; count is the number of records unless given.
std::string EncodeIndex(const std::vector<IndexEntry>& entries, int64_t count = -1);

// The store bytes of the articles and their index entries.
std::string EncodeStore(const std::vector<Article>& articles, std::vector<IndexEntry>* entries);

bool WriteFile(const std::string& path, std::string_view bytes);

// Writes "<folder>/<name>.tdb.gz" and the store: whole as "<name>.gdb" when segments is
// 0, else cut into that many segment files of about equal size. False on a write error.
bool WriteGuides(const std::string& folder, const std::string& name, const std::vector<Article>& articles,
                 int segments = 0);

}  // namespace guidestore
