/*
 * Builds the PMAP byte string for a list of entries in memory and saves it, and parses the text
 * lines that describe entries. Write runs Encode to the end before WriteBytes opens the file.
 * ParseLine refuses zooms and tile counts that Encode would have to cut to fit their fields.
 */
#include "tools/pmap_writer/PMapWriter.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include "base/FileStream.h"

namespace pmap {

namespace {

void PutU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// Succeeds only when the whole text is one decimal number that fits T: "12a", "+5", an empty text
// and an out-of-range value all fail.
template <typename T>
bool Number(std::string_view text, T* out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string Encode(const std::vector<Entry>& entries, int32_t version) {
  std::string out = "PMAP";
  PutU32(out, static_cast<uint32_t>(version));
  for (const Entry& entry : entries) {
    // The count field has 16 bits, and the loop below must write exactly as many tiles as it says,
    // so both use this capped value.
    const size_t count = std::min<size_t>(entry.tiles.size(), std::numeric_limits<uint16_t>::max());
    PutU32(out, entry.key);
    out.push_back(static_cast<char>(count & 0xff));
    out.push_back(static_cast<char>(count >> 8));
    for (size_t i = 0; i < count; ++i) {
      const tile_descriptor_t& tile = entry.tiles[i];
      out.push_back(static_cast<char>(tile.zoom));
      PutU32(out, static_cast<uint32_t>(tile.x));
      PutU32(out, static_cast<uint32_t>(tile.y));
    }
    PutU32(out, entry.size);
  }
  return out;
}

bool WriteBytes(const std::string& path, std::string_view bytes) {
  base::FileStream* stream = base::OpenFileStream(path.c_str(), "wb");
  if (!stream) return false;
  bool ok = bytes.empty() || stream->write(stream, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // Close stands before ok so that it runs even after a failed write; its own failure fails the
  // call too.
  ok = stream->close(stream) == 0 && ok;
  if (!ok) std::remove(path.c_str());
  return ok;
}

bool Write(const std::string& path, const std::vector<Entry>& entries) { return WriteBytes(path, Encode(entries)); }

bool ParseLine(std::string_view line, Entry* entry) {
  Entry parsed;
  std::vector<std::string_view> fields;
  while (!line.empty()) {
    size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    size_t end = line.find_first_of(" \t\r");
    fields.push_back(line.substr(0, end));
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  }
  if (fields.size() < 2 || !Number(fields[0], &parsed.key) || !Number(fields[1], &parsed.size)) return false;
  for (size_t i = 2; i < fields.size(); ++i) {
    std::string_view tile = fields[i];
    size_t a = tile.find('/');
    // For "3/14/5", a is 1 and b is 4. In "3/14/5/6" the last piece is "5/6", which Number
    // rejects.
    size_t b = a == std::string_view::npos ? a : tile.find('/', a + 1);
    tile_descriptor_t td{};
    if (b == std::string_view::npos || !Number(tile.substr(0, a), &td.zoom) || td.zoom > 255 ||
        !Number(tile.substr(a + 1, b - a - 1), &td.x) || !Number(tile.substr(b + 1), &td.y))
      return false;
    parsed.tiles.push_back(td);
  }
  // The entry is assigned only after this last check, so a rejected line leaves it untouched.
  if (parsed.tiles.size() > std::numeric_limits<uint16_t>::max()) return false;
  *entry = std::move(parsed);
  return true;
}

}  // namespace pmap
