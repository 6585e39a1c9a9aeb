// Pins from CSV files: the application's own pin list (a header row naming the columns)
// and the header-less point-of-interest layout of navigation devices (longitude,
// latitude, name, comment, further fields).
//
// Runs on the import worker queue and touches only the group it is given and the pins it
// makes.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

class UserGroup;

namespace base {
class CSVReader;
}

// One row of the header-less layout.
struct GarminCSVRecord {
  bool valid = false;
  double x = std::nan("");  // longitude
  double y = std::nan("");  // latitude
  std::string name;
  std::string comment;
  std::vector<std::string> furtherFields;
};

// Reads the next row into *record. False at the end of the text; otherwise true, with
// record->valid set only when the first two fields parsed as numbers.
bool ReadGarminCSVRecord(base::CSVReader* reader, GarminCSVRecord* record);

class CSVImporter {
 public:
  // Appends one pin per accepted row to the group's children and sets the group's
  // modification time to the import time. True when the file's text could be read in
  // some encoding, whatever its rows held; false, adding nothing, when it could not.
  // Rows without a usable position (unparsable, not finite, or beyond ±180° longitude or
  // ±90° latitude) are counted as errors and add nothing.
  //
  // The file is read a piece at a time and each piece's whole rows become pins before the
  // next is read, so that however large the file, only a piece of its text and the row
  // it ends in are held: *largestTextHeld (when given) receives the most bytes of text
  // held at once.
  static bool doImport(const std::string& path, UserGroup* group, size_t* largestTextHeld = nullptr);
};
