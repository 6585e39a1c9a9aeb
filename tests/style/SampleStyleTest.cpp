// The application's standard style as the build compiles it into the bundle, alone and
// over the sample city dataset the build makes from the Monaco extract.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/Sprite.h"
#include "data/Director.h"
#include "data/MBTReader.h"
#include "data/MapData.h"
#include "data/MapObjects.h"
#include "data/MetadataSet.h"
#include "style/Stylesheet.h"
#include "tests/style/StyleTestSupport.h"

using namespace styletest;
using testing::HasSubstr;

namespace {

// Builds the bundled standard style and checks it in two passes, first on its own and then against
// objects read from the sample tiles. The first fixture builds one stylesheet for its whole suite;
// the second derives from it, builds the sheet again for its own suite and loads the tiles beside
// it. Matching a style writes a symbolizer chain into one of two slots in the cache of an object's
// feature set, and the tests read that slot back as text. Because tile objects share such caches,
// a test that plants values in the slots has to put the old ones back.
const char kStandardStyle[] = ORVANTA_BUNDLE_DIR "/styles/osm.standard/osm.standard.mbs.gz";

class SampleStyleTest : public testing::Test {
 protected:
  // Stderr is captured just around the build, so whatever the filter parser prints lands in
  // errors_ and a test can require it to be empty. Each capture has to be ended by
  // GetCapturedStderr before another one starts.
  static void SetUpTestSuite() {
    testing::internal::CaptureStderr();
    sheet_ = Build(kStandardStyle, OsmSchema(), 1, &report_);
    errors_ = testing::internal::GetCapturedStderr();
  }
  // The pointer is cleared after freeing because the derived suite uses the same static and
  // assigns it anew in its own setup.
  static void TearDownTestSuite() {
    Free(sheet_);
    sheet_ = nullptr;
  }

  // Static because GoogleTest makes a new fixture object for each test, while the sheet is built
  // once per suite. Tests must therefore leave it unchanged and must not free it.
  static stylesheet_t* sheet_;
  static std::string report_, errors_;
};
stylesheet_t* SampleStyleTest::sheet_ = nullptr;
std::string SampleStyleTest::report_, SampleStyleTest::errors_;

TEST_F(SampleStyleTest, BuildsWithEveryFilterAndKeyResolved) {
  ASSERT_NE(sheet_, nullptr) << report_;
  EXPECT_EQ(errors_, "");  // the filter parser reports every expression it cannot compile
  ASSERT_NE(sheet_->tileGroup, nullptr);
  ASSERT_NE(sheet_->overlayGroup, nullptr);
  // The counts are exact, spacing included: adding or removing a style in the bundle means
  // changing the expected 14 or 2 here.
  EXPECT_THAT(report_, HasSubstr("Tile Style Count:        14\n"));
  EXPECT_THAT(report_, HasSubstr("Frame Style Count:       2\n"));
  EXPECT_EQ(sheet_->strings.at("en").at("title"), "Standard");

  for (const style_group_t* group : {sheet_->tileGroup, sheet_->overlayGroup})
    for (const style_t* style : group->styles) {
      SCOPED_TRACE(style->name);
      ASSERT_NE(style->dataSource, nullptr);
      // Every style but the sea's selects its objects from a shared source.
      EXPECT_EQ(style->filter == nullptr, style->name == "sea");
      // Overlay styles draw points only.
      if (group->overlay) {
        // Kind 0 is the point kind, so an overlay style bound to a source of any other kind fails
        // here.
        EXPECT_EQ(style->dataSource->kind, 0);
      }
    }
  for (const symbolizer_t* s : sheet_->symbolizers)
    if (s->type == kSymbolizerText || s->type == kSymbolizerShield) {
      // The cast relies on the type check above, and shields are read through the text symbolizer
      // as well, so they must carry a key, font and size like plain labels.
      auto* text = static_cast<const text_symbolizer_t*>(s);
      EXPECT_NE(text->textKey, 0);
      EXPECT_THAT(text->font.name, testing::AnyOf("DejaVu Sans Book", "DejaVu Sans Bold"));
      EXPECT_GT(text->font.size, 0);
    }
}

// Collects the sprite names first and then looks each one up in a sheet built for each scale, so
// an icon missing from a single scale is reported with its name and that scale.
TEST_F(SampleStyleTest, EverySpriteNamedBySymbolizersIsThereAtEveryScale) {
  ASSERT_NE(sheet_, nullptr);
  // A set, since many rules may share an icon and one lookup per name and scale is enough.
  std::set<std::string> names;
  for (const symbolizer_t* s : sheet_->symbolizers) {
    if (s->type == kSymbolizerPoint) names.insert(static_cast<const point_symbolizer_t*>(s)->spriteName);
    if (s->type == kSymbolizerShield)
      for (int length = 1; length <= 6; ++length) {
        char name[kSymbolizerSpriteNameSize];
        // A shield's sprite name is itself a printf format taking one int. With
        // "shield.primary_%d" the loop yields shield.primary_1 up to shield.primary_6, and all six
        // must exist.
        std::snprintf(name, sizeof name, static_cast<const shield_symbolizer_t*>(s)->spriteName, length);
        names.insert(name);
      }
  }
  // Guards against an empty or short collection, with which the loops below would pass without
  // checking much. At least 101 distinct names are needed.
  EXPECT_GT(names.size(), 100u);
  for (float scale : {1.0f, 2.0f, 3.0f}) {
    // Scale 1 reuses the suite's sheet, and the other two scales build one of their own.
    stylesheet_t* sheet = scale == 1 ? sheet_ : Build(kStandardStyle, OsmSchema(), scale);
    ASSERT_NE(sheet, nullptr);
    for (const std::string& name : names) {
      const sprite_t* sprite = FindStylesheetSprite(sheet, name);
      ASSERT_NE(sprite, nullptr) << name << " at scale " << scale;
      // Exact comparison of floats is fine here, as 1, 2 and 3 are represented exactly.
      EXPECT_EQ(sprite->scale, scale);
      // The limits of 6 and 48 are the same at each scale, so the size is not expected to grow
      // with the scale factor.
      EXPECT_GE(sprite->size.x, 6.0f) << name;
      EXPECT_LE(sprite->size.x, 48.0f) << name;
    }
    // Frees just the sheets built in this loop; freeing the shared one would leave later tests and
    // the suite's teardown with a dangling pointer.
    if (sheet != sheet_) Free(sheet);
  }
}

}  // namespace

