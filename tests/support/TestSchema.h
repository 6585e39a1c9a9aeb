// Small tag schemas and tagged map objects for tests that read labels and names from
// tags. Header-only: for test executables that link the data library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/Director.h"
#include "data/Features.h"
#include "data/MapObjects.h"
#include "data/MetadataSet.h"

namespace testsupport {

struct SchemaKey {
  uint16_t id;
  const char* name;
  int type;
  std::vector<std::string> values = {};  // an enum key's value names, codes from 1
};

// A new schema registered under the name (the registry keeps it); call once per name.
inline MetadataSet* MakeSchema(const char* name, const std::vector<SchemaKey>& keys) {
  auto* set = new MetadataSet(name);
  for (const SchemaKey& wanted : keys) {
    auto key = std::make_unique<MetadataKey>();
    key->id = wanted.id;
    key->names = {wanted.name};
    key->type = wanted.type;
    if (!wanted.values.empty()) {
      key->values = std::make_unique<MetadataKeyTable>();
      uint16_t code = 1;
      for (const std::string& value : wanted.values) {
        auto entry = std::make_unique<MetadataKey>();
        entry->id = code++;
        entry->names = {value};
        key->values->Add(std::move(entry));
      }
    }
    set->AddKey(std::move(key));
  }
  return set;
}

// Adds a tag made from text by the key's type in the object's schema.
inline void AddTextTag(map_obj_t* object, uint16_t key, const char* text) {
  MetadataSet* schema = FeatureSetSchema(object->features);
  feature_t tag;
  MakeFeature(&tag, schema, key, text);
  FeatureSet::AddTag(object->features, tag);
  ReleaseFeatureValue(&tag, schema);
}

struct MapObjectDeleter {
  void operator()(map_obj_t* object) const { DeleteMapObject(object, false); }
};
using MapObjectPtr = std::unique_ptr<map_obj_t, MapObjectDeleter>;

// A new object of the kind on the schema with the tags, in tag order.
inline MapObjectPtr TaggedObject(int kind, MetadataSet* schema,
                                 const std::vector<std::pair<uint16_t, std::string>>& tags) {
  director_init();
  MapObjectPtr object(NewMapObject(kind, schema));
  for (const auto& [key, text] : tags) AddTextTag(object.get(), key, text.c_str());
  return object;
}

}  // namespace testsupport
