/*
 * Builds a sample data installation: a folder for each dataset that has files, and a manifest.json
 * that describes them all. Assemble copies or generates the files, and SampleManifest describes
 * the same datasets as a value tree. The two share no list of datasets. They agree because both
 * test the same optional inputs and both walk SampleCategories and SampleLegend, so a dataset
 * added to one must be added to the other. Errors travel as a false result with a message in
 * *error, and the first one ends the run.
 */
#include "tools/sample_data/SampleData.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>

#include "app/search/PDBPlace.h"
#include "data/mcts/MCTSDataProvider.h"
#include "data/mcts/MCTSIndex.h"
#include "platform/ui/Image.h"
#include "tools/manifest_writer/ManifestWriter.h"
#include "tools/pmap_writer/PMapWriter.h"

namespace fs = std::filesystem;

namespace sampledata {
namespace {

// Makes a string literal for the .strings table by putting a backslash before each quote and
// backslash. Other characters, line breaks included, pass unchanged.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// "motorway_link" -> "Motorway link".
std::string Humanised(const std::string& name) {
  std::string text = name;
  std::replace(text.begin(), text.end(), '_', ' ');
  // Only an ASCII a to z is raised, so a name that starts with a digit or a multi-byte character
  // keeps its first byte.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// The folder that all files of a dataset go into. Its last part is the same language that Entry
// lists in the manifest, so the two must stay in step.
std::string VersionFolder(const std::string& output, const std::string& name) {
  return output + "/" + name + "/1/" + kLanguage;
}

// The common start of the dataset descriptions; what is particular to a type is added with Set
// afterwards. kind may be empty, as it is for the elevation and its contours.
ns::Value Entry(const std::string& name, const std::string& type, const std::string& kind) {
  manifest::DatasetSpec plan;
  plan.name = name;
  plan.type = type;
  plan.kind = kind;
  plan.langs = {kLanguage};
  return manifest::DatasetEntry(plan);
}

// entry must hold a dictionary, as the pointer is not checked. A key that is already there gets
// the new value.
void Set(ns::Value& entry, const std::string& key, ns::Value value) { (*entry.asDictionary())[key] = std::move(value); }

ns::Value Integers(std::initializer_list<int64_t> values) {
  ns::Value::Array array;
  for (int64_t each : values) array.emplace_back(each);
  return ns::Value(std::move(array));
}

// A fresh version folder: what an earlier run left under the name goes first.
bool FreshFolder(const std::string& output, const std::string& name, std::string* folder, std::string* error) {
  std::error_code ec;
  // Removes the whole folder of the name, one level above the version folder. Dataset names must
  // therefore differ: a second dataset of the same name would wipe the files of the first.
  fs::remove_all(output + "/" + name, ec);
  *folder = VersionFolder(output, name);
  fs::create_directories(*folder, ec);
  if (ec) *error = "cannot make " + *folder + ": " + ec.message();
  return !ec;
}

// Copies a single file or a whole folder tree and replaces files that are already there. The
// source is tested first so that an absent input gets its own message instead of a general copy
// error.
bool Copy(const std::string& from, const std::string& to, std::string* error) {
  std::error_code ec;
  if (!fs::exists(from, ec)) {
    *error = "missing input " + from;
    return false;
  }
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) *error = "cannot copy " + from + " to " + to + ": " + ec.message();
  return !ec;
}

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Closing flushes the buffer, so the test below also catches a write that fails only then, as on
  // a full disk. A file that could not be opened fails the same test.
  out.close();
  if (!out) *error = "cannot write " + path;
  return static_cast<bool>(out);
}

bool ReadText(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A round badge of the colour on a clear ground: the icon of a sample category.
bool WriteIcon(const std::string& path, uint32_t rgba, std::string* error) {
  constexpr int kSize = 32;
  // Zero in every channel makes the ground fully transparent; the loops paint only the disc.
  std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double dx = x + 0.5 - kSize / 2.0, dy = y + 0.5 - kSize / 2.0;
      // Measures from the pixel's centre against a radius of 15, which leaves a margin of one
      // pixel. In row 16, x = 1 gives 14.5² + 0.5² = 210.5 and is painted, while x = 0 gives
      // 240.5, above 225, and stays clear.
      if (dx * dx + dy * dy > (kSize / 2.0 - 1) * (kSize / 2.0 - 1)) continue;
      uint8_t* pixel = &pixels[(y * kSize + x) * 4];
      // Red is the highest byte: 0xd9534fff is stored as d9, 53, 4f, ff for red, green, blue and
      // alpha.
      for (int channel = 0; channel < 4; ++channel) pixel[channel] = static_cast<uint8_t>(rgba >> (24 - 8 * channel));
    }
  }
  std::shared_ptr<ui::Image> image = ui::Image::imageWithRGBA(kSize, kSize, pixels.data());
  if (image && image->writePNG(path)) return true;
  *error = "cannot write " + path;
  return false;
}

