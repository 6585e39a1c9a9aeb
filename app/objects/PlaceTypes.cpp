/*
 * Turns the tags of a map object into readable texts. EnumeratePlaceTypes takes a snapshot of the
 * schema's rules, lets the first rule that matches and has all its tags produce a combined text,
 * then walks the remaining tags one by one. Each tag goes through GetFeatureDisplayText, which
 * tries the schema's localised strings from the most specific key to the least, and a "yes" value
 * may then be replaced by the text of its key. Throughout, a localised string that is missing
 * leads to a fallback, while one that is present but empty hides the key or the tag.
 */
#include "app/objects/PlaceTypes.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "app/base/DAVived.h"
#include "app/base/String+NSStringExtras.h"
#include "data/FilterParser.h"
#include "data/MetadataSet.h"

namespace {

using RuleList = std::vector<PlaceTypeRule>;

// The lists are const and shared, so replacing a schema's rules swaps a pointer and never changes
// a list that a reader holds. The transparent comparator lets a string_view be looked up without
// building a string.
struct RuleRegistry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const RuleList>, std::less<>> rules;
};

RuleRegistry& Registry() {
  static RuleRegistry* registry = new RuleRegistry;  // lives until exit, used from any thread
  return *registry;
}

// The lock covers only the lookup and the copy of the pointer. The caller then reads the list
// unlocked, and its shared_ptr keeps the list alive if the rules are replaced meanwhile.
std::shared_ptr<const RuleList> RulesFor(std::string_view schemaName) {
  RuleRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const auto entry = registry.rules.find(schemaName);
  return entry == registry.rules.end() ? nullptr : entry->second;
}

std::string_view ToView(base::StringPiece piece) { return std::string_view(piece.data(), piece.length()); }

// Composes keys such as "k|building.yes" from the prefix "k|", the key "building" and the value
// "yes". Null means no such string; callers must tell that apart from an empty one.
const std::string* Lookup(const MetadataSet* schema, std::string_view prefix, std::string_view keyName,
                          std::string_view valueName) {
  LookupTextBuffer text;
  Append(text, prefix);
  Append(text, keyName);
  text.push_back('.');
  Append(text, valueName);
  return schema->GetLocalizedString(View(text));
}

// Appends the label of the key; false when the key is hidden.
bool AppendKeyLabel(const MetadataSet* schema, std::string_view keyName, TextBuffer* label) {
  // An empty string hides the key and adds nothing; only a missing string falls back to the
  // humanized key name.
  if (const std::string* text = schema->GetLocalizedString(keyName)) {
    if (text->empty()) return false;
    Append(*label, *text);
    return true;
  }
  if (!keyName.empty()) Append(*label, HumanizedName(keyName));
  return true;
}

bool KeyLabelHidden(const MetadataSet* schema, std::string_view keyName) {
  const std::string* text = schema->GetLocalizedString(keyName);
  return text && text->empty();
}

const feature_t* FindTag(const feature_set_t* tags, uint16_t key) {
  for (uint8_t i = 0; i < tags->count; ++i) {
    uint16_t tagKey;
    // Tags are packed, so the key may be misaligned and is copied out bytewise instead of being
    // read through a pointer.
    std::memcpy(&tagKey, &tags->tags[i].key, sizeof tagKey);
    if (tagKey == key) return &tags->tags[i];
  }
  return nullptr;
}

// A text standing for a tag whose enum value is "yes" ("building=yes"): the value only says
// that the key applies, so "Yes" alone, or after a rule's first text, tells the reader
// nothing; the key's own text names it instead ("Building"). The key's label for that
// value comes first, then the key's label; false when either is hidden.
bool AppendYesKeyText(const MetadataSet* schema, const feature_t& tagRef, TextBuffer* out) {
  const feature_t tag = tagRef;  // packed: read by copy
  const std::string_view keyName = ToView(schema->GetBaseKeyName(tag.key));
  if (const std::string* text = Lookup(schema, "k|", keyName, "yes")) {
    Append(*out, *text);
    return !text->empty();
  }
  return AppendKeyLabel(schema, keyName, out);
}

