// Tag sets: the tags of one map object as a packed array of (key id, value) pairs sorted
// by key id, each key at most once, whose value forms the object's tag schema gives.
//
// Two kinds of set live side by side. Sets made here own their tag array (malloc and
// realloc), each string value, each feature_aux_t record and their style-cache record.
// Sets made by the tile reader belong to their tile: their strings, aux records and
// shared style-cache records live in the tile's blocks, and they are released with the
// tile, never cleared, extended or deleted one by one.
//
// Nothing here takes a lock: a set is built on one thread and afterwards only read, and
// filters and styles may read it from several threads at once.
#pragma once

#include <cstdint>

class MetadataSet;
struct feature_set_t;
struct symbolizer_t;

// The value of an aux tag: a long value kept outside the tile, in its aux-feature file.
// Records made here carry a private copy of their bytes in the same allocation, right
// after the record, and free it with the record; tile records point into the tile's aux
// buffer.
struct feature_aux_t {
  uint32_t offset;  // position of the value in the aux-feature file
  uint32_t size;    // length in bytes
  char* data;       // null until the aux-feature file is loaded
};

// One tag. Packed: arrays of tags are walked with begin and end pointers, and the value
// follows the key directly. Read values by copy; a pointer into a packed value is
// unaligned.
#pragma pack(push, 1)
struct feature_t {
  uint16_t key;
  union {
    int32_t i;        // integer keys
    uint32_t code;    // enum keys
    const char* str;  // string keys: NUL-terminated text
    feature_aux_t* aux;
    uint64_t bits;  // all 8 bytes, for keys the schema does not know
  } value;
};
#pragma pack(pop)
static_assert(sizeof(feature_t) == 10);

// The style cache of a tag set, shared by every tile object with the same tags.
struct symbolizer_set_t {
  // Filled by the style code: slot 0 for the tile group's styles, 1 for the overlay's.
  const symbolizer_t* symbolizers[2];
  feature_set_t* representative;  // the tag set these tags are described by
  MetadataSet* schema;            // what gives the tags their meaning
};

struct feature_set_t {
  symbolizer_set_t* cache;  // through which the schema is reached
  feature_t* tags;          // null when there are none
  uint8_t count;            // at most 255 tags
  uint8_t ds;               // the data source's id: the object's kind is its kind
};

inline MetadataSet* FeatureSetSchema(const feature_set_t* set) {
  return set && set->cache ? set->cache->schema : nullptr;
}

// Sets the key and the value built from the text by the key's type: an enum value's code
// (0 when unnamed), a decimal integer (0 for text that is not a number), a private copy of
// a string, or a new aux record {0, length + 1, private copy with its NUL}. For a key the
// schema does not know only the key is set. The caller owns what was made and gives it
// back with ReleaseFeatureValue.
feature_t* MakeFeature(feature_t* out, const MetadataSet* schema, uint16_t key, const char* text);
void ReleaseFeatureValue(feature_t* tag, const MetadataSet* schema);

// An empty set on the schema with its own style-cache record; data source 0. Sets made
// here hold a reference to their schema, so a schema replaced in the registry stays alive
// for the objects that still use it.
feature_set_t* NewFeatureSet(MetadataSet* schema);
// A new set on the source's schema holding copies of its tags.
feature_set_t* CopyFeatureSet(const feature_set_t* source);
// Clears the set, then frees its style-cache record and the set.
void DeleteFeatureSet(feature_set_t* set);

namespace FeatureSet {

// Replaces the destination's tags by copies of the source's and takes its data source;
// strings are duplicated, aux records copied with their data pointer (the bytes stay
// shared). The destination takes the source's schema unless the source is empty.
bool CopyFrom(feature_set_t* dst, const feature_set_t* src);

// Frees every string value and aux record (not the aux bytes of a tile) and the tag
// array; empties the style-cache slots. The data source and the schema stay.
void Clear(feature_set_t* set);

// Adds a copy of the tag (strings duplicated; aux: a new record {0, size, private copy of
// the bytes}) and keeps the array sorted. A key that is present keeps its earlier value
// (still true). False when the set already holds 255 tags.
bool AddTag(feature_set_t* set, const feature_t& tag);

void SortTags(feature_set_t* set);

// A stable hash of the tags: keys, enum and integer values and string texts.
uint32_t Hash(const feature_set_t* set);

// Same count and schema, equal keys, equal enum, integer and string values, and aux
// records with equal offset and size. The data sources are not compared.
bool Equals(const feature_set_t* a, const feature_set_t* b);

}  // namespace FeatureSet