// The tile map of a tile container: for every country and region of the places database,
// the container's tiles over the place's bounds with their size on disk. The region
// browser offers a map for a place its tile map lists, and a saved country or region
// downloads the tiles listed; a saved city takes the tiles over its square instead.
std::vector<pmap::Entry> TileMapEntries(const std::string& indexPath, const PDBPlace* world) {
  std::vector<pmap::Entry> entries;
  RefPtr<MCTSDataProvider> provider(new MCTSDataProvider(indexPath));
  MCTSDataProvider& container = *provider;
  // Without places, or with a container that does not open, the list is empty. CopyTileContainer
  // does not take that as an error and writes a tile map with no entries.
  if (!world || !container.Open()) return entries;
  // A std::function, because the lambda calls itself to walk the tree. Tiles are picked by bounds
  // alone, so one tile can be listed under a region, under its country and under a neighbour whose
  // bounds overlap.
  std::function<void(const PDBPlace*)> visit = [&](const PDBPlace* place) {
    if (place->type == PDBPlace::kCountry || place->type == PDBPlace::kRegion) {
      pmap::Entry entry;
      entry.key = static_cast<uint32_t>(place->id);
      uint64_t size = 0;
      container.EnumerateTilesInBounds(
          [&](tile_descriptor_t tile) {
            if (!container.HasTile(tile)) return false;
            entry.tiles.push_back(tile);
            // The tile is listed once, while the file of each part the container has adds to the
            // size.
            for (int part = 0; part < kMCTSPartCount; ++part) {
              std::error_code ec;
              if (container.HasPart(part)) size += fs::file_size(container.GetTilePath(tile, part), ec);
            }
            return false;
          },
          place->bounds());
      // The size is held at the 32-bit maximum: 5 GiB is stored as 4294967295, where a plain cast
      // would wrap to 1 GiB.
      entry.size = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
      if (!entry.tiles.empty()) entries.push_back(std::move(entry));
    }
    // The leaf test must stay ahead of the cast, which is valid only for a place that can have
    // children.
    if (place->IsLeaf()) return;
    const auto* node = static_cast<const PDBNonLeafPlace*>(place);
    for (unsigned i = 0; i < node->childCount; ++i) visit(node->child(i));
  };
  visit(world);
  return entries;
}

// A tile container with its tile map, without which a map dataset does not count as
// installed; the map lists the places of the places database over its tiles.
bool CopyTileContainer(const std::string& sourceFolder, const std::string& name, const std::string& output,
                       const PDBPlace* world, std::string* error) {
  std::string folder;
  // The order matters: TileMapEntries opens the copied index and measures the copied tiles, so
  // both copies must be in place before the tile map is written. A failed step returns at once and
  // leaves the folder as it is.
  if (!FreshFolder(output, name, &folder, error)) return false;
  if (!Copy(sourceFolder + "/" + name + ".mcts", folder + "/" + name + ".mcts", error)) return false;
  if (!Copy(sourceFolder + "/" + name, folder + "/" + name, error)) return false;
  if (!pmap::Write(folder + "/" + name + ".pmap.gz", TileMapEntries(folder + "/" + name + ".mcts", world))) {
    *error = "cannot write the tile map of " + name;
    return false;
  }
  return true;
}

// "osm.standard.mbs.gz" -> "osm.standard"; "osm.json" -> "osm".
std::string NameWithout(const std::string& path, const std::string& suffix) {
  std::string file = fs::path(path).filename().string();
  // The strict comparison keeps a file called just ".json" from ending up with an empty name. A
  // file without the suffix keeps its full name.
  if (file.size() > suffix.size() && file.ends_with(suffix)) file.resize(file.size() - suffix.size());
  return file;
}

}  // namespace