// The range test comes before the cast to 16 bits; without it a larger code would be cut down to
// the number of some other value and could pass for "yes".
bool IsYesTag(const MetadataSet* schema, const feature_t& tagRef) {
  const feature_t tag = tagRef;  // packed: read by copy
  return schema->GetKeyType(tag.key) == kKeyTypeEnum && tag.value.code <= 0xFFFF &&
         ToView(schema->GetName(uint16_t(tag.value.code), tag.key)) == "yes";
}

// GetFeatureDisplayText for a type text: a shown "yes" tag whose text stands without a label
// (a rule's argument, a value-only text, or the one-line type where the label would lead)
// reads as the key's own text. A labelled row ("Wheelchair", "Yes") keeps its value.
bool TypeDisplayText(const MetadataSet* schema, const feature_t& tag, int* itemType, TextBuffer* label,
                     TextBuffer* value, bool withLabel, bool oneLine) {
  if (!GetFeatureDisplayText(schema, tag, itemType, label, value, withLabel)) return false;
  // A "yes" is kept only beside a label in a multi-line listing. In the other cases both buffers
  // are emptied first, because the key's text is appended and would otherwise follow the "Yes"
  // already written.
  if ((!label->empty() && !oneLine) || !IsYesTag(schema, tag)) return true;
  label->clear();
  value->clear();
  return AppendYesKeyText(schema, tag, value);
}

}  // namespace

std::string HumanizedName(std::string_view name) {
  std::string out;
  if (name.empty()) return out;
  // The first character, not its first byte: "été" reads "Été".
  int32_t offset = 0;
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(name.data()), offset, static_cast<int32_t>(name.size()), c);
  // A negative code point marks malformed UTF-8; the bytes that U8_NEXT stepped over are then kept
  // unchanged.
  if (c < 0) {
    out.assign(name.substr(0, static_cast<size_t>(offset)));
  } else {
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool failed = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(bytes), length, U8_MAX_LENGTH, u_toupper(c), failed);
    if (failed)
      out.assign(name.substr(0, static_cast<size_t>(offset)));
    else
      out.assign(bytes, static_cast<size_t>(length));
  }
  // Only the rest of the name is searched for underscores: "place_of_worship" becomes "Place of
  // worship", but a leading "_" stays.
  for (char ch : name.substr(static_cast<size_t>(offset))) out.push_back(ch == '_' ? ' ' : ch);
  return out;
}

