// The tile reader on hand-made tiles: the layouts the format allows, and damaged files,
// which must give null without reading past their buffers or asking for huge blocks.
#include "data/MBTReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>

#include "data/Director.h"
#include "tests/data/TileTestSupport.h"
#include "tests/support/TempDir.h"
#include "tools/mbt_writer/MBTWriter.h"

namespace {

using testsupport::WriteFile;
using tiletest::DumpData;
using tiletest::DumpModel;
using tiletest::SourceNames;

// The bytes of a literal, NULs included.
template <size_t N>
std::string B(const char (&text)[N]) {
  // N counts the terminating NUL that the compiler adds, so one byte is dropped; NULs written
  // inside the literal stay.
  return std::string(text, N - 1);
}

// Sixteen bytes: the magic with its NUL, the version at byte 4 (zero here) and eight reserved zero
// bytes. Tests patch single positions of it, such as [4] for the version.
std::string Header0() { return std::string("MBT\0", 4) + std::string(4, '\0') + std::string(8, '\0'); }

std::string U32(uint32_t v) {
  std::string s;
  // Lowest byte first, whatever the host's byte order: 77 becomes 4D 00 00 00.
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

class MBTReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    director_init();
    schema_ = tiletest::Schema();
  }

  // Encodes the tile into the folder (tile, geometry and aux files) and returns the
  // main file's bytes.
  std::string Write(const mbt::Tile& tile, const std::string& name = "t.mbt") {
    // The aux file is t.mat.gz whatever the tile is called, so a later Write in the same test
    // replaces it.
    EXPECT_TRUE(mbt::WriteTileFiles(tile, dir_.file(name), dir_.file("t.mat.gz")));
    mbt::EncodedTile encoded;
    EXPECT_TRUE(mbt::EncodeTile(tile, &encoded));
    return encoded.main;
  }

  // The default tile is the one that TileOf and SmallTile put into their headers.
  RefPtr<VectorMapData> Load(const std::string& name = "t.mbt", tile_descriptor_t tile = {14, 1, 2}) {
    return LoadMBTTile(dir_.file(name), schema_, tile);
  }

  // The bytes go to raw.mbt, so a tile flagged for aux geometry also needs a raw.mgt.gz beside it,
  // which the test has to supply.
  RefPtr<VectorMapData> LoadBytes(const std::string& bytes) {
    WriteFile(dir_.file("raw.mbt"), bytes);
    return Load("raw.mbt");
  }

  // A tile of the sections for the tile the tests ask for.
  static mbt::Tile TileOf(std::vector<mbt::Section> sections, int version = 6, uint32_t flags = 0) {
    mbt::Tile tile;
    tile.version = version;
    tile.flags = flags;
    tile.tile = {14, 1, 2};
    tile.sections = std::move(sections);
    return tile;
  }

  // Point i lies at (10i, 20i), so the objects can be told apart. They have no tags yet; a test
  // that adds some must call ShareTagSets again, because the objects refer to the section's tag
  // sets by index.
  static mbt::Section Pois(const std::string& name, int count) {
    mbt::Section section;
    section.kind = 0;
    section.name = name;
    for (int i = 0; i < count; ++i) {
      mbt::Object obj;
      obj.point = {static_cast<unsigned>(10 * i), static_cast<unsigned>(20 * i)};
      section.objects.push_back(obj);
    }
    mbt::ShareTagSets(&section);
    return section;
  }

  // One relation holding the given members. A member is a role, a section number counted from 1 in
  // file order, and an index into that section's objects; section 0 means no member.
  static mbt::Section Relation(const std::string& name, std::vector<mbt::Member> members) {
    mbt::Section section;
    section.kind = 2;
    section.name = name;
    mbt::Object rel;
    rel.members = std::move(members);
    section.objects.push_back(rel);
    mbt::ShareTagSets(&section);
    return section;
  }

