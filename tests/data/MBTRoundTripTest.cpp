// Writer -> reader: every object of a written tile comes back with the same tags, points
// and members, for both versions and every combination of flags.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "data/Director.h"
#include "data/MBTReader.h"
#include "tests/data/TileTestSupport.h"
#include "tests/support/TempDir.h"
#include "tools/mbt_writer/MBTWriter.h"

namespace {

using tiletest::DumpData;
using tiletest::DumpModel;
using tiletest::SourceNames;

// The draws come from one seeded engine, so a seed fixes the whole run of tiles. A draw added or
// removed anywhere changes every tile after it.
class Generator {
 public:
  Generator(uint32_t seed, MetadataSet* schema) : rng_(seed), schema_(schema) {}

  mbt::Tile Tile(int version, uint32_t flags) {
    mbt::Tile tile;
    tile.version = version;
    tile.flags = flags;
    tile.tile = {static_cast<uint32_t>(Pick(0, 20)), Pick(0, 1000), Pick(0, 1000)};
    const int sections = Pick(1, 5);
    std::set<std::string> used;
    for (int s = 0; s < sections; ++s) {
      mbt::Section section;
      section.kind = static_cast<uint32_t>(Pick(0, 2));
      // A small pool of names (six per kind, more than a tile has sections) keeps the
      // process-wide director from filling up.
      do {
        // The letter follows the kind, so kind 1 with a draw of 4 gives "roundtrip_w4" and a name
        // never turns up under two kinds. With at most five sections and six names per kind, the
        // retry always finds a free one.
        section.name = std::string("roundtrip_") + "pwr"[section.kind] + std::to_string(Pick(0, 5));
      } while (!used.insert(section.name).second);
      // The last choice is 63, more than a 32-bit shift can take, and a tile with it must still
      // come back equal.
      section.shift = static_cast<uint8_t>(std::vector<int>{0, 1, 4, 9, 31 + 32}[Pick(0, 4)]);
      const int objects = Pick(0, 40);
      // About one section in six has no tags on any of its objects.
      const bool untagged = Pick(0, 5) == 0;
      // The section joins the tile after its objects are made, so Object() finds just the earlier
      // sections in the tile and needs this one's object count passed in.
      for (int i = 0; i < objects; ++i) section.objects.push_back(Object(tile, section, objects, untagged));
      tile.sections.push_back(std::move(section));
      // The local section has been moved from by now, so the sharing works on the copy stored in
      // the tile, which already has all its objects.
      if (version == 6) {
        mbt::ShareTagSets(&tile.sections.back());
      }
    }
    return tile;
  }

  // Both ends are included: Pick(0, 5) == 0 holds one time in six.
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  uint32_t Any() { return static_cast<uint32_t>(rng_()); }

 private:
  // Takes each key with a chance of one in three and at most once, in the order of kKeys. An empty
  // list is a normal result.
  mbt::TagList Tags(const mbt::Tile& tile) {
    static const uint16_t kKeys[] = {tiletest::kHighway, tiletest::kLevel,   tiletest::kName,
                                     tiletest::kNameEn,  tiletest::kArticle, tiletest::kUnknown};
    // Article values are made just for tiles that can carry them: version 0, or a later one with
    // the aux flag.
    const bool aux = tile.version == 0 || (tile.flags & kMBTFlagAuxFeatures);
    mbt::TagList tags;
    for (uint16_t key : kKeys) {
      if (Pick(0, 2) != 0 || (key == tiletest::kArticle && !aux)) continue;
      mbt::Tag tag;
      tag.key = key;
      tag.form = mbt::FormForKey(schema_, key);
      // A few shared values make the version-6 writer share tag sets.
      if (tag.form == mbt::ValueForm::kNumber) tag.number = Pick(0, 3) == 0 ? static_cast<int32_t>(Any()) : Pick(-2, 2);
      // Two texts in three are "v0" to "v3" and the rest are empty, so empty strings have to
      // survive the trip too.
      if (tag.form != mbt::ValueForm::kNumber) tag.text = Pick(0, 2) ? "v" + std::to_string(Pick(0, 3)) : "";
      tags.push_back(tag);
    }
    return tags;
  }

