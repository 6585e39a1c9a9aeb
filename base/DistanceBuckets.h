// The distance classes by which result lists are sectioned ("< 100m", "< 1mi" ...), one
// table per unit system: 0 metric (metres), 1 US and 2 nautical (both in inches). The
// last row of each table has limit 0 and stands for any larger distance. Shared,
// read-only data.
//
// The section titles carry their unit's own letters, which are case-sensitive ("m" is a
// metre, "M" would read as a million): they are shown as they are. The index titles are
// bare numbers; the unit goes with the first index title of each unit the index shows
// (DistanceIndexTitle), so that the index says each of its units once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct DistanceBucket {
  uint64_t limit;          // in the table's unit; 0 in the last row
  const char* label;       // the section title
  const char* shortLabel;  // the section index title, a bare number ("∞" in the last row)
  const char* unit;        // the unit of shortLabel ("km", "ft", "mi", "NM"); "" in the last row
};

struct DistanceBuckets {
  const DistanceBucket* rows;
  size_t count;
  double unitsPerMeter;  // multiply metres by this before looking a distance up
};

// Indexed by the unit system: 0 metric, 1 US, 2 nautical.
extern const DistanceBuckets DistanceBucketTable[3];

// The row of a distance given in the table's unit: the first row, of all but the last,
// whose limit is not below the distance; otherwise (NaN included) the last row. A unit
// system outside 0..2 is taken as metric.
size_t DistanceBucketIndex(int unitSystem, double distance);

// The index title of a row: its number, followed by its unit when the row before it in
// the index (previousUnit, null for the first) is of another unit.
std::string DistanceIndexTitle(const DistanceBucket& row, const char* previousUnit);
