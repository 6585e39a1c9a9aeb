// The GPX importer on a damaged or hostile file: whatever it appends to the import group
// is a well-linked tree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Import/GPXImporter.h"
#include "app/UDB/UserObject.h"
#include "tests/app/UDB/ObjectGraph.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::UseScratchSandbox();
  const std::string path = fuzzsupport::WriteScratchFile("input.gpx", data, size);
  RefPtr<UserGroup> group(new UserGroup);
  {
    GPXImporter importer(group.get(), path.c_str());
    importer.Import();
  }
  const std::string problem = udbtest::CheckLinks(group.get());
  if (!problem.empty()) {
    std::fprintf(stderr, "import tree: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
