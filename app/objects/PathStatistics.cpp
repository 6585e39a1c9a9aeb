/*
 * Reduces samples to start, end, extremes, ascent and descent, and sums durations and distances
 * over a path's segments. The segment overloads copy their samples into a plain array for one
 * shared calculation, which skips non-finite values as unknown. Merging relies on path order,
 * since the end is taken from the later segment.
 */
#include "app/objects/PathStatistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The climb or drop from the anchor that is needed before the loop counts it, in the unit of the
// values.
constexpr float kHysteresis = 50;

}  // namespace

bool ComputeElevationStats(const float* values, size_t count, ElevationStats* stats) {
  size_t i = 0;
  while (i < count && !std::isfinite(values[i])) ++i;
  // Without a finite value stats is left untouched, and callers go by the result.
  if (i == count) return false;
  const float v = values[i];
  *stats = ElevationStats{v, v, v, v, 0, 0};
  float anchor = v, low = v, high = v;
  bool lastExtremeWasMax = false;
  for (++i; i < count; ++i) {
    const float m = values[i];
    if (!std::isfinite(m)) continue;
    stats->end = m;
    if (m < stats->min) {
      stats->min = m;
      lastExtremeWasMax = false;
    } else if (m > stats->max) {
      stats->max = m;
      lastExtremeWasMax = true;
    }
    // low and high span the values seen since the anchor was set, so only a value beyond them can
    // reach the threshold. From 100, the value 130 just raises high; 160 then adds 60 and becomes
    // the new anchor.
    if (m < low) {
      if (anchor - m >= kHysteresis) {
        stats->descent += anchor - m;
        anchor = low = high = m;
      } else {
        low = m;
      }
    } else if (m > high) {
      if (m - anchor >= kHysteresis) {
        stats->ascent += m - anchor;
        anchor = low = high = m;
      } else {
        high = m;
      }
    }
  }
  // The profile reduced to its extremes bounds the gain and loss from below, so small
  // hills that never pass the hysteresis still count once.
  const float profile[4] = {stats->start, lastExtremeWasMax ? stats->min : stats->max,
                            lastExtremeWasMax ? stats->max : stats->min, stats->end};
  // For 100, 130, 60, 120, 155 the loop counts an ascent of 55 and no descent; the profile 100,
  // 60, 155, 155 raises them to 95 and 40.
  float rises = 0, falls = 0;
  for (int k = 1; k < 4; ++k) {
    const float step = profile[k] - profile[k - 1];
    if (step > 0)
      rises += step;
    else
      falls -= step;
  }
  stats->ascent = std::max(stats->ascent, rises);
  stats->descent = std::max(stats->descent, falls);
  return true;
}

bool ComputeElevationStats(const UserRouteSegment* segment, ElevationStats* stats) {
  std::vector<float> values;
  values.reserve(segment->samples.size());
  for (const RouteSample& sample : segment->samples) values.push_back(sample.elevation);
  return ComputeElevationStats(values.data(), values.size(), stats);
}

bool ComputeElevationStats(const UserTrackSegment* segment, ElevationStats* stats) {
  std::vector<float> values;
  values.reserve(segment->samples.size());
  // A negative accuracy turns the altitude into NAN, so the calculation skips that sample.
  for (const TrackSample& sample : segment->samples)
    values.push_back(sample.verticalAccuracy >= 0 ? sample.altitude : NAN);
  return ComputeElevationStats(values.data(), values.size(), stats);
}

// A height step between one segment's end and the next one's start adds to neither ascent nor
// descent.
void MergeElevationStats(ElevationStats* merged, const ElevationStats& next, bool first) {
  if (first) {
    *merged = next;
    return;
  }
  merged->end = next.end;
  merged->min = std::min(merged->min, next.min);
  merged->max = std::max(merged->max, next.max);
  merged->ascent += next.ascent;
  merged->descent += next.descent;
}

double PathTotalDuration(const UserPath* path) {
  double total = 0;
  bool any = false;
  for (const RefPtr<UserPathSegment>& segment : path->segments()) {
    const double duration = segment->Duration();
    if (duration > 0) {
      total += duration;
      any = true;
    }
  }
  // -1 stands for no positive duration and also keeps PathAverageSpeed from dividing by zero.
  return any ? total : -1;
}

double PathTotalDistance(const UserPath* path) {
  double total = 0;
  for (const RefPtr<UserPathSegment>& segment : path->segments()) total += segment->Distance();
  return total;
}

double PathAverageSpeed(const UserPath* path) { return PathTotalDistance(path) / PathTotalDuration(path); }
