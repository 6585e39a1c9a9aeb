// The rows of a CSV of many pins, as the tests of large imports write them.
#pragma once

#include <cstdio>
#include <string>

namespace testsupport {

// The rows "Row 000001,44.0000,6.0000" and on (columns name, lat and lon) from pin first to
// pin last, each ending in a line break: a thousand pins 5 thousandths of a degree apart
// across the Alps, the next thousand 3 thousandths to the north.
inline std::string PinRows(int first, int last) {
  std::string rows;
  char line[64];
  for (int i = first; i <= last; ++i) {
    std::snprintf(line, sizeof line, "Row %06d,%.4f,%.4f\n", i, 44.0 + (i / 1000) * 0.003, 6.0 + (i % 1000) * 0.005);
    rows += line;
  }
  return rows;
}

}  // namespace testsupport
