// The key ids tried in place of a key when a label or a place name is looked up: the
// application fills the entry of "name" with the name keys of the chosen map languages,
// and the first of them that an object has is used. Written on the main thread, read
// elsewhere without a lock.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

using MapLanguageKeyMap = std::unordered_map<uint16_t, std::vector<uint16_t>>;

// The one process-wide table, empty at start-up.
MapLanguageKeyMap& MapLanguageKeyTable();