  // Every tag type, shared tag sets, both layouts of ways, relations with members, aux
  // values, all flags: small enough to cut at every byte.
  mbt::Tile SmallTile(int version) {
    mbt::Tile tile;
    tile.version = version;
    // Version 0 has no flags word, so only version 6 gets flags. With the aux geometry flag set,
    // loading also depends on the geometry file.
    tile.flags = version == 6 ? kMBTFlagWarpedBounds | kMBTFlagAuxGeometry | kMBTFlagAuxFeatures : 0;
    tile.tile = {14, 1, 2};
    mbt::Section pois = Pois("reader_small_poi", 2);
    pois.objects[0].tags = {mbt::MakeTag(schema_, tiletest::kName, "Café"),
                            mbt::MakeTag(schema_, tiletest::kHighway, "primary"),
                            mbt::MakeTag(schema_, tiletest::kArticle, "A long text")};
    pois.objects[1].tags = {mbt::MakeTag(schema_, tiletest::kLevel, "-3")};
    mbt::ShareTagSets(&pois);
    mbt::Section ways;
    ways.kind = 1;
    ways.name = "reader_small_way";
    ways.shift = 2;
    mbt::Object line;
    line.outer = {{{100, 100}, {140, 90}}};
    line.tags = {mbt::MakeTag(schema_, tiletest::kName, "Rue")};
    mbt::Object area;
    // Two outer paths and a hole force the path-list layout, while the line above has a single
    // path.
    area.outer = {{{0, 0}, {400, 0}, {400, 400}}, {{800, 800}, {900, 800}, {900, 900}}};
    area.inner = {{{100, 100}, {200, 100}, {200, 200}}};
    ways.objects = {line, area};
    mbt::ShareTagSets(&ways);
    // Section 1 holds the points, 2 the ways and 3 this relation itself. {0, 0, 0} is the empty
    // entry that the reader drops.
    mbt::Section rels = Relation("reader_small_rel", {{1, 1, 1}, {0, 0, 0}, {2, 2, 1}, {3, 3, 0}});
    tile.sections = {pois, ways, rels};
    return tile;
  }

  MetadataSet* schema_ = nullptr;
  testsupport::TempDir dir_;
};

TEST_F(MBTReaderTest, SixteenBytesAreNotATileButAHeaderWithoutSectionsIs) {
  EXPECT_FALSE(LoadBytes(Header0()));
  // Nine more bytes make the smallest whole tile: x, y and a zoom byte. Load asks for 14/1/2, yet
  // the result carries the file's own 9/77/-5, with y read as signed.
  RefPtr<VectorMapData> empty = LoadBytes(Header0() + U32(77) + U32(static_cast<uint32_t>(-5)) + '\x09');
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->tile.zoom, 9u);
  EXPECT_EQ(empty->tile.x, 77);
  EXPECT_EQ(empty->tile.y, -5);
  EXPECT_EQ(empty->mode, kObjectListBulk);
  for (map_obj_list_t* list : empty->lists) EXPECT_EQ(list, nullptr);
}

TEST_F(MBTReaderTest, OnlyMbtFilesAreRead) {
  mbt::Tile tile;
  tile.tile = {3, 1, 1};
  for (const char* name : {"a.mbt", "b.MBT", "c.mbt.gz", "d.Mbt.gz"}) {
    // The suffix is matched without regard to case. The tile is 3/1/1 while Load asks for 14/1/2,
    // so a mismatch there does not fail the file.
    Write(tile, name);
    EXPECT_TRUE(Load(name)) << name;
  }
  for (const char* name : {"e", "f.mbtx", "g.gz", "h.mgt"}) {
    // These files hold a well-formed tile, so the name alone is what gets them refused.
    WriteFile(dir_.file(name), Header0() + U32(1) + U32(1) + '\x03');
    EXPECT_FALSE(Load(name)) << name;
  }
  EXPECT_FALSE(Load("missing.mbt"));
}

TEST_F(MBTReaderTest, HeaderMustBeExact) {
  const std::string body = U32(0) + U32(0) + '\x00';
  std::string wrongMagic = Header0() + body;
  wrongMagic[2] = 'X';
  std::string version3 = Header0() + body;
  version3[4] = 3;
  std::string reserved = Header0() + body;
  reserved[15] = 1;
  std::string zoom32 = Header0() + U32(0) + U32(0) + '\x20';
  // Each string differs from a loadable file in one byte. Zoom 32 is one past the limit; 31,
  // checked next, still loads.
  for (const std::string& bytes : {wrongMagic, version3, reserved, zoom32}) EXPECT_FALSE(LoadBytes(bytes));
  EXPECT_TRUE(LoadBytes(Header0() + U32(0) + U32(0) + '\x1f'));
  // Version 6 needs its flags word.
  std::string v6 = Header0();
  v6[4] = 6;
  // The first four bytes of the body are taken as the flags, which leaves five of the nine that x,
  // y and zoom need.
  EXPECT_FALSE(LoadBytes(v6 + body));
  EXPECT_TRUE(LoadBytes(v6 + U32(0) + body));
}

TEST_F(MBTReaderTest, AuxGeometryIsFoundFromTheTilePath) {
  std::string out;
  EXPECT_TRUE(MBTAuxGeometryPath("d/12_1_2.mbt", &out));
  EXPECT_EQ(out, "d/12_1_2.mgt.gz");
  EXPECT_TRUE(MBTAuxGeometryPath("d/12_1_2.mbt.gz", &out));
  EXPECT_EQ(out, "d/12_1_2.mgt.gz");
  // The dot in the folder name must not be taken for the start of the suffix, and an upper-case
  // suffix is replaced as well.
  EXPECT_TRUE(MBTAuxGeometryPath("d.x/t.MBT.gz", &out));
  EXPECT_EQ(out, "d.x/t.mgt.gz");
  EXPECT_FALSE(MBTAuxGeometryPath("d/12_1_2.gz", &out));

  mbt::Tile tile = SmallTile(6);
  Write(tile, "12_1_2.mbt.gz");
  // Hiding the geometry file must fail the tile instead of giving ways without points; putting it
  // back under its old name makes the same tile load again.
  std::filesystem::rename(dir_.file("12_1_2.mgt.gz"), dir_.file("kept.mgt.gz"));
  EXPECT_FALSE(Load("12_1_2.mbt.gz"));
  std::filesystem::rename(dir_.file("kept.mgt.gz"), dir_.file("12_1_2.mgt.gz"));
  EXPECT_TRUE(Load("12_1_2.mbt.gz"));
}

