/*
 * Turns downloaded guide files into a store that can be searched by title. Once the download is
 * complete, baseFilesInstalled joins the numbered segments into one file, whose byte offsets the
 * title index refers to. Lookups load that index into guides_ on first use, find the record for a
 * title and inflate just its slice of the store. The loaded index is shared by all lookups and
 * must be dropped whenever the store changes. User lists bypass the files and live in the
 * dataset's options.
 */
#include "app/guides/GuidesDataset.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <zlib.h>

#include <sys/stat.h>
#include <fstream>

#include "base/Logging.h"
#include "base/MemoryBuffer.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Format.h"
#include "platform/ns/String.h"

namespace {

// The caller must have checked that four bytes follow. The casts to uint8_t keep bytes above 0x7F
// from being sign-extended: 01 02 00 00 reads as 513.
uint32_t ReadUInt32(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
         uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// An unreadable file and an empty one both give an empty string; the segment join counts either as
// a failure.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Inflates one zlib stream or gzip member of exactly the given range of the file; none
// when the range lies outside the file, the stream is damaged or does not end within the
// range, or the text would exceed the limit.
std::optional<std::string> InflateSlice(const std::string& path, uint64_t offset, uint64_t length, size_t limit) {
  struct stat st;
  // Checked before the block is allocated, so a damaged index record cannot ask for more memory
  // than the file's size. Index values are 32-bit, so their 64-bit sum cannot wrap.
  if (::stat(path.c_str(), &st) != 0 || offset + length > uint64_t(st.st_size)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string block(length, '\0');
  if (!in.seekg(std::streamoff(offset)) || !in.read(block.data(), std::streamsize(length))) return std::nullopt;

  z_stream z{};
  if (inflateInit2(&z, 15 + 32) != Z_OK) return std::nullopt;  // zlib or gzip by the header
  z.next_in = reinterpret_cast<Bytef*>(block.data());
  z.avail_in = uInt(block.size());
  std::string text;
  char chunk[64 * 1024];
  int result = Z_OK;
  // Each round inflates up to one chunk and goes on only while zlib reports Z_OK. The limit is
  // tested before appending, so the text never grows past it, and every outcome still reaches
  // inflateEnd.
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    result = inflate(&z, Z_NO_FLUSH);
    size_t produced = sizeof chunk - z.avail_out;
    if (text.size() + produced > limit)
      result = Z_MEM_ERROR;
    else
      text.append(chunk, produced);
    if (result == Z_OK && produced == 0 && z.avail_in == 0) result = Z_BUF_ERROR;  // cut short
  }
  inflateEnd(&z);
  if (result != Z_STREAM_END) return std::nullopt;
  return text;
}

// A file the join no longer needs: one that stays is logged with its reason.
void RemoveGuidesFile(const std::string& path) {
  struct stat st;
  std::string error;
  // A path that does not exist is passed over silently, so callers need not check first.
  if (::lstat(path.c_str(), &st) == 0 && !ns::FileManager::removeItemAtPath(path, &error))
    LOG(ERROR) << "Guides: cannot remove " << error;
}

// Falls back to the unchanged text when ICU fails, so a lookup can still match a title that was
// already normalised.
std::string NFC(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return text;
  icu::UnicodeString normal = nfc->normalize(icu::UnicodeString::fromUTF8(text), status);
  if (U_FAILURE(status)) return text;
  std::string out;
  normal.toUTF8String(out);
  return out;
}

}  // namespace

// Appends to guides without clearing it, so the caller passes an empty vector. Bytes after the
// last counted record are ignored.
bool ReadGuideIndex(const std::string& bytes, std::vector<guide_t>& guides) {
  if (bytes.size() < 4) return false;
  const uint32_t count = ReadUInt32(bytes, 0);
  // A record takes at least ten bytes: never reserve more than the data can hold.
  guides.reserve(std::min<size_t>(count, (bytes.size() - 4) / 10));
  size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    // The subtraction cannot wrap: at starts at 4 and then moves to one past a NUL that was found,
    // so it never exceeds the size.
    if (bytes.size() - at < 8) return false;
    size_t end = bytes.find('\0', at + 8);
    if (end == std::string::npos || end == at + 8) return false;  // cut short or empty title
    // For a first record titled "Rome", at is 4, the title fills bytes 12 to 15 and the NUL is
    // byte 16, so the next record starts at 17.
    guides.push_back({ReadUInt32(bytes, at), ReadUInt32(bytes, at + 4), bytes.substr(at + 8, end - at - 8)});
    at = end + 1;
  }
  return true;
}

void GuidesDataset::registerFactory() {
  Dataset::setFactory(DatasetClass::Guides, [] { return std::make_shared<GuidesDataset>(); });
}

bool GuidesDataset::initWithInfo(const ns::Value& info) {
  if (!Dataset::initWithInfo(info)) return false;
  // Emptied first, so a repeated call keeps no languages from the earlier info.
  segCounts_.clear();
  if (const ns::Value::Dictionary* segments = info["segments"].asDictionary()) {
    for (const auto& [language, count] : *segments) {
      if (count.kind() == ns::Value::Kind::Integer || count.kind() == ns::Value::Kind::Double)
        segCounts_[language] = int(count.integerValue());
    }
  }
  return true;
}

