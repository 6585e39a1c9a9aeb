#include "platform/ns/KeyedArchive.h"

namespace ns {

namespace {

constexpr int kMaxDepth = 64;
// Objects may be shared, so a small archive can stand for a huge tree: stop decoding
// after this many objects.
constexpr size_t kMaxObjects = 1000000;

std::optional<int64_t> UID(const Value& value) {
  const Value::Dictionary* dictionary = value.asDictionary();
  if (!dictionary || dictionary->size() != 1) return std::nullopt;
  const Value* uid = value.find("CF$UID");
  if (!uid || !uid->isInteger()) return std::nullopt;
  return uid->integerValue();
}

class Decoder {
 public:
  explicit Decoder(const Value::Array& objects) : objects_(objects) {}

  std::optional<Value> Object(int64_t uid, int depth) {
    if (uid < 0 || size_t(uid) >= objects_.size() || depth > kMaxDepth || ++decoded_ > kMaxObjects) return std::nullopt;
    const Value& object = objects_[size_t(uid)];
    if (const std::string* text = object.asString()) {
      if (*text == "$null") return Value();
      return object;
    }
    if (!object.isDictionary()) return object;  // numbers, data, dates
    const Value* classLink = object.find("$class");
    std::optional<int64_t> classUid = classLink ? UID(*classLink) : std::nullopt;
    if (!classUid || size_t(*classUid) >= objects_.size()) return std::nullopt;
    const std::string* className = objects_[size_t(*classUid)]["$classname"].asString();
    if (!className) return std::nullopt;
    const std::string& name = *className;
    if (name == "NSDictionary" || name == "NSMutableDictionary") {
      const Value::Array* keys = object["NS.keys"].asArray();
      const Value::Array* values = object["NS.objects"].asArray();
      if (!keys || !values || keys->size() != values->size()) return std::nullopt;
      Value::Dictionary dictionary;
      for (size_t i = 0; i < keys->size(); ++i) {
        std::optional<Value> key = Member((*keys)[i], depth);
        std::optional<Value> value = Member((*values)[i], depth);
        if (!key || !key->isString() || !value) return std::nullopt;
        dictionary[*key->asString()] = std::move(*value);
      }
      return Value(std::move(dictionary));
    }
    if (name == "NSArray" || name == "NSMutableArray" || name == "NSSet" || name == "NSMutableSet") {
      const Value::Array* members = object["NS.objects"].asArray();
      if (!members) return std::nullopt;
      Value::Array array;
      for (const Value& member : *members) {
        std::optional<Value> value = Member(member, depth);
        if (!value) return std::nullopt;
        array.push_back(std::move(*value));
      }
      return Value(std::move(array));
    }
    if (name == "NSString" || name == "NSMutableString") return Member(object["NS.string"], depth);
    if (name == "NSData" || name == "NSMutableData") return Member(object["NS.data"], depth);
    if (name == "NSDate") return Value(Value::Date{object["NS.time"].doubleValue()});
    Value::Dictionary coded;
    for (const auto& [key, member] : *object.asDictionary()) {
      if (key == "$class") continue;
      std::optional<Value> value = Member(member, depth);
      if (!value) return std::nullopt;
      coded[key] = std::move(*value);
    }
    coded["$class"] = name;
    return Value(std::move(coded));
  }

 private:
  // A member is a link to another object or, for scalars, the value itself.
  std::optional<Value> Member(const Value& member, int depth) {
    if (std::optional<int64_t> uid = UID(member)) return Object(*uid, depth + 1);
    return member;
  }

  const Value::Array& objects_;
  size_t decoded_ = 0;
};

}  // namespace

std::optional<Value> unarchiveKeyedArchive(std::string_view bytes) {
  std::optional<Value> archive = Value::fromPropertyList(bytes);
  if (!archive || archive->find("$archiver") == nullptr) return std::nullopt;
  const Value::Array* objects = (*archive)["$objects"].asArray();
  const Value* root = (*archive)["$top"].find("root");
  std::optional<int64_t> rootUid = root ? UID(*root) : std::nullopt;
  if (!objects || !rootUid) return std::nullopt;
  return Decoder(*objects).Object(*rootUid, 0);
}

}  // namespace ns
