// Builds manifest files: the header numbers, dataset entries and package entries, written
// as JSON. It writes what it is told, unusable names included, so that tests can offer
// the reader bad catalogues too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ns/Value.h"

namespace manifest {

struct DatasetSpec {
  std::string name;
  std::string type;
  std::string kind;  // "required", "primary"; empty leaves the key out (optional)
  uint32_t version = 1;
  std::vector<std::string> langs;
  std::vector<std::string> tags;
};

struct PackageSpec {
  std::string name;
  std::string label;
  std::string type;  // "required"; empty leaves the key out (optional)
  std::vector<std::string> datasets;
};

struct Spec {
  int64_t formatVersion = 1;
  int64_t version = 1;
  int64_t seriesVersion = 9;
  int64_t averageTileSize = 0;
  std::string date;  // left out when empty
  std::vector<DatasetSpec> datasets;
  std::vector<PackageSpec> packages;  // "packages" left out when empty
};

ns::Value DatasetEntry(const DatasetSpec& plan);
ns::Value PackageEntry(const PackageSpec& plan);
ns::Value ManifestValue(const Spec& plan);
// Pretty JSON; false when the file cannot be written.
bool Write(const std::string& path, const ns::Value& manifest);

// "name:type:kind:version:lang,lang[:tag,tag]" and "name:label:type:dataset,dataset".
bool ParseDataset(std::string_view text, DatasetSpec* plan);
bool ParsePackage(std::string_view text, PackageSpec* plan);

}  // namespace manifest
