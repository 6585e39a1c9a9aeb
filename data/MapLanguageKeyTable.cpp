/*
 * Keeps one process-wide table that maps the id of a schema's "name" key to the keys to use for
 * it, in order of preference. Activation builds a complete new table and swaps it in atomically,
 * so a reader keeps a consistent snapshot for as long as it holds the pointer.
 */
#include "data/MapLanguageKeyTable.h"

#include <algorithm>
#include <atomic>

#include "data/MetadataSet.h"

namespace {

std::atomic<std::shared_ptr<const MapLanguageKeyMap>>& Current() {
  // Never deleted, so it stays usable during static destruction.
  static auto* current =
      new std::atomic<std::shared_ptr<const MapLanguageKeyMap>>(std::make_shared<const MapLanguageKeyMap>());
  return *current;
}

}  // namespace

std::shared_ptr<const MapLanguageKeyMap> MapLanguageKeyTable() { return Current().load(); }

void SetMapLanguageKeyTable(MapLanguageKeyMap table) {
  Current().store(std::make_shared<const MapLanguageKeyMap>(std::move(table)));
}

void ActivateMapLanguages(const MetadataSet* schema, const std::string& primary, const std::string& secondary) {
  MapLanguageKeyMap table;
  // Id 0 means no such key; the published table is then empty.
  const uint16_t name = schema ? schema->FindKey("name") : 0;
  if (name) {
    const bool english = primary == "name:en" || secondary == "name:en";
    const bool plain = primary == "name" || secondary == "name";
    std::vector<uint16_t> keys;
    auto add = [&](const std::string& key) {
      const uint16_t id = schema->FindKey(key.c_str());
      if (id && std::find(keys.begin(), keys.end(), id) == keys.end()) keys.push_back(id);
    };
    add(primary);
    add(secondary);
    // Languages "name:de" and "name:fr" give name:de, name:fr, name:en, name, less those the
    // schema lacks.
    add(english ? "int_name" : "name:en");
    if (!plain) add("name");
    table[name] = std::move(keys);
  }
  SetMapLanguageKeyTable(std::move(table));
}
