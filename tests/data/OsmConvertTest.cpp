// OpenStreetMap data -> map dataset -> tiles read back through a one-file provider.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/Polyline.h"
#include "base/WorldCoordinates.h"
#include "data/DataProvider.h"
#include "data/Director.h"
#include "data/MetadataLoader.h"
#include "data/MetadataSet.h"
#include "tests/support/TempDir.h"
#include "tools/osm2mcts/Clip.h"
#include "tools/osm2mcts/Converter.h"

namespace {

namespace fs = std::filesystem;
using testsupport::WriteFile;

// Ends in a slash, so a file name can be appended directly.
const std::string kOsmData = std::string(ORVANTA_TEST_DATA_DIR) + "/data/osm/";

// The application's own schema.
MetadataSet* OsmSchema() { return LoadMetadataSet(std::string(ORVANTA_SOURCE_DIR) + "/resources/metadata/osm.json"); }

// Member roles need a "role" key, which the application's schema leaves out.
uint16_t AddRoleKey(MetadataSet* schema) {
  auto key = std::make_unique<MetadataKey>();
  key->id = 65000;
  key->names = {"role"};
  key->type = kKeyTypeEnum;
  key->values = std::make_unique<MetadataKeyTable>();
  uint16_t code = 1;
  for (const char* name : {"outer", "inner", "platform", "stop"}) {
    auto value = std::make_unique<MetadataKey>();
    value->id = code++;
    value->names = {name};
    key->values->Add(std::move(value));
  }
  schema->AddKey(std::move(key));
  return 65000;
}

// Tally of the three kinds of map object, comparable as a whole so that one failed check shows all
// three numbers.
struct Counts {
  uint32_t pois = 0, ways = 0, relations = 0;
  bool operator==(const Counts&) const = default;
};

// GoogleTest uses this operator to print the counts when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << c.pois << " points, " << c.ways << " ways, " << c.relations << " relations";
}

class OsmConvertTest : public testing::Test {
 protected:
  // The schema is loaded again for each test, so a role key added by one test does not reach the
  // next. A failed assertion here keeps the test body from running.
  void SetUp() override {
    director_init();
    schema_ = OsmSchema();
    ASSERT_NE(schema_, nullptr);
  }

  // Takes the options by value and overwrites input, output directory, name and schema; the limits
  // and switches set by the test are kept. The report and the error text go to the fixture, where
  // they describe the latest conversion, so a test that needs an earlier report has to copy it
  // first.
  bool Convert(const std::string& input, osm2mcts::Options options = {}) {
    options.input = input;
    options.outputDir = dir_.path().string();
    options.name = "set";
    options.schema = schema_;
    std::string error;
    bool ok = osm2mcts::Convert(options, &report_, &error);
    error_ = error;
    return ok;
  }

  // Tile files are named by zoom, x and y inside a directory named after the dataset: zoom 14, x
  // 5, y 7 gives set/14_5_7.mbt.
  std::string TilePath(const tile_descriptor_t& t) const {
    return dir_.file("set/" + std::to_string(t.zoom) + "_" + std::to_string(t.x) + "_" + std::to_string(t.y) + ".mbt");
  }

  // Opens the tile's file by itself, without going through the dataset's index. Reading uses the
  // schema the tile was written with, since tags are stored as its ids.
  RefPtr<VectorMapData> Load(const tile_descriptor_t& t) {
    RefPtr<DataProvider> provider(new DataProvider(TilePath(t), schema_));
    EXPECT_TRUE(provider->HasTile(t));
    return provider->LoadVectorTile(t);
  }

  // A tile has one list per data source, and the kind of the source decides what its objects count
  // as. A source with nothing in the tile has a null list.
  static Counts Count(const VectorMapData& data) {
    Counts c;
    for (unsigned id = 0; id < MAX_SOURCES; ++id) {
      const map_obj_list_t* list = data.lists[id];
      if (!list) continue;
      switch (ds_kind(id)) {
        case 0:
          c.pois += list->count;
          break;
        case 1:
          c.ways += list->count;
          break;
        case 2:
          c.relations += list->count;
          break;
      }
    }
    return c;
  }

