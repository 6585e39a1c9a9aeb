/*
 * Sorts distances into labelled size classes for three unit systems. The caller converts metres
 * with the chosen table's unitsPerMeter, looks up the row index and takes the labels from that
 * row. The lookup stops at the first limit that is large enough, so rows must stay in ascending
 * order with the unlimited one last. All the data is constant, and no call depends on an earlier
 * one.
 */
#include "base/DistanceBuckets.h"

#include <string_view>

namespace {

// One metre divided by the 0.0254 m of an inch; 250 m become about 9842.5 inches, which falls in
// the US row "< 0.25mi" (limit 15840).
constexpr double kInchesPerMeter = 39.37007874015748;

constexpr DistanceBucket kMetric[] = {
    {100, "< 100m", "0.1", "km"},     {200, "< 200m", "0.2", "km"},     {500, "< 500m", "0.5", "km"},
    {1000, "< 1km", "1", "km"},       {2000, "< 2km", "2", "km"},       {3000, "< 3km", "3", "km"},
    {5000, "< 5km", "5", "km"},       {10000, "< 10km", "10", "km"},    {20000, "< 20km", "20", "km"},
    {50000, "< 50km", "50", "km"},    {100000, "< 100km", "100", "km"}, {250000, "< 250km", "250", "km"},
    {500000, "< 500km", "500", "km"}, {0, "< ∞", "∞", ""},
};

// Whole inches: 1 mile is 63360.
constexpr DistanceBucket kUS[] = {
    {1200, "< 100ft", "100", "ft"},       {2400, "< 200ft", "200", "ft"},       {6000, "< 500ft", "500", "ft"},
    {15840, "< 0.25mi", "0.25", "mi"},    {31680, "< 0.5mi", "0.50", "mi"},    {63360, "< 1mi", "1", "mi"},
    {126720, "< 2mi", "2", "mi"},         {316800, "< 5mi", "5", "mi"},         {633600, "< 10mi", "10", "mi"},
    {1267200, "< 20mi", "20", "mi"},      {3168000, "< 50mi", "50", "mi"},      {6336000, "< 100mi", "100", "mi"},
    {12672000, "< 200mi", "200", "mi"},   {31680000, "< 500mi", "500", "mi"},   {0, "< ∞", "∞", ""},
};

// Whole inches near multiples of 1852 m, as the tables have always been; they follow no
// single rounding rule, so they are listed rather than derived. Nautical miles are "NM"
// in the index, never "mi", which would read as statute miles.
constexpr DistanceBucket kNautical[] = {
    {1200, "< 100ft", "100", "ft"},        {2400, "< 200ft", "200", "ft"},        {6000, "< 500ft", "500", "ft"},
    {18228, "< 0.25nmi", "0.25", "NM"},    {36456, "< 0.5nmi", "0.50", "NM"},    {72913, "< 1nmi", "1", "NM"},
    {145827, "< 2nmi", "2", "NM"},         {364567, "< 5nmi", "5", "NM"},         {729134, "< 10nmi", "10", "NM"},
    {1458270, "< 20nmi", "20", "NM"},      {3645670, "< 50nmi", "50", "NM"},      {7291340, "< 100nmi", "100", "NM"},
    {14582700, "< 200nmi", "200", "NM"},   {36456700, "< 500nmi", "500", "NM"},   {0, "< ∞", "∞", ""},
};

}  // namespace

// The position is the unit system's number, and the range check in DistanceBucketIndex has to
// match the array's size.
const DistanceBuckets DistanceBucketTable[3] = {
    {kMetric, sizeof(kMetric) / sizeof(kMetric[0]), 1.0},
    {kUS, sizeof(kUS) / sizeof(kUS[0]), kInchesPerMeter},
    {kNautical, sizeof(kNautical) / sizeof(kNautical[0]), kInchesPerMeter},
};

size_t DistanceBucketIndex(int unitSystem, double distance) {
  const DistanceBuckets& table = DistanceBucketTable[unitSystem >= 0 && unitSystem <= 2 ? unitSystem : 0];
  for (size_t i = 0; i + 1 < table.count; ++i) {
    // A distance equal to a limit stays in that row although the label says "<": 100 m gives row
    // 0, 100.5 m row 1. NaN fails every comparison and so reaches the last row.
    if (static_cast<double>(table.rows[i].limit) >= distance) return i;
  }
  return table.count - 1;
}

std::string DistanceIndexTitle(const DistanceBucket& row, const char* previousUnit) {
  std::string title = row.shortLabel;
  // The null test must come first, as a string_view cannot be built from null. The view compares
  // the text, not the pointers. The US titles thus run "100ft", "200", "500", "0.25mi", "0.50".
  if (row.unit[0] && (!previousUnit || std::string_view(previousUnit) != row.unit)) title += row.unit;
  return title;
}
