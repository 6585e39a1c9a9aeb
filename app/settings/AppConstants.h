// Application-wide constants, fixed when the program's static data is initialised.
#pragma once

#include <cstdint>

#include "base/Geometry.h"

// Where the map of a first start is centred: the world point of longitude 0, latitude 0.
extern const Vec2Cd kDefaultMapPosition;

// The map zoom of a first start.
inline constexpr uint32_t kDefaultMapZoom = 2;

// The product's name, as the about screen shows it.
extern const char* const kApplicationName;