  // The count starts at 0, so empty paths are part of the test.
  std::vector<Vec2Ci> Path(int maxPoints) {
    std::vector<Vec2Ci> path;
    const int n = Pick(0, maxPoints);
    Vec2Ci p{Any(), Any()};
    for (int i = 0; i < n; ++i) {
      // Mostly short steps, now and then a jump across the world.
      if (Pick(0, 9) == 0) {
        p = {Any(), Any()};
      } else {
        // A negative step becomes a large unsigned number and the sum wraps modulo 2^32: from x =
        // 3 a step of -5 gives 4294967294. Paths can therefore cross the edge of the world.
        p.x += static_cast<uint32_t>(Pick(-5000, 5000));
        p.y += static_cast<uint32_t>(Pick(-5000, 5000));
      }
      path.push_back(p);
    }
    return path;
  }

  // ownObjects: how many objects the section being made will have.
  mbt::Object Object(const mbt::Tile& tile, const mbt::Section& section, int ownObjects, bool untagged) {
    mbt::Object obj;
    if (!untagged) obj.tags = Tags(tile);
    if (section.kind == 0) obj.point = {Any(), Any()};
    if (section.kind == 1) {
      // Holes are drawn only when there is an outer path to hold them.
      const int outer = Pick(0, 3), inner = outer ? Pick(0, 2) : 0;
      for (int i = 0; i < outer; ++i) obj.outer.push_back(Path(8));
      for (int i = 0; i < inner; ++i) obj.inner.push_back(Path(5));
      obj.zeroOuterCount = Pick(0, 1);
      // Random bits with no relation to the paths just made.
      if (Pick(0, 1)) obj.bounds = static_cast<uint64_t>(Any()) << 32 | Any();
      if (Pick(0, 1)) obj.labelPoint = Vec2Ci{Any(), Any()};
    }
    if (section.kind == 2) {
      // Members of earlier sections or of this one (sections are numbered from 1), and
      // now and then an entry the reader drops.
      const int own = static_cast<int>(tile.sections.size()) + 1;
      const int members = Pick(0, 6);
      for (int m = 0; m < members; ++m) {
        mbt::Member member;
        member.role = static_cast<uint8_t>(Pick(0, 3));
        // One draw in seven is 0, which names no section. The others are spread evenly from
        // section 1 to the one being made.
        int number = Pick(0, 6) == 0 ? 0 : Pick(1, own);
        // With two sections stored, own is 3: number 2 reads sections[1], while number 3 must use
        // ownObjects because that section is not in the tile yet. A member can so point at a later
        // object of its own section, or at the relation itself.
        int count = number == 0     ? 0
                    : number == own ? ownObjects
                                    : static_cast<int>(tile.sections[number - 1].objects.size());
        // Pick() needs lo <= hi, so an empty section must not reach Pick(0, count - 1). The member
        // then keeps its default section and index.
        if (count > 0) {
          member.section = static_cast<uint8_t>(number);
          member.index = static_cast<uint32_t>(Pick(0, count - 1));
        }
        obj.members.push_back(member);
      }
    }
    return obj;
  }

  std::mt19937 rng_;
  MetadataSet* schema_;
};

// The test framework builds a new fixture for each test, so each has its own directory and files
// of one test are not seen by another.
class MBTRoundTripTest : public testing::Test {
 protected:
  void SetUp() override {
    director_init();
    schema_ = tiletest::Schema();
  }

