#include "data/MetadataLoader.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "base/MemoryBuffer.h"
#include "data/MetadataSet.h"

namespace {

using Allocator = rapidjson::MemoryPoolAllocator<>;
using Document = rapidjson::GenericDocument<rapidjson::UTF8<>, Allocator>;
using Value = rapidjson::GenericValue<rapidjson::UTF8<>, Allocator>;

constexpr size_t kAllocatorChunkSize = 65536;
constexpr uint32_t kMaxId = 65535;

std::string Text(const Value& value) { return std::string(value.GetString(), value.GetStringLength()); }

const Value* Member(const Value& object, const char* name) {
  auto it = object.FindMember(name);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

// The canonical name (a non-empty string) followed by the aliases (strings), or false.
bool ReadName(const Value& object, std::vector<std::string>* names) {
  const Value* name = Member(object, "name");
  if (!name || !name->IsString() || name->GetStringLength() == 0) return false;
  names->push_back(Text(*name));
  return true;
}

bool ReadAliases(const Value& object, std::vector<std::string>* names) {
  const Value* aliases = Member(object, "aliases");
  if (!aliases) return true;
  if (!aliases->IsArray()) return false;
  for (const Value& alias : aliases->GetArray()) {
    if (!alias.IsString()) return false;
    names->push_back(Text(alias));
  }
  return true;
}

// An id is a JSON integer from 1 to 65535: anything else would be cut down to another id.
bool ReadId(const Value& value, uint16_t* id) {
  if (!value.IsInt64() || value.GetInt64() < 1 || value.GetInt64() > kMaxId) return false;
  *id = static_cast<uint16_t>(value.GetInt64());
  return true;
}

// The value table of one tag, from its "tags" array.
std::unique_ptr<MetadataKeyTable> ReadValues(const Value& values, const std::string& tagName) {
  auto table = std::make_unique<MetadataKeyTable>();
  bool explicitIds = false;
  uint32_t counter = 0;
  unsigned position = 0;
  for (const Value& object : values.GetArray()) {
    ++position;
    if (!object.IsObject()) {
      std::printf("ERROR: value %u of metadata tag %s is not an object\n", position, tagName.c_str());
      continue;
    }
    auto value = std::make_unique<MetadataKey>();
    if (!ReadName(object, &value->names)) {
      std::printf("ERROR: value %u of metadata tag %s has no name\n", position, tagName.c_str());
      continue;
    }
    const char* name = value->names[0].c_str();
    if (!ReadAliases(object, &value->names)) {
      std::printf("ERROR: invalid aliases for metadata tag %s=%s\n", tagName.c_str(), name);
      continue;
    }
    if (const Value* key = Member(object, "key")) {
      explicitIds = true;
      if (!ReadId(*key, &value->id)) {
        std::printf("ERROR: invalid key for metadata tag %s=%s: keys are integers from 1 to 65535\n",
                    tagName.c_str(), name);
        continue;
      }
    } else if (explicitIds) {
      std::printf("ERROR: Some metadata tags have explicit keys, but this one doesn't: %s=%s\n",
                  tagName.c_str(), name);
      continue;
    } else if (counter == kMaxId) {
      std::printf("ERROR: too many metadata tags without explicit keys: %s=%s\n", tagName.c_str(), name);
      continue;
    } else {
      value->id = static_cast<uint16_t>(++counter);
    }
    table->Add(std::move(value));
  }
  return table;
}

// Reads every tag object into the set, in file order.
void ReadTags(const Value& tags, MetadataSet* set) {
  bool explicitIds = false;
  uint32_t counter = 0;
  unsigned position = 0;
  for (const Value& object : tags.GetArray()) {
    ++position;
    if (!object.IsObject()) {
      std::printf("ERROR: metadata tag %u is not an object\n", position);
      continue;
    }
    auto key = std::make_unique<MetadataKey>();
    if (!ReadName(object, &key->names)) {
      std::printf("ERROR: metadata tag %u has no name\n", position);
      continue;
    }
    const std::string tagName = key->names[0];
    if (!ReadAliases(object, &key->names)) {
      std::printf("ERROR: invalid aliases for metadata tag %s\n", tagName.c_str());
      continue;
    }

    const Value* type = Member(object, "type");
    if (!type || !type->IsString()) {
      std::printf("ERROR: metadata tag %s has no type\n", tagName.c_str());
      continue;
    }
    key->type = KeyTypeFromName(std::string_view(type->GetString(), type->GetStringLength()));
    if (key->type == kKeyTypeNone) {
      std::printf("ERROR: invalid type '%s'\n", type->GetString());
      continue;
    }

    if (const Value* subtype = Member(object, "subtype")) {
      if (!subtype->IsString()) {
        std::printf("ERROR: invalid subtype for metadata tag %s\n", tagName.c_str());
        continue;
      }
      key->subtype = KeySubtypeFromName(subtype->GetString());
    }

    if (const Value* id = Member(object, "key")) {
      explicitIds = true;
      if (!ReadId(*id, &key->id)) {
        std::printf("ERROR: invalid key for metadata tag %s: keys are integers from 1 to 65535\n",
                    tagName.c_str());
        continue;
      }
    } else if (explicitIds) {
      std::printf("ERROR: Some metadata tags have explicit keys, but this one doesn't: %s\n",
                  tagName.c_str());
      continue;
    } else if (counter == kMaxId) {
      std::printf("ERROR: too many metadata tags without explicit keys: %s\n", tagName.c_str());
      continue;
    } else {
      key->id = static_cast<uint16_t>(++counter);
    }

    const Value* inherit = Member(object, "inherit");
    const Value* values = Member(object, "tags");
    if (key->type == kKeyTypeEnum && inherit) {
      if (!inherit->IsString()) {
        std::printf("ERROR: invalid inherit for metadata tag %s\n", tagName.c_str());
        continue;
      }
      // Only keys read so far can be inherited from; a forward reference drops the tag.
      uint16_t baseId = set->FindKey(inherit->GetString());
      if (baseId == 0) continue;
      key->baseName = Text(*inherit);
      set->AddInheritedKey(baseId, std::move(key));
      continue;
    }
    if (values && !inherit) {
      if (!values->IsArray()) {
        std::printf("ERROR: invalid values for metadata tag %s\n", tagName.c_str());
        continue;
      }
      key->values = ReadValues(*values, tagName);
    }
    set->AddKey(std::move(key));
  }
}

}  // namespace

MetadataSet* LoadMetadataSet(std::string_view path) {
  base::MemoryBufferOrError file = base::MemoryBuffer::OpenFile(path, -1, true);
  if (!file.buffer) return nullptr;

  const std::string pathText(path);
  Allocator allocator(kAllocatorChunkSize);
  Document document(&allocator);
  // Iteratively, so that a deeply nested document cannot exhaust the stack.
  document.Parse<rapidjson::kParseIterativeFlag>(file.buffer->start(), file.buffer->size());
  if (document.HasParseError()) {
    std::printf("%s(%zu): error: %s\n", pathText.c_str(), document.GetErrorOffset(),
                rapidjson::GetParseError_En(document.GetParseError()));
    return nullptr;
  }
  // Everything that would refuse the whole file is checked before the set exists: once
  // built, it replaces any set registered under the same name.
  if (!document.IsObject()) {
    std::printf("ERROR: %s: the tag file is not a JSON object\n", pathText.c_str());
    return nullptr;
  }
  const Value* name = Member(document, "namespace");
  if (!name || !name->IsString() || name->GetStringLength() == 0) {
    std::printf("ERROR: %s: the tag file has no \"namespace\"\n", pathText.c_str());
    return nullptr;
  }
  const Value* tags = Member(document, "tags");
  if (tags && !tags->IsArray()) {
    std::printf("ERROR: %s: \"tags\" is not an array\n", pathText.c_str());
    return nullptr;
  }

  auto* set = new MetadataSet(std::string_view(name->GetString(), name->GetStringLength()));
  if (tags) ReadTags(*tags, set);
  return set;
}
