// The user-data archive importer on a damaged or hostile archive (the tar inside; the
// compression is the archive library's): nothing lands outside its folder, the temporary
// folder is left empty, and whatever it imports is a well-linked tree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Import/OVArchiveImporter.h"
#include "app/UDB/UserObject.h"
#include "platform/ns/Sandbox.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/UDBEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  fuzzsupport::UseScratchSandbox();
  const std::string path = fuzzsupport::WriteScratchFile("input.orvanta_archive", data, size);
  RefPtr<UserGroup> group(new UserGroup);
  // Most inputs are refused; what is looked for is a crash or a tree that does not hold.
  static_cast<void>(OVArchiveImporter::doImport(path, group.get()));
  fuzzsupport::AbortUnlessLinked(group.get(), "import tree");
  const fs::path temporary = ns::Sandbox::temporaryDirectory();
  std::error_code error;
  if (fs::exists(temporary, error) && !fs::is_empty(temporary, error)) {
    std::fprintf(stderr, "left behind: %s\n", fs::directory_iterator(temporary)->path().c_str());
    std::abort();
  }
  // Nothing but the input and the sandbox beside it.
  for (const fs::directory_entry& entry : fs::directory_iterator(fuzzsupport::ScratchFolder())) {
    const std::string name = entry.path().filename().string();
    if (name != "home" && name != "input.orvanta_archive") {
      std::fprintf(stderr, "written outside: %s\n", entry.path().c_str());
      std::abort();
    }
  }
  return 0;
}