// Makes an invented landscape as raw 16-bit samples, low byte first, row by row from the
// north-west corner. A grid of 3 by 2 samples takes 12 bytes.
std::string SyntheticHeightGrid(int width, int height) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(width) * height * 2);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      // Both coordinates run from 0 to 1 across the grid. A grid one sample wide or high takes 0
      // and so avoids a division by zero.
      double x = width > 1 ? static_cast<double>(column) / (width - 1) : 0;
      double y = height > 1 ? 1.0 - static_cast<double>(row) / (height - 1) : 0;  // 0 south
      double distance = std::hypot(x - 0.55, y - 0.6);
      // A bell-shaped hill around (0.55, 0.6) on a plane that rises to the north-east, cut off at
      // 0. The hill's centre gets 600 + 230 - 120 = 710, stored as c6 02; the south-west corner
      // gets about 3 + 0 - 120, so 0. No value can exceed 880, which fits the 16 bits.
      double metres = std::max(0.0, 600.0 * std::exp(-distance * distance * 8) + 200.0 * (x + y) - 120.0);
      auto sample = static_cast<uint16_t>(std::lround(metres));
      bytes.push_back(static_cast<char>(sample & 0xff));
      bytes.push_back(static_cast<char>(sample >> 8));
    }
  }
  return bytes;
}

// Turns a tag schema into the text of a .strings table, one line per key and one per value under
// "key.value". The key highway with the value motorway_link gives "highway" = "Highway"; and
// "highway.motorway_link" = "Motorway link";. It fails only when "tags" is not an array, and then
// leaves *table untouched.
bool SchemaStringsTable(const ns::Value& schema, std::string* table) {
  const ns::Value::Array* keys = schema["tags"].asArray();
  if (!keys) return false;
  table->clear();
  for (const ns::Value& key : *keys) {
    const std::string* name = key["name"].asString();
    // A key without a name is passed over together with its values, whose entries would have no
    // prefix.
    if (!name) continue;
    *table += Quoted(*name) + " = " + Quoted(Humanised(*name)) + ";\n";
    if (const ns::Value::Array* values = key["tags"].asArray()) {
      for (const ns::Value& value : *values) {
        if (const std::string* valueName = value["name"].asString())
          *table += Quoted(*name + "." + *valueName) + " = " + Quoted(Humanised(*valueName)) + ";\n";
      }
    }
  }
  return true;
}

// Built on the first call and shared from then on. A name serves both as the category's name in
// the manifest and as the file name of its icon, so names must be unique and fit for a file name.
// An empty type leaves "type" out of the manifest. A category may be wider than its subcategories:
// Food takes in fast_food and ice_cream, which none of them names.
const std::vector<SampleCategory>& SampleCategories() {
  static const std::vector<SampleCategory> categories = {
      {"Food",
       "poi",
       "[amenity] = 'restaurant' or [amenity] = 'cafe' or [amenity] = 'fast_food' or [amenity] = 'bar' or [amenity] = "
       "'pub' or [amenity] = 'ice_cream'",
       0xd9534fff,
       {{"Restaurant", "[amenity] = 'restaurant'"},
        {"Cafe", "[amenity] = 'cafe'"},
        {"Bar", "[amenity] = 'bar' or [amenity] = 'pub'"}}},
      {"Shopping",
       "poi",
       "[shop]",
       0x5b7fd6ff,
       {{"Supermarket", "[shop] = 'supermarket'"}, {"Bakery", "[shop] = 'bakery'"}}},
      {"Lodging",
       "",
       "[tourism] = 'hotel' or [tourism] = 'motel' or [tourism] = 'hostel' or [tourism] = 'guest_house'",
       0x8e5bd6ff,
       {}},
      {"Sights",
       "",
       "[tourism] = 'attraction' or [tourism] = 'viewpoint' or [tourism] = 'museum' or [tourism] = 'gallery' or "
       "[tourism] = 'artwork'",
       0xe09a2bff,
       {}},
      {"Transport", "poi", "[public_transport] or [highway] = 'bus_stop'", 0x2b9ae0ff, {}},
      {"Health",
       "poi",
       "[amenity] = 'pharmacy' or [amenity] = 'hospital' or [amenity] = 'clinic' or [amenity] = 'doctors' or [amenity] "
       "= 'dentist'",
       0x3caa5aff,
       {}},
  };
  return categories;
}