namespace {

// Matches the tags against the style at the zoom: with a chain, that chain must land in the
// slot of the style's group; without one, no match and the slot left as it was. The other
// slot is never touched.
void ExpectMatch(const style_t* style, feature_set_t* tags, int zoom, const char* chain) {
  // The address of this static serves as a pointer value that no real symbolizer can have. It is
  // meant for comparison and must not be dereferenced.
  static const int kMarker = 0;
  const symbolizer_t* untouched = reinterpret_cast<const symbolizer_t*>(&kMarker);
  symbolizer_set_t* cache = tags->cache;
  // Both slots get the marker before the match, so any write shows up afterwards. The slots are
  // not restored here; a caller whose cache is shared with other objects must save and restore
  // them.
  cache->symbolizers[0] = cache->symbolizers[1] = untouched;
  EXPECT_EQ(MatchStyle(style, tags, zoom), chain != nullptr);
  // Slot 0 belongs to the tile group and slot 1 to the overlay group, which makes 1 - slot the one
  // that must still hold the marker.
  int slot = style->overlay ? 1 : 0;
  if (chain)
    EXPECT_EQ(DumpChain(cache->symbolizers[slot]), chain);
  else
    EXPECT_EQ(cache->symbolizers[slot], untouched);
  EXPECT_EQ(cache->symbolizers[1 - slot], untouched);
}

// Searches the tile group before the overlay group and returns the first style of that name, or
// null if neither has it. Both groups must exist.
const style_t* FindStyle(const stylesheet_t* sheet, const std::string& name) {
  for (const style_group_t* group : {sheet->tileGroup, sheet->overlayGroup})
    for (const style_t* style : group->styles)
      if (style->name == name) return style;
  return nullptr;
}

TEST_F(SampleStyleTest, MatchingFillsTheGroupsSlotWithTheRulesChain) {
  ASSERT_NE(sheet_, nullptr);
  struct Row {
    // The number after the source name counts the key and value pairs that follow:
    // "way|osm_street|1|highway|primary" has one pair, and
    // "way|osm_admin|2|admin_level|2|boundary|administrative" has two. A row with a wrong count
    // does not describe the tags it lists.
    const char* object;  // text identity after "4|osm|"
    const char* style;
    int zoom;
    const char* chain;  // null: no match
  } rows[] = {
      {"way|osm_street|1|highway|primary", "roads", 16, "line(8 #fcd6a4/1 cap2 join1)"},
      {"way|osm_street|1|highway|primary", "road-casings", 16, "line(10 #a06b00/1 cap2 join1)"},
      {"way|osm_street|1|highway|primary_link", "roads", 9, "line(1 #fcd6a4/1 cap2 join1)"},
      {"way|osm_street|1|highway|motorway", "roads", 5, "line(1.5 #e892a2/1 cap2 join1)"},
      {"way|osm_street|1|highway|residential", "roads", 12, nullptr},
      {"way|osm_street|1|highway|residential", "roads", 19, "line(9 #ffffff/1 cap2 join1)"},
      {"way|osm_street|1|highway|footway", "roads", 16, "line(1.2 #fa8072/1 cap0 join0 dash 2,2)"},
      {"way|osm_street|1|highway|construction", "roads", 16, "line(1 #b0b0b0/1 cap0 join0 dash 2,2)"},
      {"way|osm_street|1|highway|construction", "roads", 14, nullptr},
      {"way|osm_building|1|building|yes", "buildings", 16, "polygon(#d9d0c9/1) line(0.5 #c4b6ab/1 cap0 join0)"},
      {"way|osm_building|1|building|yes", "buildings", 13, nullptr},
      {"way|osm_water|1|natural|water", "water-areas", 10, "polygon(#aad3df/1)"},
      {"way|osm_water|1|natural|water", "roads", 16, nullptr},
      {"way|osm_water|1|natural|wetland", "water-areas", 16, "polygon(#d6ecd9/1)"},
      {"way|osm_water|1|natural|coastline", "water-areas", 16, nullptr},  // an island's ring is land
      {"way|osm_water|1|natural|coastline", "waterways", 12, "line(1 #7fb7c9/1 cap0 join0)"},
      {"way|osm_water|1|waterway|stream", "water-areas", 16, nullptr},
      {"way|osm_sea|1|natural|water", "sea", 3, "polygon(#aad3df/1)"},
      {"way|osm_way|1|amenity|parking", "amenity-areas", 16, "polygon(#eeeeee/1)"},
      {"way|osm_landuse|1|leisure|park", "landuse", 16, "polygon(#c8facc/1)"},
      {"way|osm_railway|1|railway|rail", "railways", 15,
       "line(3 #707070/1 cap0 join0) line(1.5 #ffffff/1 cap0 join0 dash 6,6)"},
      {"way|osm_admin|2|admin_level|2|boundary|administrative", "boundaries", 8,
       "line(2 #8d618b/0.8 cap0 join0 dash 8,3)"},
      {"way|osm_admin|2|admin_level|8|boundary|administrative", "boundaries", 8, nullptr},
      {"way|osm_street|2|highway|primary|ref|D6007", "road-shields", 14, "shield(shield.primary_%d key12)"},
      {"way|osm_street|2|highway|primary|name|Boulevard Albert 1er", "road-labels", 16,
       "text(key100 DejaVu Sans Book 10)"},
      {"poi|osm_place|2|name|Monaco|place|city", "place-labels", 12, "text(key100 DejaVu Sans Bold 15)"},
      {"poi|osm_poi|1|amenity|cafe", "pois", 16, "point(amenity.cafe)"},
      {"poi|osm_poi|1|amenity|school", "pois", 16, "point(dot)"},
      {"poi|osm_poi|1|amenity|cafe", "pois", 14, nullptr},
      {"poi|osm_poi|1|highway|bus_stop", "transport", 16, "point(highway.bus_stop)"},
      {"poi|osm_poi|1|highway|bus_stop", "pois", 16, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.object) + " " + row.style + " z" + std::to_string(row.zoom));
    const style_t* style = FindStyle(sheet_, row.style);
    ASSERT_NE(style, nullptr);
    // The joined string is a temporary that lives until the end of this statement, long enough for
    // the parser to read it.
    map_obj_t* object = ParseMapObjectId((std::string("4|osm|") + row.object).c_str());
    ASSERT_NE(object, nullptr);
    ExpectMatch(style, object->features, row.zoom, row.chain);
    // The parsed object belongs to this loop, so each row deletes its own before the next one
    // starts.
    DeleteMapObject(object, false);
  }
}

}  // namespace

