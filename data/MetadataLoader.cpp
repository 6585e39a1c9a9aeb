#include "data/MetadataLoader.h"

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

// The names of a tag or value: "name" (a non-empty string), then the "aliases" (an array
// of strings). where says which object it is ("metadata tag 3", "value 2 of metadata tag
// highway") and prefix what stands before its name in messages ("" or "highway=").
bool ReadNames(const Value& object, const std::string& where, const std::string& prefix,
               std::vector<std::string>* names) {
  if (!object.IsObject()) {
    std::printf("ERROR: %s is not an object\n", where.c_str());
    return false;
  }
  const Value* name = Member(object, "name");
  if (!name || !name->IsString() || name->GetStringLength() == 0) {
    std::printf("ERROR: %s has no name\n", where.c_str());
    return false;
  }
  names->push_back(Text(*name));
  const Value* aliases = Member(object, "aliases");
  if (!aliases) return true;
  bool valid = aliases->IsArray();
  if (valid) {
    for (const Value& alias : aliases->GetArray()) {
      valid = valid && alias.IsString();
      if (valid) names->push_back(Text(alias));
    }
  }
  if (!valid) std::printf("ERROR: invalid aliases for metadata tag %s%s\n", prefix.c_str(), names->front().c_str());
  return valid;
}

// The ids of the tags of a file, or of the values of one tag: either every one has an
// explicit "key" or they are counted 1, 2, 3 ... in order.
class IdAssigner {
 public:
  // The object's id, or 0 after saying why it has none; label names it in messages.
  uint16_t Assign(const Value& object, const std::string& label) {
    if (const Value* key = Member(object, "key")) {
      explicitIds_ = true;
      // Anything but an integer from 1 to 65535 would be cut down to another id.
      if (key->IsInt64() && key->GetInt64() >= 1 && key->GetInt64() <= kMaxId)
        return static_cast<uint16_t>(key->GetInt64());
      std::printf("ERROR: invalid key for metadata tag %s: keys are integers from 1 to 65535\n", label.c_str());
      return 0;
    }
    if (explicitIds_) {
      std::printf("ERROR: Some metadata tags have explicit keys, but this one doesn't: %s\n", label.c_str());
      return 0;
    }
    if (counter_ == kMaxId) {
      std::printf("ERROR: too many metadata tags without explicit keys: %s\n", label.c_str());
      return 0;
    }
    return static_cast<uint16_t>(++counter_);
  }

 private:
  bool explicitIds_ = false;
  uint32_t counter_ = 0;
};

// The value table of one tag, from its "tags" array.
std::unique_ptr<MetadataKeyTable> ReadValues(const Value& values, const std::string& tagName) {
  auto table = std::make_unique<MetadataKeyTable>();
  IdAssigner ids;
  unsigned position = 0;
  for (const Value& object : values.GetArray()) {
    auto value = std::make_unique<MetadataKey>();
    std::string where = "value " + std::to_string(++position) + " of metadata tag " + tagName;
    if (!ReadNames(object, where, tagName + "=", &value->names)) continue;
    value->id = ids.Assign(object, tagName + "=" + value->names[0]);
    if (value->id != 0) table->Add(std::move(value));
  }
  return table;
}

// Reads every tag object into the set, in file order.
void ReadTags(const Value& tags, MetadataSet* set) {
  IdAssigner ids;
  unsigned position = 0;
  for (const Value& object : tags.GetArray()) {
    auto key = std::make_unique<MetadataKey>();
    if (!ReadNames(object, "metadata tag " + std::to_string(++position), "", &key->names)) continue;
    const std::string tagName = key->names[0];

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

    key->id = ids.Assign(object, tagName);
    if (key->id == 0) continue;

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