  // Every tile the converter reported loads back with the reported counts.
  void ExpectTilesMatchReport() {
    // Adds up the tiles while comparing each with its file, so the totals of the report are
    // checked against the same numbers. The totals are sums over tiles: an object stored in two
    // tiles counts twice.
    Counts total;
    for (const osm2mcts::TileCount& tile : report_.tiles) {
      SCOPED_TRACE(TilePath(tile.tile));
      RefPtr<VectorMapData> data = Load(tile.tile);
      // A failed assertion leaves this helper and not the calling test, which goes on with its own
      // checks.
      ASSERT_TRUE(data);
      EXPECT_EQ(Count(*data), (Counts{tile.pois, tile.ways, tile.relations}));
      EXPECT_GT(tile.bytes, 0u);
      total.pois += tile.pois;
      total.ways += tile.ways;
      total.relations += tile.relations;
    }
    EXPECT_EQ(total, (Counts{static_cast<uint32_t>(report_.pois), static_cast<uint32_t>(report_.ways),
                             static_cast<uint32_t>(report_.relations)}));
  }

  // The objects of a source in a tile.
  const map_obj_list_t* List(const VectorMapData& data, const char* source) {
    // Null means either that no source has this name or that the tile holds nothing of it. The
    // list belongs to the tile data and is gone once that is released.
    const data_source_t* ds = find_ds(source);
    return ds ? data.lists[ds->id] : nullptr;
  }

  std::string Index() { return testsupport::ReadFile(dir_.file("set.mcts")); }

  // Converts the XML into a dataset that must hold one tile, and loads that tile.
  RefPtr<VectorMapData> ConvertToOneTile(const std::string& xml, uint32_t zoom) {
    const std::string input = dir_.file("input.osm");
    WriteFile(input, xml);
    osm2mcts::Options options;
    // With both zooms equal the converter has no finer level to cut a tile into.
    options.zoom = options.maxZoom = zoom;
    // GoogleTest's ASSERT macros need a function that returns void, so a failure is recorded by
    // hand and null is returned. Callers assert on the result before using it.
    if (!Convert(input, options)) {
      ADD_FAILURE() << error_;
      return nullptr;
    }
    ExpectTilesMatchReport();
    if (report_.tiles.size() != 1) {
      ADD_FAILURE() << report_.tiles.size() << " tiles";
      return nullptr;
    }
    return Load(report_.tiles[0].tile);
  }

  // Returns the first value stored under the key, or null when the object lacks it. The value is
  // read as a string, so this is for keys of string type alone, and the pointer lives no longer
  // than the tile data.
  const char* StringTag(const map_obj_t* obj, const char* key) {
    uint16_t id = schema_->FindKey(key);
    for (unsigned i = 0; i < obj->features->count; ++i) {
      if (obj->features->tags[i].key == id) return obj->features->tags[i].value.str;
    }
    return nullptr;
  }

  // Borrowed: the registry keeps the set alive under its name, so loading the schema again within
  // a test would leave this pointer behind.
  MetadataSet* schema_ = nullptr;
  testsupport::TempDir dir_;
  osm2mcts::Report report_;
  std::string error_;
};

TEST_F(OsmConvertTest, RealExtractsLoadBackWithTheReportedCountsPerTile) {
  // The relation's square spans two degrees around (0, 0): a coarser zoom keeps it to a
  // few tiles.
  for (auto [file, zoom] :
       {std::pair{"osmtogeojson_map.osm", 14}, std::pair{"osmtogeojson_relation.osm", 8},
        std::pair{"osmtogeojson_way.osm", 14}, std::pair{"osmtogeojson_node.osm", 14},
        std::pair{"osmtogeojson_empty.osm", 14}, std::pair{"osm2pgsql_validgeom.osm", 14},
        std::pair{"osmium_w42394837_antimeridian.osm", 14}, std::pair{"osmium_w46113981_antimeridian.osm", 14}}) {
    SCOPED_TRACE(file);
    osm2mcts::Options options;
    // A single zoom per file keeps the tiles uncut, whatever number of objects they hold.
    options.zoom = options.maxZoom = static_cast<uint32_t>(zoom);
    options.allowEmpty = true;  // some hold nothing the schema keeps
    ASSERT_TRUE(Convert(kOsmData + file, options)) << error_;
    ExpectTilesMatchReport();
    // The index starts with the same header even when the dataset has no tiles.
    EXPECT_EQ(Index().substr(0, 10), "4 mbt .mbt");
  }
}

