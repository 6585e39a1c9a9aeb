#include "app/Import/CSVImporter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>

#include "app/Import/CSVText.h"
#include "app/UDB/UserObject.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "base/CSV.h"
#include "base/Logging.h"
#include "base/StringUtil.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/ReferenceTime.h"

namespace {

std::string Trimmed(const std::string& text) { return base::TrimAsciiWhitespacePiece(text).as_string(); }

// Only positions on the globe: a pin at a clamped or wrapped edge would be a silent lie.
bool IsValidLonLat(double lon, double lat) {
  return std::isfinite(lon) && std::isfinite(lat) && std::fabs(lon) <= 180 && std::fabs(lat) <= 90;
}

bool ParseNumber(const std::string& text, double* out) { return base::ParseDouble(text, out) && std::isfinite(*out); }

// The 1-based position of the leftmost header cell equal to one of the names, 0 for none.
size_t FindColumn(const std::vector<std::string>& header, std::initializer_list<const char*> names) {
  for (size_t i = 0; i < header.size(); ++i) {
    base::StringPiece cell = base::TrimAsciiWhitespacePiece(header[i]);
    for (const char* name : names) {
      if (base::EqualsLowercaseAscii(cell, name)) return i + 1;
    }
  }
  return 0;
}

UserPin* MakePin(double importTime, const Vec2Ci* location) {
  auto* pin = new UserPin;
  pin->InitIdentity(true);
  pin->created = importTime;
  pin->modified = importTime;
  pin->pinType = UserPin::kNewPin;
  if (location) {
    pin->location = *location;
  } else {
    pin->needsGeocode = true;
  }
  return pin;
}

struct Counts {
  uint64_t ok = 0;
  uint64_t errors = 0;
  uint64_t unended = 0;
};

struct Columns {
  size_t lon, lat, location, name, notes, icon, color, address;
};

void ImportOwnLayout(base::CSVReader* reader, size_t headerCells, const Columns& col, double importTime,
                     UserGroup* group, Counts& counts) {
  // Slot 0 is never written, so that a missing column (index 0) reads as empty.
  std::vector<std::string> row(headerCells + 1);
  while (reader->NextRow()) {
    for (std::string& slot : row) slot.clear();
    while (reader->fieldIndex() < headerCells && reader->ReadField()) {
      row[reader->fieldIndex()] = Trimmed(reader->field());
    }
    std::optional<Vec2Ci> position;
    bool error = false;
    if (!row[col.lon].empty() || !row[col.lat].empty()) {
      double lon, lat;
      if (ParseNumber(row[col.lon], &lon) && ParseNumber(row[col.lat], &lat) && IsValidLonLat(lon, lat)) {
        position = LonLatToWorldCi(lon, lat);
      } else {
        error = true;
      }
    } else if (!row[col.location].empty()) {
      Vec2Cd lonLat;
      if (DAVived::parseCoordStringVecZoomDesc(row[col.location], &lonLat, nullptr, nullptr) &&
          IsValidLonLat(lonLat.x, lonLat.y)) {
        position = LonLatToWorldCi(lonLat.x, lonLat.y);
      } else {
        error = true;
      }
    } else if (row[col.address].empty()) {
      error = true;
    }
    if (error) {
      ++counts.errors;
      continue;
    }
    ++counts.ok;
    if (!group) continue;
    UserPin* pin = MakePin(importTime, position ? &*position : nullptr);
    pin->name = row[col.name];
    pin->notes = row[col.notes];
    pin->icon = row[col.icon];
    pin->color = row[col.color];
    pin->address = row[col.address];
    group->AddChild(pin);
  }
}

void ImportGarminLayout(base::CSVReader* reader, double importTime, UserGroup* group, Counts& counts) {
  GarminCSVRecord record;
  while (ReadGarminCSVRecord(reader, &record)) {
    if (!record.valid || !IsValidLonLat(record.x, record.y)) {
      ++counts.errors;
      continue;
    }
    ++counts.ok;
    if (!group) continue;
    Vec2Ci position = LonLatToWorldCi(record.x, record.y);
    UserPin* pin = MakePin(importTime, &position);
    pin->name = Trimmed(record.name);
    std::vector<std::string> lines;
    auto addLine = [&](const std::string& field) {
      if (!field.empty()) lines.push_back(Trimmed(field));
    };
    addLine(record.comment);
    for (const std::string& field : record.furtherFields) addLine(field);
    std::string description;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) description += '\n';
      description += lines[i];
    }
    pin->notes = description;
    group->AddChild(pin);
  }
}

