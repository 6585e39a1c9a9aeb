// The information rows of a user object for its detail screen (address or location,
// coordinates, elevation, distance and direction from here, the tag rows of a map
// object, statistics of routes, tracks and their segments, dates) and, for map listings,
// the description line of its type texts.
//
// Thread safety: main thread.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/objects/PlaceInfo.h"
#include "app/objects/TextBuffer.h"
#include "base/Geometry.h"

class UserObject;

// Description, when given, is cleared first.
std::vector<InfoItem> GetObjectInfoItems(const UserObject* object, TextBuffer* description);

// The current position on the world grid, or nothing without a fix: the location service
// installs it when it starts. Without one no distance or direction rows are made.
using CurrentWorldLocation = std::function<std::optional<Vec2Cd>()>;
void SetCurrentWorldLocationSource(CurrentWorldLocation source);
bool CurrentWorldLocationSourceInstalled();
