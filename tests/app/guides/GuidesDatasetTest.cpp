/*
 * Drives GuidesDataset through its whole life: installing, loading the index, reading articles,
 * switching language and storing user lists. The fixture resets DataManager around each test and
 * builds datasets from an in-memory manifest entry. Guide files then come from the guidestore
 * writer, either as segments in the download folder or as bytes put straight over the installed
 * index and store. Wherever files are installed, baseFileFragments is called before
 * baseFilesInstalled, and only then are titles and articles read. The later tests feed damaged
 * indexes and blocks, which must give false or nullopt.
 */
#include "app/guides/GuidesDataset.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/datasets/DataManager.h"
#include "app/guides/WikiML.h"
#include "tests/support/TemporarySandbox.h"
#include "tools/guide_store_writer/GuideStoreWriter.h"

namespace {

using guidestore::Article;
using guidestore::IndexEntry;

// Sets up DataManager with English as the default language and registers the dataset factory
// before a test makes its first dataset, since Make goes through Dataset::datasetWithInfo and
// needs a GuidesDataset back.
class GuidesDatasetTest : public testing::Test {
 protected:
  GuidesDatasetTest() {
    DataManager::resetForTesting();
    DataManager::initializeDataManager();
    DataManager::setDefaultLanguage("en");
    GuidesDataset::registerFactory();
  }
  ~GuidesDatasetTest() override { DataManager::resetForTesting(); }

  // The segments dictionary maps a language to its number of store segments, so {"en", 3} means
  // three files to join for English. The result is null when datasetWithInfo gives no
  // GuidesDataset.
  static std::shared_ptr<GuidesDataset> Make(const ns::Value::Dictionary& segments) {
    ns::Value::Dictionary entry{{"name", "g"},
                                {"type", "gdb"},
                                {"version", 3},
                                {"kind", "required"},
                                {"langs", ns::Value(ns::Value::Array{"en", "de"})},
                                {"segments", ns::Value(segments)}};
    auto dataset = std::dynamic_pointer_cast<GuidesDataset>(Dataset::datasetWithInfo(ns::Value(entry)));
    if (dataset) dataset->registeredOnManifest(nullptr);
    return dataset;
  }

  static std::string DownloadFolder(GuidesDataset& dataset) {
    return Dataset::localPathWithFragment(dataset.updatePathFragmentBase());
  }
  static std::string Installed(GuidesDataset& dataset, const std::string& extension) {
    return Dataset::localPathWithFragment(dataset.pathFragmentWithExtension(extension));
  }

  // An installed dataset whose index and store are then replaced by the given bytes.
  std::shared_ptr<GuidesDataset> WithFiles(const std::string& index, const std::string& store) {
    // With no segments the install succeeds without any download, which leaves installed paths
    // that the two writes below can replace. The index is gzipped on the way and the store is
    // written as it is.
    auto dataset = Make({});
    std::vector<std::string> fragments;
    dataset->baseFileFragments(fragments);
    EXPECT_TRUE(dataset->baseFilesInstalled());
    EXPECT_TRUE(guidestore::WriteFile(Installed(*dataset, "tdb.gz"), guidestore::Gzip(index)));
    EXPECT_TRUE(guidestore::WriteFile(Installed(*dataset, "gdb"), store));
    return dataset;
  }