// Where the complete rows of a text read so far end, by the rules base::CSVReader reads
// rows with: a row ends at a line break outside quotes. Only whole rows are read, so that
// the text can be read a piece at a time and forgotten behind its last whole row.
class RowEnds {
 public:
  // Scans what was added to the text since the last call: the end of its last whole row,
  // 0 for none yet. Stops, setting *unended, once the row after it has run on for more
  // than kLongestRow bytes.
  size_t scan(std::string_view text, bool* unended) {
    for (; scanned_ < text.size(); ++scanned_) {
      if (scanned_ - lastEnd_ >= CSVImporter::kLongestRow) {
        *unended = true;
        break;
      }
      const char c = text[scanned_];
      const bool lineEnd = c == '\n' || c == '\r';
      switch (state_) {
        case kQuoted:
          if (c == '"') state_ = kQuoteSeen;
          continue;
        case kQuoteSeen:
          // A doubled quote, or stray text after the closing quote: still quoted.
          if (c != ',' && !lineEnd) {
            state_ = kQuoted;
            continue;
          }
          break;
        case kFieldStart:
          if (c == '"') {
            state_ = kQuoted;
            continue;
          }
          break;
        case kPlain:
          break;
      }
      if (lineEnd) {
        lastEnd_ = scanned_ + 1;
        state_ = kFieldStart;
      } else {
        state_ = c == ',' ? kFieldStart : kPlain;
      }
    }
    return lastEnd_;
  }
  // Whether the text scanned ends inside a quoted field.
  bool inQuotes() const { return state_ == kQuoted; }
  // The text's first `count` bytes (whole rows) have been read and dropped.
  void dropFront(size_t count) {
    scanned_ -= count;
    lastEnd_ -= count;
  }
  // The text is read afresh from its start, as at a row's start.
  void restart() { *this = RowEnds(); }

 private:
  enum { kFieldStart, kPlain, kQuoted, kQuoteSeen } state_ = kFieldStart;
  size_t scanned_ = 0;
  size_t lastEnd_ = 0;
};

// The pins of the text's rows, read a piece at a time: the layout from the first row, then
// every whole row as it arrives; counted only, without a group. Nothing when the text
// failed to be read or converted.
std::optional<Counts> ImportPieces(CSVTextPieces& pieces, double importTime, UserGroup* group, size_t* largestText,
                                   bool* ownLayout) {
  Counts counts;
  std::string text;
  RowEnds rowEnds;
  std::optional<Columns> own;
  std::optional<size_t> headerCells;
  // Reads the whole rows at the text's start, up to `end`.
  auto readRows = [&](size_t end) {
    base::CSVReader reader(text.data(), text.data() + end);
    // Until the first row comes (only empty lines so far) nothing is decided.
    if (!headerCells && reader.ReadRow()) {
      const std::vector<std::string>& header = reader.fields();
      headerCells = header.size();
      Columns col{FindColumn(header, {"lon", "longitude"}),
                  FindColumn(header, {"lat", "latitude"}),
                  FindColumn(header, {"location"}),
                  FindColumn(header, {"name"}),
                  FindColumn(header, {"notes"}),
                  FindColumn(header, {"icon"}),
                  FindColumn(header, {"color"}),
                  FindColumn(header, {"address"})};
      if ((col.lon && col.lat) || col.location || col.address) {
        own = col;
      } else {
        // The header-less layout: its first row is a record too.
        reader = base::CSVReader(text.data(), text.data() + end);
      }
    }
    if (own)
      ImportOwnLayout(&reader, *headerCells, *own, importTime, group, counts);
    else if (headerCells)
      ImportGarminLayout(&reader, importTime, group, counts);
    text.erase(0, end);
    rowEnds.dropFront(end);
  };
  // Dropping a row that never ends, up to its first line break.
  bool skippingRow = false;
  for (bool more = true; more;) {
    more = pieces.appendPiece(&text);
    if (pieces.failed()) return std::nullopt;
    *largestText = std::max(*largestText, text.size());
    for (;;) {
      if (skippingRow) {
        const size_t lineEnd = text.find_first_of("\r\n");
        if (lineEnd == std::string::npos) {
          text.clear();
          break;
        }
        text.erase(0, lineEnd + 1);
        skippingRow = false;
      }
      bool unended = false;
      size_t end = rowEnds.scan(text, &unended);
      if (!more && !unended) {
        if (rowEnds.inQuotes())
          unended = true;
        else
          end = text.size();
      }
      if (end > 0) readRows(end);
      if (!unended) break;
      // The row at the text's start runs on past any row of pins, or to the end of the
      // file, inside a quote that was opened by mistake, most likely: it is left out up
      // to its first line break, and what follows is read afresh.
      ++counts.unended;
      skippingRow = true;
      rowEnds.restart();
    }
  }
  *ownLayout = own.has_value();
  return counts;
}

