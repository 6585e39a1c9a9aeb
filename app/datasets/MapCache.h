// The user's saved map areas: the non-syncing setting "MapCache", a dictionary from an
// area's key (the place's id path as JSON, top level first, "[3,17,205]") to
// {"options": [package names], "status": 1 pending | 2 complete}.
//
// Thread safety: any thread; each change reads and rewrites the dictionary under one lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Posted with the area's key as object whenever an area's status is stored.
inline constexpr const char* kMapCacheStatusChangedNotification = "OVMapCacheStatusChanged";

namespace mapcache {

enum Status : int32_t { kNone = 0, kPending = 1, kComplete = 2 };

// The keys in the dictionary's order.
std::vector<std::string> Keys();
std::vector<std::string> OptionsForKey(const std::string& key);
// 1 or 2 as stored; 0 for anything else or no entry.
int32_t StatusForKey(const std::string& key);
// Status 0 removes the area. Posts the status-changed notification.
void SetStatusForKey(int32_t status, const std::string& key);
// Stores the packages and makes the area pending; posts nothing.
void SetOptionsForKey(const std::vector<std::string>& options, const std::string& key);
// Adds areas whose maps are on the device without a download (the data a first launch
// copies in) with the status, complete when their files are known to be there, pending
// when the saved-map pass is to find out; each key with its packages. A key that has an
// entry keeps it. Then notes that the home's bundled areas are recorded (also when there
// are none). Posts nothing and starts nothing.
void AddInstalledAreas(const std::vector<std::pair<std::string, std::vector<std::string>>>& areas,
                       int32_t status = kComplete);
// Whether AddInstalledAreas ran on this home: homes made before it was done at the first
// launch have their bundled areas recorded once, at their next launch.
bool InstalledAreasRecorded();
// The download group of an area.
inline std::string NetworkGroupKey(const std::string& key) { return "PD_" + key; }

}  // namespace mapcache
