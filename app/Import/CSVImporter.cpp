#include "app/Import/CSVImporter.h"

#include <cmath>
#include <optional>

#include "app/UDB/UserObject.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "base/CSV.h"
#include "base/Logging.h"
#include "base/StringUtil.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/ReferenceTime.h"
#include "platform/ns/TextFile.h"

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
  int ok = 0;
  int errors = 0;
};

struct Columns {
  size_t lon, lat, location, name, notes, icon, color, address;
};

Counts ImportOwnLayout(base::CSVReader* reader, size_t headerCells, const Columns& col, double importTime,
                       UserGroup* group) {
  Counts counts;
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
    UserPin* pin = MakePin(importTime, position ? &*position : nullptr);
    pin->name = row[col.name];
    pin->notes = row[col.notes];
    pin->icon = row[col.icon];
    pin->color = row[col.color];
    pin->address = row[col.address];
    group->AddChild(pin);
    ++counts.ok;
  }
  return counts;
}

Counts ImportGarminLayout(base::CSVReader* reader, double importTime, UserGroup* group) {
  Counts counts;
  GarminCSVRecord record;
  while (ReadGarminCSVRecord(reader, &record)) {
    if (!record.valid || !IsValidLonLat(record.x, record.y)) {
      ++counts.errors;
      continue;
    }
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
    ++counts.ok;
  }
  return counts;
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

bool CSVImporter::doImport(const std::string& path, UserGroup* group) {
  double importTime = CurrentReferenceTime();
  std::optional<std::string> text = ns::stringWithContentsOfFileUsedEncoding(path, nullptr);
  if (!text) text = ns::stringWithContentsOfFileEncoding(path, "windows-1252");
  if (!text) return false;
  group->modified = importTime;

  base::CSVReader reader(text->data(), text->data() + text->size());
  std::vector<std::string> header;
  if (reader.ReadRow()) header = reader.fields();
  Columns col{FindColumn(header, {"lon", "longitude"}),
              FindColumn(header, {"lat", "latitude"}),
              FindColumn(header, {"location"}),
              FindColumn(header, {"name"}),
              FindColumn(header, {"notes"}),
              FindColumn(header, {"icon"}),
              FindColumn(header, {"color"}),
              FindColumn(header, {"address"})};
  bool ownLayout = (col.lon && col.lat) || col.location || col.address;
  if (ownLayout) {
    Counts counts = ImportOwnLayout(&reader, header.size(), col, importTime, group);
    LOG(INFO) << "CSV: Format=OV, OK=" << counts.ok << ", Errors=" << counts.errors;
  } else {
    base::CSVReader garmin(text->data(), text->data() + text->size());
    Counts counts = ImportGarminLayout(&garmin, importTime, group);
    LOG(INFO) << "CSV: Format=Garmin, OK=" << counts.ok << ", Errors=" << counts.errors;
  }
  return true;
}
