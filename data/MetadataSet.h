// Tag schemas: which 16-bit key ids a family of map data uses, their names and aliases,
// how each key's values are stored, the named values of enum keys and the localised
// display strings. Tiles store only ids and codes; everything that turns them into names
// goes through a MetadataSet.
//
// A set registers itself by name when it is built; the registry keeps one reference to
// each set, in registration order, until a set of the same name replaces it or the
// process exits. Sets are built and registered on the thread that loads datasets and are
// only read afterwards, from any thread; the reference count is atomic and the registry
// itself is locked, so a lookup never sees a half-replaced entry.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/RefCounted.h"
#include "base/StringPiece.h"

enum MetadataKeyType : int {
  kKeyTypeNone = -1,
  kKeyTypeEnum = 0,
  kKeyTypeInteger = 1,
  kKeyTypeString = 2,
  kKeyTypeAux = 3,
};

enum MetadataKeySubtype : int {
  kKeySubtypeNone = -1,
  kKeySubtypeElevation = 0,
  kKeySubtypePhone = 1,
  kKeySubtypeUrl = 2,
};

class MetadataKeyTable;

// One key, or one value of an enum key (its id is then the value code).
struct MetadataKey {
  MetadataKey();
  ~MetadataKey();

  // The first name is the canonical one, the others aliases. Lookups lower-case only the
  // name they look for, so stored names are lower case.
  std::vector<std::string> names;
  // The key whose values this key inherits and under which its localised strings are
  // found; empty when it inherits nothing.
  std::string baseName;
  uint16_t id = 0;  // 0 is never a valid id
  int type = kKeyTypeNone;
  int subtype = kKeySubtypeNone;
  std::unique_ptr<MetadataKeyTable> values;
};

// Keys by id; an enum key's value table is one too, so the same lookups find values.
class MetadataKeyTable {
 public:
  MetadataKeyTable();
  ~MetadataKeyTable();
  MetadataKeyTable(const MetadataKeyTable&) = delete;
  MetadataKeyTable& operator=(const MetadataKeyTable&) = delete;

  // Stores the key under its id, replacing a key stored there before.
  void Add(std::unique_ptr<MetadataKey> key);
  const MetadataKey* Get(uint16_t id) const;
  size_t size() const;
  // Every key, in no particular order.
  std::vector<const MetadataKey*> Keys() const;

  // The id of the key with that name or alias: blanks before the name are skipped, the
  // name ends at a blank, a ";" or after 255 characters and is lower-cased; exact names
  // are tried first, then stored wildcards ("name:*" answers "name" only). 0 when none
  // matches or the name is null or blank.
  uint16_t FindKey(const char* name) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class MetadataSet : public base::RefCountedThreadSafe<MetadataSet, int> {
 public:
  // An empty set, registered at once under the name (releasing a set registered under it
  // before). Build it with new; the registry holds it.
  explicit MetadataSet(std::string_view name);

  const std::string& name() const { return name_; }
  const MetadataKeyTable& keys() const { return keys_; }

  void AddKey(std::unique_ptr<MetadataKey> key);
  // Gives the key a copy of the values of the key with the base id (their own value
  // tables are not copied; no values when the base key has none), then adds it.
  void AddInheritedKey(uint16_t baseId, std::unique_ptr<MetadataKey> key);

  // kKeyTypeNone for an id the set does not hold. A flat table: the tile reader asks
  // once per tag it decodes.
  int GetKeyType(uint16_t id) const { return id < keyTypes_.size() ? keyTypes_[id] : kKeyTypeNone; }
  // The table itself, by key id, for readers that keep it at hand across many tags.
  std::span<const int> KeyTypes() const { return keyTypes_; }
  int GetKeySubtype(uint16_t id) const;
  uint16_t FindKey(const char* name) const { return keys_.FindKey(name); }
  // The code of a named value of a key; 0 when there is none.
  uint16_t FindValue(const char* name, uint16_t key) const;
  // With parent 0 the canonical name of key id, otherwise that of value id of key
  // parent; empty when id is 0 or nothing is found.
  base::StringPiece GetName(uint16_t id, uint16_t parent) const;
  // The key's base name when it has one, else its canonical name.
  base::StringPiece GetBaseKeyName(uint16_t id) const;

  // A null key stands for the empty key; a later text replaces an earlier one.
  void SetLocalizedString(const char* key, std::string_view text);
  // The text stored under the key, or null.
  const std::string* GetLocalizedString(std::string_view key) const;

 protected:
  ~MetadataSet() override;

 private:
  struct Strings;

  MetadataKeyTable keys_;
  std::vector<int> keyTypes_;  // by key id, kKeyTypeNone where no key is stored
  std::string name_;
  std::unique_ptr<Strings> strings_;
};

// The set registered under exactly that name, or null. With a null name, the first set
// registered (by position: a replacement keeps its predecessor's place). The registry
// keeps the set alive; hold a RefPtr to keep it beyond a replacement.
MetadataSet* FindMetadataSet(const char* name);

namespace metadata_testing {
// An empty registry while it lives, for a test that needs to know every set registered;
// the sets registered before it are given back when it goes, those registered meanwhile
// released.
class ScopedEmptyRegistry {
 public:
  ScopedEmptyRegistry();
  ~ScopedEmptyRegistry();
  ScopedEmptyRegistry(const ScopedEmptyRegistry&) = delete;
  ScopedEmptyRegistry& operator=(const ScopedEmptyRegistry&) = delete;

 private:
  std::vector<RefPtr<MetadataSet>> saved_;
};
}  // namespace metadata_testing

// "enum" 0, "integer" and "numeric" 1, "string" 2, "aux" 3, else -1.
int KeyTypeFromName(std::string_view word);
// "url" 2, "phone" 1, "elevation" 0; anything else and null -1.
int KeySubtypeFromName(const char* word);
