// Map objects built point by point for the map screen's tests.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/MapObjects.h"
#include "tests/support/TestSchema.h"

namespace mapscreentest {

// A way of the schema with one part per list of points; the way owns copies of them.
inline testsupport::MapObjectPtr MakeWay(MetadataSet* schema, const std::vector<std::vector<Vec2Ci>>& parts) {
  auto copy = [](const std::vector<Vec2Ci>& points) {
    auto* out = static_cast<Vec2Ci*>(std::malloc(points.size() * sizeof(Vec2Ci)));
    std::memcpy(out, points.data(), points.size() * sizeof(Vec2Ci));
    return out;
  };
  testsupport::MapObjectPtr object(NewMapObject(1, schema));
  auto* way = static_cast<way_t*>(object.get());
  if (parts.size() == 1) {
    way->path = {copy(parts[0]), parts[0].size()};
  } else {
    auto* paths = static_cast<path_t*>(std::calloc(parts.size(), sizeof(path_t)));
    for (size_t i = 0; i < parts.size(); ++i) paths[i] = {copy(parts[i]), parts[i].size()};
    SetWayPathLists(way, paths, uint16_t(parts.size()), nullptr, 0);
  }
  return object;
}

}  // namespace mapscreentest