// Follows the current language; one without a recorded count has 0 segments, so baseFileFragments
// then adds the index alone.
int GuidesDataset::segCount() const {
  auto found = segCounts_.find(language());
  return found == segCounts_.end() ? 0 : found->second;
}

bool GuidesDataset::isDataInstalled() const {
  return ns::FileManager::fileExistsAtPath(localPathWithFragment(pathFragmentWithExtension("tdb.gz"))) &&
         ns::FileManager::fileExistsAtPath(localPathWithFragment(pathFragmentWithExtension("gdb")));
}

void GuidesDataset::baseFileFragments(std::vector<std::string>& fragments) {
  Dataset::baseFileFragments(fragments);
  // Numbers are padded to three digits: a count of 2 gives ".gdb.000" and ".gdb.001". The same
  // pattern finds the segments again when they are joined.
  for (int n = 0; n < segCount(); ++n)
    fragments.push_back(updatePathFragmentBase() + ns::format("/%@.gdb.%03i", name(), n));
  fragments.push_back(updatePathFragmentBase() + ns::format("/%@.tdb.gz", name()));
}

bool GuidesDataset::baseFilesInstalled() {
  // Read before the base class runs, because the failure path below puts this value back.
  const uint32_t previous = installedVersion();
  if (!Dataset::baseFilesInstalled()) return false;
  const std::string store = localPathWithFragment(pathFragmentWithExtension("gdb"));
  bool failed = false;
  {
    std::ofstream out(store, std::ios::binary | std::ios::trunc);
    failed = !out;
    // Runs in number order, since the index offsets count from the start of the joined file. After
    // a failure it still goes on, so that the remaining segments are removed too.
    for (int n = 0; n < segCount(); ++n) {
      const std::string segment = localPathWithFragment(pathFragmentWithFilename(ns::format("%@.gdb.%03i", name(), n)));
      if (!failed) {
        std::string bytes = ReadWholeFile(segment);
        if (bytes.empty())
          failed = true;
        else if (!out.write(bytes.data(), std::streamsize(bytes.size())))
          failed = true;
      }
      // A part left behind only takes room: the joined store is what is read.
      RemoveGuidesFile(segment);
    }
    if (out.is_open()) {
      // Buffered bytes may be written only on closing, so a full disk can first show here.
      out.close();
      if (!out) failed = true;
    }
  }
  if (failed) {
    // Not counted as installed, a part left behind is written over by the next fetch.
    RemoveGuidesFile(store);
    // The version must not count as installed, or it would never be fetched again.
    restoreInstalledVersion(previous);
  }
  // The loaded offsets belong to the earlier store; the next lookup reads the index anew.
  guides_.clear();
  return !failed;
}

bool GuidesDataset::loadGuideIndex() {
  if (!guides_.empty()) return true;
  auto index = base::MemoryBuffer::OpenCompressedFile(localPathWithFragment(pathFragmentWithExtension("tdb.gz")));
  if (!index.buffer || index.buffer->size() == 0) return false;
  // After a false answer, records read before the damage stay in guides_, and lookups work with
  // those.
  return ReadGuideIndex(std::string(index.buffer->start(), index.buffer->size()), guides_);
}

std::optional<std::string> GuidesDataset::loadGuide(const std::string& title) {
  if (guides_.empty()) loadGuideIndex();
  const std::string wanted = NFC(title);
  for (const guide_t& guide : guides_) {
    // Compares bytes, so index titles must already be in NFC; only the wanted title is normalised.
    // With duplicate titles the first record decides, even if its article cannot be read.
    if (guide.title != wanted) continue;
    auto text = InflateSlice(localPathWithFragment(pathFragmentWithExtension("gdb")), guide.offset, guide.length,
                             kMaxArticleSize);
    if (!text || !ns::isValidUTF8(*text)) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> GuidesDataset::getGuidesList() {
  if (guides_.empty()) loadGuideIndex();
  if (guides_.empty()) return std::nullopt;
  std::vector<std::string> titles;
  titles.reserve(guides_.size());
  for (const guide_t& guide : guides_) {
    if (ns::isValidUTF8(guide.title)) titles.push_back(guide.title);
  }
  return titles;
}

std::vector<std::string> GuidesDataset::getUserList(const std::string& name) const {
  std::vector<std::string> list;
  // The key joins list name and language, such as "Favorites.en". A missing list reads as empty,
  // and entries that are not strings are skipped.
  auto option = optionForKey(ns::format("%@.%@", name, language()));
  if (const ns::Value::Array* array = option ? option->asArray() : nullptr) {
    for (const ns::Value& each : *array) {
      if (const std::string* title = each.asString()) list.push_back(*title);
    }
  }
  return list;
}

void GuidesDataset::setUserList(const std::optional<std::vector<std::string>>& list, const std::string& name) {
  std::optional<ns::Value> value;
  // An empty list is stored as an empty array, while none passes no value at all; getUserList
  // returns an empty list for both.
  if (list) value = ns::Value(ns::Value::Array(list->begin(), list->end()));
  setOption(std::move(value), ns::format("%@.%@", name, language()));
}