TEST_F(OsmConvertTest, WholeCityFromPbfWithItsSea) {
  osm2mcts::Options options;
  options.maxZoom = 15;
  // The limit is low enough for a whole city to exceed it in some tiles, which makes the converter
  // cut them from the default zoom 14 down to 15.
  options.maxObjects = 4000;
  ASSERT_TRUE(Convert(std::string(ORVANTA_SOURCE_DIR) + "/resources/sample-data/osrm_monaco.osm.pbf", options))
      << error_;
  ExpectTilesMatchReport();
  // The extract's cut leaves 20 ways with fewer than two nodes; its coastline closes.
  EXPECT_EQ(report_.shortWays, 20u);
  EXPECT_EQ(report_.coastlineGaps, 0u);
  EXPECT_EQ(report_.waysMissingNodes, 0u);
  EXPECT_GT(report_.subdivided, 0u);
  EXPECT_GT(report_.ways, 27000u);
  uint32_t seaTiles = 0;
  // The loaded tile is a temporary that lives until the end of the statement. That is long enough
  // to compare the pointer with null, but the list must not be kept.
  for (const auto& tile : report_.tiles) seaTiles += List(*Load(tile.tile), "osm_sea") != nullptr;
  EXPECT_GT(seaTiles, 5u);
}

TEST_F(OsmConvertTest, ExtractWithSomethingOfEveryKind) {
  std::ostringstream progress;
  osm2mcts::Options options;
  options.progress = &progress;
  ASSERT_TRUE(Convert(kOsmData + "osmtogeojson_map.osm", options)) << error_;
  // The leading newline requires the zoom report to start a line of its own after earlier output.
  EXPECT_NE(progress.str().find("\nzoom 14: "), std::string::npos) << progress.str();
  ASSERT_FALSE(report_.tiles.empty());
  EXPECT_GT(report_.pois, 0u);
  EXPECT_GT(report_.ways, 10u);
  EXPECT_GT(report_.relations, 0u);
  // The index cuts the world down to the one tile: each zoom's cut and its three closed
  // siblings. No object has an aux value: the dataset has no aux-features part.
  const std::string index = Index();
  // Searching backwards from position 0 can match at the very start only, so this tests how the
  // index begins.
  EXPECT_EQ(index.rfind("4 mbt .mbt mbt_geom .mgt.gz\n0 0 0 1\n", 0), 0u);
  // Fourteen tiles are cut, one at each zoom from 0 to 13. Each accounts for its own line and
  // three lines for the children that stay closed, which with the header makes 1 + 56 = 57 lines.
  EXPECT_EQ(std::count(index.begin(), index.end(), '\n'), 1 + 14 * 4);
  // Names in several languages stay with their objects.
  bool multilingual = false;
  for (const auto& tile : report_.tiles) {
    RefPtr<VectorMapData> data = Load(tile.tile);
    ASSERT_TRUE(data);
    for (const map_obj_list_t* list : data->lists) {
      // The null check sits in the loop condition, so sources without objects are skipped.
      for (uint32_t i = 0; list && i < list->count; ++i) {
        // All three names have to be on the same object; finding them spread over several would
        // not show that they stay together.
        if (StringTag(list->objects[i], "name:de") && StringTag(list->objects[i], "name:it") &&
            StringTag(list->objects[i], "name"))
          multilingual = true;
      }
    }
    EXPECT_TRUE(
        fs::exists(dir_.file("set/14_" + std::to_string(tile.tile.x) + "_" + std::to_string(tile.tile.y) + ".mgt.gz")));
  }
  EXPECT_TRUE(multilingual);
  std::ostringstream summary;
  osm2mcts::PrintSummary(report_, summary);
  EXPECT_NE(summary.str().find(std::to_string(report_.tiles.size()) + " tiles, "), std::string::npos);
}

TEST_F(OsmConvertTest, WaysOnTheAntimeridianStayAtTheWorldsEdges) {
  // At zoom 14 the columns run from 0 to 16383. The first way belongs to the last column and the
  // second to column 0, the two sides of the 180th meridian.
  for (auto [file, column] : {std::pair{"osmium_w42394837_antimeridian.osm", (1 << 14) - 1},
                              std::pair{"osmium_w46113981_antimeridian.osm", 0}}) {
    ASSERT_TRUE(Convert(kOsmData + file)) << error_;
    ASSERT_FALSE(report_.tiles.empty()) << file;
    for (const auto& tile : report_.tiles) {
      EXPECT_EQ(tile.tile.x, column) << file;
      RefPtr<VectorMapData> data = Load(tile.tile);
      const map_obj_list_t* ways = List(*data, "osm_way");
      ASSERT_NE(ways, nullptr);
      auto* way = static_cast<const way_t*>(ways->objects[0]);
      // World x covers the full range of 32 bits, so the west edge is 0 and the east edge
      // 0xffffffff. Subtracting a point from the largest value cannot wrap around.
      const unsigned expected = column == 0 ? 0u : 0xffffffffu;
      for (unsigned p = 0; p < WayOuterPathCount(way); ++p) {
        for (const Vec2Ci& point : WayOuterPaths(way)[p]) {
          // Stored on the tile's grid: within a step of the edge.
          EXPECT_LE(column == 0 ? point.x : expected - point.x, 4u);
        }
      }
      EXPECT_NE(StringTag(way, "name"), nullptr);
    }
  }
}

