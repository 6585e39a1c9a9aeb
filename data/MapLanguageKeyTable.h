// The key ids tried in place of a key when a label or a place name is looked up: the
// application fills the entry of "name" with the name keys of the chosen map languages,
// and the first of them that an object has is used. Written on the main thread, read
// elsewhere without a lock.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

using MapLanguageKeyMap = std::unordered_map<uint16_t, std::vector<uint16_t>>;

// The one process-wide table, empty at start-up.
MapLanguageKeyMap& MapLanguageKeyTable();

class MetadataSet;

// Clears the table and fills the entry of "name" from the two map-language settings (tag
// keys such as "name:de", or "name"): the primary key, the secondary key, then
// "int_name" when either setting is "name:en" and "name:en" otherwise, then "name"
// unless either setting is "name". Keys the schema does not know are left out, and so
// are repeats. Nothing is filled without a schema or when it has no "name" key.
void ActivateMapLanguages(const MetadataSet* schema, const std::string& primary, const std::string& secondary);