// The same style over the objects of the sample city dataset.
namespace {

namespace fs = std::filesystem;

// A tile's position with a counted reference to its loaded data, which keeps the objects alive for
// as long as the entry exists.
struct SampleTile {
  tile_descriptor_t tile;
  RefPtr<VectorMapData> data;
};

class SampleDataTest : public SampleStyleTest {
 protected:
  // This hides the base class's function of the same name, so the base version has to be called
  // explicitly or sheet_ would stay null.
  static void SetUpTestSuite() {
    SampleStyleTest::SetUpTestSuite();
    const fs::path folder = fs::path(ORVANTA_BUNDLE_DIR) / "sample-data/monaco/ov_city";
    std::error_code error;
    // With the error code overload a missing folder gives an empty range instead of an exception.
    // No tiles are loaded then, and the tests fail on their own assertions.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
      unsigned z, x, y;
      // Takes files with the extension .mbt whose names begin with three numbers: 14_8529_5974.mbt
      // is read as zoom 14, x 8529, y 5974. Anything else in the folder is skipped.
      if (entry.path().extension() != ".mbt" ||
          std::sscanf(entry.path().filename().c_str(), "%u_%u_%u", &z, &x, &y) != 3)
        continue;
      tile_descriptor_t tile{z, static_cast<int32_t>(x), static_cast<int32_t>(y)};
      // The result is stored even when it is null, so that a tile that fails to load can be
      // reported by a test rather than silently dropped.
      tiles_->push_back({tile, LoadMBTTile(entry.path().string(), OsmSchema(), tile)});
    }
  }
  static void TearDownTestSuite() {
    // Tiles go before the sheet, because the caches of their objects may still point at
    // symbolizers the sheet owns. The vector itself stays allocated.
    tiles_->clear();
    SampleStyleTest::TearDownTestSuite();
  }