TEST_F(OsmConvertTest, MultipolygonBecomesAnAreaWithItsHole) {
  // The shape of osmtogeojson_relation.osm, whose relation carries no tags of its own (an
  // old-style multipolygon, which gives no area), with its tags on the relation.
  RefPtr<VectorMapData> data = ConvertToOneTile(R"(<osm version="0.6">
  <node id="4" lat="45.00" lon="7.00"/><node id="5" lat="45.00" lon="7.02"/>
  <node id="6" lat="45.02" lon="7.02"/><node id="7" lat="45.02" lon="7.00"/>
  <node id="8" lat="45.005" lon="7.01"/><node id="9" lat="45.015" lon="7.01"/><node id="10" lat="45.01" lon="7.015"/>
  <way id="2"><nd ref="4"/><nd ref="5"/><nd ref="6"/><nd ref="7"/><nd ref="4"/></way>
  <way id="3"><nd ref="8"/><nd ref="9"/><nd ref="10"/><nd ref="8"/></way>
  <relation id="1"><member type="way" ref="2" role="outer"/><member type="way" ref="3" role="inner"/>
    <tag k="type" v="multipolygon"/><tag k="natural" v="water"/><tag k="name" v="Lake"/></relation>
</osm>)",
                                                12);
  ASSERT_TRUE(data);
  EXPECT_EQ(report_.brokenRelations, 0u);
  // The area is stored as a way under the source for water, although it comes from a relation.
  const map_obj_list_t* water = List(*data, "osm_water");
  ASSERT_NE(water, nullptr);
  ASSERT_EQ(water->count, 1u);
  auto* lake = static_cast<const way_t*>(water->objects[0]);
  ASSERT_TRUE(WayHasPathLists(lake));
  ASSERT_EQ(WayOuterPathCount(lake), 1u);
  ASSERT_EQ(WayInnerPathCount(lake), 1u);
  EXPECT_EQ(WayOuterPaths(lake)[0].count, 4u);  // a ring does not repeat its first point
  EXPECT_EQ(WayInnerPaths(lake)[0].count, 3u);
  EXPECT_TRUE(IsCounterClockwise(WayOuterPaths(lake)[0]));
  EXPECT_FALSE(IsCounterClockwise(WayInnerPaths(lake)[0]));
  // Neither member way has tags, so the name can only have come from the relation.
  EXPECT_STREQ(StringTag(lake, "name"), "Lake");
  EXPECT_EQ(report_.relations, 0u);  // a multipolygon is its area, not a relation
}

