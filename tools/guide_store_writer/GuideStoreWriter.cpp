/*
 * Turns articles into a store of back-to-back compressed blocks plus an index that finds every
 * block by offset and length, and writes both to disk. EncodeStore compresses the articles in the
 * order given and records where each block lands; EncodeIndex serialises those records, and
 * WriteGuides gzips the result. The index file goes out before the store, and the first failed
 * write stops the job, leaving files already finished in place.
 */
#include "tools/guide_store_writer/GuideStoreWriter.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>

namespace guidestore {
namespace {

// windowBits picks the wrapper: 15 gives a zlib stream, 15 + 16 a gzip member. The buffer is sized
// from deflateBound, so a single Z_FINISH call can take the whole input.
std::string Deflate(std::string_view bytes, int windowBits) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, uLong(bytes.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void PutUInt32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += char((value >> shift) & 0xff);
}

}  // namespace

std::string Gzip(std::string_view bytes) { return Deflate(bytes, 15 + 16); }

std::string CompressArticle(const Article& article) { return Deflate(article.text, article.gzip ? 15 + 16 : 15); }

std::string EncodeIndex(const std::vector<IndexEntry>& entries, int64_t count) {
  std::string out;
  // A count of 0 or more is written as given, even if it disagrees with the records that follow.
  PutUInt32(out, uint32_t(count < 0 ? int64_t(entries.size()) : count));
  for (const IndexEntry& entry : entries) {
    PutUInt32(out, entry.offset);
    PutUInt32(out, entry.length);
    out += entry.title;
    out += '\0';
  }
  return out;
}

std::string EncodeStore(const std::vector<Article>& articles, std::vector<IndexEntry>* entries) {
  std::string store;
  for (const Article& article : articles) {
    std::string block = CompressArticle(article);
    // Must run before the append, while the store's size is still this block's start: blocks of
    // 100 and 50 bytes get offsets 0 and 100.
    if (entries) entries->push_back({uint32_t(store.size()), uint32_t(block.size()), article.title});
    store += block;
  }
  return store;
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing flushes buffered bytes, so a write error may show up only here.
  if (out) out.close();
  if (!out) {
    std::remove(path.c_str());
    return false;
  }
  return true;
}

bool WriteGuides(const std::string& folder, const std::string& name, const std::vector<Article>& articles,
                 int segments) {
  std::vector<IndexEntry> entries;
  std::string store = EncodeStore(articles, &entries);
  if (!WriteFile(folder + "/" + name + ".tdb.gz", Gzip(EncodeIndex(entries)))) return false;
  if (segments <= 0) return WriteFile(folder + "/" + name + ".gdb", store);
  // Rounded up so that the segments cover the store: 10 bytes in 4 segments gives parts of 3, 3, 3
  // and 1.
  size_t part = (store.size() + size_t(segments) - 1) / size_t(segments);
  for (int n = 0; n < segments; ++n) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".gdb.%03d", n);
    // Clamped because substr throws beyond the end: 5 bytes in 4 segments has parts of 2, so the
    // last start, 6, becomes 5 and that file is empty.
    size_t start = std::min(store.size(), size_t(n) * part);
    if (!WriteFile(folder + "/" + name + suffix, std::string_view(store).substr(start, part))) return false;
  }
  return true;
}

}  // namespace guidestore
