// A pull's updates from a hostile sync server, merged into a real store on disk, which
// is then opened again: the merge ends, the tree's links run both ways before and after
// the reload, and the store opens writable.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/OVWebServices.h"
#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Value.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/UDBEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  fuzzsupport::UseScratchSandbox();
  const fs::path device = fs::path(fuzzsupport::MemoryScratchFolder()) / "device";
  fs::remove_all(device);
  fs::create_directories(device / "Data");

  ns::Value::Array updates;
  for (const fuzzsupport::UDBEntry& entry : fuzzsupport::ReadUDBEntries(data, size)) {
    ns::Value::Dictionary update{{"uuid", entry.uuid().ToString()},
                                 {"data", entry.flags & entry.kDeleted ? std::string() : Base64Encode(entry.record)}};
    if (!(entry.flags & entry.kNoAux)) update["aux"] = Base64Encode(entry.aux);
    updates.emplace_back(std::move(update));
  }

  std::shared_ptr<SyncManager> sync = SyncManager::create((device / "Data").string());
  auto helper = std::make_unique<UDBHelper>((device / "UDB2").string(), sync);
  sync->setCollaborators(helper.get(), nullptr, nullptr, nullptr);
  sync->handleUpdateResponse(updates);
  fuzzsupport::AbortUnlessLinked(helper->udbRoot().get(), "merged");
  ns::RunLoop::main().runUntilIdle();
  sync->setCollaborators(nullptr, nullptr, nullptr, nullptr);
  helper.reset();

  helper = std::make_unique<UDBHelper>((device / "UDB2").string(), sync);
  if (helper->isReadOnly()) {
    std::fputs("the merged store does not open again\n", stderr);
    std::abort();
  }
  fuzzsupport::AbortUnlessLinked(helper->udbRoot().get(), "reloaded");
  helper.reset();
  ns::RunLoop::main().runUntilIdle();
  return 0;
}
