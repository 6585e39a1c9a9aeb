// The CSV pin importer on a damaged or hostile file, in every layout and encoding it
// guesses: whatever it appends to the import group is a well-linked tree of pins.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Import/CSVImporter.h"
#include "app/UDB/UserObject.h"
#include "tests/app/UDB/ObjectGraph.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::UseScratchSandbox();
  const std::string path = fuzzsupport::WriteScratchFile("input.csv", data, size);
  RefPtr<UserGroup> group(new UserGroup);
  CSVImporter::doImport(path, group.get());
  const std::string problem = udbtest::CheckLinks(group.get());
  if (!problem.empty()) {
    std::fprintf(stderr, "import tree: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
