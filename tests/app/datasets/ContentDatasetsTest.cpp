#include "app/datasets/ContentDatasets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/datasets/DataManifest.h"
#include "base/FileStream.h"
#include "data/ContourDataProvider.h"
#include "tests/app/datasets/DatasetsTestSupport.h"
#include "tests/support/TempDir.h"
#include "tools/manifest_writer/ManifestWriter.h"

namespace {

namespace fs = std::filesystem;

class ContentDatasetsTest : public datasetstest::ContentKindsTest {
 protected:
  std::shared_ptr<DataManifest> Manifest(std::vector<ns::Value> entries) {
    manifest::Spec plan;
    ns::Value value = manifest::ManifestValue(plan);
    (*value.asDictionary())["datasets"] = ns::Value(ns::Value::Array(entries.begin(), entries.end()));
    const std::string path = DataManager::dataFolder() + "/manifest.json";
    EXPECT_TRUE(manifest::Write(path, value));
    return DataManifest::manifestWithPath(path);
  }

  static ns::Value Entry(const std::string& name, const std::string& type, ns::Value::Dictionary extra = {}) {
    extra["name"] = name;
    extra["type"] = type;
    extra["version"] = 3;
    extra["langs"] = ns::Value(ns::Value::Array{"en"});
    return ns::Value(std::move(extra));
  }
};

TEST_F(ContentDatasetsTest, DeflatedFilesAreUnpackedAndTheFetchedSizeRecorded) {
  ns::Value::Array contents{ns::Value(ns::Value::Dictionary{{"name", "a.json.gz"}, {"deflate", true}}),
                            ns::Value(ns::Value::Dictionary{{"name", "pack.TXZ"}, {"deflate", true}}),
                            ns::Value(ns::Value::Dictionary{{"name", "kept.txt"}})};
  auto manifest = Manifest({Entry(
      "c", "cds", {{"contents", ns::Value(contents)}, {"files", ns::Value(ns::Value::Array{"a.json", "inner.txt"})}})});
  ASSERT_NE(manifest, nullptr);
  auto dataset = std::dynamic_pointer_cast<ContentsDataset>(manifest->datasetWithName("c"));
  ASSERT_NE(dataset, nullptr);
  dataset->setDisabled(false);
  std::vector<std::string> fragments;
  dataset->baseFileFragments(fragments);
  ASSERT_EQ(fragments, (std::vector<std::string>{"/c/3/en/a.json.gz", "/c/3/en/pack.TXZ", "/c/3/en/kept.txt"}));

  testsupport::TempDir temp;
  testsupport::WriteFile(temp.file("a.json"), std::string(5000, 'x'));
  testsupport::WriteFile(temp.file("inner.txt"), "inside");
  const std::string gz = Dataset::localPathWithFragment(fragments[0]);
  fs::create_directories(fs::path(gz).parent_path());
  ASSERT_TRUE(base::CopyFileByExtension(temp.file("a.json").c_str(), gz.c_str()));
  const std::string txz = Dataset::localPathWithFragment(fragments[1]);
  ASSERT_EQ(std::system(("tar -cJf '" + txz + "' -C '" + temp.path().string() + "' inner.txt").c_str()), 0);
  testsupport::WriteFile(Dataset::localPathWithFragment(fragments[2]), "kept");
  const double fetched = static_cast<double>(fs::file_size(gz) + fs::file_size(txz) + 4) / (1 << 20);

  ASSERT_TRUE(dataset->baseFilesInstalled());
  const std::string folder = dataset->dataFolder();
  EXPECT_EQ(fs::file_size(folder + "/a.json"), 5000u);
  EXPECT_TRUE(fs::exists(folder + "/inner.txt"));
  EXPECT_FALSE(fs::exists(gz));
  EXPECT_FALSE(fs::exists(txz));
  EXPECT_TRUE(fs::exists(folder + "/kept.txt"));
  EXPECT_DOUBLE_EQ(dataset->approximateSize(), fetched);

  // "files" were resolved at registration against the version installed then (none).
  auto reloaded = Manifest({Entry(
      "c", "cds", {{"contents", ns::Value(contents)}, {"files", ns::Value(ns::Value::Array{"a.json", "inner.txt"})}})});
  auto again = reloaded->datasetWithName("c");
  EXPECT_TRUE(again->isDataInstalled());
  fs::remove(folder + "/inner.txt");
  EXPECT_FALSE(again->isDataInstalled());
}

TEST_F(ContentDatasetsTest, FailuresAnswerNoWithoutRecordingTheSize) {
  struct Case {
    const char* what;
    ns::Value::Dictionary content;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"a packed file that did not arrive", {{"name", "b.json.gz"}, {"deflate", true}}, ""},
      {"an archive that is not one", {{"name", "b.txz"}, {"deflate", true}}, "plain text"},
      {"an entry without a name", {{"deflate", true}}, ""},
      {"a name leaving the folder", {{"name", ".."}, {"deflate", true}}, ""},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& each = cases[i];
    SCOPED_TRACE(each.what);
    const std::string name = "d" + std::to_string(i);
    auto manifest =
        Manifest({Entry(name, "cds", {{"contents", ns::Value(ns::Value::Array{ns::Value(each.content)})}})});
    auto dataset = std::dynamic_pointer_cast<ContentsDataset>(manifest->datasetWithName(name));
    ASSERT_NE(dataset, nullptr);
    dataset->setDisabled(false);
    if (!each.bytes.empty())
      testsupport::WriteFile(Dataset::localPathWithFragment(dataset->updatePathFragmentWithFilename("b.txz")),
                             each.bytes);
    EXPECT_FALSE(dataset->baseFilesInstalled());
    EXPECT_FALSE(dataset->optionForKey("LastKnownDatasetSize"));
    // No "files": the data counts as present.
    EXPECT_TRUE(dataset->isDataInstalled());
  }
}

