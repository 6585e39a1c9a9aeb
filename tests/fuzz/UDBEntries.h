// The input of the user-database fuzz targets, and the check of every target that
// builds user objects. The input holds objects as the stores and the sync server hand
// them over, one entry each: an identifier byte, a flags byte, then the object record
// and its bulk data, each a record of FuzzSupport's framing. The identifier byte names
// UDBHelper::kFavoritesUUID for 0, else the UUID whose bytes count up from it (the one
// the record tests' sample tree uses). The seed writer makes inputs of this form from
// the sample tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/UUID.h"

class UserObject;

namespace fuzzsupport {

struct UDBEntry {
  enum : uint8_t {
    kDeleted = 1,  // a sync deletion: empty data
    kNoAux = 2,    // no "aux" member in the sync entry
  };
  uint8_t id = 0;
  uint8_t flags = 0;
  std::string record;
  std::string aux;

  UUID uuid() const;
};

std::vector<UDBEntry> ReadUDBEntries(const uint8_t* data, size_t size);
// The bytes ReadUDBEntries reads back as the entry.
std::string WriteUDBEntry(const UDBEntry& entry);

// Aborts, naming what was checked and the first mismatch, when a link of the graph
// reachable from root is not recorded in both directions.
void AbortUnlessLinked(const UserObject* root, const std::string& what);

}  // namespace fuzzsupport