// Ordered input is streamed; input out of order is put in order first. Both make the same
// dataset, byte for byte.
TEST_F(OsmConvertTest, InputOutOfOrderMakesTheSameDatasetAsInOrder) {
  // Nodes 4 to 9 have no tags and serve as way points; 10 and 11 are the two that become points on
  // the map.
  const std::vector<std::string> nodes = {
      R"(<node id="4" lat="45.00" lon="7.00"/>)",
      R"(<node id="5" lat="45.00" lon="7.02"/>)",
      R"(<node id="6" lat="45.02" lon="7.02"/>)",
      R"(<node id="7" lat="45.02" lon="7.00"/>)",
      R"(<node id="8" lat="45.005" lon="7.01"/>)",
      R"(<node id="9" lat="45.015" lon="7.01"/>)",
      R"(<node id="10" lat="45.01" lon="7.015"><tag k="amenity" v="cafe"/><tag k="name" v="Kiosk"/></node>)",
      R"(<node id="11" lat="45.011" lon="7.001"><tag k="amenity" v="bench"/></node>)"};
  // Ways 2 and 3 have no tags and appear in the dataset only as the rings of relation 1.
  const std::vector<std::string> ways = {
      R"(<way id="2"><nd ref="4"/><nd ref="5"/><nd ref="6"/><nd ref="7"/><nd ref="4"/></way>)",
      R"(<way id="3"><nd ref="8"/><nd ref="9"/><nd ref="10"/><nd ref="8"/></way>)",
      R"(<way id="12"><nd ref="4"/><nd ref="9"/><nd ref="6"/><tag k="highway" v="footway"/></way>)",
      R"(<way id="13"><nd ref="5"/><nd ref="8"/><nd ref="11"/><nd ref="5"/><tag k="building" v="yes"/></way>)"};
  // The route's roles are empty, so no role key has to be added to the schema here.
  const std::vector<std::string> relations = {
      R"(<relation id="1"><member type="way" ref="2" role="outer"/><member type="way" ref="3" role="inner"/>
           <tag k="type" v="multipolygon"/><tag k="natural" v="water"/></relation>)",
      R"(<relation id="14"><member type="way" ref="12" role=""/><member type="node" ref="10" role=""/>
           <tag k="type" v="route"/><tag k="route" v="hiking"/></relation>)"};
  // Joins the kinds in the order given. The flag reverses the objects inside each kind, not the
  // kinds themselves, and works on a copy so that the lists above stay as they are.
  auto write = [&](const std::vector<const std::vector<std::string>*>& kinds, bool reversed) {
    std::string xml = "<osm version=\"0.6\">\n";
    for (const auto* kind : kinds) {
      std::vector<std::string> objects = *kind;
      if (reversed) std::reverse(objects.begin(), objects.end());
      for (const std::string& object : objects) xml += object + "\n";
    }
    return xml + "</osm>\n";
  };
  // Returns the whole dataset as a map from file name to contents, so that comparing two maps
  // compares the set of files and each byte in them. Names without their directories are enough,
  // because a tile's name holds its zoom, x and y. All runs write to the same place, so the
  // contents are read before the next run starts.
  auto dataset = [&](const std::string& xml) {
    const std::string input = dir_.file("input.osm");
    WriteFile(input, xml);
    osm2mcts::Options options;
    options.zoom = options.maxZoom = 12;
    EXPECT_TRUE(Convert(input, options)) << error_;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.file("set")))
      if (entry.is_regular_file()) files[entry.path().filename()] = testsupport::ReadFile(entry.path());
    files["set.mcts"] = Index();
    return files;
  };

  const auto inOrder = dataset(write({&nodes, &ways, &relations}, false));
  // A copy, since each later conversion writes into the same report.
  const osm2mcts::Report ordered = report_;
  EXPECT_EQ(ordered.pois, 2u);
  EXPECT_EQ(ordered.ways, 3u);  // the lake, the path, the building
  EXPECT_EQ(ordered.relations, 1u);
  // The orders break the sequence in different ways: relations first, ids descending within a
  // kind, kinds backwards, and both kinds and ids out of order.
  for (const auto& [kinds, reversed] : std::vector<std::pair<std::vector<const std::vector<std::string>*>, bool>>{
           {{&relations, &nodes, &ways}, false},  // in order, but for the relations
           {{&nodes, &ways, &relations}, true},
           {{&relations, &ways, &nodes}, false},
           {{&ways, &nodes, &relations}, true}}) {
    const std::string xml = write(kinds, reversed);
    SCOPED_TRACE(xml);
    EXPECT_EQ(dataset(xml), inOrder);
    // Equal read counts show that putting the input in order neither drops an object nor counts
    // one twice.
    EXPECT_EQ(report_.nodesRead, ordered.nodesRead);
    EXPECT_EQ(report_.waysRead, ordered.waysRead);
    EXPECT_EQ(report_.relationsRead, ordered.relationsRead);
    // A way handled before its nodes were known would be counted here, and a relation handled
    // before its ways in the next line.
    EXPECT_EQ(report_.waysMissingNodes, 0u);
    EXPECT_EQ(report_.brokenRelations, 0u);
  }
}

