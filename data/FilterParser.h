// Filter expressions: the text form of filters that style rules, map options, search
// categories, place types, label filters and the transit and road queries carry, such as
//   [highway] and not [tunnel]
//   [amenity] = 'bus_station' or [railway] = 'halt'
//   [admin_level] <= 4 and [_type_] = 'rel'
// compiled against the tag schema of the data they will see into a tree of filters.
//
// Expressions arrive from style files and downloaded data, so the parser treats them as
// outside input: an expression it cannot compile gives a null filter and two lines on the
// standard error stream,
//   error: <message>
//   note: filter string: "<expression>"
// and never more than kMaxFilterNesting levels of parentheses are followed.
//
// Parsing keeps all its state on the caller's stack and only reads the schema and the
// data-source director, so it may run on any thread.
#pragma once

#include "base/RefCounted.h"
#include "data/Filter.h"

class MetadataSet;

// Deeper parenthesised expressions are refused with "expression nested too deeply".
constexpr int kMaxFilterNesting = 64;

// The filter of the expression, or null: for a null text or schema and for a text that is
// empty or blank (without a message), and for an expression that does not compile (with
// the two lines above). Callers treat a null filter as no filter.
RefPtr<Filter> ParseFilter(const char* text, const MetadataSet* schema);

// As ParseFilter, but only a filter that tests tags alone; null (without a further
// message) for an expression that also tests the object's kind or data source.
RefPtr<FeatureFilter> ParseFeatureFilter(const char* text, const MetadataSet* schema);

// What the application gives as label filters once a style is loaded: named or numbered
// ways and ranked points keep their labels whole across tile edges, since the tiles
// beside theirs draw them too.
inline constexpr char kLabelledWaysFilter[] = "[name] or [ref]";
inline constexpr char kLabelledPointsFilter[] = "[place] or [scalerank]";
