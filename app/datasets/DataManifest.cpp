/*
 * Turns a manifest's JSON into the object model the app looks things up in: datasets, packages,
 * activities and map package options. Loading first checks the format and series and gives null on
 * refusal; after that, dataset entries that cannot be used are dropped and the rest is kept.
 * Building goes in a fixed order, from data sources through datasets and packages to activities
 * and options, so the later kinds are handed a manifest that already holds the earlier ones.
 * Manifests that lack the package, activity or option section get built-in entries in its place.
 */
#include "app/datasets/DataManifest.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include "app/datasets/DataManager.h"
#include "app/datasets/DatasetOptions.h"
#include "data/Director.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Format.h"

namespace {

ns::Value Names(std::initializer_list<const char*> names) {
  ns::Value::Array array;
  for (const char* name : names) array.emplace_back(name);
  return ns::Value(std::move(array));
}

ns::Value BuiltInOSMPackage() {
  return ns::Value(
      ns::Value::Dictionary{{"name", "osm"},
                            {"label", "Dataset.OSM"},
                            {"type", "required"},
                            {"datasets", Names({"ov_world", "ov_continent", "ov_country", "ov_region", "ov_city",
                                                "ov_listings", "ov_public_transit", "ov_hike_cycle"})}});
}

ns::Value StandardProviderValue(bool withHikeCycle) {
  ns::Value::Array providers;
  for (const std::string& name : DataManifest::standardProviders())
    if (withHikeCycle || name != "ov_hike_cycle") providers.emplace_back(name);
  return ns::Value(std::move(providers));
}

// Gives 1 to 12 in any letter case, "Feb" being 2, and 0 for anything else. The length test comes
// first in the condition, which keeps the three index reads within the text.
int MonthOf(std::string_view text) {
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  for (int i = 0; i < 12; ++i)
    if (text.size() == 3 && std::tolower(static_cast<unsigned char>(text[0])) == kMonths[i][0] &&
        std::tolower(static_cast<unsigned char>(text[1])) == kMonths[i][1] &&
        std::tolower(static_cast<unsigned char>(text[2])) == kMonths[i][2])
      return i + 1;
  return 0;
}

bool IsWeekday(std::string_view text) {
  static const char* const kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
  if (text.size() != 3) return false;
  for (const char* day : kDays) {
    bool same = true;
    for (int i = 0; i < 3; ++i) same = same && std::tolower(static_cast<unsigned char>(text[i])) == day[i];
    if (same) return true;
  }
  return false;
}

// Digits only, within [min, max] characters; -1 otherwise.
int NumberOf(std::string_view text, size_t minDigits, size_t maxDigits) {
  // No sign or space gets through, so -1 cannot be a parsed value. Callers ask for at most four
  // digits, which keeps the int from overflowing.
  if (text.size() < minDigits || text.size() > maxDigits) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Counts years from March, so January and February belong to the year before and a leap day
  // falls at the very end.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Days since 1 March. For 2001-01-01 the year is now 2000 and the month index 10, so (153 * 10 +
  // 2) / 5 = 306, plus 1 - 1, gives 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. Going
  // on with 2001-01-01: era 5 and doe 306 give 730485 + 306 - 719468 = 11323 days, which times
  // 86400 is the 978307200 used in parseDate.
  return era * 146097 + doe - 719468;
}

// "+hhmm", "-hhmm", "GMT", "UTC", "GMT+hh:mm": the offset east of UTC in seconds.
std::optional<int> ZoneOffset(std::string_view text) {
  if (text == "GMT" || text == "UTC" || text == "Z") return 0;
  // The prefix goes so that "GMT+01:00" is read like "+0100", which gives 3600. Zone names such as
  // "PST" have no sign and are refused next.
  if (text.starts_with("GMT") || text.starts_with("UTC")) text.remove_prefix(3);
  if (text.size() < 2 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  const int sign = text[0] == '-' ? -1 : 1;
  std::string digits;
  for (char c : text.substr(1))
    if (c != ':') digits.push_back(c);
  int hours = 0, minutes = 0;
  // Four digits are hours and minutes, "+0530" being 19800 seconds; one or two are hours alone.
  // NumberOf returns -1 for three digits or for stray characters, and the range check below turns
  // that into no result.
  if (digits.size() == 4) {
    hours = NumberOf(std::string_view(digits).substr(0, 2), 2, 2);
    minutes = NumberOf(std::string_view(digits).substr(2), 2, 2);
  } else {
    hours = NumberOf(digits, 1, 2);
  }
  if (hours < 0 || minutes < 0 || hours > 18 || minutes > 59) return std::nullopt;
  return sign * (hours * 3600 + minutes * 60);
}

const ns::Value::Array* ArrayOf(const ns::Value& json, const char* key) { return json[key].asArray(); }

}  // namespace

const std::vector<std::string>& DataManifest::standardProviders() {
  static const std::vector<std::string> providers = {"ov_world",    "ov_continent",      "ov_country",
                                                     "ov_region",   "ov_city",           "ov_hike_cycle",
                                                     "ov_listings", "ov_public_transit", "ov_wiki"};
  return providers;
}

// Expects weekday, month, day, time, zone and year, and gives seconds since 2001-01-01 UTC: "Mon
// Jan 01 02:00:00 +0200 2001" gives 0. Earlier dates come out negative. The weekday must be a real
// one but is not compared with the date.
std::optional<double> DataManifest::parseDate(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  if (fields.size() != 6 || !IsWeekday(fields[0])) return std::nullopt;
  const int month = MonthOf(fields[1]);
  const int day = NumberOf(fields[2], 1, 2);
  const std::string& time = fields[3];
  // The length and colons are checked before the time is cut up, because substr throws when it
  // starts past the end. A zero month must also stop here, as it would index kDaysInMonth at -1.
  if (month == 0 || day < 1 || time.size() != 8 || time[2] != ':' || time[5] != ':') return std::nullopt;
  const int hour = NumberOf(std::string_view(time).substr(0, 2), 2, 2);
  const int minute = NumberOf(std::string_view(time).substr(3, 2), 2, 2);
  const int second = NumberOf(std::string_view(time).substr(6, 2), 2, 2);
  std::optional<int> zone = ZoneOffset(fields[4]);
  const int year = NumberOf(fields[5], 4, 4);
  // Second 60 admits a leap second, which then counts as the first second of the next minute.
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60 || !zone || year < 0)
    return std::nullopt;
  // February has 29 days here; the leap-year test below takes the last one away in other years, so
  // 2000-02-29 passes and 1900-02-29 does not.
  static const int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDaysInMonth[month - 1] || (month == 2 && day == 29 && !leap)) return std::nullopt;
  constexpr int64_t kReferenceDateUnix = 978307200;  // 2001-01-01 00:00:00 UTC
  const int64_t unix = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - *zone;
  return static_cast<double>(unix - kReferenceDateUnix);
}