TEST_F(OsmConvertTest, InvalidInputIsSkippedAndCounted) {
  // Has to come before the conversion, or the roles checked at the end would have no key to be
  // stored under.
  const uint16_t role = AddRoleKey(schema_);
  RefPtr<VectorMapData> data = ConvertToOneTile(R"(<osm version="0.6">
  <node id="1" lat="95.0" lon="10.0"><tag k="name" v="Beyond the pole"/></node>
  <node id="2" lat="45.0" lon="10.0"><tag k="name" v="Fine"/></node>
  <node id="3" lat="45.001" lon="10.001"/>
  <node id="4" lat="45.002" lon="10.0"/>
  <way id="10"><nd ref="2"/><nd ref="3"/><nd ref="99"/><tag k="highway" v="primary"/></way>
  <way id="11"><nd ref="2"/><nd ref="1"/><tag k="highway" v="primary"/></way>
  <way id="12"><nd ref="3"/><tag k="highway" v="primary"/></way>
  <way id="13"><nd ref="3"/><nd ref="3"/><tag k="highway" v="primary"/></way>
  <way id="14"><nd ref="2"/><nd ref="3"/><nd ref="4"/><tag k="highway" v="footway"/></way>
  <way id="15"><nd ref="2"/><nd ref="3"/><nd ref="4"/></way>
  <relation id="20"><member type="way" ref="15" role="outer"/><tag k="type" v="multipolygon"/><tag k="natural" v="water"/></relation>
  <relation id="21"><member type="way" ref="77" role="outer"/><tag k="type" v="multipolygon"/><tag k="natural" v="wood"/></relation>
  <relation id="22"><member type="way" ref="14" role="platform"/><member type="node" ref="2" role="stop"/><tag k="type" v="route"/><tag k="route" v="bus"/></relation>
</osm>)",
                                                14);
  ASSERT_TRUE(data);
  // Node 1 lies at latitude 95, beyond the pole. Way 11 refers to it and is counted under bad
  // nodes, while way 10 refers to node 99, which is not in the input at all, and is counted under
  // missing nodes.
  EXPECT_EQ(report_.badNodes, 1u);
  EXPECT_EQ(report_.waysMissingNodes, 1u);
  EXPECT_EQ(report_.waysBadNodes, 1u);
  EXPECT_EQ(report_.shortWays, 2u);
  EXPECT_EQ(report_.brokenRelations, 2u);  // a ring that does not close, a missing member
  // Node 1 has a name as well but was dropped, and nodes 3 and 4 have no tags, which leaves node
  // 2.
  EXPECT_EQ(report_.pois, 1u);
  // The other one is way 14. Ways 11, 12 and 13 have fewer than two distinct usable nodes, and way
  // 15 has no tags.
  EXPECT_EQ(report_.ways, 2u);  // way 10 keeps its two good nodes
  EXPECT_EQ(report_.relations, 1u);
  auto* route = static_cast<const rel_t*>(List(*data, "osm_rel")->objects[0]);
  ASSERT_EQ(route->count, 2u);
  // Members keep the order of the input, so the way comes first and the node second.
  const rel_member_t platform = route->members[0], stop = route->members[1];
  // A member points at the very object in the tile's own list, not at a copy. Way 14 is the second
  // street, after way 10.
  EXPECT_EQ(platform.obj, List(*data, "osm_street")->objects[1]);
  EXPECT_EQ(platform.role, schema_->FindValue("platform", role));
  EXPECT_EQ(stop.role, schema_->FindValue("stop", role));
  EXPECT_EQ(stop.obj, List(*data, "osm_poi")->objects[0]);
}

TEST_F(OsmConvertTest, UnreadableInputFailsWithAMessage) {
  EXPECT_FALSE(Convert(dir_.file("missing.osm")));
  EXPECT_NE(error_.find("missing.osm"), std::string::npos);
  // The text breaks off inside an attribute, so the file opens but cannot be parsed.
  WriteFile(dir_.file("garbage.osm"), "<osm><node id='1' lat='x");
  EXPECT_FALSE(Convert(dir_.file("garbage.osm")));
  EXPECT_FALSE(error_.empty());
  // The fixture's Convert would overwrite the name with "set", so these options are filled in by
  // hand and passed to the converter directly. The name would lead out of the output directory and
  // is refused.
  osm2mcts::Options badName;
  badName.name = "../escape";
  badName.input = kOsmData + "osmtogeojson_node.osm";
  badName.outputDir = dir_.path().string();
  badName.schema = schema_;
  std::string error;
  EXPECT_FALSE(osm2mcts::Convert(badName, &report_, &error));
}