  // Calls back with every object of the sample data and its source's name.
  template <class F>
  static void ForEachObject(F&& f) {
    // Every tile's data must be non-null here, and the callback has no way to end the walk early.
    for (const SampleTile& tile : *tiles_)
      for (map_obj_list_t* list : tile.data->lists) {
        // The array of lists can have empty places, which hold no objects.
        if (!list) continue;
        // A list stores its source as an index. The entry looked up is the same pointer a style
        // keeps in dataSource, so callers compare sources by address.
        const data_source_t* source = ds_entry(static_cast<unsigned>(list->ds));
        for (uint32_t i = 0; i < list->count; ++i) f(source, list->objects[i]);
      }
  }

  // Whether some style of either group of the object's source matches it at the zoom,
  // and whether only through a fallback: a rule without a filter of its own after rules
  // that have one, which takes whatever they leave ("any other highway", "a dot for the
  // others"). Such a rule would also take an object whose class the style forgot.
  enum Match { kNoMatch, kFallbackOnly, kOwnRule };
  static Match MatchesSomeStyle(const data_source_t* source, map_obj_t* object, int zoom) {
    // The enumerators are declared from worst to best, which lets std::max keep the strongest
    // result over all styles. Reordering them would break that.
    Match best = kNoMatch;
    for (const style_group_t* group : {sheet_->tileGroup, sheet_->overlayGroup})
      for (const style_t* style : group->styles) {
        // MatchStyle says whether the style matches but not through which rule, so the rules are
        // walked again below to find out. The call may also overwrite a slot in the object's
        // cache.
        if (style->dataSource != source || !MatchStyle(style, object->features, zoom)) continue;
        const feature_set_t* tags = object->features;
        // Starts afresh for each style, since a rule is a fallback only with regard to earlier
        // rules of its own style.
        bool filtered = false;
        for (const style_rule_t* rule : style->rulesByZoom[zoom]) {
          if (rule->filter && !rule->filter->MatchTags(tags->tags, tags->tags + tags->count)) {
            filtered = true;
            continue;
          }
          // For a raceway, a rule filtered on primary roads fails and sets filtered, and a
          // following rule without a filter then counts as kFallbackOnly. If that unfiltered rule
          // came first, filtered would still be false and the result would be kOwnRule, as it is
          // for any rule whose filter accepts the tags.
          best = std::max(best, !rule->filter && filtered ? kFallbackOnly : kOwnRule);
          // The first rule that takes the object decides; later ones must not improve the result.
          break;
        }
      }
    return best;
  }