TEST_F(MBTReaderTest, SinglePathAndPathListLayouts) {
  mbt::Tile tile;
  tile.tile = {14, 1, 2};
  mbt::Section ways;
  ways.kind = 1;
  ways.name = "reader_layouts";
  mbt::Object zero, oneNoInner, twoAndOne;
  zero.outer = {{{1, 2}, {3, 4}}};
  // Writes an outer count of 0, which the format also allows for a single path; the next way
  // spells the same layout with a count of 1.
  zero.zeroOuterCount = true;
  oneNoInner.outer = {{{5, 6}}};
  twoAndOne.outer = {{{7, 8}}, {{9, 10}, {11, 12}}};
  twoAndOne.inner = {{{13, 14}}};
  ways.objects = {zero, oneNoInner, twoAndOne};
  mbt::ShareTagSets(&ways);
  tile.sections = {ways};
  for (int version : {0, 6}) {
    tile.version = version;
    Write(tile);
    RefPtr<VectorMapData> data = Load();
    ASSERT_TRUE(data);
    const map_obj_list_t* list = data->lists[find_ds("reader_layouts")->id];
    auto* a = static_cast<way_t*>(list->objects[0]);
    auto* b = static_cast<way_t*>(list->objects[1]);
    auto* c = static_cast<way_t*>(list->objects[2]);
    // Both spellings of a single path end up in layout 0, with the points held directly in the
    // way's path.
    EXPECT_EQ(a->layout, 0u);
    EXPECT_EQ(a->path.count, 2u);
    EXPECT_EQ(b->layout, 0u);
    EXPECT_EQ(b->path.count, 1u);
    ASSERT_TRUE(WayHasPathLists(c));
    EXPECT_EQ(WayOuterPathCount(c), 2u);
    EXPECT_EQ(WayInnerPathCount(c), 1u);
    EXPECT_EQ(WayOuterPaths(c)[1].points[1], (Vec2Ci{11, 12}));
    EXPECT_EQ(WayInnerPaths(c)[0].points[0], (Vec2Ci{13, 14}));
    // Only the outer paths count towards the bounds: they span (7, 8) to (11, 12), and the hole's
    // point (13, 14) lies outside that.
    EXPECT_EQ(c->bounds, PackTileBounds({14, 1, 2}, Bounds2Ci{{{7, 8}, {11, 12}}}));
    // This is the only way of the list that needs path lists, so the list's shared block begins
    // with its outer paths.
    EXPECT_EQ(list->pathBlock, WayOuterPaths(c));
  }
  // Two outer paths and no hole: path lists whose layout word is 1.
  mbt::Object twoOuter;
  twoOuter.outer = {{{1, 1}}, {{2, 2}}};
  tile.sections[0].objects = {twoOuter};
  Write(tile);
  RefPtr<VectorMapData> data = Load();
  ASSERT_TRUE(data);
  EXPECT_EQ(static_cast<way_t*>(data->lists[find_ds("reader_layouts")->id]->objects[0])->layout, 1u);
}

TEST_F(MBTReaderTest, ShiftPutsPointsInTheMiddleOfTheirSteps) {
  mbt::Tile tile;
  tile.tile = {14, 1, 2};
  mbt::Section ways;
  ways.kind = 1;
  ways.name = "reader_shift";
  ways.shift = 4 | 0x20;  // only the low five bits count
  mbt::Object way;
  // With a shift of 4 a step is 16 wide and its middle lies at 8: 56 = 3 * 16 + 8, 88 = 5 * 16 + 8
  // and 40 = 2 * 16 + 8. These points therefore survive the round trip exactly.
  way.outer = {{{56, 88}, {40, 88}}};
  ways.objects = {way};
  mbt::ShareTagSets(&ways);
  tile.sections = {ways};
  std::string bytes = Write(tile);
  // Stored as (3, 5) and the delta (-1, 0).
  EXPECT_NE(bytes.find(U32(3) + U32(5) + '\x01' + '\x00'), std::string::npos);
  RefPtr<VectorMapData> data = Load();
  ASSERT_TRUE(data);
  auto* read = static_cast<way_t*>(data->lists[find_ds("reader_shift")->id]->objects[0]);
  ASSERT_EQ(read->path.count, 2u);
  EXPECT_EQ(read->path.points[0], (Vec2Ci{56, 88}));
  EXPECT_EQ(read->path.points[1], (Vec2Ci{40, 88}));
}

