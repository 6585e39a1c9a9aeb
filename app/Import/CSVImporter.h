// Pins from CSV files: the application's own pin list (a header row naming the columns)
// and the header-less point-of-interest layout of navigation devices (longitude,
// latitude, name, comment, further fields).
//
// Runs on the import worker queue and touches only the group it is given and the pins it
// makes.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/Import/CSVText.h"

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

// What a reading of a CSV file found.
struct CSVImportReport {
  // The file's text was read in some encoding, whatever its rows held.
  bool read = false;
  // The file could be read, but no encoding reads its bytes as text.
  bool encodingUnrecognised = false;
  // Rows that became pins (or would have).
  uint64_t pins = 0;
  // Rows without a usable position, left out.
  uint64_t rowsWithoutPosition = 0;
  // Rows that never end, left out: a quote that is never closed, or a row longer than
  // kLongestRow.
  uint64_t unendedRows = 0;
  // The name of the encoding the text was read in ("UTF-8", "windows-1252"); empty when
  // it was not read.
  std::string encoding;
  // Bytes that were no text in the file's encoding, read as U+FFFD.
  uint64_t replacedCharacters = 0;
  // The most bytes of text held at once.
  size_t largestTextHeld = 0;
  // How the file's text can be read, once read, the way that read it first: a later
  // reading of the same file need not decide again.
  CSVReadings readings;
};

class CSVImporter {
 public:
  // A row runs on no longer than this: a quote opened by mistake would otherwise make
  // the rest of the file one row, held whole.
  static constexpr size_t kLongestRow = 64 * 1024;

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

  // As doImport, saying what the reading found. Without a group nothing is made: the
  // rows are only counted, so that a file of a million rows can be judged for the cost
  // of a piece of its text. The readings a reading of the file before found (its
  // report's) spare deciding again while the file is unchanged; without them the file's
  // text is read once, unless it turns out to be in an encoding other than UTF-8.
  static CSVImportReport readFile(const std::string& path, UserGroup* group, const CSVReadings* decided = nullptr);
};
