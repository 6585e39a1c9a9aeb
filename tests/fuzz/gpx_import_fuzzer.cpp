// The GPX importer on a damaged or hostile file: whatever it appends to the import group
// is a well-linked tree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/Import/GPXImporter.h"
#include "app/UDB/UserObject.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/UDBEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::UseScratchSandbox();
  const std::string path = fuzzsupport::WriteScratchFile("input.gpx", data, size);
  RefPtr<UserGroup> group(new UserGroup);
  {
    GPXImporter importer(group.get(), path.c_str());
    // Most inputs are refused; what is looked for is a crash or a tree that does not hold.
    static_cast<void>(importer.Import());
  }
  fuzzsupport::AbortUnlessLinked(group.get(), "import tree");
  return 0;
}