// Takes out what a failed reading of the file added, members from `count` on.
void DropMembersFrom(UserGroup* group, size_t count) {
  if (!group) return;
  for (size_t i = group->children().size(); i-- > count;) group->RemoveChildAt(i);
}

}  // namespace

bool ReadGarminCSVRecord(base::CSVReader* reader, GarminCSVRecord* record) {
  *record = GarminCSVRecord();
  if (!reader->NextRow()) return false;
  if (!reader->ReadField() || !ParseNumber(Trimmed(reader->field()), &record->x)) return true;
  if (!reader->ReadField() || !ParseNumber(Trimmed(reader->field()), &record->y)) return true;
  if (reader->ReadField()) {
    record->name = reader->field();
    if (reader->ReadField()) {
      record->comment = reader->field();
      while (reader->ReadField()) record->furtherFields.push_back(reader->field());
    }
  }
  record->valid = true;
  return true;
}

bool CSVImporter::doImport(const std::string& path, UserGroup* group, size_t* largestTextHeld) {
  const CSVImportReport report = readFile(path, group, nullptr);
  if (largestTextHeld) *largestTextHeld = report.largestTextHeld;
  return report.read;
}

CSVImportReport CSVImporter::readFile(const std::string& path, UserGroup* group, const CSVReadings* decided) {
  CSVImportReport report;
  const double importTime = CurrentReferenceTime();
  const size_t members = group ? group->children().size() : 0;
  bool ownLayout = false;
  std::optional<Counts> counts;
  CSVReading used = CSVReading::kUTF8;
  bool readFailed = false;
  // Reads the text one way; a text whose encoding turned out wrong part way through is
  // read again from its start the next way, the pins of the reading before taken out.
  auto readAs = [&](CSVTextPieces& pieces, CSVReading reading) {
    counts = ImportPieces(pieces, importTime, group, &report.largestTextHeld, &ownLayout);
    if (counts) {
      report.replacedCharacters = pieces.replaced();
      report.encoding = pieces.encoding();
      used = reading;
      return;
    }
    DropMembersFrom(group, members);
    // The file's own readings convert every byte: only the file can have failed them.
    if (reading != CSVReading::kDetected && reading != CSVReading::kWindows1252) readFailed = true;
  };
  // The readings a pass before decided on hold while the file is the one it read; else the
  // first pass decides on them while it reads the likeliest, which most files then need
  // no other pass than.
  CSVReadings readings;
  size_t next = 0;
  if (decided && decided->readable && StampOfCSVFile(path) == decided->stamp) {
    readings = *decided;
  } else if (std::unique_ptr<DecidingCSVText> first = DecidingCSVText::open(path)) {
    readAs(*first, first->reading());
    readings = first->readings();
    if (!readings.order.empty() && readings.order.front() == first->reading()) {
      next = 1;
    } else if (counts) {
      // Read the way the file's text turned out not to be.
      counts.reset();
      report.replacedCharacters = 0;
      report.encoding.clear();
      DropMembersFrom(group, members);
    }
  }
  for (; !counts && !readFailed && next < readings.order.size(); ++next) {
    const CSVReading reading = readings.order[next];
    std::unique_ptr<CSVTextPieces> pieces = OpenCSVText(path, reading, &readings);
    if (pieces) readAs(*pieces, reading);
  }
  if (!counts) {
    report.encodingUnrecognised = readings.readable && !readFailed;
    return report;
  }
  report.read = true;
  // A reading of the file after this one starts with the way that read it.
  report.readings = readings;
  std::vector<CSVReading>& order = report.readings.order;
  order.erase(order.begin(), std::find(order.begin(), order.end(), used));
  report.pins = counts->ok;
  report.rowsWithoutPosition = counts->errors;
  report.unendedRows = counts->unended;
  if (group) {
    group->modified = importTime;
    LOG(INFO) << "CSV: Format=" << (ownLayout ? "OV" : "Garmin") << ", OK=" << counts->ok
              << ", Errors=" << counts->errors + counts->unended;
  } else {
    LOG(INFO) << "CSV: " << counts->ok << " pins counted before any is made";
  }
  LOG(INFO) << "CSV: text read a piece at a time, at most " << report.largestTextHeld << " bytes held at once";
  return report;
}