std::optional<ns::Value> DataManifest::loadManifestJSON(const std::string& path) {
  std::optional<std::string> contents = ns::FileManager::contentsAtPath(path);
  if (!contents) {
    std::printf("Error: Cannot load manifest!\n");
    std::fflush(stdout);
    return std::nullopt;
  }
  std::string error;
  std::optional<ns::Value> json = ns::Value::fromJSON(*contents, &error);
  if (!json) {
    std::printf("Error: Cannot load manifest:\n%s\n", error.c_str());
    std::fflush(stdout);
    return std::nullopt;
  }
  // Anything but an object has no format version and is refused here too.
  if ((*json)["formatVersion"].integerValue() != 1 || (*json)["version"].integerValue() == 0) {
    std::printf("Error: Manifest format not supported or is corrupt!\n");
    std::fflush(stdout);
    return std::nullopt;
  }
  // The upper bound equals DataManager::kManifestSeries, the series remoteManifest asks for.
  // Raising that constant alone would have manifests of the new series refused here.
  const int64_t series = (*json)["seriesVersion"].integerValue();
  if (series < 4 || series > 9) {
    std::printf("Error: Manifest series [%lld] not supported!\n", static_cast<long long>(series));
    std::fflush(stdout);
    return std::nullopt;
  }
  return json;
}

std::shared_ptr<DataManifest> DataManifest::manifestWithPath(const std::string& path) {
  std::optional<ns::Value> json = loadManifestJSON(path);
  if (!json) return nullptr;
  // The shared pointer must own the object before build runs, since build calls shared_from_this,
  // which throws on an object without an owner.
  std::shared_ptr<DataManifest> manifest(new DataManifest());
  manifest->build(path, *json);
  return manifest;
}

