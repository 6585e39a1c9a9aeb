// Style rules: what a style draws for the objects that pass a rule's filter at the zoom
// levels the rule covers, compiled from the style file into a filter and a chain of
// symbolizer records (style/Symbolizers.h), and the matching of an object against a style
// at a zoom level, which fills one symbolizer slot of the object's style cache.
//
// Rules are built on the building thread while no other build runs, and only read once
// their stylesheet is installed: MatchStyle may run on several threads at once as long as
// each writes its own slot (the tile queue slot 0, the frame queue slot 1).
#pragma once

#include <cstdint>

#include "base/RefCounted.h"
#include "data/Filter.h"
#include "style/Symbolizers.h"

class MetadataSet;
class StyleLoader;
struct feature_set_t;
struct style_t;
struct stylesheet_t;

namespace mbs {
class Rule;
class TextSymbolizer;
}  // namespace mbs

// One compiled rule, shared by the zoom lists of its style through a plain count (one
// per list that holds it, plus one for the build while it runs).
struct style_rule_t {
  int32_t refCount;
  RefPtr<FeatureFilter> filter;  // null passes every object
  symbolizer_t* symbolizers;     // the owned chain; null for a rule that draws nothing
};

// A rule with count 0, the filter compiled against the loader's tag schema (none for an
// empty text or one that does not compile) and its chain. Never null.
style_rule_t* BuildRule(const StyleLoader* loader, const mbs::Rule& rule, stylesheet_t* stylesheet);

// One record per drawable symbolizer of the rule, in file order, each with the next
// serial, order -1 and no stylesheet; the head, or null when none was made. Line patterns
// are skipped; so is a symbolizer whose sprite name does not fit kSymbolizerSpriteNameSize
// (with a warning).
symbolizer_t* BuildSymbolizerChain(const mbs::Rule& rule, const MetadataSet* metadata);

// Fills the label fields of a text or shield record. The text key comes from the tag
// schema; a key whose id does not fit the record's 8 bits gives no key (and a warning)
// rather than another key's text.
void FillTextSymbolizer(const MetadataSet* metadata, text_symbolizer_t* record, const mbs::TextSymbolizer& text);

// Writes the order into every record of every rule in the style's zoom lists.
void SetStyleOrder(style_t* style, int16_t order);

// Matches the tags against the style at zoom level 0 to 19: the style's filter, then the
// first rule of the level whose filter passes. On a match the rule's chain goes into the
// slot of the style's group (0 tile, 1 overlay) and the result is true; otherwise the
// slot is left alone. The data source is the caller's business.
bool MatchStyle(const style_t* style, feature_set_t* tags, int zoom);

void RetainStyleRule(style_rule_t* rule);
// Drops one reference; the last one destroys the chain, the filter reference and the
// record.
void ReleaseStyleRule(style_rule_t* rule);
