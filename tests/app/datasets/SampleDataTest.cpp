// The sample data folder the build assembles, read the way the application reads a data
// folder, and the assembler's own pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/datasets/ContentDatasets.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/MapDataset.h"
#include "base/Sprite.h"
#include "data/MetadataSet.h"
#include "platform/ns/StringsTable.h"
#include "style/Stylesheet.h"
#include "tests/app/datasets/DatasetsTestSupport.h"
#include "tests/support/TempDir.h"
#include "tools/sample_data/SampleData.h"

namespace {

namespace fs = std::filesystem;

class SampleDataTest : public datasetstest::ContentKindsTest {};

TEST_F(SampleDataTest, BuiltFolderLoadsWithEveryDatasetInstalled) {
  // Files the fixture already put in the data folder give way to the built ones; without
  // overwrite_existing the copy would fail on the first name both sides have.
  fs::copy(SAMPLE_DATA_FOLDER, DataManager::dataFolder(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::shared_ptr<DataManifest> manifest = DataManifest::manifestWithPath(DataManager::dataFolder() + "/manifest.json");
  ASSERT_NE(manifest, nullptr);
  // Its maps are cut into data tiles: labels that cross a tile's edge need every style
  // painted over all data tiles in turn.
  EXPECT_TRUE(manifest->useProperRenderingOrder());

  struct Expected {
    const char* name;
    DatasetClass datasetClass;
    int32_t kind;
  };
  // The rows stand in manifest order, because the loop below pairs them with the datasets by
  // index. A dataset added to the sample, or moved in it, needs the same change here.
  const std::vector<Expected> expected = {
      {"osm", DatasetClass::Metadata, Dataset::kRequired},
      {"osm.standard", DatasetClass::Style, Dataset::kRequired},
      {"monaco_base", DatasetClass::Map, Dataset::kRequired},
      {"ov_city", DatasetClass::Map, Dataset::kPrimary},
      {"places", DatasetClass::Places, Dataset::kRequired},
      {sampledata::kCategoriesName, DatasetClass::Categories, Dataset::kRequired},
      {sampledata::kLegendName, DatasetClass::Info, Dataset::kRequired},
      {"ov_dem", DatasetClass::Map, Dataset::kOptional},
      {"ov_dem_contour", DatasetClass::Contour, Dataset::kOptional},
      {sampledata::kGuidesName, DatasetClass::Guides, Dataset::kPrimary},
  };
  // The sizes must agree before the loop starts, since it indexes the manifest's list with the
  // index of this one and a shorter list would be read past its end.
  ASSERT_EQ(manifest->datasets().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::shared_ptr<Dataset>& dataset = manifest->datasets()[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(dataset->name(), expected[i].name);
    EXPECT_EQ(dataset->datasetClass(), expected[i].datasetClass);
    EXPECT_EQ(dataset->kind(), expected[i].kind);
    EXPECT_EQ(dataset->language(), "en");
    // Every file the dataset fetches is already in place, so installing is only recording.
    std::vector<std::string> fragments;
    dataset->baseFileFragments(fragments);
    for (const std::string& fragment : fragments)
      EXPECT_TRUE(fs::is_regular_file(Dataset::localPathWithFragment(fragment))) << fragment;
    // Optional datasets such as ov_dem start switched off, so each one is switched on before its
    // files are recorded as installed.
    dataset->setDisabled(false);
    EXPECT_TRUE(dataset->baseFilesInstalled());
  }
  // Built again on the installed data, as after an update pass, every dataset has its data.
  manifest = DataManifest::manifestWithPath(DataManager::dataFolder() + "/manifest.json");
  ASSERT_NE(manifest, nullptr);
  for (const std::shared_ptr<Dataset>& dataset : manifest->datasets())
    EXPECT_TRUE(dataset->isAvailable() && dataset->isDataInstalled()) << dataset->name();

  std::shared_ptr<DataPackage> package = manifest->packageWithName(sampledata::kPackageName);
  ASSERT_NE(package, nullptr);

  // The schema first, with its English names; then everything bound to it loads.
  auto schema = std::dynamic_pointer_cast<MetadataDataset>(manifest->datasetWithName("osm"));
  ASSERT_NE(schema, nullptr);
  ASSERT_TRUE(schema->load());
  ASSERT_NE(schema->md()->GetLocalizedString("highway.motorway_link"), nullptr);
  EXPECT_EQ(*schema->md()->GetLocalizedString("highway.motorway_link"), "Motorway link");
  for (const char* name : {"monaco_base", "ov_city", "ov_dem"}) {
    auto map = std::dynamic_pointer_cast<MapDataset>(manifest->datasetWithName(name));
    ASSERT_NE(map, nullptr) << name;
    // The tile map is retained and given back at once, so the load below runs without this test's
    // hold on it.
    EXPECT_TRUE(map->retainPMap()) << name;
    map->releasePMap();
    EXPECT_TRUE(map->load()) << name;
  }
  auto contour = std::dynamic_pointer_cast<ContourDataset>(manifest->datasetWithName("ov_dem_contour"));
  ASSERT_NE(contour, nullptr);
  EXPECT_TRUE(contour->load());
  auto style = std::dynamic_pointer_cast<StyleDataset>(manifest->datasetWithName("osm.standard"));
  ASSERT_NE(style, nullptr);
  // The stylesheet comes back as a raw pointer that the test has to free, sprites included, in the
  // order the end of the test follows.
  stylesheet_t* stylesheet = style->loadStylesheetWithScale(2);
  ASSERT_NE(stylesheet, nullptr);
  EXPECT_FALSE(stylesheet->groups.empty());
  // Nothing loaded the sprites into a renderer, so they are ours to destroy.
  for (auto& [spriteName, sprite] : stylesheet->sprites) delete sprite;
  // After the loop the map still holds pointers to deleted sprites, so it is emptied before
  // FreeStylesheet gets the stylesheet.
  stylesheet->sprites.clear();
  FreeStylesheet(stylesheet);
}

TEST(SampleDataPieces, SchemaStringsTableReadsBack) {
  // One tag is nested, one has quotes in its name and one has no name at all. The nested tag gets
  // the dotted key highway.motorway_link, while its text comes from the last part alone, as
  // "Motorway link". The quotes must survive being written and parsed, and the nameless tag adds
  // no entry.
  std::optional<ns::Value> schema = ns::Value::fromJSON(
      R"({"namespace": "osm", "tags": [{"name": "highway", "tags": [{"name": "motorway_link"}]},
          {"name": "say \"hi\""}, {"key": 3}]})");
  ASSERT_TRUE(schema);
  std::string text;
  ASSERT_TRUE(sampledata::SchemaStringsTable(*schema, &text));
  std::optional<ns::StringsTable> table = ns::parseStringsTable(text);
  ASSERT_TRUE(table);
  EXPECT_EQ(*table,
            (ns::StringsTable{
                {"highway", "Highway"}, {"highway.motorway_link", "Motorway link"}, {"say \"hi\"", "Say \"hi\""}}));
  // A schema with neither namespace nor tags is refused instead of giving an empty table.
  EXPECT_FALSE(sampledata::SchemaStringsTable(ns::Value(ns::Value::Dictionary{}), &text));
}

TEST(SampleDataPieces, HeightGridIsLittleEndianAndBounded) {
  std::string grid = sampledata::SyntheticHeightGrid(5, 4);
  ASSERT_EQ(grid.size(), 5u * 4u * 2u);
  int highest = 0;
  for (size_t i = 0; i < grid.size(); i += 2) {
    // The low byte comes first, so the bytes 44 and 1 read as 44 + 256 = 300. The casts to uint8_t
    // matter where char is signed: a byte above 127 would otherwise turn negative and spoil the
    // sum.
    int sample = static_cast<uint8_t>(grid[i]) | static_cast<uint8_t>(grid[i + 1]) << 8;
    EXPECT_LT(sample, 2000);
    highest = std::max(highest, sample);
  }
  // The upper bound alone would also pass for a flat grid of zeros.
  EXPECT_GT(highest, 100);
}

TEST(SampleDataPieces, MissingInputIsNamed) {
  testsupport::TempDir temp;
  sampledata::Inputs inputs;
  inputs.mapFolder = temp.path().string();
  inputs.maps = {"nowhere"};
  std::string error;
  // The map folder is an empty temporary one, so the map cannot be found. The error has to name
  // the file looked for, and no manifest may be left behind that would make a failed build look
  // finished.
  EXPECT_FALSE(sampledata::Assemble(inputs, temp.file("out"), &error));
  EXPECT_NE(error.find("nowhere.mcts"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(temp.file("out/manifest.json")));
}

}  // namespace
