// What a push page carries from the main thread, where the tree is read, to the page
// queue, where it is encoded: copies that share nothing with the tree.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UDB/SyncManager.h"
#include "gen/udb/udb.pb.h"
#include "platform/ns/Value.h"

struct SyncManager::PageObject {
  std::string uuid;
  // Gone from the tree: sent as the deletion it is.
  bool deleted = false;
  std::unique_ptr<udb::proto::ObjectUnion> record;
  std::optional<std::string> aux;
};

struct SyncManager::EncodedPage {
  ns::Value::Array updates;
  // Objects whose record could not be encoded after all.
  std::vector<std::string> refused;
};
