/*
 * Converts plain dataset, package and manifest descriptions into a value tree and saves it as
 * JSON. ManifestValue assembles the tree through DatasetEntry and PackageEntry, and Write
 * serialises it. ParseDataset and ParsePackage go the other way, filling descriptions from
 * colon-separated text whose list fields use commas. They check the number of fields and the
 * version's digits, but not whether names or types make sense.
 */
#include "tools/manifest_writer/ManifestWriter.h"

#include <charconv>

#include "platform/ns/FileManager.h"

namespace manifest {

namespace {

ns::Value Texts(const std::vector<std::string>& texts) {
  ns::Value::Array array;
  for (const std::string& text : texts) array.emplace_back(text);
  return ns::Value(std::move(array));
}

// Keeps empty parts, so "a::b" gives "a", "" and "b", and empty text gives one empty part.
// ParseDataset relies on this to accept an empty kind.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  while (true) {
    size_t at = text.find(separator);
    parts.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return parts;
}

// Split would turn empty text into a list holding one empty string; here it becomes an empty list.
std::vector<std::string> List(const std::string& text) {
  return text.empty() ? std::vector<std::string>() : Split(text, ',');
}

}  // namespace

ns::Value DatasetEntry(const DatasetSpec& plan) {
  ns::Value::Dictionary entry{
      {"name", plan.name}, {"type", plan.type}, {"version", plan.version}, {"langs", Texts(plan.langs)}};
  if (!plan.kind.empty()) entry["kind"] = plan.kind;
  if (!plan.tags.empty()) entry["tags"] = Texts(plan.tags);
  return ns::Value(std::move(entry));
}

ns::Value PackageEntry(const PackageSpec& plan) {
  ns::Value::Dictionary entry{{"name", plan.name}, {"label", plan.label}, {"datasets", Texts(plan.datasets)}};
  if (!plan.type.empty()) entry["type"] = plan.type;
  return ns::Value(std::move(entry));
}

ns::Value ManifestValue(const Spec& plan) {
  ns::Value::Dictionary manifest{{"formatVersion", plan.formatVersion},
                                 {"version", plan.version},
                                 {"seriesVersion", plan.seriesVersion},
                                 {"ats", plan.averageTileSize}};
  if (!plan.date.empty()) manifest["date"] = plan.date;
  ns::Value::Array datasets;
  for (const DatasetSpec& dataset : plan.datasets) datasets.push_back(DatasetEntry(dataset));
  // Written even when there are no datasets, unlike "packages".
  manifest["datasets"] = ns::Value(std::move(datasets));
  if (!plan.packages.empty()) {
    ns::Value::Array packages;
    for (const PackageSpec& package : plan.packages) packages.push_back(PackageEntry(package));
    manifest["packages"] = ns::Value(std::move(packages));
  }
  return ns::Value(std::move(manifest));
}

bool Write(const std::string& path, const ns::Value& manifest) {
  std::optional<std::string> json = manifest.toJSON(true);
  // When no JSON can be produced, the file is not touched.
  return json && ns::FileManager::writeFileAtomically(path, *json);
}

bool ParseDataset(std::string_view text, DatasetSpec* plan) {
  std::vector<std::string> fields = Split(text, ':');
  // The tags field may be missing: "base:map::3:en,de" has five fields and yields an empty kind,
  // version 3, two languages and no tags.
  if (fields.size() < 5 || fields.size() > 6) return false;
  DatasetSpec parsed;
  parsed.name = fields[0];
  parsed.type = fields[1];
  parsed.kind = fields[2];
  const std::string& version = fields[3];
  auto [end, ec] = std::from_chars(version.data(), version.data() + version.size(), parsed.version);
  // The whole field must be a number that fits 32 unsigned bits, so "", "3x", "-1" and
  // "4294967296" are refused. The caller's plan is still unchanged at this point.
  if (ec != std::errc() || end != version.data() + version.size()) return false;
  parsed.langs = List(fields[4]);
  if (fields.size() == 6) parsed.tags = List(fields[5]);
  *plan = std::move(parsed);
  return true;
}

bool ParsePackage(std::string_view text, PackageSpec* plan) {
  std::vector<std::string> fields = Split(text, ':');
  // All four fields are required, though each may be empty; a colon inside a label would add a
  // fifth and fail.
  if (fields.size() != 4) return false;
  *plan = {fields[0], fields[1], fields[2], List(fields[3])};
  return true;
}

}  // namespace manifest