  // Writes the tile, reads it back for its own tile and attaches its aux values.
  RefPtr<VectorMapData> WriteAndRead(const mbt::Tile& tile, const std::string& stem) {
    std::string path = dir_.file(stem + ".mbt");
    std::string aux = dir_.file(stem + ".mat.gz");
    // An ASSERT macro returns without a value and would not compile in a function that returns
    // data, so this is an EXPECT. A failed read gives null, which callers stop on.
    EXPECT_TRUE(mbt::WriteTileFiles(tile, path, aux));
    MBTLoadContext context;
    context.path = path;
    context.metadata = schema_;
    context.tile = tile.tile;
    if (!ReadMBTFile(context)) return nullptr;
    // Aux values of version 6 lie in a file of their own and are attached to data that has already
    // been read.
    if (tile.version == 6 && (tile.flags & kMBTFlagAuxFeatures)) {
      EXPECT_TRUE(LoadAuxFeatures(context.data.get(), aux));
    }
    return context.data;
  }

  MetadataSet* schema_ = nullptr;
  testsupport::TempDir dir_;
};

// Six rounds of one version-0 tile and eight version-6 tiles make 54 tiles. Both sides are turned
// into text dumps, so a mismatch shows what differs.
TEST_F(MBTRoundTripTest, RandomTilesOfBothVersionsAndEveryFlagComeBackWhole) {
  Generator generator(20240611, schema_);
  int objects = 0;
  for (int round = 0; round < 6; ++round) {
    for (int version : {0, 6}) {
      // Version 6 runs through the eight combinations of its three lowest flag bits, version 0
      // only through 0.
      for (uint32_t flags = 0; flags < (version == 6 ? 8u : 1u); ++flags) {
        mbt::Tile tile = generator.Tile(version, flags);
        for (const auto& section : tile.sections) objects += static_cast<int>(section.objects.size());
        SCOPED_TRACE("version " + std::to_string(version) + " flags " + std::to_string(flags) + " round " +
                     std::to_string(round));
        RefPtr<VectorMapData> data = WriteAndRead(tile, "t");
        ASSERT_TRUE(data);
        EXPECT_EQ(data->tile.zoom, tile.tile.zoom);
        EXPECT_EQ(data->tile.x, tile.tile.x);
        EXPECT_EQ(data->tile.y, tile.tile.y);
        EXPECT_EQ(DumpData(*data, SourceNames(tile)), DumpModel(tile, tile.tile));
      }
    }
  }
  // Guards against a generator that makes nearly empty tiles: 54 tiles with about 3 sections of
  // about 20 objects come to some 3200.
  EXPECT_GT(objects, 2000);
}

TEST_F(MBTRoundTripTest, SharedTagSetsShareTheirRecordsAndStyleClasses) {
  mbt::Tile tile;
  tile.tile = {14, 8710, 10400};
  mbt::Section pois;
  pois.kind = 0;
  pois.name = "roundtrip_shared";
  pois.styleClasses = 2;
  // The leading number is the style class and the position is the set number: sets 0 and 2 are in
  // class 1, set 1 is in class 0.
  pois.tagSets = {{1, {mbt::MakeTag(schema_, tiletest::kName, "A")}},
                  {0, {mbt::MakeTag(schema_, tiletest::kName, "B")}},
                  {1, {mbt::MakeTag(schema_, tiletest::kName, "C")}}};
  for (uint32_t set : {2u, 0u, 2u, 1u}) {
    mbt::Object obj;
    obj.tagSet = set;
    pois.objects.push_back(obj);
  }
  tile.sections.push_back(pois);
  RefPtr<VectorMapData> data = WriteAndRead(tile, "shared");
  ASSERT_TRUE(data);
  const map_obj_list_t* list = data->lists[find_ds("roundtrip_shared")->id];
  ASSERT_EQ(list->count, 4u);
  EXPECT_EQ(list->featureSetCount, 3u);
  EXPECT_EQ(list->symbolizerSetCount, 2u);
  // Objects 0 and 2 both name set 2, so they must have the same record and not two equal ones.
  EXPECT_EQ(list->objects[0]->features, list->objects[2]->features);
  EXPECT_STREQ(list->objects[0]->features->tags[0].value.str, "C");
  // Class 1 is described by the first set that names it: set 0 ("A"), not set 2.
  const symbolizer_set_t* cls = list->objects[0]->features->cache;
  EXPECT_EQ(cls, &list->symbolizerSets[1]);
  EXPECT_EQ(cls->representative, &list->featureSets[0]);
  EXPECT_EQ(cls->schema, schema_);
  EXPECT_EQ(list->objects[1]->features->cache, cls);
  // Object 3 uses set 1, the only one in class 0, so that set describes its class.
  EXPECT_EQ(list->objects[3]->features->cache->representative, &list->featureSets[1]);
  // Loading fills in the class but no symbolizers.
  EXPECT_EQ(cls->symbolizers[0], nullptr);
}

// Way a has no label point and gets one from its path. Way b brings its own, which wins over the
// middle of its longer second path.
TEST_F(MBTRoundTripTest, LabelPointsStandInForTheGeometryFileWhenAsked) {
  for (uint32_t flags : {0u, kMBTFlagAuxGeometry, kMBTFlagAuxGeometry | kMBTFlagWarpedBounds}) {
    SCOPED_TRACE(flags);
    mbt::Tile tile;
    tile.flags = flags;
    tile.tile = {12, 2150, 1400};
    mbt::Section ways;
    ways.kind = 1;
    ways.name = "roundtrip_labels";
    ways.shift = 3;
    mbt::Object a;
    a.outer = {{{100, 200}, {300, 400}, {500, 600}}};
    mbt::Object b;
    b.outer = {{{10, 20}, {30, 40}}, {{50, 60}, {70, 80}, {90, 100}, {110, 120}}};
    b.labelPoint = Vec2Ci{7, 9};
    ways.objects = {a, b};
    mbt::ShareTagSets(&ways);
    tile.sections.push_back(ways);
    const std::string path = dir_.file("labels.mbt");
    ASSERT_TRUE(mbt::WriteTileFiles(tile, path, ""));
    // Not even looked at.
    std::filesystem::remove(dir_.file("labels.mgt.gz"));

    MBTLoadContext context;
    context.path = path;
    context.metadata = schema_;
    context.tile = tile.tile;
    context.labelPointsOnly = true;
    ASSERT_TRUE(ReadMBTFile(context));
    // Without the geometry flag the points are in the tile itself. The reader then clears the
    // option and returns the full paths, and the removed file does not matter.
    if (!(flags & kMBTFlagAuxGeometry)) {
      EXPECT_FALSE(context.labelPointsOnly);
      EXPECT_EQ(DumpData(*context.data, SourceNames(tile)), DumpModel(tile, tile.tile));
      continue;
    }
    EXPECT_TRUE(context.labelPointsOnly);
    const map_obj_list_t* list = context.data->lists[find_ds("roundtrip_labels")->id];
    auto* first = static_cast<way_t*>(list->objects[0]);
    auto* second = static_cast<way_t*>(list->objects[1]);
    ASSERT_FALSE(WayHasPathLists(first));
    ASSERT_EQ(first->path.count, 1u);
    EXPECT_EQ(first->path.points[0], (Vec2Ci{300, 400}));  // the middle of the longest path
    ASSERT_FALSE(WayHasPathLists(second));
    ASSERT_EQ(second->path.count, 1u);
    EXPECT_EQ(second->path.points[0], (Vec2Ci{7, 9}));
    // The bounds shrink to the label point, with both corners the same, and no longer cover the
    // paths.
    EXPECT_EQ(second->bounds, PackTileBounds(tile.tile, Bounds2Ci{{{7, 9}, {7, 9}}}));

    // Without the option the missing geometry file fails the tile.
    context.labelPointsOnly = false;
    // The context still holds the tile of the successful read, so this also checks that a failed
    // read clears it.
    EXPECT_FALSE(ReadMBTFile(context));
    EXPECT_FALSE(context.data);
  }
}

}  // namespace
