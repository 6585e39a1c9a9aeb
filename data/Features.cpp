/*
 * Builds, copies, compares and hashes tag sets whose values are plain numbers or owned pointers,
 * depending on the key's type. A set reaches its schema through its cache record, and KeyType
 * feeds the switches that decide whether a value is duplicated, freed or left as bits.
 * NewFeatureSet creates a set, AddTag and CopyFrom fill it, and DeleteFeatureSet ends it. Schema
 * and tags must stay in step, because a value is freed by the type its key has at that moment.
 */
#include "data/Features.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/FarmHash.h"
#include "data/MetadataSet.h"

namespace {

// Without a schema each key falls to the default branch of the switches, so its value is neither
// copied nor freed.
int KeyType(const MetadataSet* schema, uint16_t key) { return schema ? schema->GetKeyType(key) : kKeyTypeNone; }

char* CopyText(const char* text) { return text ? strdup(text) : nullptr; }

// A record with its own copy of the bytes, freed with it.
feature_aux_t* NewPrivateAux(const char* bytes, uint32_t size) {
  auto* aux = static_cast<feature_aux_t*>(std::malloc(sizeof(feature_aux_t) + size));
  aux->offset = 0;
  aux->size = size;
  if (bytes) {
    aux->data = reinterpret_cast<char*>(aux + 1);
    std::memcpy(aux->data, bytes, size);
  } else {
    aux->data = nullptr;
  }
  return aux;
}

// NewPrivateAux puts the bytes directly after the record, so the address alone tells them from a
// tile's buffer. Null data also gives false, and CopyAux then copies just the record.
bool HasPrivateBytes(const feature_aux_t* aux) { return aux->data == reinterpret_cast<const char*>(aux + 1); }

// A copy that shares the bytes of a tile but never the private bytes of another set,
// which die with that set.
feature_aux_t* CopyAux(const feature_aux_t* source) {
  if (HasPrivateBytes(source)) {
    feature_aux_t* aux = NewPrivateAux(source->data, source->size);
    aux->offset = source->offset;
    return aux;
  }
  auto* aux = static_cast<feature_aux_t*>(std::malloc(sizeof(feature_aux_t)));
  *aux = *source;
  return aux;
}

int32_t ParseInt32(const char* text) {
  if (!text) return 0;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (end == text) return 0;
  // Saturates instead of wrapping: "3000000000" gives 2147483647. Text after the digits is
  // ignored, so "12abc" gives 12.
  return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

void SortArray(feature_t* tags, unsigned count) {
  std::sort(tags, tags + count, [](const feature_t& a, const feature_t& b) { return a.key < b.key; });
}

struct SchemaRef {
  static void Add(MetadataSet* schema) {
    if (schema) schema->AddRef();
  }
  static void Release(MetadataSet* schema) {
    if (schema) schema->Release();
  }
};

}  // namespace

feature_t* MakeFeature(feature_t* out, const MetadataSet* schema, uint16_t key, const char* text) {
  out->key = key;
  switch (KeyType(schema, key)) {
    case kKeyTypeEnum:
      // Clears all 8 bytes, since the code fills only four of them.
      out->value.bits = 0;
      out->value.code = text ? schema->FindValue(text, key) : 0;
      break;
    case kKeyTypeInteger:
      out->value.bits = 0;
      out->value.i = ParseInt32(text);
      break;
    case kKeyTypeString:
      out->value.str = CopyText(text ? text : "");
      break;
    case kKeyTypeAux: {
      const char* t = text ? text : "";
      out->value.aux = NewPrivateAux(t, static_cast<uint32_t>(std::strlen(t) + 1));
      break;
    }
    default:
      break;
  }
  return out;
}

void ReleaseFeatureValue(feature_t* tag, const MetadataSet* schema) {
  switch (KeyType(schema, tag->key)) {
    case kKeyTypeString:
      std::free(const_cast<char*>(tag->value.str));
      tag->value.str = nullptr;
      break;
    case kKeyTypeAux:
      std::free(tag->value.aux);
      tag->value.aux = nullptr;
      break;
    default:
      break;
  }
}

feature_set_t* NewFeatureSet(MetadataSet* schema) {
  auto* cache = static_cast<symbolizer_set_t*>(std::calloc(1, sizeof(symbolizer_set_t)));
  auto* set = static_cast<feature_set_t*>(std::calloc(1, sizeof(feature_set_t)));
  cache->representative = set;
  cache->schema = schema;
  SchemaRef::Add(schema);
  set->cache = cache;
  return set;
}

feature_set_t* CopyFeatureSet(const feature_set_t* source) {
  // Starts on the source's schema because CopyFrom returns before adopting the schema when the
  // source is empty.
  feature_set_t* set = NewFeatureSet(FeatureSetSchema(source));
  FeatureSet::CopyFrom(set, source);
  return set;
}

void DeleteFeatureSet(feature_set_t* set) {
  if (!set) return;
  // Clear reads the schema to know which values to free, so it has to run before the reference is
  // released.
  FeatureSet::Clear(set);
  SchemaRef::Release(set->cache->schema);
  std::free(set->cache);
  std::free(set);
}

namespace FeatureSet {

bool CopyFrom(feature_set_t* dst, const feature_set_t* src) {
  // Copying a set onto itself must stop here, or Clear would free the tags about to be read.
  if (dst == src) return true;
  Clear(dst);
  dst->ds = src->ds;
  if (src->count == 0) return true;
  MetadataSet* schema = FeatureSetSchema(src);
  if (dst->cache->schema != schema) {
    SchemaRef::Add(schema);
    SchemaRef::Release(dst->cache->schema);
    dst->cache->schema = schema;
  }
  dst->tags = static_cast<feature_t*>(std::malloc(sizeof(feature_t) * src->count));
  // Copies raw bytes, pointers included; the loop below then gives the set its own strings and aux
  // records. Left shared, they would be freed by both sets.
  std::memcpy(dst->tags, src->tags, sizeof(feature_t) * src->count);
  dst->count = src->count;
  for (unsigned i = 0; i < dst->count; ++i) {
    feature_t& tag = dst->tags[i];
    switch (KeyType(schema, tag.key)) {
      case kKeyTypeString:
        tag.value.str = CopyText(tag.value.str);
        break;
      case kKeyTypeAux:
        if (tag.value.aux) tag.value.aux = CopyAux(tag.value.aux);
        break;
      default:
        break;
    }
  }
  return true;
}

void Clear(feature_set_t* set) {
  const MetadataSet* schema = FeatureSetSchema(set);
  for (unsigned i = 0; i < set->count; ++i) ReleaseFeatureValue(&set->tags[i], schema);
  std::free(set->tags);
  set->tags = nullptr;
  set->count = 0;
  if (set->cache) set->cache->symbolizers[0] = set->cache->symbolizers[1] = nullptr;
}

bool AddTag(feature_set_t* set, const feature_t& tag) {
  for (unsigned i = 0; i < set->count; ++i) {
    if (set->tags[i].key == tag.key) return true;
  }
  // One more would wrap the 8-bit count to 0.
  if (set->count == UINT8_MAX) return false;
  // The result goes to a local first: when realloc fails the old array is still valid and the set
  // is unchanged.
  auto* tags = static_cast<feature_t*>(std::realloc(set->tags, sizeof(feature_t) * (set->count + 1)));
  if (!tags) return false;
  set->tags = tags;
  feature_t& added = tags[set->count];
  // Borrows the caller's pointers until the switch replaces them with copies, so the caller still
  // owns its tag.
  added = tag;
  switch (KeyType(FeatureSetSchema(set), tag.key)) {
    case kKeyTypeString:
      added.value.str = CopyText(tag.value.str);
      break;
    case kKeyTypeAux: {
      const feature_aux_t* aux = tag.value.aux;
      added.value.aux = aux ? NewPrivateAux(aux->data, aux->size) : nullptr;
      break;
    }
    default:
      break;
  }
  ++set->count;
  if (set->count > 1) SortArray(set->tags, set->count);
  return true;
}

void SortTags(feature_set_t* set) {
  if (set->count >= 2) SortArray(set->tags, set->count);
}

uint32_t Hash(const feature_set_t* set) {
  const MetadataSet* schema = FeatureSetSchema(set);
  // The position weight makes order matter, so sets must be sorted the same way to hash alike. A
  // single integer tag with key 2 and value 5 gives 1 + 1301 * 2 + 189 * 5 = 3548. Sums wrap at 32
  // bits.
  uint32_t h = set->count;
  for (unsigned i = 0; i < set->count; ++i) {
    const feature_t tag = set->tags[i];
    uint32_t m = i + 1;
    h += 1301u * m * tag.key;
    switch (KeyType(schema, tag.key)) {
      case kKeyTypeEnum:
      case kKeyTypeInteger:
        h += 189u * m * static_cast<uint32_t>(tag.value.i);
        break;
      case kKeyTypeString:
        if (tag.value.str) h += static_cast<uint32_t>(base::FarmHash64(tag.value.str, std::strlen(tag.value.str)));
        break;
      default:
        break;
    }
  }
  return h;
}

bool Equals(const feature_set_t* a, const feature_set_t* b) {
  if (a == b) return true;
  if (!a || !b || a->count != b->count) return false;
  const MetadataSet* schema = FeatureSetSchema(a);
  if (schema != FeatureSetSchema(b)) return false;
  // Walks both arrays in step, which relies on both being sorted by key. Strings wait for a second
  // pass, so texts are compared only once everything cheaper has matched.
  for (unsigned i = 0; i < a->count; ++i) {
    const feature_t x = a->tags[i], y = b->tags[i];
    if (x.key != y.key) return false;
    switch (KeyType(schema, x.key)) {
      case kKeyTypeEnum:
      case kKeyTypeInteger:
        if (x.value.i != y.value.i) return false;
        break;
      case kKeyTypeAux:
        if (x.value.aux && y.value.aux &&
            (x.value.aux->offset != y.value.aux->offset || x.value.aux->size != y.value.aux->size))
          return false;
        break;
      default:
        break;
    }
  }
  for (unsigned i = 0; i < a->count; ++i) {
    const feature_t x = a->tags[i], y = b->tags[i];
    if (KeyType(schema, x.key) != kKeyTypeString) continue;
    // A null string counts as empty text.
    std::string_view sx = x.value.str ? x.value.str : "", sy = y.value.str ? y.value.str : "";
    if (sx != sy) return false;
  }
  return true;
}

}  // namespace FeatureSet
