/*
 * Converts the first start's map centre to world coordinates once, at start-up.
 */
#include "app/settings/AppConstants.h"

#include "base/WorldCoordinates.h"

const Vec2Cd kDefaultMapPosition = LonLatToWorldCd(0, 0);

const char* const kApplicationName = "Orvanta";