TEST_F(MBTReaderTest, MembersResolveAcrossSectionsAndEmptyEntriesAreDropped) {
  for (int version : {0, 6}) {
    mbt::Tile tile = SmallTile(version);
    Write(tile);
    RefPtr<VectorMapData> data = Load();
    ASSERT_TRUE(data) << version;
    // Has to come before the dump, which compares against the model with its article text.
    ASSERT_TRUE(LoadAuxFeatures(data.get(), dir_.file("t.mat.gz")));
    EXPECT_EQ(DumpData(*data, SourceNames(tile)), DumpModel(tile, {14, 1, 2}));
    auto* rel = static_cast<rel_t*>(data->lists[find_ds("reader_small_rel")->id]->objects[0]);
    ASSERT_EQ(rel->count, 3u);                  // of four entries, one names section 0
    // The kept entries stay in file order, so this is {3, 3, 0}: role 3, section 3, object 0.
    const rel_member_t self = rel->members[2];  // packed: read by copy
    EXPECT_EQ(self.obj, rel);                   // a relation may name itself
    EXPECT_EQ(self.role, 3);
  }
}

TEST_F(MBTReaderTest, VersionZeroSortsTagsAndVersionSixKeepsTheirOrder) {
  mbt::Section pois = Pois("reader_order", 1);
  // Written with the name first. Version 0 must return the highway tag first and version 6 the
  // name, so code that reads a set cannot count on sorted keys in both versions.
  pois.objects[0].tags = {mbt::MakeTag(schema_, tiletest::kName, "n"),
                          mbt::MakeTag(schema_, tiletest::kHighway, "primary")};
  mbt::ShareTagSets(&pois);
  mbt::Tile tile = TileOf({pois});
  for (int version : {0, 6}) {
    tile.version = version;
    Write(tile);
    RefPtr<VectorMapData> data = Load();
    ASSERT_TRUE(data);
    const feature_set_t* set = data->lists[find_ds("reader_order")->id]->objects[0]->features;
    EXPECT_EQ(set->tags[0].key, version == 0 ? tiletest::kHighway : tiletest::kName);
  }
}

// Damaged files: null, and nothing read beyond the buffer (ASan watches).

TEST_F(MBTReaderTest, TruncatedAtEveryByteGivesNull) {
  for (int version : {0, 6}) {
    mbt::Tile tile = SmallTile(version);
    std::string bytes = Write(tile);
    ASSERT_TRUE(Load()) << version;
    // The cut files are loaded as raw.mbt, so the geometry must lie beside them under that name;
    // otherwise even the cuts at a section boundary would fail. It stays the whole tile's
    // geometry, also for prefixes that lack the ways.
    if (version == 6) std::filesystem::copy_file(dir_.file("t.mgt.gz"), dir_.file("raw.mgt.gz"));
    // A file cut right after a section is a whole tile of fewer sections: the format
    // has no section count to tell them apart.
    std::set<size_t> boundaries;
    mbt::Tile prefix = tile;
    // Encodes the tile with its first 0, 1 and 2 sections to learn where each prefix ends. The
    // full size is not needed, because the cuts below stop one byte short of it.
    for (size_t kept = 0; kept < tile.sections.size(); ++kept) {
      prefix.sections.assign(tile.sections.begin(), tile.sections.begin() + static_cast<long>(kept));
      mbt::EncodedTile encoded;
      ASSERT_TRUE(mbt::EncodeTile(prefix, &encoded));
      boundaries.insert(encoded.main.size());
    }
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      // Checks both directions: a cut at a boundary must load and a cut anywhere else must not.
      EXPECT_EQ(static_cast<bool>(LoadBytes(bytes.substr(0, cut))), boundaries.count(cut) == 1)
          << "version " << version << " cut at " << cut;
    }
  }
}

TEST_F(MBTReaderTest, TruncatedGeometryFileAtEveryByteGivesNull) {
  mbt::EncodedTile encoded;
  ASSERT_TRUE(mbt::EncodeTile(SmallTile(6), &encoded));
  // The main file stays whole throughout, so a null can only come from the shortened geometry.
  WriteFile(dir_.file("g.mbt"), encoded.main);
  for (size_t cut = 0; cut < encoded.geometry.size(); ++cut) {
    ASSERT_TRUE(mbt::WriteBytes(dir_.file("g.mgt.gz"), encoded.geometry.substr(0, cut)));
    EXPECT_FALSE(Load("g.mbt")) << "cut at " << cut;
  }
  // Control: with all the geometry bytes the same main file loads, so the failures above were due
  // to the cuts.
  ASSERT_TRUE(mbt::WriteBytes(dir_.file("g.mgt.gz"), encoded.geometry));
  EXPECT_TRUE(Load("g.mbt"));
}