TEST_F(OsmConvertTest, CoastlineClosedAgainstTheBoxMakesTheSea) {
  // Land to the north of a coast running west to east across the box, an island in the
  // sea, and the coast's last way cut short of the box's east edge.
  RefPtr<VectorMapData> data = ConvertToOneTile(R"(<osm version="0.6">
  <bounds minlat="43.70" minlon="7.30" maxlat="43.80" maxlon="7.50"/>
  <node id="1" lat="43.75" lon="7.3001"/>
  <node id="2" lat="43.76" lon="7.40"/>
  <node id="3" lat="43.75" lon="7.4999"/>
  <node id="4" lat="43.72" lon="7.38"/>
  <node id="5" lat="43.72" lon="7.40"/>
  <node id="6" lat="43.73" lon="7.39"/>
  <way id="1"><nd ref="1"/><nd ref="2"/><tag k="natural" v="coastline"/></way>
  <way id="2"><nd ref="2"/><nd ref="3"/><tag k="natural" v="coastline"/></way>
  <way id="3"><nd ref="4"/><nd ref="5"/><nd ref="6"/><nd ref="4"/><tag k="natural" v="coastline"/></way>
</osm>)",
                                                8);
  ASSERT_TRUE(data);
  // The coast starts at 7.3001 and ends at 7.4999, in each case 0.0001 degrees short of the box.
  // Ends this close to an edge are joined to it and do not count as gaps.
  EXPECT_EQ(report_.coastlineGaps, 0u);
  const map_obj_list_t* sea = List(*data, "osm_sea");
  ASSERT_NE(sea, nullptr);
  ASSERT_EQ(sea->count, 1u);
  auto* water = static_cast<const way_t*>(sea->objects[0]);
  ASSERT_EQ(WayOuterPathCount(water), 1u);
  EXPECT_EQ(WayInnerPathCount(water), 1u);  // the island
  // The sea lies south of the coast: its box reaches the box's south edge, not its north.
  Bounds2Ci box = GetMapObjectBounds(water, nullptr);
  // The box's south-west corner and the coast's northernmost node, in world units. World y grows
  // to the north, so the first element of the bounds is the south-west corner.
  Vec2Ci southWest = LonLatToWorldCi(7.30, 43.70), north = LonLatToWorldCi(7.40, 43.76);
  // Points are stored in steps of 256 units at zoom 8.
  EXPECT_LE(box.b[0].y, southWest.y + 256);
  // Had the ring been closed on the land side, it would reach the box's north edge at 43.80 and
  // not stop at the coast's 43.76.
  EXPECT_LE(box.b[1].y, north.y + 256);
  EXPECT_LE(box.b[0].x, southWest.x + 256);
  EXPECT_TRUE(IsCounterClockwise(WayOuterPaths(water)[0]));
  EXPECT_FALSE(IsCounterClockwise(WayInnerPaths(water)[0]));
  const map_obj_list_t* coast = List(*data, "osm_water");
  ASSERT_NE(coast, nullptr);
  EXPECT_EQ(coast->count, 3u);  // the coastline ways stay as lines
}

TEST_F(OsmConvertTest, CoastlineThatEndsInsideTheBoxIsAGap) {
  const std::string input = dir_.file("gap.osm");
  WriteFile(input, R"(<osm version="0.6">
  <bounds minlat="43.70" minlon="7.30" maxlat="43.80" maxlon="7.50"/>
  <node id="1" lat="43.75" lon="7.3001"/>
  <node id="2" lat="43.76" lon="7.40"/>
  <way id="1"><nd ref="1"/><nd ref="2"/><tag k="natural" v="coastline"/></way>
</osm>)");
  osm2mcts::Options options;
  options.zoom = options.maxZoom = 8;
  ASSERT_TRUE(Convert(input, options)) << error_;
  // The coast begins at the west edge but stops at 7.40, in the middle of the box. The conversion
  // still succeeds; it reports the gap and makes no sea, since the side the water is on cannot be
  // closed.
  EXPECT_EQ(report_.coastlineGaps, 1u);
  ExpectTilesMatchReport();
  for (const auto& tile : report_.tiles) EXPECT_EQ(List(*Load(tile.tile), "osm_sea"), nullptr);
}

TEST_F(OsmConvertTest, DenseTilesAreCutIntoChildren) {
  osm2mcts::Options options;
  options.zoom = 12;
  options.maxZoom = 16;
  // The limit is far below what the extract holds, so cutting starts at zoom 12 and goes on below
  // it.
  options.maxObjects = 8;
  std::ostringstream progress;
  options.progress = &progress;
  ASSERT_TRUE(Convert(kOsmData + "osmtogeojson_map.osm", options)) << error_;
  EXPECT_GT(report_.subdivided, 0u);
  ExpectTilesMatchReport();
  std::set<uint32_t> zooms;
  for (const auto& tile : report_.tiles) {
    zooms.insert(tile.tile.zoom);
    // Points and ways count towards the limit, relations do not. At the last zoom a tile may hold
    // more, because it cannot be cut any further.
    EXPECT_TRUE(tile.pois + tile.ways <= 8 || tile.tile.zoom == 16);
  }
  // The set is sorted, so its first element is the coarsest zoom written. Nothing is left at 12,
  // which means the starting tile itself was cut.
  EXPECT_GT(*zooms.begin(), 12u);
  // Every cut tile is listed with the next zoom, from the world tile down.
  std::string index = Index();
  EXPECT_NE(index.find("\n0 0 0 1\n"), std::string::npos);
  EXPECT_NE(index.find(" 12\n"), std::string::npos);
  EXPECT_NE(index.find(" 13\n"), std::string::npos);
  EXPECT_NE(progress.str().find("zoom 13: "), std::string::npos);
}