std::shared_ptr<DataManifest> DataManifest::standardManifest() {
  if (std::shared_ptr<DataManifest> manifest = manifestWithPath(DataManager::localManifest())) return manifest;
  return manifestWithPath(DataManager::defaultLocalManifest());
}

void DataManifest::registerDataSources(const ns::Value& json) {
  const ns::Value::Array* sources = ArrayOf(json, "datasources");
  if (!sources) return;
  for (const ns::Value& entry : *sources) {
    const std::string* name = entry["name"].asString();
    if (!name || name->empty()) {
      datasets::Warn("Warning: data source without a name in manifest; skipped");
      continue;
    }
    // A source that is already registered stays as it is, and its type is not compared. Loading a
    // manifest again therefore adds only new names.
    if (find_ds(*name)) continue;
    const std::string* type = entry["type"].asString();
    const int kind = type ? ds_kind_from_name(*type) : -1;
    // The director ends the process on some refusals; those are turned away here first.
    if (kind < 0) {
      datasets::Warn(ns::format("Warning: data source %@ has an unknown type %@; skipped", *name, entry["type"]));
      continue;
    }
    if (ds_count() == 0) {
      datasets::Warn(
          ns::format("Warning: data source %@ cannot be registered before the director is set up; skipped", *name));
      continue;
    }
    if (ds_count() >= MAX_SOURCES) {
      datasets::Warn(ns::format("Warning: data source %@ does not fit in the data-source table; skipped", *name));
      continue;
    }
    if (!register_ds(name->c_str(), kind))
      datasets::Warn(ns::format("Warning: data source %@ was refused by the data-source table", *name));
  }
}

// An entry without a name is filed under the empty string, and a later entry with the same name
// replaces the earlier one in the map. With listed false the package can be found by name but is
// not added to packageNames_.
void DataManifest::addPackage(const ns::Value& entry, bool listed) {
  const std::string* name = entry["name"].asString();
  const std::string key = name ? *name : std::string();
  if (listed) packageNames_.push_back(key);
  packages_[key] = std::make_shared<DataPackage>(*this, entry);
}