TEST_F(MBTReaderTest, BytesAfterTheLastSectionFailTheFile) {
  std::string bytes = Write(SmallTile(6));
  EXPECT_FALSE(LoadBytes(bytes + '\0'));
  EXPECT_FALSE(LoadBytes(bytes + std::string(4, '\0')));
}

TEST_F(MBTReaderTest, DuplicateSectionFailsTheFile) {
  mbt::Tile tile = TileOf({Pois("reader_dup", 1), Pois("reader_dup", 2)});
  Write(tile);
  EXPECT_FALSE(Load());
  // Only the name changes, which shows that it was the repeated name and not the two point
  // sections that failed the file.
  tile.sections[1].name = "reader_dup2";
  Write(tile);
  EXPECT_TRUE(Load());
}

// Damaged tiles once registered their section names before they were read: 200 of them
// filled the director's table.
TEST_F(MBTReaderTest, DamagedTilesRegisterNoNames) {
  // Other tests may have registered names in this process, so the count is compared with its value
  // at the start and not with a fixed number.
  const unsigned before = ds_count();
  for (int i = 0; i < 200; ++i) {
    const std::string name = "reader_damaged_" + std::to_string(i);
    mbt::Tile tile = TileOf({Pois("reader_damaged_known", 1), Pois(name, 2), Relation("reader_damaged_rel", {})});
    tile.sections[2].objects[0].members = {{1, 2, 1}, {0, 1, 0}};
    std::string bytes = Write(tile);
    // Only the very last byte is missing, so the reader has gone through the two point sections
    // before it finds the damage. That is the point at which names registered too early would be
    // left behind.
    ASSERT_FALSE(LoadBytes(bytes.substr(0, bytes.size() - 1))) << i;
    EXPECT_EQ(find_ds(name), nullptr) << i;
    // Registers one of the three names after the first round, so the remaining rounds mix a known
    // source with two unknown ones. This is the one extra entry expected after the loop.
    if (i == 0) {
      ASSERT_TRUE(find_or_register_ds("reader_damaged_known", 0));
    }
  }
  EXPECT_EQ(ds_count(), before + 1);
  // A whole tile registers what it brings, and its members find the sections moved to
  // their registered ids.
  mbt::Tile tile = TileOf({Pois("reader_damaged_known", 1), Pois("reader_damaged_new", 2),
                           Relation("reader_damaged_rel", {{1, 2, 1}, {0, 1, 0}})});
  Write(tile);
  RefPtr<VectorMapData> data = Load();
  ASSERT_TRUE(data);
  ASSERT_TRUE(find_ds("reader_damaged_new"));
  // Compares the whole tile with its model, members included: they are written with file section
  // numbers and must still point at the right objects once the lists sit under their registered
  // ids.
  EXPECT_EQ(DumpData(*data, SourceNames(tile)), DumpModel(tile, {14, 1, 2}));
  const map_obj_list_t* pois = data->lists[find_ds("reader_damaged_new")->id];
  // The id is stored in the list as well as in its tag sets, and both must hold the registered
  // one.
  EXPECT_EQ(pois->ds, find_ds("reader_damaged_new")->id);
  EXPECT_EQ(pois->objects[0]->features->ds, find_ds("reader_damaged_new")->id);
  auto* rel = static_cast<rel_t*>(data->lists[find_ds("reader_damaged_rel")->id]->objects[0]);
  ASSERT_EQ(rel->count, 2u);
  const rel_member_t second = rel->members[0];
  // The first member is {1, 2, 1}: object 1 of section 2, the section that was new to the
  // director.
  EXPECT_EQ(second.obj, pois->objects[1]);
}

TEST_F(MBTReaderTest, SourceKnownWithAnotherKindFailsTheFile) {
  // Kind 1 means ways, while the tile below brings points under the same name.
  ASSERT_TRUE(find_or_register_ds("reader_taken_by_ways", 1));
  mbt::Tile tile = TileOf({Pois("reader_taken_by_ways", 1)});
  Write(tile);
  EXPECT_FALSE(Load());
}

TEST_F(MBTReaderTest, BadMemberReferencesFailTheFile) {
  struct Case {
    const char* what;
    mbt::Member member;
    bool loads;
  };
  const Case cases[] = {
      {"index within the list", {0, 1, 2}, true},
      {"index past the list", {0, 1, 3}, false},
      {"index past 24 bits wraps", {0, 1, (1u << 24) + 1}, true},
      {"own section", {0, 2, 0}, true},
      // Regression: a section not read yet used to stand for source 0 and bind the member
      // to whatever point of interest sat at that index.
      {"section not read yet", {0, 3, 0}, false},
      {"section never read", {0, 200, 0}, false},
  };
  for (const Case& c : cases) {
    // The points are section 1, the relation is section 2 and the later points are section 3. With
    // three points the last valid index is 2; (1 << 24) + 1 keeps only its low 24 bits and so
    // becomes 1.
    mbt::Tile tile = TileOf(
        {Pois("reader_members_poi", 3), Relation("reader_members_rel", {c.member}), Pois("reader_members_later", 1)});
    Write(tile);
    EXPECT_EQ(static_cast<bool>(Load()), c.loads) << c.what;
  }
}