// Each item is also the base name of a picture: Assemble copies Motorway.png and the others from
// the legend folder and stops with an error when one is absent. Sections and items reach the
// manifest in this order.
const std::vector<LegendSection>& SampleLegend() {
  static const std::vector<LegendSection> legend = {
      {"Roads", {"Motorway", "Primary", "Secondary", "Residential", "Footway", "Cycleway", "Railway"}},
      {"Areas", {"Forest", "Park", "Grass", "Water", "Beach", "Building", "ResidentialArea"}},
      {"Places", {"Restaurant", "Cafe", "Hotel", "Museum", "Viewpoint", "BusStop", "Parking"}},
  };
  return legend;
}

// Works from the names alone and does not look at the disk. styleName and schemaName must be the
// ones Assemble names its folders after, or the entries would not match the files.
ns::Value SampleManifest(const Inputs& inputs, const std::string& styleName, const std::string& schemaName) {
  ns::Value::Array datasets;
  // The schema comes first: the map and style datasets bind to it when they load.
  ns::Value metadata = Entry(schemaName, "md", "required");
  ns::Value::Array contents{ns::Value(ns::Value::Dictionary{{"name", schemaName + ".json"}}),
                            ns::Value(ns::Value::Dictionary{{"name", std::string(kLanguage) + ".strings"}})};
  Set(metadata, "contents", ns::Value(contents));
  Set(metadata, "files", ns::Value(ns::Value::Array{ns::Value(schemaName + ".json")}));
  datasets.push_back(std::move(metadata));

  ns::Value style = Entry(styleName, "mbs", "required");
  Set(style, "metadata", schemaName);
  datasets.push_back(std::move(style));

  for (const std::string& map : inputs.maps) {
    // The first map is required and those with another name are primary. front() is reached only
    // inside the loop, so an empty list of maps never calls it.
    ns::Value entry = Entry(map, "mcts", map == inputs.maps.front() ? "required" : "primary");
    Set(entry, "metadata", schemaName);
    // The nearby search walks the tiles of the maps that carry this tag.
    Set(entry, "tags", ns::Value(ns::Value::Array{ns::Value("searchable")}));
    datasets.push_back(std::move(entry));
  }
  datasets.push_back(Entry(kPlacesName, "pdb", "required"));

  // The nearby search's categories, with an icon per category and the default one.
  ns::Value categories = Entry(kCategoriesName, "categories", "required");
  Set(categories, "metadata", schemaName);
  // Names the same PNG files that Assemble draws: the default icon, then one per category.
  ns::Value::Array tree, icons{ns::Value(ns::Value::Dictionary{{"name", std::string(kDefaultCategoryIcon) + ".png"}})};
  for (const SampleCategory& category : SampleCategories()) {
    ns::Value::Dictionary entry{{"name", category.name}, {"filter", category.filter}};
    if (!category.type.empty()) entry["type"] = category.type;
    if (!category.subCategories.empty()) {
      ns::Value::Array subCategories;
      for (const auto& [name, filter] : category.subCategories)
        subCategories.emplace_back(ns::Value::Dictionary{{"name", name}, {"filter", filter}});
      entry["subCategories"] = ns::Value(std::move(subCategories));
    }
    tree.emplace_back(std::move(entry));
    icons.emplace_back(ns::Value::Dictionary{{"name", category.name + ".png"}});
  }
  Set(categories, "categories", ns::Value(std::move(tree)));
  Set(categories, "contents", ns::Value(std::move(icons)));
  datasets.push_back(std::move(categories));

  if (!inputs.legendFolder.empty()) {
    ns::Value legend = Entry(kLegendName, "info", "required");
    ns::Value::Array sections, pictures;
    // sections keeps the order and items is keyed by section name, so two sections of the same
    // name would overwrite each other's items.
    ns::Value::Dictionary items;
    for (const LegendSection& section : SampleLegend()) {
      sections.emplace_back(section.name);
      ns::Value::Array names;
      for (const std::string& item : section.items) {
        names.emplace_back(item);
        pictures.emplace_back(ns::Value::Dictionary{{"name", item + ".png"}});
      }
      items[section.name] = ns::Value(std::move(names));
    }
    Set(legend, "info",
        ns::Value(ns::Value::Dictionary{
            {"legend", ns::Value(ns::Value::Dictionary{{"sections", ns::Value(std::move(sections))},
                                                       {"items", ns::Value(std::move(items))}})}}));
    Set(legend, "contents", ns::Value(std::move(pictures)));
    datasets.push_back(std::move(legend));
  }

  if (!inputs.elevation.empty()) {
    ns::Value elevation = Entry(inputs.elevation, "mcts", "");
    Set(elevation, "metadata", schemaName);
    datasets.push_back(std::move(elevation));
    // Listed after its source, so that it gets the source's provider at registration.
    ns::Value contour = Entry(inputs.elevation + "_contour", "contour", "");
    // The contour dataset has this entry but no folder from Assemble; "derived" names the
    // elevation dataset it belongs to.
    Set(contour, "derived", inputs.elevation);
    Set(contour, "level", int64_t{-1});
    Set(contour, "unit_m",
        ns::Value(
            ns::Value::Dictionary{{"interval", int64_t{20}}, {"index", Integers({100})}, {"skip", Integers({})}}));
    Set(contour, "unit_ft",
        ns::Value(
            ns::Value::Dictionary{{"interval", int64_t{50}}, {"index", Integers({250})}, {"skip", Integers({})}}));
    Set(contour, "minZoom", int64_t{12});
    Set(contour, "maxZoom", int64_t{18});
    datasets.push_back(std::move(contour));
  }

  if (!inputs.guidesFolder.empty()) {
    ns::Value guides = Entry(kGuidesName, "gdb", "primary");
    // The one segment goes with the single .gdb.000 file that Assemble copies.
    Set(guides, "segments", ns::Value(ns::Value::Dictionary{{kLanguage, int64_t{1}}}));
    datasets.push_back(std::move(guides));
  }

  manifest::Spec plan;
  // The application takes manifests of version 602 and below for data it cannot read and
  // offers an update at every launch; the sample is data of the current format.
  plan.version = 603;
  manifest::PackageSpec package;
  package.name = kPackageName;
  package.label = "Monaco";
  package.type = "required";
  // Reads the names back from the finished entries, so the package lists every dataset, optional
  // ones included. This must run before datasets is moved into the result at the end.
  for (const ns::Value& each : datasets) package.datasets.push_back(*each["name"].asString());
  plan.packages.push_back(std::move(package));
  ns::Value value = manifest::ManifestValue(plan);
  ns::Value::Dictionary& top = *value.asDictionary();
  // The bounds go into the finished value, on the one package added above. kBounds is ordered
  // west, south, east, north.
  if (auto found = top.find("packages");
      found != top.end() && found->second.asArray() && !found->second.asArray()->empty()) {
    Set(found->second.asArray()->front(), "bounds",
        ns::Value(ns::Value::Dictionary{{"minLng", kBounds[0]},
                                        {"minLat", kBounds[1]},
                                        {"maxLng", kBounds[2]},
                                        {"maxLat", kBounds[3]},
                                        {"minZoom", kMinZoom},
                                        {"maxZoom", kMaxZoom}}));
  }
  // Drawn over the maps, then the contour lines; the elevation raster only feeds them.
  ns::Value::Array providers;
  for (const std::string& map : inputs.maps) providers.emplace_back(map);
  if (!inputs.elevation.empty()) providers.emplace_back(inputs.elevation + "_contour");
  // The stylesheet, categories and package named here must match the names used above. Without a
  // legend folder the "legend" key stays, with an empty string.
  ns::Value activity(ns::Value::Dictionary{{"name", std::string(kActivityName)},
                                           {"stylesheet", styleName},
                                           {"requiredPackage", std::string(kPackageName)},
                                           {"categories", std::string(kCategoriesName)},
                                           {"legend", inputs.legendFolder.empty() ? std::string() : kLegendName},
                                           {"providers", ns::Value(std::move(providers))}});
  Set(value, "activities", ns::Value(ns::Value::Array{std::move(activity)}));
  // The region browser offers the package for the places inside its box.
  Set(value, "mapPackageOptions",
      ns::Value(ns::Value::Array{ns::Value(ns::Value::Dictionary{{"name", std::string(kPackageName)}})}));
  // The maps are cut into data tiles whose objects are clipped at the tile edges: styles
  // must paint over all data tiles of a map tile in turn, or a neighbour's roads cover
  // labels that reach across the edge.
  Set(value, "useProperRenderingOrder", true);
  Set(value, "datasets", ns::Value(std::move(datasets)));
  return value;
}

