/*
 * Converts between fuzz input and user-database entries, and stops a target whose object graph has
 * a broken link. Reading and writing use the same order: id, flags, record, aux.
 */
#include "tests/fuzz/UDBEntries.h"

#include <cstdio>
#include <cstdlib>

#include "app/UDB/UDBHelper.h"
#include "tests/app/UDB/ObjectGraph.h"
#include "tests/app/UDB/RecordTestSupport.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fuzzsupport {

UUID UDBEntry::uuid() const { return id == 0 ? UDBHelper::kFavoritesUUID : udbtest::CountingUUID(id); }

std::vector<UDBEntry> ReadUDBEntries(const uint8_t* data, size_t size) {
  std::vector<UDBEntry> entries;
  Records records(data, size);
  while (!records.empty()) {
    // Each pass takes at least the id byte, so the loop ends; an entry cut short keeps zero flags
    // or empty strings.
    UDBEntry& entry = entries.emplace_back();
    entry.id = records.byte();
    entry.flags = records.byte();
    entry.record = records.next();
    entry.aux = records.next();
  }
  return entries;
}

std::string WriteUDBEntry(const UDBEntry& entry) {
  std::string bytes{char(entry.id), char(entry.flags)};
  for (const std::string* part : {&entry.record, &entry.aux}) {
    // The 16-bit length holds at most 65535, so a longer part is cut there. A length of 300 is
    // written as 2C 01.
    const size_t length = part->size() < 0xFFFF ? part->size() : 0xFFFF;
    bytes += char(length & 0xFF);
    bytes += char(length >> 8);
    bytes.append(*part, 0, length);
  }
  return bytes;
}

void AbortUnlessLinked(const UserObject* root, const std::string& what) {
  const std::string problem = udbtest::CheckLinks(root);
  if (problem.empty()) return;
  std::fprintf(stderr, "%s: %s\n", what.c_str(), problem.c_str());
  std::abort();
}

}  // namespace fuzzsupport