  static std::vector<SampleTile>* tiles_;
};
// Allocated once and left in place, so no destructor runs for it at program exit; teardown empties
// it instead.
std::vector<SampleTile>* SampleDataTest::tiles_ = new std::vector<SampleTile>;

// Decides by the presence of a key alone, whatever its value. Keys are compared by their ids in
// the schema of the object's own feature set.
bool IsPointOfInterest(const map_obj_t* object) {
  static const char* const kKeys[] = {"amenity",  "shop",   "tourism", "leisure",
                                      "historic", "office", "craft",   "healthcare"};
  const MetadataSet* schema = FeatureSetSchema(object->features);
  for (const char* key : kKeys) {
    uint16_t id = schema->FindKey(key);
    for (uint8_t i = 0; i < object->features->count; ++i)
      if (object->features->tags[i].key == id) return true;
  }
  return false;
}

TEST_F(SampleDataTest, EveryRoadWaterBuildingAndPointOfInterestMatchesAtZoomSixteen) {
  ASSERT_NE(sheet_, nullptr);
  // Without a minimum number of tiles, a missing dataset would look like one with few problems.
  ASSERT_GT(tiles_->size(), 10u);
  // Has to precede ForEachObject, which dereferences the data of each tile.
  for (const SampleTile& tile : *tiles_) ASSERT_NE(tile.data, nullptr);

  // The classes the style leaves to its fallback rules on purpose (as "|key|value" in the
  // identity text): highways under construction and highway areas, lakes (the plain
  // rule of water areas after the wetland one) and the points of interest without an
  // icon. A class outside the list that reaches only a fallback has lost its own rule;
  // counting fallbacks as matches, the test could not fail.
  const char* const kLeftToFallbacks[] = {"|highway|construction|",
                                          "|highway|raceway",
                                          "|highway|escape|",
                                          "|highway|rest_area|",
                                          "|highway|services|",
                                          "|natural|water",
                                          "|amenity|bench",
                                          "|amenity|school",
                                          "|amenity|college",
                                          "|amenity|university",
                                          "|amenity|kindergarten",
                                          "|amenity|vending_machine",
                                          "|amenity|shower",
                                          "|amenity|parking_entrance",
                                          "|amenity|waste_basket",
                                          "|tourism|attraction",
                                          "|tourism|zoo",
                                          "|leisure|sports_centre",
                                          "|leisure|marina",
                                          "|shop|yes",
                                          "|shop|kiosk",
                                          "|shop|insurance",
                                          "|shop|books",
                                          "|shop|leather",
                                          "|office|",
                                          "|historic|boundary_stone"};
  auto leftToFallbacks = [&](const std::string& identity) {
    // A kind the tag schema has no name for leaves no tag in the identity text.
    if (identity.ends_with("|0")) return true;
    // Plain substring search, so the bars matter. "|office|" covers any office value,
    // "|amenity|school" also fits at the end of the text, and an entry such as "|highway|escape|"
    // needs a further tag after it, because the text has no closing bar.
    for (const char* piece : kLeftToFallbacks)
      if (identity.find(piece) != std::string::npos) return true;
    return false;
  };
  std::map<std::string, std::pair<int, int>> counts;  // class: objects, matched
  std::map<std::string, int> missed;                  // identity texts of unmatched objects
  ForEachObject([&](const data_source_t* source, map_obj_t* object) {
    std::string name = source->name;
    std::string kind;
    if (name == "osm_street") kind = "road";
    if (name == "osm_water" || name == "osm_sea") kind = "water";
    if (name == "osm_building") kind = "building";
    // Points of interest as the map shows them; bare crossings, trees or lamps are not.
    if (name == "osm_poi" && IsPointOfInterest(object)) kind = "point of interest";
    // Objects outside the four classes are not counted, whether a style matches them or not.
    if (kind.empty()) return;
    // Bound by reference, so the increments change the map's entry, which starts at zero for a new
    // class.
    auto& [objects, matched] = counts[kind];
    ++objects;
    const Match match = MatchesSomeStyle(source, object, 16);
    std::string identity;
    FormatMapObjectId(object, &identity);
    if (match == kOwnRule || (match == kFallbackOnly && leftToFallbacks(identity))) {
      ++matched;
    } else {
      // Keyed by identity text, so objects that share one end up in a single failure line with
      // their number.
      ++missed[identity];
    }
  });
  for (const char* kind : {"road", "water", "building", "point of interest"}) {
    SCOPED_TRACE(kind);
    // Indexing creates a zero entry for a class that was not met, so a dataset without any
    // buildings fails here instead of passing as 0 of 0.
    EXPECT_GT(counts[kind].first, 0);
    EXPECT_EQ(counts[kind].second, counts[kind].first);
  }
  for (const auto& [identity, count] : missed) ADD_FAILURE() << count << " x " << identity;
}

