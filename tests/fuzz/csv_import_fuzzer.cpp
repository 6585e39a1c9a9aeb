// The CSV pin importer on a damaged or hostile file, in every layout and encoding it
// guesses: whatever it appends to the import group is a well-linked tree of pins.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/Import/CSVImporter.h"
#include "app/UDB/UserObject.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/UDBEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::UseScratchSandbox();
  const std::string path = fuzzsupport::WriteScratchFile("input.csv", data, size);
  RefPtr<UserGroup> group(new UserGroup);
  CSVImporter::doImport(path, group.get());
  fuzzsupport::AbortUnlessLinked(group.get(), "import tree");
  return 0;
}
