// The sync manager's cache file read back in the shape of its plain forms, for tests that
// look at what a save wrote.
#pragma once

#include <string>

#include "platform/ns/Value.h"

namespace udbtest {

// {"SyncRevision", "PendingEvents": the events' plain forms in list order, and
// "LastSyncDate" when one is kept}; a null value when the folder holds no readable cache.
ns::Value SyncCacheFile(const std::string& dataFolder);

}  // namespace udbtest