// Stops at the first failure and leaves the folders made so far. The manifest is written last, so
// a new one appears only once the files it describes are in place.
bool Assemble(const Inputs& inputs, const std::string& output, std::string* error) {
  const std::string styleName = NameWithout(inputs.style, ".mbs.gz");
  const std::string schemaName = NameWithout(inputs.schema, ".json");
  // Shared by the steps below: each FreshFolder call points it at the next dataset, so a dataset's
  // files must be written before the next call. In the || chains FreshFolder stands first for the
  // same reason.
  std::string folder;

  // Without a places database the tile maps list no places.
  const std::shared_ptr<WorldPDBPlace> world = inputs.places.empty() ? nullptr : LoadPlacesDatabaseFile(inputs.places);
  for (const std::string& map : inputs.maps) {
    if (!CopyTileContainer(inputs.mapFolder, map, output, world.get(), error)) return false;
  }
  if (!inputs.elevation.empty() &&
      !CopyTileContainer(inputs.elevationFolder, inputs.elevation, output, world.get(), error))
    return false;

  if (!FreshFolder(output, styleName, &folder, error) ||
      !Copy(inputs.style, folder + "/" + styleName + ".mbs.gz", error))
    return false;

  if (!FreshFolder(output, kPlacesName, &folder, error) ||
      !Copy(inputs.places, folder + "/" + std::string(kPlacesName) + ".pdb.gz", error))
    return false;

  if (!FreshFolder(output, schemaName, &folder, error) ||
      !Copy(inputs.schema, folder + "/" + schemaName + ".json", error))
    return false;
  std::string text, table;
  std::optional<ns::Value> schema;
  // The tests run from left to right, so schema is dereferenced only after it has been parsed. All
  // three failures share one message.
  if (!ReadText(inputs.schema, &text) || !(schema = ns::Value::fromJSON(text)) ||
      !SchemaStringsTable(*schema, &table)) {
    *error = "cannot read the tag schema " + inputs.schema;
    return false;
  }
  // The table goes beside the schema it was made from, while folder still points there.
  if (!WriteText(folder + "/" + std::string(kLanguage) + ".strings", table, error)) return false;

  if (!FreshFolder(output, kCategoriesName, &folder, error)) return false;
  if (!WriteIcon(folder + "/" + std::string(kDefaultCategoryIcon) + ".png", 0x808080ff, error)) return false;
  for (const SampleCategory& category : SampleCategories()) {
    if (!WriteIcon(folder + "/" + category.name + ".png", category.color, error)) return false;
  }

  if (!inputs.legendFolder.empty()) {
    if (!FreshFolder(output, kLegendName, &folder, error)) return false;
    for (const LegendSection& section : SampleLegend()) {
      for (const std::string& item : section.items) {
        if (!Copy(inputs.legendFolder + "/" + item + ".png", folder + "/" + item + ".png", error)) return false;
      }
    }
  }

  // Both guide files are looked up under the fixed name kGuidesName, and the .gdb file gets the
  // ending .gdb.000 on the way.
  if (!inputs.guidesFolder.empty()) {
    const std::string from = inputs.guidesFolder + "/" + kGuidesName;
    if (!FreshFolder(output, kGuidesName, &folder, error) ||
        !Copy(from + ".tdb.gz", folder + "/" + kGuidesName + ".tdb.gz", error) ||
        !Copy(from + ".gdb", folder + "/" + kGuidesName + ".gdb.000", error))
      return false;
  }

  if (!manifest::Write(output + "/manifest.json", SampleManifest(inputs, styleName, schemaName))) {
    *error = "cannot write " + output + "/manifest.json";
    return false;
  }
  return true;
}

}  // namespace sampledata
