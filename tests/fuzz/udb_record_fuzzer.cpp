// The user database's record reader on hostile records, both passes as the stores run
// them, bulk data applied after: every object it makes sits in a graph whose links run
// both ways, and writes out as a record again.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "app/UDB/RecordReader.h"
#include "app/UDB/RecordWriter.h"
#include "tests/fuzz/UDBEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<fuzzsupport::UDBEntry> entries = fuzzsupport::ReadUDBEntries(data, size);
  udb::RecordReader reader;
  std::deque<udb::proto::ObjectUnion> parsed;
  for (const fuzzsupport::UDBEntry& entry : entries) {
    udb::proto::ObjectUnion& record = parsed.emplace_back();
    if (!record.ParseFromString(entry.record)) {
      parsed.pop_back();
      continue;
    }
    reader.CreateObject(&record, entry.uuid());
  }
  for (const udb::proto::ObjectUnion& record : parsed) reader.LinkObject(record);
  for (const fuzzsupport::UDBEntry& entry : entries) {
    auto found = reader.registry.find(entry.uuid());
    if (found != reader.registry.end() && !entry.aux.empty()) udb::ApplyUserObjectAux(entry.aux, found->second.get());
  }
  for (const auto& [uuid, object] : reader.registry) {
    fuzzsupport::AbortUnlessLinked(object.get(), "object " + uuid.ToString());
    std::string bytes;
    udb::SerializeUserObject(udb::kModernRecordOptions, &bytes, object.get());
    udb::SerializeUserObject(udb::kVersion1RecordOptions, &bytes, object.get());
    udb::SerializeUserObjectAux(udb::kModernRecordOptions, &bytes, object.get());
  }
  return 0;
}
