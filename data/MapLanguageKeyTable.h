// The key ids tried in place of a key when a label or a place name is looked up: the
// application fills the entry of "name" with the name keys of the chosen map languages,
// and the first of them that an object has is used. Published on the main thread, read
// from the tile queues without a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using MapLanguageKeyMap = std::unordered_map<uint16_t, std::vector<uint16_t>>;

// The process-wide table as last published, empty at start-up. A published table is
// never changed: a reader keeps its snapshot alive while a new one replaces it.
std::shared_ptr<const MapLanguageKeyMap> MapLanguageKeyTable();

// Replaces the process-wide table; readers holding the previous one keep it.
void SetMapLanguageKeyTable(MapLanguageKeyMap table);

class MetadataSet;

// Publishes a table whose only entry is that of "name", filled from the two
// map-language settings (tag keys such as "name:de", or "name"): the primary key, the
// secondary key, then "int_name" when either setting is "name:en" and "name:en"
// otherwise, then "name" unless either setting is "name". Keys the schema does not know
// are left out, and so are repeats. The table is empty without a schema or when it has
// no "name" key.
void ActivateMapLanguages(const MetadataSet* schema, const std::string& primary, const std::string& secondary);