TEST_F(MBTReaderTest, TagCountsAboveTheSetsEightBitsFailTheFile) {
  for (int version : {0, 6}) {
    // 255 is the largest count that eight bits hold; 256 would wrap to 0 and lose every tag.
    for (int count : {255, 256}) {
      mbt::Section pois = Pois("reader_many_tags", 1);
      // The same key and value over and over: repeated tags in a set are accepted, so the count
      // alone decides the outcome.
      for (int i = 0; i < count; ++i) pois.objects[0].tags.push_back(mbt::MakeTag(schema_, tiletest::kLevel, "1"));
      mbt::ShareTagSets(&pois);
      mbt::Tile tile = TileOf({pois}, version);
      Write(tile);
      RefPtr<VectorMapData> data = Load();
      ASSERT_EQ(static_cast<bool>(data), count == 255) << version << " " << count;
      if (data) {
        EXPECT_EQ(data->lists[find_ds("reader_many_tags")->id]->objects[0]->features->count, 255);
      }
    }
  }
}

TEST_F(MBTReaderTest, StringTagWithoutAStringFailsTheFile) {
  for (int version : {0, 6}) {
    mbt::Section pois = Pois("reader_no_string", 2);
    pois.objects[0].tags = {mbt::MakeTag(schema_, tiletest::kName, "only one")};
    // A name key written as a number: the reader wants a second string and finds none.
    mbt::Tag wrong;
    wrong.key = tiletest::kName;
    wrong.form = mbt::ValueForm::kNumber;
    pois.objects[1].tags = {wrong};
    mbt::ShareTagSets(&pois);
    mbt::Tile tile = TileOf({pois}, version);
    Write(tile);
    EXPECT_FALSE(Load()) << version;
    // No string block at all.
    tile.sections[0].objects[0].tags.clear();
    mbt::ShareTagSets(&tile.sections[0]);
    Write(tile);
    EXPECT_FALSE(Load()) << version;
  }
}

TEST_F(MBTReaderTest, VersionSixIndicesAndAuxValuesMustFitTheirCounts) {
  // Loads a tile with two tag sets, one holding the article and one empty, so the valid set
  // indices are 0 and 1. The change is made after ShareTagSets, which would otherwise rebuild the
  // sets, and the writer then encodes the damaged values as they are.
  auto tileWith = [&](auto change) {
    mbt::Section pois = Pois("reader_v6_counts", 2);
    pois.objects[0].tags = {mbt::MakeTag(schema_, tiletest::kArticle, "text")};
    mbt::ShareTagSets(&pois);
    mbt::Tile tile = TileOf({pois}, 6, kMBTFlagAuxFeatures);
    change(&tile);
    Write(tile);
    return static_cast<bool>(Load());
  };
  // Control: the unchanged tile loads, so each failure below comes from its own change.
  EXPECT_TRUE(tileWith([](mbt::Tile*) {}));
  EXPECT_FALSE(tileWith([](mbt::Tile* t) { t->sections[0].tagSets[0].styleClass = 2; }));
  EXPECT_FALSE(tileWith([](mbt::Tile* t) { t->sections[0].objects[1].tagSet = 2; }));
  EXPECT_FALSE(tileWith([](mbt::Tile* t) { t->flags = 0; }));  // an aux value without aux features
  // More style classes than tag sets can only be a damaged count.
  EXPECT_FALSE(tileWith([](mbt::Tile* t) { t->sections[0].styleClasses = 3; }));
}

