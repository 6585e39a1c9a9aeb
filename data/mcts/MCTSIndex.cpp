/*
 * Turns the text of a dataset index into a table from tile to next zoom and a file suffix for each
 * part. Load reads the file and hands it to Parse, which takes the first line as version and
 * suffixes and the later ones as tile entries. Parsing is all or nothing: a refused line empties
 * the index again, so callers never see half a table. The provider's walks rely on the check of
 * the cuts made here to come to an end.
 */
#include "data/mcts/MCTSIndex.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/Logging.h"
#include "base/MemoryBuffer.h"

namespace {

// The newline is absent because lines are already split at it. The carriage return counts as
// blank, so it does not end up in a suffix when lines end in "\r\n".
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

enum class Scan { kNone, kNumber, kTooLarge };

// One integer as scanf's "%i" reads it (leading blanks, sign, 0x hex, leading-0 octal,
// decimal) from a NUL-terminated line; values beyond 32 bits are told apart instead of
// wrapping.
Scan ScanInt(const char*& p, int32_t* out) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would be
  // mistaken for a new one.
  errno = 0;
  long value = std::strtol(p, &end, 0);
  if (end == p) return Scan::kNone;
  p = end;
  // Where long has 64 bits, 4294967296 passes strtol without an error, so the 32-bit range is
  // tested as well.
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return Scan::kTooLarge;
  *out = static_cast<int32_t>(value);
  return Scan::kNumber;
}

// The next blank-separated word, empty at the end of the line.
std::string_view NextWord(std::string_view& rest) {
  size_t start = 0;
  while (start < rest.size() && IsSpace(rest[start])) ++start;
  size_t end = start;
  while (end < rest.size() && !IsSpace(rest[end])) ++end;
  std::string_view word = rest.substr(start, end - start);
  rest.remove_prefix(end);
  return word;
}

int PartOfName(std::string_view name) {
  if (name == "mbt") return kMCTSPartMBT;
  if (name == "mbt_aux") return kMCTSPartAux;
  if (name == "mbt_geom") return kMCTSPartGeometry;
  if (name == "raster") return kMCTSPartRaster;
  return -1;
}

}  // namespace

void MCTSIndex::Reset() {
  version = 0;
  tiles.clear();
  for (std::string& suffix : suffixes) suffix.clear();
}

bool MCTSIndex::Load(const std::string& path) {
  Reset();
  base::MemoryBufferOrError file = base::MemoryBuffer::OpenFile(path);
  if (!file.buffer) return false;
  return Parse(std::string_view(file.buffer->start(), file.buffer->size()));
}

bool MCTSIndex::Parse(std::string_view text) {
  Reset();
  bool first = true;
  std::string line;
  // Empty text still goes round once and fails on the version. A final newline adds no line, but a
  // blank line between others is refused.
  while (first || !text.empty()) {
    size_t newline = text.find('\n');
    line.assign(text.substr(0, newline));
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);

    const char* p = line.c_str();
    if (first) {
      first = false;
      if (ScanInt(p, &version) != Scan::kNumber || version < 1 || version > 4) {
        LOG(WARNING) << "Unsupported MCTS format version";
        Reset();
        return false;
      }
      std::string_view rest(p);
      if (version == 4) {
        for (;;) {
          std::string_view name = NextWord(rest);
          std::string_view suffix = NextWord(rest);
          // A name without a suffix ends the list: "4 mbt .mbt raster" sets the vector suffix
          // alone.
          if (name.empty() || suffix.empty()) break;
          int part = PartOfName(name);
          if (part >= 0) suffixes[part] = suffix;
        }
      } else {
        // "%i %s": the one word is the vector tile suffix.
        std::string_view suffix = NextWord(rest);
        if (suffix.empty()) {
          Reset();
          return false;
        }
        suffixes[kMCTSPartMBT] = suffix;
        if (version == 3) suffixes[kMCTSPartAux] = ".mat.gz";
        if (version == 2) suffixes[kMCTSPartGeometry] = ".mgt.gz";
      }
      continue;
    }

    int32_t v[4];
    int count = 0;
    // Keeps why the scan stopped: in "3 1 2 99999999999" the fourth number is too large, which
    // must not pass for a missing one.
    Scan scan = Scan::kNumber;
    while (count < 4 && (scan = ScanInt(p, &v[count])) == Scan::kNumber) ++count;
    // "5 3 7" cuts to zoom 6. At zoom 31 this gives 32, which the check below refuses; the
    // INT32_MAX case avoids signed overflow.
    if (count == 3) v[3] = v[0] < INT32_MAX ? v[0] + 1 : INT32_MAX;
    // A cut must lead to a deeper zoom of the grid, or the walks down the pyramid would
    // never end.
    bool usable =
        count >= 3 && scan != Scan::kTooLarge &&
        (v[3] == 0 || v[3] == kMCTSNoData || (v[0] >= 0 && v[3] > v[0] && v[3] <= static_cast<int32_t>(kMaxTileZoom)));
    if (!usable) {
      LOG(WARNING) << "MCTS unable to parse line: " << line;
      Reset();
      return false;
    }
    // A tile listed twice keeps the later value.
    tiles[{static_cast<uint32_t>(v[0]), v[1], v[2]}] = v[3];
  }
  return true;
}

// The pointer leads into the table and is valid until the index is loaded or parsed again.
const int32_t* MCTSIndex::Find(const tile_descriptor_t& tile) const {
  auto it = tiles.find(tile);
  return it == tiles.end() ? nullptr : &it->second;
}