bool GetFeatureDisplayText(const MetadataSet* schema, const feature_t& tagRef, int* itemType, TextBuffer* label,
                           TextBuffer* value, bool withLabel) {
  *itemType = kPlaceItemPlain;
  if (!schema) return false;
  const feature_t tag = tagRef;  // packed: read by copy
  const uint16_t key = tag.key;
  const std::string_view keyName = ToView(schema->GetBaseKeyName(key));
  switch (schema->GetKeyType(key)) {
    case kKeyTypeEnum: {
      const std::string_view valueName =
          tag.value.code > 0xFFFF ? std::string_view() : ToView(schema->GetName(uint16_t(tag.value.code), key));
      if (keyName.empty() || valueName.empty()) return false;
      // A string for the exact pair, such as "amenity.restaurant", reads on its own and so gets no
      // label, even with withLabel. If it is empty, the tag is hidden.
      if (const std::string* text = Lookup(schema, "", keyName, valueName)) {
        if (text->empty()) return false;
        Append(*value, *text);
        return true;
      }
      // A label made for this very value wins over the general one. Without withLabel this step is
      // skipped, so a hidden key does not suppress the value.
      if (withLabel) {
        if (const std::string* text = Lookup(schema, "k|", keyName, valueName))
          Append(*label, *text);
        else if (!AppendKeyLabel(schema, keyName, label))
          return false;
      }
      // The value is sought first for this key, then under "$." for any key, and last made from
      // its raw name, so an unlocalised value still shows.
      if (const std::string* text = Lookup(schema, "v|", keyName, valueName)) {
        Append(*value, *text);
      } else {
        LookupTextBuffer anyKey;
        Append(anyKey, "$.");
        Append(anyKey, valueName);
        if (const std::string* any = schema->GetLocalizedString(View(anyKey)))
          Append(*value, *any);
        else
          Append(*value, HumanizedName(valueName));
      }
      return true;
    }
    case kKeyTypeInteger: {
      if (keyName.empty()) return false;
      if (withLabel && !AppendKeyLabel(schema, keyName, label)) return false;
      if (schema->GetKeySubtype(key) == kKeySubtypeElevation) {
        if (const std::optional<std::string> text = DAVived::stringForAltitude(tag.value.i)) Append(*value, *text);
      } else {
        Append(*value, std::to_string(tag.value.i));
      }
      return true;
    }
    case kKeyTypeString: {
      if (keyName.empty()) return false;
      if (keyName.size() > 3 && keyName.starts_with("name")) return false;
      if (!tag.value.str) return false;
      std::string_view text(tag.value.str);
      // For a text of blanks alone the search returns npos, which the minimum limits to the text's
      // size; the view then becomes empty and the tag is not shown.
      text.remove_prefix(std::min(text.size(), text.find_first_not_of("\t\n ")));
      if (text.empty()) return false;
      if (withLabel) {
        if (KeyLabelHidden(schema, keyName)) return false;
        AppendKeyLabel(schema, keyName, label);
      }
      const int subtype = schema->GetKeySubtype(key);
      // Numbers and addresses are passed on exactly as stored, without the trimming and splitting
      // below, so a ";" inside a web address survives.
      if (subtype == kKeySubtypePhone || subtype == kKeySubtypeUrl) {
        *itemType = subtype == kKeySubtypePhone ? kPlaceItemPhone : kPlaceItemWebAddress;
        Append(*value, tag.value.str);
        return true;
      }
      // Puts each ";" part on its own line without its leading spaces: "a; b" becomes "a" and "b"
      // on two lines. Empty parts stay as empty lines.
      for (;;) {
        const size_t separator = text.find(';');
        std::string_view piece = text.substr(0, separator);
        piece.remove_prefix(std::min(piece.size(), piece.find_first_not_of(' ')));
        Append(*value, piece);
        if (separator == std::string_view::npos) break;
        value->push_back('\n');
        text.remove_prefix(separator + 1);
      }
      return true;
    }
    case kKeyTypeAux: {
      // Such a tag shows only the localised text of its key: there is no humanized fallback, and
      // its value is not read.
      const std::string* text = schema->GetLocalizedString(keyName);
      if (!text || text->empty()) return false;
      Append(*value, *text);
      return true;
    }
    default:
      return false;
  }
}

void EnumeratePlaceTypes(const feature_set_t* tags, bool firstOnly, const PlaceTypeVisitor& visitor) {
  const MetadataSet* schema = FeatureSetSchema(tags);
  if (!schema || !tags->tags) return;
  const feature_t* begin = tags->tags;
  const feature_t* end = tags->tags + tags->count;
  const std::vector<uint16_t>* usedKeys = nullptr;
  // Must stay in scope to the end of the function, since usedKeys later points into a rule of this
  // list.
  const std::shared_ptr<const RuleList> rules = RulesFor(schema->name());
  if (rules) {
    for (const PlaceTypeRule& rule : *rules) {
      if (!rule.filter || !rule.filter->MatchTags(begin, end)) continue;
      std::string arguments;
      bool complete = true;
      for (uint16_t key : rule.keys) {
        // A key the schema does not know is stored as 0 and counts as a missing tag. The rule is
        // then given up and the next one tried.
        const feature_t* tag = key ? FindTag(tags, key) : nullptr;
        if (!tag) {
          complete = false;
          break;
        }
        int itemType;
        TextBuffer label, value;
        // A hidden value still takes its place, so later arguments keep their numbers.
        if (!TypeDisplayText(schema, *tag, &itemType, &label, &value, false, true)) value.clear();
        arguments.append(value.data(), value.size());
        // Each argument ends with a NUL, even an empty one, so two keys give a string like
        // "Restaurant", NUL, "Italian", NUL.
        arguments.push_back('\0');
      }
      if (!complete) continue;
      if (rule.format.empty()) continue;
      std::string text;
      SubstituteNumberedArguments(text, rule.format, arguments);
      visitor(kPlaceItemPlain, std::string_view(), text);
      if (firstOnly) return;
      usedKeys = &rule.keys;
      break;
    }
  }
  // The one-line type takes a "yes" tag only when no other tag has a text (a second round):
  // a restaurant that is also tagged building=yes reads "Restaurant", not "Building".
  TextBuffer label, value;
  // With firstOnly the first round passes over "yes" tags and the second takes only those. Without
  // it the first round handles both kinds, and the second must return at once or the tags would be
  // listed twice.
  for (const bool yesRound : {false, true}) {
    if (yesRound && !firstOnly) return;
    for (const feature_t* tag = begin; tag != end; ++tag) {
      uint16_t key;
      std::memcpy(&key, &tag->key, sizeof key);
      if (firstOnly && schema->GetKeyType(key) == kKeyTypeString) continue;
      if (usedKeys && std::find(usedKeys->begin(), usedKeys->end(), key) != usedKeys->end()) continue;
      if (firstOnly && IsYesTag(schema, *tag) != yesRound) continue;
      int itemType;
      if (TypeDisplayText(schema, *tag, &itemType, &label, &value, true, firstOnly)) {
        visitor(itemType, View(label), View(value));
        if (firstOnly) return;
      }
      // The text functions append, so the shared buffers must be emptied before the next tag,
      // whether or not this one was shown.
      label.clear();
      value.clear();
    }
  }
}

