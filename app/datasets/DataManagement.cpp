#include "app/datasets/DataManagement.h"

#include <cstdint>
#include <vector>

#include "app/datasets/Dataset.h"
#include "data/MapLanguageKeyTable.h"
#include "data/MetadataSet.h"

void DataManagement::activateMapLanguages() {
  MapLanguageKeyMap& table = MapLanguageKeyTable();
  table.clear();
  if (osmMetadata_) {
    const std::string primary = shell_.primaryMapLanguage();
    const std::string secondary = shell_.secondaryMapLanguage();
    std::vector<uint16_t> keys;
    auto add = [&](const std::string& name) {
      if (uint16_t id = osmMetadata_->FindKey(name.c_str())) keys.push_back(id);
    };
    add(primary);
    add(secondary);
    add(primary == "name:en" || secondary == "name:en" ? "int_name" : "name:en");
    const uint16_t name = osmMetadata_->FindKey("name");
    if (primary != "name" && secondary != "name") keys.push_back(name);
    table[name] = std::move(keys);
  }
  shell_.redrawMap();
}

bool DataManagement::guidesInstalled() const { return guidesDataset_ && guidesDataset_->isAvailable(); }
