/*
 * Tests how a JSON manifest is turned into a graph of datasets, packages, activities and package
 * options, and which input is refused, skipped or replaced by built-in defaults. Most tests load a
 * prepared file through manifestWithPath and then look objects up by name, comparing shared
 * pointers to show that the parts refer to the same objects. Loading also fills a table of data
 * sources that outlives the manifest, so two tests check its count and its limit. The last test
 * covers the date parser alone and needs no data folder.
 */
#include "app/datasets/DataManifest.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/datasets/MapDataset.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Log.h"
#include "tests/app/datasets/DatasetsTestSupport.h"

namespace {

using datasetstest::DataFolderTest;
using datasetstest::ManifestFile;

template <class T>
std::vector<std::string> NamesOf(const std::vector<std::shared_ptr<T>>& items) {
  // A null entry becomes "(null)", so an unresolved reference shows up as a readable mismatch
  // instead of a crash.
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(item ? item->name() : "(null)");
  return names;
}

std::string NameOf(const std::shared_ptr<Dataset>& dataset) { return dataset ? dataset->name() : "(null)"; }

class DataManifestTest : public DataFolderTest {};

TEST_F(DataManifestTest, RefusedFilesPrintTheirMessageAndGiveNoManifest) {
  const std::string unsupported = "Error: Manifest format not supported or is corrupt!\n";
  // Series 3 and 10 are refused here, while other tests load series 4 and 9, so these two cases
  // sit just outside accepted values.
  const struct {
    const char* file;
    std::string message;
  } cases[] = {
      {"format2.json", unsupported},
      {"version0.json", unsupported},
      {"noversion.json", unsupported},
      {"not-object.json", unsupported},
      {"series3.json", "Error: Manifest series [3] not supported!\n"},
      {"series10.json", "Error: Manifest series [10] not supported!\n"},
      {"missing.json", "Error: Cannot load manifest!\n"},
  };
  for (const auto& c : cases) {
    // A capture has to start before the load and is ended by reading it, so each case gets its own
    // and sees its own message.
    testing::internal::CaptureStdout();
    std::shared_ptr<DataManifest> manifest = DataManifest::manifestWithPath(ManifestFile(c.file));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.file;
    EXPECT_EQ(manifest, nullptr) << c.file;
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(DataManifest::manifestWithPath(ManifestFile("broken.json")), nullptr);
  // Only the start of the message is compared, so the details after the first line are free to
  // change.
  EXPECT_TRUE(testing::internal::GetCapturedStdout().starts_with("Error: Cannot load manifest:\n"));
}

TEST_F(DataManifestTest, FullManifest) {
  ns::LogCapture log;
  std::shared_ptr<DataManifest> manifest = DataManifest::manifestWithPath(ManifestFile("full.json"));
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(manifest->path(), ManifestFile("full.json"));
  EXPECT_EQ(manifest->formatVersion(), 1u);
  EXPECT_EQ(manifest->version(), 42u);
  EXPECT_EQ(manifest->series(), 9u);
  EXPECT_EQ(manifest->averageTileSize(), 35u);
  EXPECT_TRUE(manifest->useProperRenderingOrder());
  std::tm utc{};
  // The fields of tm count years from 1900 and months from 0, so this is 5 March 2024, 13:02:11.
  // timegm reads them as UTC, whatever the local time zone is.
  utc.tm_year = 2024 - 1900;
  utc.tm_mon = 2;
  utc.tm_mday = 5;
  utc.tm_hour = 13;
  utc.tm_min = 2;
  utc.tm_sec = 11;
  // Manifest dates count seconds from 1 January 2001 UTC, which is 978307200 in Unix time. Here
  // 1709643731 - 978307200 gives 731336531.
  EXPECT_EQ(manifest->date(), static_cast<double>(timegm(&utc) - 978307200));

  // Unusable entries are left out; the rest keep manifest order.
  EXPECT_EQ(NamesOf(manifest->datasets()),
            (std::vector<std::string>{"ov_world", "ov_hike_cycle", "ov_contour", "ov_places", "ov_guides", "ov_ss_ov",
                                      "ov_strings", "ov_md", "ov_options", "ov_layers", "ov_categories", "ov_contents",
                                      "ov_about", "ov_now", "ov_badlangs", "ov_world"}));
  // One class for each name above, in the same order. The first ov_world is a map and the last one
  // is an info dataset.
  const std::vector<DatasetClass> classes = {
      DatasetClass::Map,     DatasetClass::Map,     DatasetClass::Contour,    DatasetClass::Places,
      DatasetClass::Guides,  DatasetClass::Style,   DatasetClass::Strings,    DatasetClass::Metadata,
      DatasetClass::Options, DatasetClass::Options, DatasetClass::Categories, DatasetClass::Contents,
      DatasetClass::Info,    DatasetClass::Info,    DatasetClass::Info,       DatasetClass::Info};
  for (size_t i = 0; i < classes.size(); ++i)
    EXPECT_EQ(manifest->datasets()[i]->datasetClass(), classes[i]) << manifest->datasets()[i]->name();
  // Of the two entries with this name the lookup gives version 7, and the cast to MapDataset
  // further down shows that it is the map.
  EXPECT_EQ(manifest->datasetWithName("ov_world")->version(), 7u);
  EXPECT_EQ(manifest->datasetWithName("ov_nolang"), nullptr);
  // A dataset leads back to the manifest that holds it.
  EXPECT_EQ(manifest->datasets()[0]->manifest(), manifest);

  // Names that would leave their folder are warned about and never used; only an
  // unknown type is logged as such, and "minVersion" above 1 is dropped silently.
  const std::vector<std::string> lines = log.lines();
  // Each comparison below adds 1 when it is true, so the sums count matching log lines. The exact
  // totals catch a missing warning as well as a repeated one.
  int unusableNames = 0, unusableLanguages = 0, unknownTypes = 0;
  for (const std::string& line : lines) {
    unusableNames += line.find("dataset name") != std::string::npos && line.find("skipped") != std::string::npos;
    unusableLanguages += line.find("language") != std::string::npos;
    unknownTypes += line == "Unknown dataset type in manifest: teapot";
    EXPECT_EQ(line.find("ov_future"), std::string::npos) << line;
  }
  EXPECT_EQ(unusableNames, 7);
  EXPECT_EQ(unusableLanguages, 6);
  EXPECT_EQ(unknownTypes, 1);
  // With its language entries unusable the dataset is still kept, and "multi" stands in as its one
  // language.
  EXPECT_EQ(manifest->datasetWithName("ov_badlangs")->supportedLanguages(), std::vector<std::string>{"multi"});
  EXPECT_EQ(manifest->datasetWithName("ov_badlangs")->language(), "multi");

  const std::shared_ptr<Dataset> about = manifest->datasetWithName("ov_about");
  EXPECT_EQ(about->label(), "Dataset.About");
  EXPECT_EQ(*about->infoForKey("url")->asString(), "inner");
  EXPECT_EQ(*about->infoForKey("note")->asString(), "top");
  // An absent key gives a null pointer, so callers have to test the result before they read it.
  EXPECT_EQ(about->infoForKey("absent"), nullptr);
  EXPECT_EQ(about->description(), "ov_about vers 1");
  // The dataset lines that follow this header are not compared.
  EXPECT_TRUE(manifest->description().starts_with("DataManifest:\nPath: " + ManifestFile("full.json") +
                                                  "\nVersion: 42\nSeries: 9\nFormat: 1\nDatasets: \n"));

  // Map datasets get their provider at registration, on the installed version's paths.
  auto world = std::dynamic_pointer_cast<MapDataset>(manifest->datasetWithName("ov_world"));
  auto hike = std::dynamic_pointer_cast<MapDataset>(manifest->datasetWithName("ov_hike_cycle"));
  // The casts give null for a dataset of another class, so this has to hold before the providers
  // are read.
  ASSERT_TRUE(world && hike && world->provider());
  EXPECT_EQ(world->provider()->name, "ov_world");
  // The folder is named after version 0, not after version 7 from the manifest, because the path
  // follows what is installed and this test has installed nothing.
  EXPECT_EQ(world->provider()->path, DataManager::dataFolder() + "/ov_world/0/multi/ov_world.mcts");
  EXPECT_EQ(world->localTileFolder(), DataManager::dataFolder() + "/ov_world/0/multi/ov_world");
  EXPECT_EQ(world->provider()->minZoom, 0);
  EXPECT_EQ(world->provider()->maxZoom, 14);
  EXPECT_EQ(world->provider()->overlay, 0);
  EXPECT_EQ(hike->provider()->minZoom, 8);
  EXPECT_EQ(hike->provider()->maxZoom, 19);
  EXPECT_EQ(hike->provider()->overlay, 1);

  // Packages.
  EXPECT_EQ(manifest->availablePackages(), (std::vector<std::string>{"osm", "hike", "guides", "empty"}));
  std::shared_ptr<DataPackage> osm = manifest->packageWithName("osm");
  ASSERT_NE(osm, nullptr);
  EXPECT_EQ(osm->label(), "Dataset.OSM");
  EXPECT_FALSE(osm->optional());
  EXPECT_EQ(NamesOf(osm->datasets()), (std::vector<std::string>{"ov_world", "ov_places"}));
  // The bounds are given in degrees and stored in world coordinates. The expected box comes from
  // the same conversion, which is why exact comparison of doubles works.
  const Bounds2Cd expected = LonLatBoundsToWorld(-10, 35, 5, 45);
  EXPECT_EQ(osm->bounds().min().x, expected.min().x);
  EXPECT_EQ(osm->bounds().max().y, expected.max().y);
  EXPECT_LT(osm->bounds().min().x, osm->bounds().max().x);
  EXPECT_EQ(osm->minZoom(), 0);
  // This reaches past zoom 14, where the provider of ov_world ends, so a package's range must not
  // be taken for that of its map data.
  EXPECT_EQ(osm->maxZoom(), 19);
  std::shared_ptr<DataPackage> hikePackage = manifest->packageWithName("hike");
  EXPECT_TRUE(hikePackage->optional());
  EXPECT_EQ(hikePackage->minZoom(), 8);
  EXPECT_EQ(hikePackage->maxZoom(), 16);
  // Without an area the box is inverted: its minimum is the largest double and its maximum the
  // lowest. Growing it by any real box gives that box, but its width or centre means nothing, so
  // callers have to check for min above max first.
  const Bounds2Cd none = manifest->packageWithName("guides")->bounds();
  EXPECT_EQ(none.min().x, 1.7976931348623157e308);
  EXPECT_EQ(none.max().y, -1.7976931348623157e308);
  EXPECT_TRUE(manifest->packageWithName("empty")->isAvailable());
  EXPECT_EQ(manifest->packageWithName("nothere"), nullptr);

  // Activities: an activity whose required package is missing keeps only its name.
  EXPECT_EQ(manifest->availableActivities(),
            (std::vector<std::string>{"standard", "osm.default", "osm.own", "hiking", "orphan"}));
  // The name is listed above but has no object behind it. Code that walks availableActivities has
  // to allow for a null result here.
  EXPECT_EQ(manifest->activityWithName("orphan"), nullptr);
  std::shared_ptr<DataActivity> standard = manifest->activityWithName("standard");
  ASSERT_NE(standard, nullptr);
  // This compares pointers, so the activity has to refer to the manifest's own package object and
  // not to an equal copy.
  EXPECT_EQ(standard->requiredPackage(), osm);
  EXPECT_EQ(NameOf(standard->styleDataset()), "ov_ss_ov");
  EXPECT_EQ(NameOf(standard->legendDataset()), "ov_about");
  EXPECT_EQ(NameOf(standard->optionsDataset()), "ov_layers");
  EXPECT_EQ(NameOf(standard->categoriesDataset()), "ov_categories");
  // The contour dataset comes before ov_hike_cycle here but after it in the manifest, so the
  // provider order is not the order of the dataset list.
  EXPECT_EQ(NamesOf(standard->providerDatasets()),
            (std::vector<std::string>{"ov_world", "ov_contour", "ov_hike_cycle"}));
  EXPECT_EQ(NamesOf(manifest->activityWithName("osm.default")->providerDatasets()),
            (std::vector<std::string>{"ov_world", "ov_hike_cycle"}));
  std::shared_ptr<DataActivity> own = manifest->activityWithName("osm.own");
  EXPECT_EQ(NamesOf(own->providerDatasets()), std::vector<std::string>{"ov_world"});
  EXPECT_EQ(NameOf(own->optionsDataset()), "ov_options");
  EXPECT_EQ(manifest->activityWithName("hiking")->requiredPackage(), hikePackage);
  // No activity is active after loading; one has to be chosen by name first.
  EXPECT_EQ(manifest->activeActivity(), nullptr);
  manifest->setActiveActivityName("hiking");
  EXPECT_EQ(manifest->activeActivity(), manifest->activityWithName("hiking"));

  // The option tree: unknown packages drop out with their subtrees.
  ASSERT_EQ(manifest->mapPackageOptions().size(), 2u);
  std::shared_ptr<MapPackageOption> top = manifest->mapPackageOptionWithName("osm");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->parentOption(), nullptr);
  // The tree checked here is osm with the children hike and guides, where hike has a guides child
  // of its own. The same package can thus stand at several places, each with its own option
  // object.
  ASSERT_EQ(top->subOptions().size(), 2u);
  EXPECT_EQ(top->subOptions()[0]->package(), hikePackage);
  EXPECT_EQ(top->subOptions()[0]->parentOption(), top);
  ASSERT_EQ(top->subOptions()[0]->subOptions().size(), 1u);
  EXPECT_EQ(top->subOptions()[0]->subOptions()[0]->package()->name(), "guides");
  EXPECT_EQ(top->subOptions()[1]->package()->name(), "guides");
  // The lookup covers the top level only: hike exists as a child of osm and is still not found,
  // and guides gives the second top-level option rather than one of the nested ones.
  EXPECT_EQ(manifest->mapPackageOptionWithName("hike"), nullptr);
  EXPECT_EQ(manifest->mapPackageOptionWithName("guides"), manifest->mapPackageOptions()[1]);
}

TEST_F(DataManifestTest, DataSourcesRegisterOnceAndUnknownTypesAreRefused) {
  ns::LogCapture log;
  // The manifest is released at the end of this statement, yet its sources are found below,
  // because the table does not belong to it.
  ASSERT_NE(DataManifest::manifestWithPath(ManifestFile("full.json")), nullptr);
  ASSERT_NE(find_ds("mt_street"), nullptr);
  EXPECT_EQ(find_ds("mt_street")->kind, 1);
  EXPECT_EQ(find_ds("mt_shop")->kind, 0);
  EXPECT_EQ(find_ds("mt_route")->kind, 2);
  // A source whose type is not known is left out of the table and logged, and the manifest still
  // loads. The two refused names account for the two log lines counted below.
  EXPECT_EQ(find_ds("mt_mystery"), nullptr);
  EXPECT_EQ(find_ds("mt_untyped"), nullptr);
  int refused = 0;
  for (const std::string& line : log.lines()) refused += line.find("unknown type") != std::string::npos;
  EXPECT_EQ(refused, 2);

  // Loading the same file again must not add its sources a second time, otherwise repeated loads
  // would use up the limited table.
  const unsigned count = ds_count();
  ASSERT_NE(DataManifest::manifestWithPath(ManifestFile("full.json")), nullptr);
  EXPECT_EQ(ds_count(), count);
}

TEST_F(DataManifestTest, AFullTableRefusesNewSourcesWithAWarning) {
  // The counter moves on even when a name is already taken, so the loop gets past fillers that
  // exist and ends once the table is full.
  for (int i = 0; ds_count() < MAX_SOURCES; ++i) {
    const std::string name = "filler_" + std::to_string(i);
    if (!find_ds(name)) register_ds(name.c_str(), 0);
  }
  // Capturing starts after the table is filled, so the single line expected below comes from the
  // load.
  ns::LogCapture log;
  ns::Value json = *ns::Value::fromJSON(
      R"({"formatVersion": 1, "version": 1, "seriesVersion": 9, "datasources": [{"name": "mt_late", "type": "poi"}]})");
  const std::string path = DataManager::dataFolder() + "/late.json";
  ASSERT_TRUE(ns::FileManager::writeFileAtomically(path, *json.toJSON()));
  // A source that finds no room does not make the load fail.
  EXPECT_NE(DataManifest::manifestWithPath(path), nullptr);
  EXPECT_EQ(find_ds("mt_late"), nullptr);
  // This has to be an assertion that stops the test, since the next line reads the first element.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("mt_late"), std::string::npos);
}

TEST_F(DataManifestTest, ManifestWithoutPackagesActivitiesOrOptionsGetsTheBuiltIns) {
  std::shared_ptr<DataManifest> manifest = DataManifest::manifestWithPath(ManifestFile("builtins.json"));
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(manifest->series(), 4u);
  // The value 0 is also the true result for 1 January 2001, so it cannot be told apart from that
  // date.
  EXPECT_EQ(manifest->date(), 0);
  EXPECT_EQ(manifest->availablePackages(), (std::vector<std::string>{"osm", "wiki", "guides"}));
  std::shared_ptr<DataPackage> osm = manifest->packageWithName("osm");
  EXPECT_EQ(osm->label(), "Dataset.OSM");
  EXPECT_FALSE(osm->optional());
  EXPECT_EQ(NamesOf(osm->datasets()), (std::vector<std::string>{"ov_world", "ov_hike_cycle"}));
  EXPECT_EQ(manifest->packageWithName("wiki")->label(), "Dataset.Wikipedia");
  EXPECT_TRUE(manifest->packageWithName("wiki")->optional());
  EXPECT_EQ(manifest->packageWithName("guides")->label(), "Dataset.Guides");
  // The guides package is present although no dataset belongs to it, so a package found by name
  // may have nothing to install.
  EXPECT_TRUE(manifest->packageWithName("guides")->datasets().empty());

  EXPECT_EQ(manifest->availableActivities(), (std::vector<std::string>{"osm.standard", "osm.classic"}));
  std::shared_ptr<DataActivity> standard = manifest->activityWithName("osm.standard");
  std::shared_ptr<DataActivity> classic = manifest->activityWithName("osm.classic");
  ASSERT_TRUE(standard && classic);
  EXPECT_EQ(NameOf(standard->styleDataset()), "ov_ss_ov");
  EXPECT_EQ(NameOf(standard->optionsDataset()), "ov_layers");
  EXPECT_EQ(standard->requiredPackage(), osm);
  // The standard activity has the hike overlay on top of the base map; the classic one below has
  // the base map alone and no style dataset, so its style pointer has to be checked for null.
  EXPECT_EQ(NamesOf(standard->providerDatasets()), (std::vector<std::string>{"ov_world", "ov_hike_cycle"}));
  EXPECT_EQ(classic->styleDataset(), nullptr);
  EXPECT_EQ(NamesOf(classic->providerDatasets()), std::vector<std::string>{"ov_world"});

  // The built-in tree is osm with wiki below it. The guides package exists too but gets no option.
  ASSERT_EQ(manifest->mapPackageOptions().size(), 1u);
  std::shared_ptr<MapPackageOption> option = manifest->mapPackageOptions()[0];
  EXPECT_EQ(option->package(), osm);
  ASSERT_EQ(option->subOptions().size(), 1u);
  EXPECT_EQ(option->subOptions()[0]->package()->name(), "wiki");
  EXPECT_EQ(option->subOptions()[0]->parentOption(), option);
}

TEST_F(DataManifestTest, OlderPackageListKeepsTheBuiltInPackageUnlisted) {
  std::shared_ptr<DataManifest> manifest = DataManifest::manifestWithPath(ManifestFile("older-packages.json"));
  ASSERT_NE(manifest, nullptr);
  // The list names wiki alone, while osm can still be fetched by name. A package missing from
  // availablePackages is therefore not proof that packageWithName gives null.
  EXPECT_EQ(manifest->availablePackages(), std::vector<std::string>{"wiki"});
  ASSERT_NE(manifest->packageWithName("osm"), nullptr);
  EXPECT_EQ(NamesOf(manifest->packageWithName("osm")->datasets()), std::vector<std::string>{"ov_world"});
  EXPECT_EQ(manifest->date(), 0);
}

TEST_F(DataManifestTest, StandardManifestFallsBackToTheDefault) {
  // A name other than the default makes the local and the default manifest two different paths, so
  // the checks below can tell which file was loaded.
  DataManager::setManifestName("beta");
  // With neither file in place the result is null.
  EXPECT_EQ(DataManifest::standardManifest(), nullptr);
  ASSERT_TRUE(ns::FileManager::copyItemAtPath(ManifestFile("builtins.json"), DataManager::defaultLocalManifest()));
  std::shared_ptr<DataManifest> manifest = DataManifest::standardManifest();
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(manifest->path(), DataManager::defaultLocalManifest());
  // Both files exist from here on, and the named manifest takes precedence over the default.
  ASSERT_TRUE(ns::FileManager::copyItemAtPath(ManifestFile("older-packages.json"), DataManager::localManifest()));
  EXPECT_EQ(DataManifest::standardManifest()->path(), DataManager::localManifest());
}

TEST(DataManifestDate, ReadsTheCatalogueFormat) {
  EXPECT_EQ(DataManifest::parseDate("Mon Jan 1 00:00:00 +0000 2001"), 0.0);
  // The zone offset is subtracted to get UTC: 01:00 at +0100 is 00:00, hence 0. In the same way
  // 12:00 at -0130 below is 13:30 UTC.
  EXPECT_EQ(DataManifest::parseDate("Mon Jan 1 01:00:00 +0100 2001"), 0.0);
  // Times before the reference date are valid and come out negative, here by one second.
  EXPECT_EQ(DataManifest::parseDate("Sun Dec 31 23:59:59 GMT 2000"), -1.0);
  EXPECT_EQ(DataManifest::parseDate("Thu Feb 29 12:00:00 -0130 2024"),
            DataManifest::parseDate("Thu Feb 29 13:30:00 +0000 2024"));
  // Bad input gives nullopt rather than 0, which is a valid date. The cases include a missing
  // year, an unknown month, day 32, 29 February in a year that is not a leap year, hour 24, and an
  // offset without its sign.
  for (const char* bad : {"", "not a date", "Mon Jan 1 00:00:00 +0000", "Mon Foo 1 00:00:00 +0000 2001",
                          "Mon Jan 32 00:00:00 +0000 2001", "Mon Feb 29 00:00:00 +0000 2023",
                          "Mon Jan 1 24:00:00 +0000 2001", "Mon Jan 1 00:00:00 0000 2001", "2001-01-01T00:00:00Z"})
    EXPECT_EQ(DataManifest::parseDate(bad), std::nullopt) << bad;
}

}  // namespace
