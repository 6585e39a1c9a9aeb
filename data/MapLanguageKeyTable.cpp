#include "data/MapLanguageKeyTable.h"

#include <algorithm>

#include "data/MetadataSet.h"

MapLanguageKeyMap& MapLanguageKeyTable() {
  static MapLanguageKeyMap* table = new MapLanguageKeyMap;
  return *table;
}

void ActivateMapLanguages(const MetadataSet* schema, const std::string& primary, const std::string& secondary) {
  MapLanguageKeyMap& table = MapLanguageKeyTable();
  table.clear();
  if (!schema) return;
  const uint16_t name = schema->FindKey("name");
  if (!name) return;
  const bool english = primary == "name:en" || secondary == "name:en";
  const bool plain = primary == "name" || secondary == "name";
  std::vector<uint16_t> keys;
  auto add = [&](const std::string& key) {
    const uint16_t id = schema->FindKey(key.c_str());
    if (id && std::find(keys.begin(), keys.end(), id) == keys.end()) keys.push_back(id);
  };
  add(primary);
  add(secondary);
  add(english ? "int_name" : "name:en");
  if (!plain) add("name");
  table[name] = std::move(keys);
}