  // As a member it is built before the constructor body and destroyed after the destructor body,
  // so it is there for both the DataManager setup and the final reset.
  testsupport::TemporarySandbox sandbox_;
};

// Two titles differ only in case and two hold non-ASCII letters, so lookups must be exact in case
// yet tolerant of Unicode form. The flag set on "Paris" makes its block gzipped; the others are
// stored plain.
const std::vector<Article> kArticles = {
    {"Caf\xC3\xA9 Street", "'''Caf\xC3\xA9''' text", false},  // composed é
    {"Paris", "Upper paris", true},
    {"paris", "lower paris", false},
    {"Z\xC3\xBCrich", std::string(3000, 'z'), false},
};

TEST_F(GuidesDatasetTest, SegmentsJoinIntoTheStore) {
  auto dataset = Make({{"en", 3}, {"de", 1}});
  ASSERT_NE(dataset, nullptr);
  EXPECT_EQ(dataset->segCount(), 3);
  EXPECT_EQ(dataset->approximateSize(), 6.0);
  std::vector<std::string> fragments;
  dataset->baseFileFragments(fragments);
  // Paths run name, version, language, file. The segments are numbered from 000 and the index
  // follows them.
  EXPECT_EQ(fragments, (std::vector<std::string>{"/g/3/en/g.gdb.000", "/g/3/en/g.gdb.001", "/g/3/en/g.gdb.002",
                                                 "/g/3/en/g.tdb.gz"}));
  EXPECT_FALSE(dataset->isDataInstalled());
  ASSERT_TRUE(guidestore::WriteGuides(DownloadFolder(*dataset), "g", kArticles, 3));
  EXPECT_TRUE(dataset->baseFilesInstalled());
  EXPECT_TRUE(dataset->isDataInstalled());
  EXPECT_EQ(dataset->installedVersion(), 3u);
  // Joining uses up the segments: once the store is in place, none of them may remain in the
  // download folder.
  for (const char* segment : {"g.gdb.000", "g.gdb.001", "g.gdb.002"})
    EXPECT_FALSE(std::filesystem::exists(DownloadFolder(*dataset) + "/" + segment)) << segment;

  EXPECT_EQ(dataset->getGuidesList(),
            (std::vector<std::string>{"Caf\xC3\xA9 Street", "Paris", "paris", "Z\xC3\xBCrich"}));
  // The decomposed form (e and a combining acute accent) finds the composed title.
  EXPECT_EQ(dataset->loadGuide("Cafe\xCC\x81 Street"), "'''Caf\xC3\xA9''' text");
  EXPECT_EQ(dataset->loadGuide("Paris"), "Upper paris");  // a gzip block
  EXPECT_EQ(dataset->loadGuide("paris"), "lower paris");
  // "Paris" and "paris" are separate articles, so a lookup that ignored case could not tell which
  // one is meant; a third spelling finds neither.
  EXPECT_EQ(dataset->loadGuide("PARIS"), std::nullopt);
  EXPECT_EQ(dataset->loadGuide("Z\xC3\xBCrich")->size(), 3000u);

  // Flushing drops the entries held in memory but not the installed files, so loading the index
  // again brings back all four.
  dataset->flushCache();
  EXPECT_TRUE(dataset->guides().empty());
  EXPECT_TRUE(dataset->loadGuideIndex());
  EXPECT_EQ(dataset->guides().size(), 4u);

  // Another language has its own segment count and files.
  EXPECT_TRUE(dataset->setLanguage("de"));
  EXPECT_EQ(dataset->segCount(), 1);
  EXPECT_FALSE(dataset->isDataInstalled());
}

TEST_F(GuidesDatasetTest, AMissingSegmentLeavesNothingInstalled) {
  auto dataset = Make({{"en", 3}});
  std::vector<std::string> fragments;
  dataset->baseFileFragments(fragments);
  ASSERT_TRUE(guidestore::WriteGuides(DownloadFolder(*dataset), "g", kArticles, 3));
  // Taking the middle segment leaves one on either side of the gap, so the checks below show that
  // the failed join removes both the earlier and the later one, and leaves no partial store.
  std::filesystem::remove(DownloadFolder(*dataset) + "/g.gdb.001");
  EXPECT_FALSE(dataset->baseFilesInstalled());
  EXPECT_FALSE(std::filesystem::exists(Installed(*dataset, "gdb")));
  for (const char* segment : {"g.gdb.000", "g.gdb.001", "g.gdb.002"})
    EXPECT_FALSE(std::filesystem::exists(DownloadFolder(*dataset) + "/" + segment)) << segment;
  EXPECT_FALSE(dataset->isDataInstalled());
  // Not recorded as installed, so the version is fetched again.
  EXPECT_EQ(dataset->installedVersion(), 0u);
  EXPECT_FALSE(dataset->isInstalled());

  // An empty segment fails the same way.
  dataset->baseFileFragments(fragments);
  // The failed attempt deleted the segments, so the full set has to be written again before one is
  // emptied.
  ASSERT_TRUE(guidestore::WriteGuides(DownloadFolder(*dataset), "g", kArticles, 3));
  guidestore::WriteFile(DownloadFolder(*dataset) + "/g.gdb.000", "");
  EXPECT_FALSE(dataset->baseFilesInstalled());
  EXPECT_FALSE(std::filesystem::exists(DownloadFolder(*dataset) + "/g.gdb.002"));
}

TEST_F(GuidesDatasetTest, ZeroSegmentsGiveAnEmptyStore) {
  auto dataset = Make({});
  EXPECT_EQ(dataset->segCount(), 0);
  std::vector<std::string> fragments;
  dataset->baseFileFragments(fragments);
  EXPECT_EQ(fragments, (std::vector<std::string>{"/g/3/en/g.tdb.gz"}));
  // No index was written here, yet the install succeeds: with a segment count of 0 the step still
  // creates the store, as a file of 0 bytes.
  EXPECT_TRUE(dataset->baseFilesInstalled());
  EXPECT_TRUE(std::filesystem::exists(Installed(*dataset, "gdb")));
  EXPECT_EQ(std::filesystem::file_size(Installed(*dataset, "gdb")), 0u);
}

TEST_F(GuidesDatasetTest, IndexEdgeCases) {
  // Count 0: loads, but lists nothing.
  auto dataset = WithFiles(guidestore::EncodeIndex({}), "");
  EXPECT_TRUE(dataset->loadGuideIndex());
  // A loaded index without entries gives nullopt, not an empty list, so callers see the same
  // result as for an index that cannot be loaded.
  EXPECT_EQ(dataset->getGuidesList(), std::nullopt);
  EXPECT_EQ(dataset->loadGuide("A"), std::nullopt);

  // An empty third title keeps two entries; the first load fails, the next succeeds.
  std::vector<IndexEntry> entries;
  // EncodeStore also fills in the entries that match the blocks, so clearing one title damages
  // that record alone and leaves the offsets of A and B usable.
  std::string store = guidestore::EncodeStore({{"A", "a"}, {"B", "b"}, {"C", "c"}}, &entries);
  entries[2].title.clear();
  dataset = WithFiles(guidestore::EncodeIndex(entries), store);
  EXPECT_FALSE(dataset->loadGuideIndex());
  EXPECT_EQ(dataset->guides().size(), 2u);
  // The file has not changed since the failed load, so this success rests on the two entries
  // already held, not on a clean second reading.
  EXPECT_TRUE(dataset->loadGuideIndex());
  EXPECT_EQ(dataset->loadGuide("B"), "b");
}

TEST_F(GuidesDatasetTest, TheIndexReaderStopsAtTheEndOfItsData) {
  std::vector<IndexEntry> entries{{0, 1, "A"}, {1, 1, "B"}};
  // A count far beyond the records: no reservation by the count, no read past the end.
  std::vector<guide_t> guides;
  EXPECT_FALSE(ReadGuideIndex(guidestore::EncodeIndex(entries, 0xFFFFFFFF), guides));
  EXPECT_EQ(guides.size(), 2u);
  EXPECT_LT(guides.capacity(), 100u);

  // A record cut inside its numbers or its title.
  std::string bytes = guidestore::EncodeIndex(entries);
  // The cuts keep 3 or 6 bytes, or drop 1, 2 or 7 from the end. Each loses at least the tail of
  // the second record, so at most one guide can be complete. The vector is cleared each time so
  // that its size speaks for one cut only.
  for (size_t cut : {size_t(3), size_t(6), bytes.size() - 1, bytes.size() - 2, bytes.size() - 7}) {
    guides.clear();
    EXPECT_FALSE(ReadGuideIndex(bytes.substr(0, cut), guides)) << cut;
    EXPECT_LE(guides.size(), 1u);
  }
  guides.clear();
  EXPECT_TRUE(ReadGuideIndex(bytes, guides));
  EXPECT_EQ(guides.size(), 2u);
}

TEST_F(GuidesDatasetTest, UnreadableBlocksGiveNoArticle) {
  std::vector<IndexEntry> entries;
  // "Bomb" is one byte over the article limit, so it is the smallest text that must be refused. In
  // "Bad", C3 opens a two-byte UTF-8 sequence but 28 is no continuation byte, so the text is not
  // valid UTF-8.
  std::string store = guidestore::EncodeStore(
      {{"Good", "text"}, {"Bomb", std::string(GuidesDataset::kMaxArticleSize + 1, 'x')}, {"Bad", "\xC3\x28"}},
      &entries);
  entries.push_back({entries[0].offset, entries[0].length - 3, "Cut"});        // stream ends outside
  entries.push_back({uint32_t(store.size() - 2), 10, "Past end"});             // range past the store
  // In 32-bit arithmetic 0xFFFFFFF0 + 0x20 wraps round to 0x10, which could look like an end
  // inside the store. The range check must not be fooled by such a sum.
  entries.push_back({0xFFFFFFF0u, 0x20, "Far"});                               // offset far beyond
  entries.push_back({entries[0].offset, entries[0].length, "Bad\xFF title"});  // not UTF-8
  auto dataset = WithFiles(guidestore::EncodeIndex(entries), store);
  EXPECT_EQ(dataset->loadGuide("Good"), "text");
  for (const char* title : {"Bomb", "Bad", "Cut", "Past end", "Far", "Missing"})
    EXPECT_EQ(dataset->loadGuide(title), std::nullopt) << title;
  // Titles come from the index, so articles that cannot be read are still listed. Of the seven
  // entries only the one whose title is not UTF-8 is left out.
  EXPECT_EQ(dataset->getGuidesList(), (std::vector<std::string>{"Good", "Bomb", "Bad", "Cut", "Past end", "Far"}));

  // No store at all.
  std::filesystem::remove(Installed(*dataset, "gdb"));
  // "Good" was read successfully above, so this shows that an article needs the store file at each
  // load and is not served from memory.
  EXPECT_EQ(dataset->loadGuide("Good"), std::nullopt);
  // No index at all.
  std::filesystem::remove(Installed(*dataset, "tdb.gz"));
  // The index is still in memory at this point; without the flush the load could succeed on the
  // held entries although the file is gone.
  dataset->flushCache();
  EXPECT_FALSE(dataset->loadGuideIndex());
  EXPECT_EQ(dataset->getGuidesList(), std::nullopt);
}

TEST_F(GuidesDatasetTest, UserListsPerLanguage) {
  auto dataset = Make({});
  EXPECT_TRUE(dataset->getUserList("Favorites").empty());
  dataset->setUserList(std::vector<std::string>{"Paris", "Rome"}, "Favorites");
  dataset->setUserList(std::vector<std::string>{"Oslo"}, "Recents");
  EXPECT_EQ(dataset->getUserList("Favorites"), (std::vector<std::string>{"Paris", "Rome"}));
  // The language is part of the option key, which is why the same list name can hold different
  // titles in "en" and "de" below.
  EXPECT_TRUE(dataset->optionForKey("Favorites.en").has_value());

  ASSERT_TRUE(dataset->setLanguage("de"));
  EXPECT_TRUE(dataset->getUserList("Favorites").empty());
  dataset->setUserList(std::vector<std::string>{"Berlin"}, "Favorites");
  ASSERT_TRUE(dataset->setLanguage("en"));
  EXPECT_EQ(dataset->getUserList("Favorites"), (std::vector<std::string>{"Paris", "Rome"}));

  // Passing nullopt removes the option itself instead of storing an empty list. Reading it back
  // gives an empty list either way, and the other list is untouched.
  dataset->setUserList(std::nullopt, "Favorites");
  EXPECT_FALSE(dataset->optionForKey("Favorites.en").has_value());
  EXPECT_TRUE(dataset->getUserList("Favorites").empty());
  EXPECT_EQ(dataset->getUserList("Recents"), (std::vector<std::string>{"Oslo"}));
}

TEST_F(GuidesDatasetTest, TheSampleGuidesOpenAndConvert) {
  auto dataset = Make({});
  std::vector<std::string> fragments;
  dataset->baseFileFragments(fragments);
  ASSERT_TRUE(dataset->baseFilesInstalled());
  const std::string sample = ORVANTA_BUNDLE_DIR "/sample-data/guides/sample_guides.";
  for (const char* extension : {"tdb.gz", "gdb"}) {
    // The zero-segment install has already created an empty store at this path, and copy_file
    // reports an error for an existing target unless overwriting is asked for.
    std::filesystem::copy_file(sample + extension, Installed(*dataset, extension),
                               std::filesystem::copy_options::overwrite_existing);
  }
  auto titles = dataset->getGuidesList();
  ASSERT_TRUE(titles.has_value());
  EXPECT_EQ(titles->size(), 6u);
  std::optional<std::string> text = dataset->loadGuide("Canton of Etaples");
  ASSERT_TRUE(text.has_value());
  std::string title = "Canton of Etaples";
  std::vector<std::string> index;
  // The conversion works in place: the wiki text goes in through the pointer and the same string
  // holds the HTML afterwards, which the search below relies on. Spaces in the title appear as %20
  // in the link.
  EXPECT_TRUE(guides::WikiML::stringToHTML(&*text, &title, guides::WikiMLOptions(), nullptr, &index));
  EXPECT_NE(text->find("/wiki/Canton%20of%20Etaples"), std::string::npos);
}

}  // namespace
