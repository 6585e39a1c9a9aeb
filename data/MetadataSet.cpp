/*
 * Keeps the key and value tables of tag schemas and the process-wide list of those schemas. Keys
 * and the values of an enum key use the same table class, so lookups by id and by name work alike
 * on both levels. AddKey also records each key's type in an array indexed by id, which must stay
 * in step with the table. Constructing a set registers it and replaces one of the same name, and
 * FindMetadataSet searches the list. The registry's mutex guards that list alone; the tables take
 * no lock.
 */
#include "data/MetadataSet.h"

#include <cctype>
#include <mutex>

#include <llvm/ADT/DenseMap.h>
#include <llvm/ADT/StringMap.h>

// Ids are widened so that all 65536 of them fit beside the map's reserved keys.
struct MetadataKeyTable::Impl {
  // Keys are held by pointer, so one returned by Get stays valid while the map grows, until a key
  // with the same id is added.
  llvm::DenseMap<uint32_t, std::unique_ptr<MetadataKey>> keys;
};

struct MetadataSet::Strings {
  llvm::StringMap<std::string> map;
};

MetadataKey::MetadataKey() = default;
MetadataKey::~MetadataKey() = default;

MetadataKeyTable::MetadataKeyTable() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying impl_ needs the complete Impl.
MetadataKeyTable::~MetadataKeyTable() = default;

void MetadataKeyTable::Add(std::unique_ptr<MetadataKey> key) {
  if (!key) return;
  // Read before the move empties the pointer. A key already stored under this id is destroyed.
  uint32_t id = key->id;
  impl_->keys[id] = std::move(key);
}

const MetadataKey* MetadataKeyTable::Get(uint16_t id) const {
  auto it = impl_->keys.find(id);
  return it == impl_->keys.end() ? nullptr : it->second.get();
}

size_t MetadataKeyTable::size() const { return impl_->keys.size(); }

// The order is that of the hash map, not the order of adding; the table still owns the keys.
std::vector<const MetadataKey*> MetadataKeyTable::Keys() const {
  std::vector<const MetadataKey*> keys;
  keys.reserve(impl_->keys.size());
  for (const auto& entry : impl_->keys) keys.push_back(entry.second.get());
  return keys;
}

// The wanted name is cut at the first semicolon or space after leading space and lowercased: "
// Primary;link" looks up "primary". Stored names are compared as they are, so they have to be in
// lower case to be found.
uint16_t MetadataKeyTable::FindKey(const char* name) const {
  if (!name) return 0;
  while (*name && std::isspace(static_cast<unsigned char>(*name))) ++name;
  char lookup[256];
  size_t length = 0;
  for (; length < 255; ++length) {
    unsigned char c = static_cast<unsigned char>(name[length]);
    if (c == '\0' || c == ';' || std::isspace(c)) break;
    lookup[length] = static_cast<char>(std::tolower(c));
  }
  if (length == 0) return 0;
  std::string_view wanted(lookup, length);
  for (const auto& entry : impl_->keys) {
    for (const std::string& n : entry.second->names) {
      if (n == wanted) return entry.second->id;
    }
  }
  // A second pass, so that an exact name on any key wins over a wildcard whatever the map's order.
  // "name" finds a key stored as "name:*" (4 + 2 characters), but "name:de" does not.
  for (const auto& entry : impl_->keys) {
    for (const std::string& n : entry.second->names) {
      if (n.size() == length + 2 && n.compare(0, length, wanted) == 0 && n[length] == ':' && n[length + 1] == '*')
        return entry.second->id;
    }
  }
  return 0;
}

namespace {

struct Registry {
  std::mutex lock;
  std::vector<RefPtr<MetadataSet>> sets;  // in registration order
};

Registry& TheRegistry() {
  // Never deleted, so lookups still work during process exit; the releaser below only empties the
  // list.
  static Registry* registry = new Registry;
  return *registry;
}

// Releases every set when the process exits (after any static that may still look sets up).
struct RegistryReleaser {
  ~RegistryReleaser() {
    Registry& r = TheRegistry();
    // Declared outside the inner block, so the references are dropped after the mutex is released.
    std::vector<RefPtr<MetadataSet>> sets;
    {
      std::lock_guard<std::mutex> guard(r.lock);
      sets.swap(r.sets);
    }
  }
} registry_releaser;

void Register(MetadataSet* set) {
  Registry& r = TheRegistry();
  RefPtr<MetadataSet> previous;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    for (RefPtr<MetadataSet>& slot : r.sets) {
      if (slot->name() == set->name()) {
        // Moved out first, since assigning over the slot would drop the old reference under the
        // lock. The new set takes over the old position, which matters to FindMetadataSet without
        // a name.
        previous = std::move(slot);
        slot = set;
        break;
      }
    }
    if (!previous) r.sets.emplace_back(set);
  }
  // The replaced set may die here, outside the lock.
}

const base::StringPiece kNoName;

// The first name is the canonical one and aliases follow it. The result points into the key and is
// valid only as long as the key's names.
base::StringPiece CanonicalName(const MetadataKey* key) {
  return key && !key->names.empty() ? base::StringPiece(key->names.front()) : kNoName;
}

}  // namespace

