/*
 * Checks a map dataset against real files: a small schema and a tile map that lists, for each
 * place key, its tiles and total size. Install builds the dataset from a manifest entry and writes
 * both files into the test's own data folder; the tests then look keys up, hold and release the
 * tile map, or overwrite it with damaged bytes. Lookups load the tile map and let it go again, so
 * replacing the file between two lookups is enough to test new content. A retain made by a test
 * needs its own release, even when it failed.
 */
#include "app/datasets/MapDataset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ns/FileManager.h"
#include "tests/app/datasets/DatasetsTestSupport.h"
#include "tests/support/TempDir.h"
#include "tools/pmap_writer/PMapWriter.h"

namespace {

using datasetstest::DataFolderTest;

// Each entry is a key, its tiles and a size. The set covers the edge cases: a negative x, a key
// without tiles, a second record for key 10 that must stay hidden behind the first, and a last
// record with several tiles.
const std::vector<pmap::Entry> kPlaces = {
    {10, {{12, 2200, 2650}, {13, -1, 5}}, 500},
    {20, {}, 77},
    {10, {{1, 0, 0}}, 999},
    {30, {{2, 1, 1}, {2, 1, 2}, {2, 2, 2}}, 30},
};

// Collects the tiles of a key as "zoom/x/y" and passes the enumeration's own result out through
// found. The block returns true to stop; it compares after adding a tile, so the size is at least
// 1 and the default stopAt of 0 never stops it.
std::vector<std::string> Tiles(MapDataset& dataset, uint32_t key, bool* found, size_t stopAt = 0) {
  std::vector<std::string> tiles;
  *found = dataset.enumerateTDsForKey(key, [&](tile_descriptor_t tile) {
    tiles.push_back(std::to_string(tile.zoom) + "/" + std::to_string(tile.x) + "/" + std::to_string(tile.y));
    return tiles.size() == stopAt;
  });
  return tiles;
}

// Starts each test with an empty data folder from the base fixture, so the same dataset name and
// version can be installed again without leftovers.
class MapDatasetTest : public DataFolderTest {
 protected:
  // Returns null when no MapDataset comes out of the entry, and callers assert on that, since a
  // fatal gtest assertion cannot be used in a function that returns a value. An empty kind leaves
  // the field out of the entry, which gives an optional dataset.
  std::shared_ptr<MapDataset> Install(const std::string& kind = "required", const std::string& name = "m") {
    ns::Value::Dictionary entry{
        {"name", name}, {"type", "mcts"}, {"version", 7}, {"langs", ns::Value(ns::Value::Array{"multi"})}};
    if (!kind.empty()) entry["kind"] = kind;
    auto dataset = std::dynamic_pointer_cast<MapDataset>(Dataset::datasetWithInfo(ns::Value(entry)));
    if (!dataset) return nullptr;
    dataset->registeredOnManifest(nullptr);
    dataset->setDisabled(false);
    std::vector<std::string> fragments;
    dataset->baseFileFragments(fragments);
    const std::string base = "/" + name + "/7/multi/" + name;
    EXPECT_EQ(fragments, (std::vector<std::string>{base + ".mcts", base + ".pmap.gz"}));
    // Registered and enabled is not yet installed: the base files must exist first.
    EXPECT_FALSE(dataset->isDataInstalled());
    testsupport::WriteFile(Dataset::localPathWithFragment(fragments[0]), "4 mbt .mbt mbt_aux .mat.gz\n0 0 0 1\n");
    EXPECT_TRUE(pmap::Write(Dataset::localPathWithFragment(fragments[1]), kPlaces));
    EXPECT_TRUE(dataset->baseFilesInstalled());
    return dataset;
  }
};

TEST_F(MapDatasetTest, AnswersForPresentAndMissingPlaces) {
  std::shared_ptr<MapDataset> dataset = Install();
  ASSERT_NE(dataset, nullptr);
  EXPECT_TRUE(dataset->isDataInstalled());
  EXPECT_EQ(dataset->localPMap(), DataManager::dataFolder() + "/m/7/multi/m.pmap.gz");
  EXPECT_EQ(dataset->localTileFolder(), DataManager::dataFolder() + "/m/7/multi/m");
  // Install writes only the schema and the tile map beside this folder, so the folder must come
  // from the dataset itself.
  EXPECT_TRUE(std::filesystem::is_directory(dataset->localTileFolder()));
  EXPECT_EQ(dataset->localTilePath("1_0_0.mbt"), dataset->localTileFolder() + "/1_0_0.mbt");

  // The first record of a key wins.
  EXPECT_EQ(dataset->tileSizeForKey(10), 500u);
  EXPECT_EQ(dataset->tileSizeForKey(20), 77u);
  EXPECT_EQ(dataset->tileSizeForKey(30), 30u);
  EXPECT_EQ(dataset->tileSizeForKey(99), 0u);
  bool found = false;
  EXPECT_EQ(Tiles(*dataset, 10, &found), (std::vector<std::string>{"12/2200/2650", "13/-1/5"}));
  EXPECT_TRUE(found);
  EXPECT_TRUE(Tiles(*dataset, 20, &found).empty());
  // A key with a record but no tiles still counts as found, unlike key 99, which has no record.
  EXPECT_TRUE(found);
  EXPECT_TRUE(Tiles(*dataset, 99, &found).empty());
  EXPECT_FALSE(found);
  // A block that stops on the second tile.
  EXPECT_EQ(Tiles(*dataset, 30, &found, 2).size(), 2u);
  EXPECT_FALSE(found);
  // Lookups hold the tile map only while they run.
  EXPECT_FALSE(dataset->isPMapLoaded());
}

TEST_F(MapDatasetTest, CountedHolding) {
  std::shared_ptr<MapDataset> dataset = Install();
  ASSERT_NE(dataset, nullptr);
  EXPECT_TRUE(dataset->retainPMap());
  EXPECT_TRUE(dataset->retainPMap());
  EXPECT_TRUE(dataset->retainPMap());
  dataset->releasePMap();
  dataset->releasePMap();
  // Three retains and two releases leave one holder, so the map must still be loaded.
  EXPECT_TRUE(dataset->isPMapLoaded());
  dataset->releasePMap();
  EXPECT_FALSE(dataset->isPMapLoaded());

  // A failed retain, matched by its release, leaves nobody holding: the next retain reads
  // the file again.
  ASSERT_TRUE(pmap::WriteBytes(dataset->localPMap(), pmap::Encode(kPlaces, 2)));
  EXPECT_FALSE(dataset->retainPMap());
  dataset->releasePMap();
  ASSERT_TRUE(pmap::Write(dataset->localPMap(), kPlaces));
  EXPECT_TRUE(dataset->retainPMap());
  dataset->releasePMap();
}

TEST_F(MapDatasetTest, DamagedOrForeignTileMapsAreNotLoaded) {
  std::shared_ptr<MapDataset> dataset = Install();
  ASSERT_NE(dataset, nullptr);
  std::string wrongMagic = pmap::Encode(kPlaces);
  wrongMagic.replace(0, 4, "PAMP");
  // Keeps a valid compressed file's bytes in memory; they are read inside the lambda because the
  // temporary folder goes when it returns.
  const std::string gzip = [&] {
    testsupport::TempDir dir;
    pmap::Write(dir.file("x.gz"), kPlaces);
    std::string bytes = *ns::FileManager::contentsAtPath(dir.file("x.gz"));
    return bytes;
  }();
  // The last two inputs are shorter than the 8-byte header: nothing at all, and the magic alone.
  for (const std::string& bytes : {wrongMagic, pmap::Encode(kPlaces, 2), std::string(), std::string("PMAP")}) {
    ASSERT_TRUE(pmap::WriteBytes(dataset->localPMap(), bytes));
    EXPECT_FALSE(dataset->retainPMap());
    dataset->releasePMap();
    EXPECT_EQ(dataset->tileSizeForKey(10), 0u);
  }
  // A gzip stream cut short is an error, not a shorter map.
  ASSERT_TRUE(ns::FileManager::writeFileAtomically(dataset->localPMap(), gzip.substr(0, gzip.size() - 6)));
  EXPECT_FALSE(dataset->retainPMap());
  dataset->releasePMap();

  // Only the header: no record for any key.
  ASSERT_TRUE(pmap::Write(dataset->localPMap(), {}));
  EXPECT_TRUE(dataset->retainPMap());
  dataset->releasePMap();
  // Starts as true so that the false below must come from the call.
  bool found = true;
  EXPECT_EQ(dataset->tileSizeForKey(10), 0u);
  Tiles(*dataset, 10, &found);
  EXPECT_FALSE(found);
}

TEST_F(MapDatasetTest, TruncatedAtEveryByteNeverReadsPastTheData) {
  std::shared_ptr<MapDataset> dataset = Install();
  ASSERT_NE(dataset, nullptr);
  const std::string whole = pmap::Encode(kPlaces);
  // An 8-byte header, then a record of 10 fixed bytes and 9 for each of its two tiles: 36 bytes in
  // all.
  const size_t firstRecordEnd = 8 + 10 + 9 * 2;
  for (size_t length = 0; length <= whole.size(); ++length) {
    ASSERT_TRUE(pmap::WriteBytes(dataset->localPMap(), whole.substr(0, length)));
    const uint64_t size = dataset->tileSizeForKey(10);
    // The lookup ends at the first match, so key 10 is answered from 36 bytes on, whatever is
    // missing behind it. Key 30 has the last record, bytes 65 to 101 of 102, so its tiles are
    // found only in the whole data.
    EXPECT_EQ(size, length >= firstRecordEnd ? 500u : 0u) << length;
    bool found = false;
    Tiles(*dataset, 30, &found);
    EXPECT_EQ(found, length == whole.size()) << length;
  }
  // The compressed file cut at every byte: a stream that ends early is no tile map.
  ASSERT_TRUE(pmap::Write(dataset->localPMap(), kPlaces));
  const std::string gzip = *ns::FileManager::contentsAtPath(dataset->localPMap());
  for (size_t length = 0; length <= gzip.size(); ++length) {
    ASSERT_TRUE(ns::FileManager::writeFileAtomically(dataset->localPMap(), gzip.substr(0, length)));
    EXPECT_EQ(dataset->tileSizeForKey(30), length == gzip.size() ? 30u : 0u) << length;
  }
  // The same in memory, with a buffer of exactly the data's size.
  for (size_t length = 0; length <= whole.size(); ++length) {
    // No result is compared: the exact size lets a memory checker notice a read one byte too far.
    // Key 99 matches nothing and so walks all records, and at length 0 the data pointer may be
    // null.
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    for (uint32_t key : {10u, 20u, 30u, 99u}) FindTileMapRecord(bytes.data(), bytes.size(), key);
  }
  // A record whose count runs past the end.
  std::string huge = pmap::Encode({{5, {}, 1}});
  // Bytes 12 and 13 hold the tile count, after the header and the 4-byte key. Now 65535 tiles
  // would need 589815 bytes, while the buffer ends after 18.
  huge[12] = '\xff';
  huge[13] = '\xff';
  std::vector<uint8_t> bytes(huge.begin(), huge.end());
  EXPECT_EQ(FindTileMapRecord(bytes.data(), bytes.size(), 5), std::nullopt);
}

TEST_F(MapDatasetTest, UnavailableDatasetsAnswerWithoutTheFile) {
  std::shared_ptr<MapDataset> dataset = Install("");
  ASSERT_NE(dataset, nullptr);
  EXPECT_EQ(dataset->tileSizeForKey(10), 500u);
  // The files stay in place; the flag alone turns the answer from 500 into 0.
  dataset->setDisabled(true);
  EXPECT_EQ(dataset->tileSizeForKey(10), 0u);
  bool found = true;
  Tiles(*dataset, 10, &found);
  EXPECT_FALSE(found);
}

TEST_F(MapDatasetTest, ExtendedFilesListEveryTileForRequiredOrUserRequiredDatasets) {
  std::shared_ptr<MapDataset> required = Install();
  ASSERT_NE(required, nullptr);
  std::vector<std::string> fragments;
  required->extendedFileFragments(fragments);
  // Sorted so that the check does not depend on the listing order. The eight names are the four
  // tiles of zoom 1, each with the schema's two extensions.
  std::sort(fragments.begin(), fragments.end());
  EXPECT_EQ(fragments, (std::vector<std::string>{"/m/7/multi/m/1_0_0.mat.gz", "/m/7/multi/m/1_0_0.mbt",
                                                 "/m/7/multi/m/1_0_1.mat.gz", "/m/7/multi/m/1_0_1.mbt",
                                                 "/m/7/multi/m/1_1_0.mat.gz", "/m/7/multi/m/1_1_0.mbt",
                                                 "/m/7/multi/m/1_1_1.mat.gz", "/m/7/multi/m/1_1_1.mbt"}));

  std::shared_ptr<MapDataset> optional = Install("", "n");
  ASSERT_NE(optional, nullptr);
  fragments.clear();
  optional->extendedFileFragments(fragments);
  EXPECT_TRUE(fragments.empty());
  // The user's wish alone makes an optional dataset list its tiles as a required one does.
  optional->setUserRequired(true);
  optional->extendedFileFragments(fragments);
  EXPECT_EQ(fragments.size(), 8u);
}

TEST_F(MapDatasetTest, LoadOpensTheProviderOnItsSchema) {
  std::shared_ptr<MapDataset> dataset = Install();
  ASSERT_NE(dataset, nullptr);
  EXPECT_TRUE(dataset->load());
  // An earlier successful load does not help: loading again needs the file.
  std::filesystem::remove(dataset->provider()->path);
  EXPECT_FALSE(dataset->load());
  // A dataset made without a manifest entry must fail to load, not crash.
  ProviderDataset bare(DatasetClass::Contour);
  EXPECT_FALSE(bare.load());
}

}  // namespace
