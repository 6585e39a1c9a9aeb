// Assembles the sample data folder from what the build makes: every dataset laid out as
// installed data ("<folder>/<name>/<version>/<language>/...") and a manifest naming them.
// The folder holds the Monaco map datasets with their tile maps, the standard style, the
// "osm" tag schema with an English strings table, the places database, an elevation
// dataset and a contour dataset traced from it, the categories of the nearby search
// with their icons, the map legend with its pictures, and the sample travel guide. The
// tile maps list the countries and regions of the places database over their tiles, and
// the manifest offers the one package as a map option, so that an area of it can be
// saved offline.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ns/Value.h"

namespace sampledata {

struct Inputs {
  std::string mapFolder;  // holds <map>.mcts and the tile folder <map>/ of each map
  std::vector<std::string> maps;
  std::string style;            // a compiled style file, <style name>.mbs.gz
  std::string schema;           // the tag schema, <namespace>.json
  std::string places;           // the places database
  std::string elevationFolder;  // holds <elevation>.mcts and its tile folder
  std::string elevation;        // empty: no elevation or contour dataset
  std::string legendFolder;     // holds "<item>.png" of each legend item; empty: no legend
  std::string guidesFolder;     // holds the travel guide "<kGuidesName>.tdb.gz" and ".gdb"; empty: none
};

// Every dataset of the sample is version 1 and in English.
inline constexpr char kLanguage[] = "en";
inline constexpr char kPlacesName[] = "places";
// The categories dataset of the nearby search; its icons are "<category>.png" and
// "DefaultCategory.png".
inline constexpr char kCategoriesName[] = "osm.categories";
inline constexpr char kDefaultCategoryIcon[] = "DefaultCategory";
// The map legend of the standard style: sections of items, each item's picture
// "<item>.png" in the dataset's folder (drawn by tools/legend_images), its text the
// strings table's "Legend.<section>.<item>".
inline constexpr char kLegendName[] = "osm.legend";
// The travel guide: its title index and its article store as one download segment,
// which the first launch assembles as it does a downloaded guide.
inline constexpr char kGuidesName[] = "sample_guides";
struct LegendSection {
  std::string name;
  std::vector<std::string> items;
};
const std::vector<LegendSection>& SampleLegend();
inline constexpr char kPackageName[] = "monaco";
// The one map activity: the standard style over the sample's maps, bounded to the package.
inline constexpr char kActivityName[] = "osm.standard";
// The package's box (the Monaco extract's, which the elevation grid also covers) and zooms.
inline constexpr double kBounds[4] = {7.38, 43.70, 7.48, 43.78};  // west, south, east, north
inline constexpr int64_t kMinZoom = 8;
inline constexpr int64_t kMaxZoom = 19;

// Synthetic heights: a W x H grid of little-endian 16-bit samples, rows from the north,
// rising from the sea in the south-west to a peak near the middle.
std::string SyntheticHeightGrid(int width, int height);

// The English strings table of a tag schema: each key's name and each enum value as
// "key.value", in the platform's text form.
bool SchemaStringsTable(const ns::Value& schema, std::string* table);

// A top-level category of the sample: its filter on the "osm" tags, its feature kind
// ("poi", or empty for any), its icon colour (RGBA) and its sub-categories (name, filter).
struct SampleCategory {
  std::string name;
  std::string type;
  std::string filter;
  uint32_t color;
  std::vector<std::pair<std::string, std::string>> subCategories;
};
const std::vector<SampleCategory>& SampleCategories();

// The manifest entries, in load order.
ns::Value SampleManifest(const Inputs& inputs, const std::string& styleName, const std::string& schemaName);

// Writes the folder (replacing what an earlier run left under the same dataset names) and
// its "manifest.json". False with a message when an input is missing or a copy fails.
bool Assemble(const Inputs& inputs, const std::string& output, std::string* error);

}  // namespace sampledata
