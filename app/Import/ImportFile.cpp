#include "app/Import/ImportFile.h"

#include <strings.h>

#include <filesystem>
#include <string_view>
#include <utility>

#include "app/Import/CSVImporter.h"
#include "app/Import/GPXImporter.h"
#include "app/Import/OVArchiveImporter.h"
#include "app/UDB/UserObject.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/LocalizedMessage.h"

UserGroup* CreateImportGroup(const std::string& path) {
  auto* group = new UserGroup();
  group->InitIdentity(true);
  group->name = std::filesystem::path(path).stem().string();
  return group;
}

bool ImportFileIntoGroup(const std::string& path, FileType type, UserGroup* group, bool* singleTrack,
                         GPXImportSkips* skips, std::string* failureKey, const CSVReadings* csvReadings,
                         std::string* textEncoding) {
  if (!group) return false;
  switch (type) {
    case kFileTypeOVArchive:
      return OVArchiveImporter::doImport(path, group);
    case kFileTypeCSV: {
      const CSVImportReport report = CSVImporter::readFile(path, group, csvReadings);
      if (skips) {
        skips->rows = report.rowsWithoutPosition;
        skips->unendedRows = report.unendedRows;
        skips->bytes = report.replacedCharacters;
      }
      if (failureKey && report.encodingUnrecognised) *failureKey = "Import.Error.EncodingUnrecognised";
      if (textEncoding) *textEncoding = report.encoding;
      return report.read;
    }
    case kFileTypeGPX: {
      GPXImporter importer(group, std::filesystem::path(path).c_str());
      const bool imported = importer.Import();
      if (skips) *skips = importer.skips();
      if (!imported) {
        if (failureKey && importer.nestedTooDeeply()) *failureKey = "Import.Error.NestedTooDeeply";
        return false;
      }
      for (const RefPtr<UserObject>& member : group->children()) {
        if (member->kind == UK_TRACK && !static_cast<const UserTrack*>(member.get())->segments().empty()) {
          if (singleTrack) *singleTrack = true;
          break;
        }
      }
      return true;
    }
    default:
      return false;
  }
}

std::optional<uint64_t> CountObjectsBeforeImport(const std::string& path, FileType type, uint64_t above,
                                                 std::optional<CSVReadings>* csvReadings) {
  if (type != kFileTypeCSV) return std::nullopt;
  // The shortest row that makes a pin is two one-digit numbers and a comma ("0,0"), then
  // a line break: a file of fewer bytes than that many rows cannot hold more.
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && (size + 1) / 4 <= above) return std::nullopt;
  const CSVImportReport report = CSVImporter::readFile(path, nullptr);
  if (!report.read) return 0;
  if (csvReadings) *csvReadings = report.readings;
  return report.pins;
}

std::vector<UserPin*> PinsNeedingGeocode(const UserGroup* group) {
  std::vector<UserPin*> waiting;
  if (!group) return waiting;
  for (const RefPtr<UserObject>& member : group->children()) {
    if (member->kind != UK_PIN) continue;
    auto* pin = static_cast<UserPin*>(member.get());
    if (pin->needsGeocode) waiting.push_back(pin);
  }
  return waiting;
}

void SettleGeocodedPins(UserGroup* group, std::vector<UserPin*>& waiting,
                        const std::function<std::optional<Vec2Ci>(const std::string& address)>& locate) {
  for (UserPin* pin : waiting) {
    const std::optional<Vec2Ci> position = locate ? locate(pin->address) : std::nullopt;
    if (position) {
      pin->location = *position;
      pin->needsGeocode = false;
    } else if (group) {
      group->RemoveChild(pin);
    }
  }
  waiting.clear();
}

std::string ImportEncodingName(const std::string& encoding) {
  // Converter names as their standards spell them.
  static constexpr std::pair<std::string_view, std::string_view> kSpellings[] = {
      {"windows-", "Windows-"}, {"SHIFT_JIS", "Shift_JIS"}, {"BIG5", "Big5"}};
  std::string name = encoding;
  for (const auto& [as, spelled] : kSpellings) {
    if (name.size() >= as.size() && strncasecmp(name.c_str(), as.data(), as.size()) == 0)
      name.replace(0, as.size(), spelled);
  }
  return name;
}

std::vector<std::string> ImportSkipLines(const GPXImportSkips& skips) {
  std::vector<std::string> lines;
  auto add = [&lines](const char* key, uint64_t count) {
    if (count) lines.push_back(LocalizedMessage(key, {static_cast<int64_t>(count)}));
  };
  add("Import.InfoLabelSkippedPoints", skips.points);
  add("Import.InfoLabelSkippedValues", skips.values);
  add("Import.InfoLabelSkippedRows", skips.rows);
  add("Import.InfoLabelUnendedRows", skips.unendedRows);
  add("Import.InfoLabelReplacedBytes", skips.bytes);
  return lines;
}
