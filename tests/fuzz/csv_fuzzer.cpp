// The CSV reader, row by row and field by field, with either separator of the imports.
#include <cstddef>
#include <cstdint>

#include "base/CSV.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* begin = reinterpret_cast<const char*>(data);
  for (char separator : {',', '\t', ';'}) {
    base::CSVReader rows(begin, begin + size);
    rows.setSeparator(separator);
    while (rows.ReadRow()) {
    }
    base::CSVReader fields(begin, begin + size);
    fields.setSeparator(separator);
    fields.setSkipEmptyLines(false);
    while (fields.NextRow()) {
      while (fields.ReadField()) {
      }
    }
  }
  return 0;
}