TEST_F(ContentDatasetsTest, StringTablesFallBackToEnglish) {
  auto manifest = Manifest({Entry("s", "strings")});
  auto strings = std::dynamic_pointer_cast<StringsDataset>(manifest->datasetWithName("s"));
  ASSERT_NE(strings, nullptr);
  strings->setDisabled(false);
  bool handled = false;
  StringsDataset::setInstalledHandler([&] { handled = true; });
  ASSERT_TRUE(strings->baseFilesInstalled());
  StringsDataset::setInstalledHandler(nullptr);
  EXPECT_TRUE(handled);
  testsupport::WriteFile(strings->localResourcePathWithFilename("en.strings"), "\"hello\" = \"Hello\";\n");
  EXPECT_FALSE(strings->loadLang("de"));
  EXPECT_TRUE(strings->strings().empty());
  EXPECT_TRUE(strings->load());
  ASSERT_NE(strings->stringForKey("hello"), nullptr);
  EXPECT_EQ(*strings->stringForKey("hello"), "Hello");
  EXPECT_EQ(strings->stringForKey("nope"), nullptr);
  EXPECT_FALSE(strings->loadLang("../en"));
}

TEST_F(ContentDatasetsTest, ContoursFollowTheUnitAndTheSourceOrder) {
  ns::Value::Dictionary contour{
      {"derived", "m"},
      {"level", 11},
      {"unit_m", ns::Value(ns::Value::Dictionary{{"interval", 20}, {"index", ns::Value(ns::Value::Array{100})}})},
      {"unit_ft", ns::Value(ns::Value::Dictionary{{"interval", 50}, {"skip", ns::Value(ns::Value::Array{7, 8})}})},
      {"minZoom", 12},
      {"maxZoom", 16}};
  ContourDataset::setUsesFeetSource([] { return true; });
  auto manifest = Manifest({Entry("m", "mcts"), Entry("c", "contour", contour)});
  auto dataset = std::dynamic_pointer_cast<ContourDataset>(manifest->datasetWithName("c"));
  ASSERT_NE(dataset, nullptr);
  auto provider = dynamic_cast<ContourDataProvider*>(dataset->provider().get());
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->name, "c");
  EXPECT_EQ(provider->unit, kContourFeet);
  EXPECT_EQ(provider->interval, 50);
  EXPECT_EQ(provider->minZoom, 12);
  EXPECT_EQ(provider->maxZoom, 16);
  EXPECT_TRUE(dataset->isDataInstalled());

  // Listed before its source: a provider without tiles. Without the unit entry: none.
  ContourDataset::setUsesFeetSource(nullptr);
  auto early = Manifest({Entry("c", "contour", contour), Entry("m", "mcts")});
  auto before = std::dynamic_pointer_cast<ContourDataset>(early->datasetWithName("c"));
  ASSERT_NE(before->provider(), nullptr);
  EXPECT_EQ(dynamic_cast<ContourDataProvider*>(before->provider().get())->unit, kContourMetres);
  contour.erase("unit_m");
  auto noUnit = Manifest({Entry("m", "mcts"), Entry("c", "contour", contour)});
  auto without = std::dynamic_pointer_cast<ContourDataset>(noUnit->datasetWithName("c"));
  EXPECT_EQ(without->provider(), nullptr);
  EXPECT_FALSE(without->load());
}

TEST_F(ContentDatasetsTest, MissingStyleAnswersNull) {
  auto manifest = Manifest({Entry("st", "mbs", {{"metadata", "osm"}})});
  auto style = std::dynamic_pointer_cast<StyleDataset>(manifest->datasetWithName("st"));
  ASSERT_NE(style, nullptr);
  std::vector<std::string> fragments;
  style->baseFileFragments(fragments);
  EXPECT_EQ(fragments, (std::vector<std::string>{"/st/3/en/st.mbs.gz"}));
  EXPECT_FALSE(style->isDataInstalled());
  EXPECT_EQ(style->loadStylesheetWithScale(1), nullptr);
}

}  // namespace