void DataManifest::build(const std::string& path, const ns::Value& json) {
  path_ = path;
  formatVersion_ = static_cast<uint32_t>(json["formatVersion"].integerValue());
  series_ = static_cast<uint32_t>(json["seriesVersion"].integerValue());
  version_ = static_cast<uint32_t>(json["version"].integerValue());
  averageTileSize_ = static_cast<uint32_t>(json["ats"].integerValue());
  useProperRenderingOrder_ = json["useProperRenderingOrder"].boolValue();

  registerDataSources(json);

  // A date that cannot be parsed becomes 0, that is 2001-01-01.
  if (const std::string* date = json["date"].asString()) date_ = parseDate(*date).value_or(0);

  if (const ns::Value::Array* entries = ArrayOf(json, "datasets")) {
    for (const ns::Value& entry : *entries)
      if (std::shared_ptr<Dataset> dataset = Dataset::datasetWithInfo(entry)) datasets_.push_back(std::move(dataset));
  }
  // A second pass, so that a dataset told of the manifest can already look up the others in it,
  // whatever their order in the JSON.
  std::shared_ptr<DataManifest> self = shared_from_this();
  for (const std::shared_ptr<Dataset>& dataset : datasets_) dataset->registeredOnManifest(self);

  if (const ns::Value::Array* entries = ArrayOf(json, "packages")) {
    for (const ns::Value& entry : *entries) addPackage(entry, true);
  } else if (const ns::Value::Array* older = ArrayOf(json, "optionalPackages")) {
    // The base package is added unlisted in this layout: packageWithName finds it, while
    // packageNames_ takes its names from the manifest's optional packages.
    addPackage(BuiltInOSMPackage(), false);
    for (const ns::Value& entry : *older) addPackage(entry, true);
  } else {
    addPackage(BuiltInOSMPackage(), true);
    addPackage(ns::Value(ns::Value::Dictionary{
                   {"name", "wiki"}, {"label", "Dataset.Wikipedia"}, {"datasets", Names({"ov_wiki"})}}),
               true);
    addPackage(ns::Value(ns::Value::Dictionary{
                   {"name", "guides"}, {"label", "Dataset.Guides"}, {"datasets", Names({"ov_guides"})}}),
               true);
  }

  // The name is listed even when no activity could be made from the entry, so activityWithName can
  // return null for a name in activityNames_.
  auto addActivity = [&](const ns::Value& entry) {
    const std::string* name = entry["name"].asString();
    const std::string key = name ? *name : std::string();
    activityNames_.push_back(key);
    if (std::shared_ptr<DataActivity> activity = DataActivity::activityWithInfo(*this, entry))
      activities_[key] = activity;
  };
  if (const ns::Value::Array* entries = ArrayOf(json, "activities")) {
    for (const ns::Value& entry : *entries) {
      const std::string* package = entry["package"].asString();
      if (package && *package == "osm" && entry.asDictionary()) {
        // The standard providers go in first and the entry's own keys are copied over them, so a
        // "providers" key in the entry wins.
        ns::Value::Dictionary merged{{"providers", StandardProviderValue(true)}};
        for (const auto& [key, value] : *entry.asDictionary()) merged[key] = value;
        addActivity(ns::Value(std::move(merged)));
      } else {
        addActivity(entry);
      }
    }
  } else {
    addActivity(ns::Value(ns::Value::Dictionary{{"name", "osm.standard"},
                                                {"stylesheet", "ov_ss_ov"},
                                                {"layers", "ov_layers"},
                                                {"categories", "ov_categories"},
                                                {"providers", StandardProviderValue(true)}}));
    // Differs from osm.standard in its stylesheet and in having no "ov_hike_cycle" provider.
    addActivity(ns::Value(ns::Value::Dictionary{{"name", "osm.classic"},
                                                {"stylesheet", "ov_ss_osm"},
                                                {"layers", "ov_layers"},
                                                {"categories", "ov_categories"},
                                                {"providers", StandardProviderValue(false)}}));
  }

  if (const ns::Value::Array* entries = ArrayOf(json, "mapPackageOptions")) {
    for (const ns::Value& entry : *entries)
      if (std::shared_ptr<MapPackageOption> option = MapPackageOption::optionWithInfo(*this, nullptr, entry))
        mapPackageOptions_.push_back(std::move(option));
  } else {
    ns::Value builtIn(ns::Value::Dictionary{
        {"name", "osm"},
        {"subOptions", ns::Value(ns::Value::Array{ns::Value(ns::Value::Dictionary{{"name", "dem"}}),
                                                  ns::Value(ns::Value::Dictionary{{"name", "wiki"}})})}});
    if (std::shared_ptr<MapPackageOption> option = MapPackageOption::optionWithInfo(*this, nullptr, builtIn))
      mapPackageOptions_.push_back(std::move(option));
  }
}

std::shared_ptr<DataActivity> DataManifest::activityWithName(const std::string& name) const {
  auto found = activities_.find(name);
  return found == activities_.end() ? nullptr : found->second;
}

std::shared_ptr<DataPackage> DataManifest::packageWithName(const std::string& name) const {
  auto found = packages_.find(name);
  return found == packages_.end() ? nullptr : found->second;
}

// Matches the name of the option's package, and passes over options without one. Only the
// top-level options are searched, not their suboptions.
std::shared_ptr<MapPackageOption> DataManifest::mapPackageOptionWithName(const std::string& name) const {
  for (const std::shared_ptr<MapPackageOption>& option : mapPackageOptions_)
    if (option->package() && option->package()->name() == name) return option;
  return nullptr;
}

// With duplicate names the first dataset in manifest order is returned.
std::shared_ptr<Dataset> DataManifest::datasetWithName(const std::string& name) const {
  for (const std::shared_ptr<Dataset>& dataset : datasets_)
    if (dataset->name() == name) return dataset;
  return nullptr;
}

std::string DataManifest::description() const {
  std::string list = "(\n";
  for (size_t i = 0; i < datasets_.size(); ++i)
    list += "    " + datasets_[i]->description() + (i + 1 < datasets_.size() ? ",\n" : "\n");
  list += ")";
  return ns::format("DataManifest:\nPath: %@\nVersion: %i\nSeries: %i\nFormat: %i\nDatasets: \n%@", path_, version_,
                    series_, formatVersion_, list);
}
