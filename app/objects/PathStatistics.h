// Statistics of routes, tracks and their segments: elevation gain and loss of a profile
// (tolerant of sensor noise through a 50-metre hysteresis), total durations and average
// speeds.
#pragma once

#include "app/UDB/UserPath.h"

struct ElevationStats {
  float start = 0;
  float end = 0;
  float min = 0;
  float max = 0;
  float ascent = 0;
  float descent = 0;
};

// False when the segment has no usable sample: for a route segment every finite
// elevation counts, for a track segment every sample with an altitude accuracy of 0 or
// more.
bool ComputeElevationStats(const UserRouteSegment* segment, ElevationStats* stats);
bool ComputeElevationStats(const UserTrackSegment* segment, ElevationStats* stats);
// Over a profile of metres; NaN values are not usable.
bool ComputeElevationStats(const float* values, size_t count, ElevationStats* stats);
// Folds the stats of the next segment in path order into merged; first tells that merged
// holds nothing yet.
void MergeElevationStats(ElevationStats* merged, const ElevationStats& next, bool first);

// The sum of the segments' positive durations; -1 when none is positive.
double PathTotalDuration(const UserPath* path);
// The summed distances divided by PathTotalDuration.
double PathAverageSpeed(const UserPath* path);
// The summed distances of the segments, in metres.
double PathTotalDistance(const UserPath* path);