// Registers in the body, once the members are initialised, because Register compares names.
MetadataSet::MetadataSet(std::string_view name) : name_(name), strings_(std::make_unique<Strings>()) { Register(this); }

MetadataSet::~MetadataSet() = default;

void MetadataSet::AddKey(std::unique_ptr<MetadataKey> key) {
  if (!key) return;
  const uint16_t id = key->id;
  const int type = key->type;
  keys_.Add(std::move(key));
  // Ids skipped so far read as having no type: adding id 5 to an empty set makes six entries, 0 to
  // 4 being kKeyTypeNone.
  if (id >= keyTypes_.size()) keyTypes_.resize(size_t{id} + 1, kKeyTypeNone);
  keyTypes_[id] = type;
}

void MetadataSet::AddInheritedKey(uint16_t baseId, std::unique_ptr<MetadataKey> key) {
  if (!key) return;
  auto values = std::make_unique<MetadataKeyTable>();
  const MetadataKey* base = keys_.Get(baseId);
  if (base && base->values) {
    // The values are copied so that each key owns its table. If "highway" has "motorway" as value
    // 1, FindValue on the inheriting key gives 1 too; an unknown base leaves an empty table.
    for (const MetadataKey* value : base->values->Keys()) {
      auto copy = std::make_unique<MetadataKey>();
      copy->names = value->names;
      copy->baseName = value->baseName;
      copy->id = value->id;
      copy->type = value->type;
      copy->subtype = value->subtype;
      values->Add(std::move(copy));
    }
  }
  key->values = std::move(values);
  AddKey(std::move(key));
}

int MetadataSet::GetKeySubtype(uint16_t id) const {
  const MetadataKey* key = keys_.Get(id);
  return key ? key->subtype : kKeySubtypeNone;
}

uint16_t MetadataSet::FindValue(const char* name, uint16_t key) const {
  const MetadataKey* k = keys_.Get(key);
  return k && k->values ? k->values->FindKey(name) : 0;
}

base::StringPiece MetadataSet::GetName(uint16_t id, uint16_t parent) const {
  if (id == 0) return kNoName;
  // Parent 0 means that id is itself a key; otherwise it is a value of the key parent, as value
  // ids repeat from key to key.
  if (parent == 0) return CanonicalName(keys_.Get(id));
  const MetadataKey* key = keys_.Get(parent);
  return key && key->values ? CanonicalName(key->values->Get(id)) : kNoName;
}

base::StringPiece MetadataSet::GetBaseKeyName(uint16_t id) const {
  if (id == 0) return kNoName;
  const MetadataKey* key = keys_.Get(id);
  // A key inheriting from "highway" answers "highway" here, any other its own first name.
  if (key && !key->baseName.empty()) return base::StringPiece(key->baseName);
  return CanonicalName(key);
}

void MetadataSet::SetLocalizedString(const char* key, std::string_view text) {
  strings_->map[key ? key : ""] = std::string(text);
}

// The pointer leads into the map, and setting the same key again changes the text behind it.
const std::string* MetadataSet::GetLocalizedString(std::string_view key) const {
  auto it = strings_->map.find(key);
  return it == strings_->map.end() ? nullptr : &it->second;
}

MetadataSet* FindMetadataSet(const char* name) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  // Without a name the set registered first is the default. The pointer carries no reference; the
  // registry's own keeps the set alive.
  if (!name) return r.sets.empty() ? nullptr : r.sets.front().get();
  for (const RefPtr<MetadataSet>& set : r.sets) {
    if (set->name() == name) return set.get();
  }
  return nullptr;
}

namespace metadata_testing {

ScopedEmptyRegistry::ScopedEmptyRegistry() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  saved_.swap(r.sets);
}

ScopedEmptyRegistry::~ScopedEmptyRegistry() {
  Registry& r = TheRegistry();
  std::vector<RefPtr<MetadataSet>> meanwhile;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    meanwhile.swap(r.sets);
    // The list is empty after the swap above, so this restores the saved sets and leaves saved_
    // empty.
    r.sets.swap(saved_);
  }
  // The sets of the test may die here, outside the lock.
}

}  // namespace metadata_testing

// Exact and case-sensitive. The tag loader drops a tag whose type word is unknown, whereas an
// unknown subtype below just counts as none.
int KeyTypeFromName(std::string_view word) {
  if (word == "enum") return kKeyTypeEnum;
  if (word == "integer" || word == "numeric") return kKeyTypeInteger;
  if (word == "string") return kKeyTypeString;
  if (word == "aux") return kKeyTypeAux;
  return kKeyTypeNone;
}

int KeySubtypeFromName(const char* word) {
  if (!word) return kKeySubtypeNone;
  std::string_view w(word);
  if (w == "url") return kKeySubtypeUrl;
  if (w == "phone") return kKeySubtypePhone;
  if (w == "elevation") return kKeySubtypeElevation;
  return kKeySubtypeNone;
}
