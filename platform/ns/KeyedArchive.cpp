/*
 * Decodes a keyed archive in one recursive walk from its root. unarchiveKeyedArchive parses the
 * property list and hands the object table to a Decoder: Object resolves an index, Decode rebuilds
 * the object by its class, and Member follows a link back into Object or copies an inline value.
 * Decoded pieces carry a rough size and nesting height, so copies of shared objects can be charged
 * and depth-checked without walking them again. A bad link, a cycle or an exceeded limit abandons
 * the whole archive.
 */
#include "platform/ns/KeyedArchive.h"

#include <algorithm>
#include <vector>

namespace ns {

namespace {

// The root is at depth 0 and each followed link adds one, so a chain of 65 linked objects still
// decodes and one of 66 fails.
constexpr int kMaxDepth = 64;
// Objects may be shared, so a small archive can stand for a huge tree: stop decoding
// after this many objects.
constexpr size_t kMaxObjects = 1000000;
// And after this many bytes of decoded values (counted roughly: a fixed cost per value
// plus its text or data). Each shared object is decoded once, but every link to it
// still copies it into the result.
constexpr size_t kMaxBytes = size_t(16) << 20;
constexpr size_t kValueBytes = sizeof(Value);

// Only a dictionary whose single entry is an integer CF$UID is a link; with a second key it counts
// as an ordinary value. The number may still be negative or past the table, so callers check its
// range.
std::optional<int64_t> UID(const Value& value) {
  const Value::Dictionary* dictionary = value.asDictionary();
  if (!dictionary || dictionary->size() != 1) return std::nullopt;
  const Value* uid = value.find("CF$UID");
  if (!uid || !uid->isInteger()) return std::nullopt;
  return uid->integerValue();
}

// The rough size of a value written inline in the archive, and its nesting.
size_t InlineBytes(const Value& value, int* height) {
  size_t bytes = kValueBytes;
  *height = 0;
  if (const std::string* text = value.asString()) bytes += text->size();
  if (const Value::Data* data = value.asData()) bytes += data->size();
  // A scalar or an empty container has height 0, and a container is one above its tallest member:
  // [1, [2]] gives 2.
  auto add = [&](const Value& member) {
    int below = 0;
    bytes += InlineBytes(member, &below);
    *height = std::max(*height, below + 1);
  };
  if (const Value::Array* array = value.asArray())
    for (const Value& member : *array) add(member);
  if (const Value::Dictionary* dictionary = value.asDictionary())
    for (const auto& [key, member] : *dictionary) {
      bytes += key.size();
      add(member);
    }
  return bytes;
}

// A decoded object with its rough size and how deep it nests.
struct Decoded {
  Value value;
  size_t bytes = 0;
  int height = 0;
};

class Decoder {
 public:
  explicit Decoder(const Value::Array& objects)
      : objects_(objects), links_(objects.size(), 0), active_(objects.size(), false), shared_(objects.size()) {
    // Objects linked more than once are kept once decoded, to be copied for the other
    // links instead of being decoded again.
    auto count = [&](const Value& member) {
      if (std::optional<int64_t> uid = UID(member); uid && *uid >= 0 && size_t(*uid) < links_.size())
        ++links_[size_t(*uid)];
    };
    // Links are counted directly in an object's dictionary and one array down, as in NS.keys and
    // NS.objects, which is as deep as decoding follows them.
    for (const Value& object : objects) {
      const Value::Dictionary* dictionary = object.asDictionary();
      if (!dictionary) continue;
      for (const auto& [key, member] : *dictionary) {
        count(member);
        if (const Value::Array* array = member.asArray())
          for (const Value& element : *array) count(element);
      }
    }
  }

  std::optional<Value> Root(int64_t uid) {
    Decoded root;
    if (!Object(uid, 0, root)) return std::nullopt;
    return std::move(root.value);
  }

 private:
  bool Charge(size_t bytes) {
    // used_ never exceeds kMaxBytes, so this subtraction cannot wrap, while used_ + bytes could.
    if (bytes > kMaxBytes - used_) return false;
    used_ += bytes;
    return true;
  }

  bool Object(int64_t uid, int depth, Decoded& out) {
    if (uid < 0 || size_t(uid) >= objects_.size() || depth > kMaxDepth || ++decoded_ > kMaxObjects) return false;
    const size_t index = size_t(uid);
    if (const std::optional<Decoded>& kept = shared_[index]) {
      // The kept copy was checked at another depth: with height 10 it fits at depth 3 but not at
      // 55, since 65 > 64.
      if (depth + kept->height > kMaxDepth || !Charge(kept->bytes)) return false;
      out = *kept;
      return true;
    }
    if (active_[index]) return false;  // an object inside itself
    // Marks the objects on the current path, so that A -> B -> A is refused on reaching A again. A
    // shared object that is no ancestor passes, as its mark is cleared after decoding.
    active_[index] = true;
    const bool decoded = Decode(objects_[index], depth, out);
    active_[index] = false;
    if (!decoded) return false;
    // The kept copy is charged besides the decoded one: an object of 100 bytes linked twice costs
    // 100 to decode, 100 to keep and 100 for the second link.
    if (links_[index] > 1) {
      if (!Charge(out.bytes)) return false;
      shared_[index] = out;
    }
    return true;
  }