// Repeats the chain check with objects taken from the tiles, which shows that their tags survive
// loading in a form the filters accept.
TEST_F(SampleDataTest, SampleObjectsGetTheChainOfTheirRuleInTheirGroupsSlot) {
  ASSERT_NE(sheet_, nullptr);
  struct Row {
    const char* source;
    // The closing bar makes a value match whole: "|place|suburb|" is not found in a text with a
    // longer value. "|1|shop|bakery|" includes the tag count and so asks for an object with that
    // one tag.
    const char* tags;  // a part of the object's identity text followed by "|"
    const char* style;
    int zoom;
    const char* chain;  // null: no match
  } rows[] = {
      {"osm_street", "|highway|primary|", "roads", 16, "line(8 #fcd6a4/1 cap2 join1)"},
      {"osm_street", "|highway|primary|", "road-casings", 17, "line(16.5 #a06b00/1 cap2 join1)"},
      {"osm_street", "|highway|residential|", "roads", 16, "line(4.5 #ffffff/1 cap2 join1)"},
      {"osm_street", "|highway|residential|", "roads", 11, nullptr},
      {"osm_street", "|highway|steps|", "roads", 16, "line(3 #fa8072/1 cap0 join0 dash 1,1.5)"},
      {"osm_building", "|building|yes|", "buildings", 14, "polygon(#d9d0c9/1)"},
      {"osm_sea", "|natural|water", "sea", 10, "polygon(#aad3df/1)"},
      {"osm_water", "|natural|coastline", "waterways", 16, "line(1 #7fb7c9/1 cap0 join0)"},
      {"osm_landuse", "|leisure|park|", "landuse", 15, "polygon(#c8facc/1)"},
      {"osm_railway", "|railway|rail|", "railways", 16,
       "line(3 #707070/1 cap0 join0) line(1.5 #ffffff/1 cap0 join0 dash 6,6)"},
      {"osm_poi", "|amenity|restaurant|", "pois", 16, "point(amenity.restaurant)"},
      {"osm_poi", "|amenity|restaurant|", "pois", 15, nullptr},
      {"osm_poi", "|amenity|pharmacy|", "pois", 18, "point(amenity.pharmacy)"},
      {"osm_poi", "|1|shop|bakery|", "pois", 16, "point(shop.bakery)"},
      {"osm_poi", "|tourism|hotel|", "pois", 16, "point(tourism.hotel)"},
      {"osm_poi", "|highway|bus_stop|", "transport", 16, "point(highway.bus_stop)"},
      {"osm_place", "|place|suburb|", "place-labels", 13, "text(key100 DejaVu Sans Book 12)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.source) + row.tags + " " + row.style + " z" + std::to_string(row.zoom));
    const style_t* style = FindStyle(sheet_, row.style);
    ASSERT_NE(style, nullptr);
    // The object is looked up by the style's source, so a row naming a different source would test
    // something other than it says.
    ASSERT_STREQ(style->dataSource->name, row.source);
    map_obj_t* found = nullptr;
    ForEachObject([&](const data_source_t* source, map_obj_t* object) {
      std::string identity;
      // The first fit is kept and later objects are passed over cheaply. Directory order is
      // unspecified, so a row has to hold for whichever matching object comes first.
      if (!found && source == style->dataSource && FormatMapObjectId(object, &identity) &&
          (identity + "|").find(row.tags) != std::string::npos)
        found = object;
    });
    ASSERT_NE(found, nullptr) << "no such object in the sample data";
    // Tile objects share their style cache with every object of the same tags.
    symbolizer_set_t* cache = found->features->cache;
    // ExpectMatch leaves its marker in at least one slot. Without this copy and the restore below,
    // other objects with the same tags would find a pointer that is no symbolizer.
    const symbolizer_t* saved[2] = {cache->symbolizers[0], cache->symbolizers[1]};
    ExpectMatch(style, found->features, row.zoom, row.chain);
    cache->symbolizers[0] = saved[0];
    cache->symbolizers[1] = saved[1];
  }
}

}  // namespace
