// The rows of data/coords/coords.tsv (see data/README.md): coordinate texts from other
// libraries' test suites with the positions they denote.
#pragma once

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct CoordsFixtureRow {
  int line = 0;  // in the file; the header is line 1
  std::string notation, input, latitudeText, longitudeText, expectation, notes;
  double latitude = NAN, longitude = NAN, tolerance = NAN;  // NaN where the column is empty
};

// Every row after the header, in file order.
inline std::vector<CoordsFixtureRow> ReadCoordsFixture() {
  std::ifstream in(ORVANTA_TEST_DATA_DIR "/data/coords/coords.tsv");
  std::vector<CoordsFixtureRow> rows;
  std::string line;
  std::getline(in, line);  // the header
  for (int number = 2; std::getline(in, line); ++number) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
    fields.resize(8);
    CoordsFixtureRow row;
    row.line = number;
    row.notation = fields[0];
    row.input = fields[1];
    row.latitudeText = fields[2];
    row.longitudeText = fields[3];
    row.latitude = fields[2].empty() ? NAN : std::stod(fields[2]);
    row.longitude = fields[3].empty() ? NAN : std::stod(fields[3]);
    row.tolerance = fields[4].empty() ? NAN : std::stod(fields[4]);
    row.expectation = fields[6];
    row.notes = fields[7];
    rows.push_back(row);
  }
  return rows;
}

}  // namespace testsupport
