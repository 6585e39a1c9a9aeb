// The fixture writers the dataset tests and the sample data folder use.
#include <gtest/gtest.h>

#include <string>

#include "app/datasets/MapDataset.h"
#include "tools/manifest_writer/ManifestWriter.h"
#include "tools/pmap_writer/PMapWriter.h"

namespace {

TEST(PMapWriter, ListingLines) {
  pmap::Entry entry;
  // A line holds a key, a size and any number of zoom/x/y tiles. Blanks at both ends and a tab
  // between tiles are accepted, and x may be negative.
  ASSERT_TRUE(pmap::ParseLine("  42 1000 12/2200/2650\t13/-1/5 ", &entry));
  EXPECT_EQ(entry.key, 42u);
  EXPECT_EQ(entry.size, 1000u);
  ASSERT_EQ(entry.tiles.size(), 2u);
  EXPECT_EQ(entry.tiles[1].zoom, 13u);
  EXPECT_EQ(entry.tiles[1].x, -1);
  EXPECT_EQ(entry.tiles[1].y, 5);
  // The entry still holds two tiles from the line before, so this also checks that parsing clears
  // them.
  ASSERT_TRUE(pmap::ParseLine("7 0", &entry));
  EXPECT_TRUE(entry.tiles.empty());
  // In turn: nothing, no size, a key that is no number, a tile with two parts, a y that is no
  // number, a zoom one past a byte's range, a negative key and a tile with four parts.
  for (const char* bad : {"", "7", "x 1", "7 1 12/1", "7 1 12/1/y", "7 1 256/0/0", "-1 1", "7 1 1/2/3/4"})
    EXPECT_FALSE(pmap::ParseLine(bad, &entry)) << bad;
}

TEST(PMapWriter, RecordsReadBack) {
  const std::string bytes = pmap::Encode({{1, {{3, 4, 5}}, 9}, {2, {}, 8}});
  // Eight bytes come on top of the records: 19 for the one with a tile and 10 for the one without,
  // so a tile costs 9.
  ASSERT_EQ(bytes.size(), 8u + 19 + 10);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_TRUE(IsTileMap(data, bytes.size()));
  std::optional<TileMapRecord> record = FindTileMapRecord(data, bytes.size(), 1);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->size, 9u);
  ASSERT_EQ(record->count, 1u);
  EXPECT_EQ(record->tile(0).zoom, 3u);
  EXPECT_EQ(record->tile(0).y, 5);
  EXPECT_EQ(FindTileMapRecord(data, bytes.size(), 2)->size, 8u);
}

TEST(ManifestWriter, CommandLineForms) {
  manifest::DatasetSpec dataset;
  ASSERT_TRUE(manifest::ParseDataset("ov_world:mcts:required:7:multi:overlay,x", &dataset));
  EXPECT_EQ(dataset.name, "ov_world");
  EXPECT_EQ(dataset.kind, "required");
  EXPECT_EQ(dataset.version, 7u);
  EXPECT_EQ(dataset.tags, (std::vector<std::string>{"overlay", "x"}));
  // An empty kind is allowed, and the entry written from it then has no kind key at all.
  ASSERT_TRUE(manifest::ParseDataset("w:info::3:en,de", &dataset));
  EXPECT_EQ(dataset.langs, (std::vector<std::string>{"en", "de"}));
  EXPECT_EQ(manifest::DatasetEntry(dataset).find("kind"), nullptr);
  // Five or six fields are accepted, so four and seven fail, as does a version that is no number.
  for (const char* bad : {"", "a:b:c:d", "a:b:c:x:en", "a:b:c:1:en:t:extra"})
    EXPECT_FALSE(manifest::ParseDataset(bad, &dataset)) << bad;
  manifest::PackageSpec package;
  ASSERT_TRUE(manifest::ParsePackage("osm:Dataset.OSM:required:a,b", &package));
  EXPECT_EQ(package.datasets, (std::vector<std::string>{"a", "b"}));
  // The refused text is parsed into the package that the plan below uses, so the values read
  // before must survive the failure.
  EXPECT_FALSE(manifest::ParsePackage("osm:Dataset.OSM", &package));
  manifest::Spec plan;
  plan.packages = {package};
  const ns::Value value = manifest::ManifestValue(plan);
  EXPECT_EQ(value["formatVersion"], ns::Value(1));
  EXPECT_EQ(value["packages"][0]["type"], ns::Value("required"));
}

}  // namespace
