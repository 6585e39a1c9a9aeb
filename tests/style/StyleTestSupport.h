// Helpers of the style tests: style files written from messages, builds with their
// report, and stylesheets dumped as short text.
#pragma once

#include <string>
#include <vector>

#include "gen/style/mbs.pb.h"

class MetadataSet;
struct stylesheet_t;
struct symbolizer_t;

namespace styletest {

// The application's OpenStreetMap tag schema, loaded once.
MetadataSet* OsmSchema();

// A PNG file of the size, every pixel the colour (RGBA).
std::string PngBytes(int width, int height, uint32_t rgba = 0x336699ff);

// Writes the serialised message to the path and returns the path.
std::string WriteStyle(const std::string& path, const mbs::MBS& style);

// BuildStylesheet through a loader made by StyleLoader::Create; the build report
// (the standard output of the build) goes to report when it is given.
stylesheet_t* Build(const std::string& path, MetadataSet* schema, float scale, std::string* report = nullptr);

// Deletes the stylesheet's sprites (as the map view does before freeing it), then frees
// the stylesheet.
void Free(stylesheet_t* stylesheet);

// One line per group, style and distinct rule (see the .cpp for the form).
std::string Dump(const stylesheet_t* stylesheet);
// The records of a chain in the same form, separated by blanks; "" for none.
std::string DumpChain(const symbolizer_t* head);

// Builders for the messages the tests write.
mbs::Style* AddStyle(mbs::StyleGroup* group, const std::string& name, const std::string& source, uint32_t minScale,
                     uint32_t maxScale, const std::string& filter = "");
mbs::Rule* AddRule(mbs::Style* style, uint32_t minScale, uint32_t maxScale, const std::string& filter = "");
mbs::Symbolizer* AddPoint(mbs::Rule* rule, const std::string& sprite);
mbs::Symbolizer* AddLine(mbs::Rule* rule, float width, float r = 0, float g = 0, float b = 0);
mbs::Symbolizer* AddPolygon(mbs::Rule* rule, float r, float g, float b);
mbs::Symbolizer* AddText(mbs::Rule* rule, const std::string& key, unsigned size);
mbs::Symbolizer* AddLinePattern(mbs::Rule* rule, const std::string& sprite);
void AddSprite(mbs::MBS* file, const std::string& name, float scale, int width, int height);

}  // namespace styletest
