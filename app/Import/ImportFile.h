// The worker half of importing one file on the import screen: running the importer of
// the file's kind into a fresh import group, and settling the pins that came with an
// address only once the geocoder answered (or the user declined).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Import/FileType.h"
#include "base/Geometry.h"

class UserGroup;
class UserPin;

// A new empty import group named after the file without its extension.
UserGroup* CreateImportGroup(const std::string& path);

// Runs the importer of the kind into the group. A GPX file that brought a track with at
// least one segment sets *singleTrack (never clears it). False for an unknown kind and
// for a failed import.
bool ImportFileIntoGroup(const std::string& path, FileType type, UserGroup* group, bool* singleTrack);

// The group's direct member pins waiting for a position, in member order.
std::vector<UserPin*> PinsNeedingGeocode(const UserGroup* group);

// For each waiting pin: the position locate gives for its address, or the pin leaves
// the group. Empties the list.
void SettleGeocodedPins(UserGroup* group, std::vector<UserPin*>& waiting,
                        const std::function<std::optional<Vec2Ci>(const std::string& address)>& locate);
