// The display texts of a map object's tags: one tag as a label and a value through the
// localised strings of its tag schema, the place-type rules that combine several tags
// into one formatted text ("Restaurant: Italian", an airport with its code), and the
// enumeration of an object's texts, the matching rule first and then the other tags.
//
// Thread safety: the rule registry is locked; rules are replaced while datasets load and
// read from any thread. The other operations only read their schema.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/objects/TextBuffer.h"
#include "base/RefCounted.h"
#include "data/Features.h"
#include "data/Filter.h"

class MetadataSet;

// What a value is, for the row that shows it.
enum PlaceItemType : int {
  kPlaceItemPlain = 0,
  kPlaceItemWebAddress = 2,
  kPlaceItemPhone = 4,
};

struct PlaceTypeRule {
  std::string format;            // empty: the rule is passed over
  RefPtr<FeatureFilter> filter;  // null: the rule never matches
  std::vector<uint16_t> keys;    // 0 for a key the schema does not know
};

// Whether the tag is shown; when it is, appends its label (only with withLabel, and not
// for enum values that read on their own) and its value, and sets *itemType.
bool GetFeatureDisplayText(const MetadataSet* schema, const feature_t& tag, int* itemType, TextBuffer* label,
                           TextBuffer* value, bool withLabel);

// The name with its first character upper-cased and every later "_" made a blank.
std::string HumanizedName(std::string_view name);

using PlaceTypeVisitor = std::function<void(int itemType, std::string_view label, std::string_view value)>;
// Calls the visitor for each text of the object, in order: the first matching rule's text
// without label, then every shown tag the rule did not use. With firstOnly only the first
// text, string-typed tags are not considered, and a tag whose value is "yes" counts only
// when no other tag has a text. A "yes" value whose text would stand without a label (a
// rule's argument, a value-only text, the one-line type) reads as its key's text.
void EnumeratePlaceTypes(const feature_set_t* tags, bool firstOnly, const PlaceTypeVisitor& visitor);
// Clears out and writes the first text: label, ": " and value, or the value alone.
void GetPlaceTypeText(const feature_set_t* tags, TextBuffer* out);

// Builds the rules of the "osm" schema from the application's string table and replaces
// that registry entry; nothing without a schema named "osm".
void RegisterPlaceTypeRules();
// Replaces the rules of the schema name (an empty vector removes them).
void SetPlaceTypeRules(const std::string& schemaName, std::vector<PlaceTypeRule> rules);