void GetPlaceTypeText(const feature_set_t* tags, TextBuffer* out) {
  out->clear();
  EnumeratePlaceTypes(tags, true, [out](int, std::string_view label, std::string_view value) {
    if (!label.empty()) {
      Append(*out, label);
      Append(*out, ": ");
    }
    Append(*out, value);
  });
}

// The list is complete before the lock is taken, so readers see either the old rules or the new
// ones, never a mixture.
void SetPlaceTypeRules(const std::string& schemaName, std::vector<PlaceTypeRule> rules) {
  auto list = std::make_shared<const RuleList>(std::move(rules));
  RuleRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.rules[schemaName] = std::move(list);
}

void RegisterPlaceTypeRules() {
  const MetadataSet* schema = FindMetadataSet("osm");
  if (!schema) return;
  struct RuleText {
    const char* expression;
    const char* formatKey;
    std::vector<const char*> keys;
  };
  // Order decides, because the first usable match wins: the airport rule with both code and type
  // must stand before those needing only one of them. The order of the keys is the order of the
  // format's arguments, so "type" comes first where it is to be argument one.
  static const RuleText kRules[] = {
      {"[amenity] and [cuisine]", "PlaceInfo.TypeSubtypeFormat", {"amenity", "cuisine"}},
      {"[amenity]='place_of_worship' and [religion]", "PlaceInfo.TypeSubtypeFormat", {"amenity", "religion"}},
      {"[aeroway]='aerodrome' and [iata] and [type]", "PlaceInfo.AirportWithTypeAndCode", {"type", "aeroway", "iata"}},
      {"[aeroway]='aerodrome' and [iata]", "PlaceInfo.AirportWithCode", {"aeroway", "iata"}},
      {"[aeroway]='aerodrome' and [type]", "PlaceInfo.AirportWithType", {"type", "aeroway"}},
      {"[natural]='peak' and [ele]", "PlaceInfo.PeakWithElevation", {"natural", "ele"}},
      {"[amenity] and [tourism]", "PlaceInfo.TypeAlttypeFormat", {"amenity", "tourism"}},
      {"[amenity] and [historic]", "PlaceInfo.TypeAlttypeFormat", {"amenity", "historic"}},
      {"[tourism] and [historic]", "PlaceInfo.TypeAlttypeFormat", {"tourism", "historic"}},
      {"[highway] and [oneway]='yes'", "PlaceInfo.TypeSubtypeFormat", {"highway", "oneway"}},
      {"[emergency]='fire_hydrant' and [ref]", "PlaceInfo.TypeSubtypeFormat", {"emergency", "ref"}},
  };
  std::vector<PlaceTypeRule> rules;
  for (const RuleText& text : kRules) {
    PlaceTypeRule rule;
    // The format is copied at this moment, so a changed string table takes effect only after
    // another registration. A missing text leaves it empty, and the rule is then passed over.
    rule.format = LocalizedUTF8(text.formatKey).value_or(std::string());
    rule.filter = ParseFeatureFilter(text.expression, schema);
    for (const char* key : text.keys) rule.keys.push_back(schema->FindKey(key));
    rules.push_back(std::move(rule));
  }
  SetPlaceTypeRules("osm", std::move(rules));
}