  // A member is a link to another object or, for scalars, the value itself.
  bool Member(const Value& member, int depth, Decoded& out) {
    if (std::optional<int64_t> uid = UID(member)) return Object(*uid, depth + 1, out);
    // An inline value is copied whole, with no links followed inside it, so its full size and
    // height are checked here at once.
    out.bytes = InlineBytes(member, &out.height);
    if (depth + out.height > kMaxDepth || !Charge(out.bytes)) return false;
    out.value = member;
    return true;
  }

  // Adds a decoded member's size and nesting to its container's.
  static void Include(Decoded& container, const Decoded& member) {
    container.bytes += member.bytes;
    container.height = std::max(container.height, member.height + 1);
  }

  bool Decode(const Value& object, int depth, Decoded& out) {
    out = {};
    if (const std::string* text = object.asString()) {
      // The string $null stands for nil: out keeps its default value and only the fixed cost is
      // charged.
      if (*text == "$null") {
        out.bytes = kValueBytes;
        return Charge(out.bytes);
      }
      return Member(object, depth, out);
    }
    if (!object.isDictionary()) return Member(object, depth, out);  // numbers, data, dates
    const Value* classLink = object.find("$class");
    std::optional<int64_t> classUid = classLink ? UID(*classLink) : std::nullopt;
    if (!classUid || *classUid < 0 || size_t(*classUid) >= objects_.size()) return false;
    const std::string* className = objects_[size_t(*classUid)]["$classname"].asString();
    if (!className) return false;
    const std::string& name = *className;
    if (name == "NSDictionary" || name == "NSMutableDictionary") {
      const Value::Array* keys = object["NS.keys"].asArray();
      const Value::Array* values = object["NS.objects"].asArray();
      if (!keys || !values || keys->size() != values->size() || !Charge(kValueBytes)) return false;
      Value::Dictionary dictionary;
      out.bytes = kValueBytes;
      // Keys and values pair up by position. A key that does not decode to text fails the archive,
      // and for a repeated key the later value wins.
      for (size_t i = 0; i < keys->size(); ++i) {
        Decoded key, value;
        if (!Member((*keys)[i], depth, key) || !key.value.isString() || !Member((*values)[i], depth, value))
          return false;
        Include(out, key);
        Include(out, value);
        dictionary[*key.value.asString()] = std::move(value.value);
      }
      out.value = Value(std::move(dictionary));
      return true;
    }
    // Sets come back as arrays in archive order, with duplicates kept.
    if (name == "NSArray" || name == "NSMutableArray" || name == "NSSet" || name == "NSMutableSet") {
      const Value::Array* members = object["NS.objects"].asArray();
      if (!members || !Charge(kValueBytes)) return false;
      Value::Array array;
      out.bytes = kValueBytes;
      for (const Value& member : *members) {
        Decoded value;
        if (!Member(member, depth, value)) return false;
        Include(out, value);
        array.push_back(std::move(value.value));
      }
      out.value = Value(std::move(array));
      return true;
    }
    if (name == "NSString" || name == "NSMutableString") return Member(object["NS.string"], depth, out);
    if (name == "NSData" || name == "NSMutableData") return Member(object["NS.data"], depth, out);
    if (name == "NSDate") {
      out.value = Value(Value::Date{object["NS.time"].doubleValue()});
      out.bytes = kValueBytes;
      return Charge(out.bytes);
    }
    if (!Charge(kValueBytes + name.size())) return false;
    Value::Dictionary coded;
    out.bytes = kValueBytes + name.size();
    for (const auto& [key, member] : *object.asDictionary()) {
      // The class link is not decoded as a member; the plain class name takes its place after the
      // loop.
      if (key == "$class") continue;
      Decoded value;
      if (!Member(member, depth, value)) return false;
      Include(out, value);
      out.bytes += key.size();
      coded[key] = std::move(value.value);
    }
    coded["$class"] = name;
    out.value = Value(std::move(coded));
    return true;
  }

  const Value::Array& objects_;
  std::vector<uint32_t> links_;
  std::vector<bool> active_;
  std::vector<std::optional<Decoded>> shared_;
  size_t decoded_ = 0;
  size_t used_ = 0;
};

}  // namespace

std::optional<Value> unarchiveKeyedArchive(std::string_view bytes) {
  std::optional<Value> archive = Value::fromPropertyList(bytes);
  if (!archive || archive->find("$archiver") == nullptr) return std::nullopt;
  const Value::Array* objects = (*archive)["$objects"].asArray();
  const Value* root = (*archive)["$top"].find("root");
  std::optional<int64_t> rootUid = root ? UID(*root) : std::nullopt;
  if (!objects || !rootUid) return std::nullopt;
  // The Decoder refers to the object array inside archive, which therefore has to outlive the Root
  // call.
  return Decoder(*objects).Root(*rootUid);
}

}  // namespace ns