// Tag-set indices are varints: a writer may spell a small one long, and a byte past the
// set count is damage whether or not it starts a long varint.
TEST_F(MBTReaderTest, VersionSixIndicesMayBeSpelledLong) {
  // Builds a version 6 tile by hand, since the test needs control over how each index is spelled.
  // The flags are 0, so three counts follow the string block; an aux count comes only with aux
  // features.
  auto tileWithIndices = [](const std::string& indices) {
    std::string bytes = std::string("MBT\0", 4) + U32(6) + std::string(8, '\0') + U32(0);
    bytes += U32(1) + U32(2) + '\x0e';                    // tile 14/1/2
    bytes += U32(0) + U32(3) + B("reader_long_index\0");  // three points
    bytes += U32(0);                                      // no strings
    bytes += U32(1) + U32(2) + U32(0);                    // one style class, two empty sets
    bytes += B("\0\0\0\0") + indices;
    // The coordinates run from 100 to 105, giving the points (100, 101), (102, 103) and (104,
    // 105).
    for (uint32_t i = 0; i < 6; ++i) bytes += U32(100 + i);
    return bytes;
  };
  auto setsOf = [](const RefPtr<VectorMapData>& data) {
    std::vector<long> sets;
    const map_obj_list_t* list = data->lists[find_ds("reader_long_index")->id];
    // The distance of an object's set from the start of the list's sets gives back the index that
    // was read.
    for (uint32_t i = 0; i < list->count; ++i) sets.push_back(list->objects[i]->features - list->featureSets);
    return sets;
  };
  RefPtr<VectorMapData> plain = LoadBytes(tileWithIndices(B("\1\1\0")));
  ASSERT_TRUE(plain);
  EXPECT_EQ(setsOf(plain), (std::vector<long>{1, 1, 0}));
  // All of these spell 1, 1, 0: 81 00 and 81 80 00 are both 1, and 80 00 is 0, because
  // continuation bytes may add only zero bits.
  for (const std::string& indices : {B("\1\x81\0\0"), B("\x81\0\x81\x80\0\x80\0")}) {
    RefPtr<VectorMapData> data = LoadBytes(tileWithIndices(indices));
    ASSERT_TRUE(data) << testing::PrintToString(indices);
    EXPECT_EQ(setsOf(data), (std::vector<long>{1, 1, 0})) << testing::PrintToString(indices);
    // The last point comes out right only if the reader consumed exactly the bytes of the longer
    // indices before it started on the coordinates.
    EXPECT_EQ(static_cast<poi_t*>(data->lists[find_ds("reader_long_index")->id]->objects[2])->pt, (Vec2Ci{104, 105}));
  }
  // With two sets an index of 2 is already too large, short or long. The last string holds 80 82
  // 00, which is 256: its first byte carries no bits and its low eight bits are 0, so a check on a
  // truncated value would miss it.
  for (const std::string& indices : {B("\1\2\0"), B("\1\x82\0\0"), B("\1\x80\x82\0\0")}) {
    EXPECT_FALSE(LoadBytes(tileWithIndices(indices))) << testing::PrintToString(indices);
  }
}

TEST_F(MBTReaderTest, HugeCountsFailBeforeAnythingIsAllocated) {
  const uint32_t kHuge = 1u << 31;
  mbt::Tile tile = SmallTile(6);
  // Leaves out the geometry flag, as raw.mbt has no geometry file here and would fail for that
  // reason instead of for the damaged count.
  tile.flags = kMBTFlagAuxFeatures;
  std::string bytes = Write(tile);
  // The counts of the first (point) section after its string block: Y F T A.
  size_t name = bytes.find("reader_small_poi");
  ASSERT_NE(name, std::string::npos);
  // Skips the name and its NUL to reach the 32-bit size of the string block. The counts begin
  // right after that block, at strings + 4 + stringSize.
  size_t strings = name + std::strlen("reader_small_poi") + 1;
  uint32_t stringSize;
  std::memcpy(&stringSize, bytes.data() + strings, 4);
  size_t counts = strings + 4 + stringSize;
  for (size_t field = 0; field < 4; ++field) {
    std::string damaged = bytes;
    // Overwrites one 32-bit count at a time and leaves the others intact, so each must be checked
    // on its own.
    damaged.replace(counts + 4 * field, 4, U32(kHuge));
    EXPECT_FALSE(LoadBytes(damaged)) << "count " << field;
  }
  std::string objects = bytes;
  objects.replace(name - 4, 4, U32(kHuge));  // N sits before the name
  EXPECT_FALSE(LoadBytes(objects));
  std::string stringBlock = bytes;
  stringBlock.replace(strings, 4, U32(kHuge));
  EXPECT_FALSE(LoadBytes(stringBlock));

  // Version 0 varint counts, and a way's path counts beyond its 16-bit fields. After the
  // section's name and shift: N, T, P, C, the string block, then the way.
  const std::string huge = B("\x80\x80\x80\x80\x08");
  // The varint above has four bytes without payload and then 8 << 28, which is 2^31 again. This
  // head ends with the section's name, its NUL and a shift of 0.
  const std::string wayHead = Header0() + U32(1) + U32(2) + B("\x0e") + U32(1) + B("reader_huge_way\0\0");
  const std::string noStrings = U32(0);
  EXPECT_FALSE(LoadBytes(wayHead + huge + B("\0\0\0") + noStrings + B("\0\0")));
  EXPECT_FALSE(LoadBytes(wayHead + B("\x01") + huge + B("\0\0") + noStrings + B("\0\0")));
  EXPECT_FALSE(LoadBytes(wayHead + B("\x01\0") + huge + B("\0") + noStrings + B("\x02\0")));
  EXPECT_FALSE(LoadBytes(wayHead + B("\x01\0\0") + huge + noStrings + B("\0\0")));
  // Control: one way and zeros for the other counts load, so the four failures above come from the
  // huge value in each place.
  EXPECT_TRUE(LoadBytes(wayHead + B("\x01\0\0\0") + noStrings + B("\0\0")));
  // P = 65539 paths of no points; a way of 65538 outer paths and one inner does not fit
  // its counts, one of 65535 outer paths does.
  const std::string pathLists = wayHead + B("\x01\0\x83\x80\x04\0") + noStrings;
  // 82 80 04 is 2 + (4 << 14) = 65538 outer paths, then one inner, with a zero point count for
  // each of the 65539. The total matches P, so only the width of the way's counts can refuse it;
  // in 16 bits 65538 would turn into 2.
  EXPECT_FALSE(LoadBytes(pathLists + B("\x82\x80\x04\x01") + std::string(65539, '\0')));
  // FF FF 03 is 127 + (127 << 7) + (3 << 14) = 65535, the largest 16-bit count. It uses four paths
  // fewer than P announces, which is allowed.
  RefPtr<VectorMapData> widest = LoadBytes(pathLists + B("\xff\xff\x03\0") + std::string(65535, '\0'));
  ASSERT_TRUE(widest);
  auto* way = static_cast<way_t*>(widest->lists[find_ds("reader_huge_way")->id]->objects[0]);
  EXPECT_EQ(WayOuterPathCount(way), 65535u);
}