TEST_F(OsmConvertTest, DetailKeepsWhatShowsAtItsZoom) {
  osm2mcts::Options options;
  options.zoom = options.maxZoom = 10;
  // The detail is a view zoom finer than the tile zoom: the tiles are at 10, but what they hold is
  // chosen by what shows at 12.
  options.detail = 12;
  // What shows at view zoom 12 is one relation whose members do not: no tile is left.
  EXPECT_FALSE(Convert(kOsmData + "osmtogeojson_map.osm", options));
  EXPECT_NE(error_.find("no tile holds anything"), std::string::npos) << error_;
  // The same input is no error once an empty dataset is allowed; the report then lists no tiles.
  options.allowEmpty = true;
  ASSERT_TRUE(Convert(kOsmData + "osmtogeojson_map.osm", options)) << error_;
  EXPECT_TRUE(report_.tiles.empty());
  ExpectTilesMatchReport();
  for (const auto& tile : report_.tiles) {
    RefPtr<VectorMapData> data = Load(tile.tile);
    EXPECT_EQ(List(*data, "osm_building"), nullptr);
    EXPECT_EQ(List(*data, "osm_poi"), nullptr);
  }
}

TEST(OsmClipTest, LinesAreCutIntoThePiecesInsideTheBox) {
  const Vec2Ci lo{100, 100}, hi{200, 200};
  // The line enters at x 100, leaves at x 200, turns around outside at x 250 and comes back in at
  // y 180. Each crossing becomes a point on the box's edge, and the part outside splits the line
  // into two pieces.
  auto pieces = osm2mcts::ClipPolyline({{50, 150}, {150, 150}, {250, 150}, {250, 180}, {150, 180}}, lo, hi);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], (osm2mcts::Points{{100, 150}, {150, 150}, {200, 150}}));
  EXPECT_EQ(pieces[1], (osm2mcts::Points{{200, 180}, {150, 180}}));
  EXPECT_TRUE(osm2mcts::ClipPolyline({{0, 0}, {50, 50}}, lo, hi).empty());
  // A line touching a corner only leaves nothing to draw.
  EXPECT_TRUE(osm2mcts::ClipPolyline({{0, 200}, {100, 300}}, lo, hi).empty() ||
              osm2mcts::ClipPolyline({{0, 200}, {100, 300}}, lo, hi)[0].size() >= 2);
  // A line wholly inside comes back as one piece with its points unchanged.
  auto inside = osm2mcts::ClipPolyline({{120, 120}, {130, 130}}, lo, hi);
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside[0], (osm2mcts::Points{{120, 120}, {130, 130}}));
  // Near the end of the world.
  auto edge = osm2mcts::ClipPolyline({{0xfffffff0u, 5}, {0xffffffffu, 5}}, {0xfffffff8u, 0}, {0xffffffffu, 10});
  // Coordinates go up to 0xffffffff here, so the cut has to be computed without wrapping around 32
  // bits. The start moves to the box's edge at 0xfffffff8 and the end stays where it is.
  ASSERT_EQ(edge.size(), 1u);
  EXPECT_EQ(edge[0], (osm2mcts::Points{{0xfffffff8u, 5}, {0xffffffffu, 5}}));
}

TEST(OsmClipTest, TileBoxesGrowByTheirMarginWithinTheWorld) {
  // At zoom 1 a tile is 0x80000000 units wide, and the margin here is a sixteenth of that,
  // 0x8000000. The tile with x 0 and y 1 grows to the east and the south; on the other two sides
  // it already lies at the edge of the world and stays there. The upper corner is inclusive, hence
  // 0x7ffffff.
  Bounds2Ci box = osm2mcts::TileClipBox(1, 0, 1, 4);
  EXPECT_EQ(box.b[0], (Vec2Ci{0, 0x80000000u - 0x8000000u}));
  EXPECT_EQ(box.b[1], (Vec2Ci{0x80000000u + 0x7ffffffu, 0xffffffffu}));
  // The world tile has no room to grow, so its box ends at the limits of the coordinates and does
  // not wrap around.
  Bounds2Ci world = osm2mcts::TileClipBox(0, 0, 0, 4);
  EXPECT_EQ(world.b[0], (Vec2Ci{0, 0}));
  EXPECT_EQ(world.b[1], (Vec2Ci{0xffffffffu, 0xffffffffu}));
}

}  // namespace