TEST_F(MBTReaderTest, AuxOffsetsAreCheckedAgainstTheAuxFile) {
  // The aux file is five bytes long: 0 + 5 fits and 1 + 5 does not. 0xffffffff + 2 would wrap to 1
  // in 32 bits, so the check must not rely on that sum. An empty range right at the end is valid.
  for (auto [offset, size, loads] : {std::tuple{0u, 5u, true}, std::tuple{1u, 5u, false},
                                     std::tuple{0xffffffffu, 2u, false}, std::tuple{5u, 0u, true}}) {
    mbt::Section pois = Pois("reader_aux", 1);
    mbt::Tag article = mbt::MakeTag(schema_, tiletest::kArticle, "");
    article.auxPosition = {offset, size};
    pois.objects[0].tags = {article};
    mbt::ShareTagSets(&pois);
    mbt::Tile tile = TileOf({pois}, 6, kMBTFlagAuxFeatures);
    Write(tile);
    // Must follow Write, which puts its own t.mat.gz into the folder.
    ASSERT_TRUE(mbt::WriteBytes(dir_.file("t.mat.gz"), "Hello"));
    RefPtr<VectorMapData> data = Load();
    // The tile itself loads even with a bad range, as ranges are checked only when the aux file is
    // read.
    ASSERT_TRUE(data);
    EXPECT_EQ(LoadAuxFeatures(data.get(), dir_.file("t.mat.gz")), loads) << offset << " " << size;
    const feature_aux_t* aux = data->lists[find_ds("reader_aux")->id]->auxRecords;
    // A failed load leaves nothing half done: neither the record's data nor the tile's aux block
    // is set.
    EXPECT_EQ(aux->data != nullptr, loads);
    EXPECT_EQ(data->auxFeatures != nullptr, loads);
    if (loads && size) {
      EXPECT_EQ(std::string(aux->data, size), "Hello");
    }
  }
}

TEST_F(MBTReaderTest, AuxFeaturesOfAViewLoadIntoItsSource) {
  mbt::Tile tile = SmallTile(6);
  Write(tile);
  RefPtr<VectorMapData> data = Load();
  ASSERT_TRUE(data);
  RefPtr<VectorMapData> view = VectorMapData::CreateFiltered(data.get(), nullptr, 0);
  ASSERT_TRUE(LoadAuxFeatures(view.get(), dir_.file("t.mat.gz")));
  // The view keeps no block of its own, but its tags reach the same aux records, so the text
  // loaded into the source can be read through the view.
  EXPECT_NE(data->auxFeatures, nullptr);
  EXPECT_EQ(view->auxFeatures, nullptr);
  const feature_t* tags = view->lists[find_ds("reader_small_poi")->id]->objects[0]->features->tags;
  const feature_aux_t* aux = nullptr;
  // The first point has three tags, and searching by key avoids relying on their order.
  for (int i = 0; i < 3; ++i) {
    if (tags[i].key == tiletest::kArticle) aux = tags[i].value.aux;
  }
  ASSERT_NE(aux, nullptr);
  EXPECT_STREQ(aux->data, "A long text");
  // Succeeds without needing the file, because the aux features were loaded through the view
  // above.
  EXPECT_TRUE(LoadAuxFeatures(data.get(), "no such file"));  // already there
  EXPECT_FALSE(LoadAuxFeatures(nullptr, dir_.file("t.mat.gz")));
}

}  // namespace
