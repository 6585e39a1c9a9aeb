#include "app/datasets/CategoriesDataset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/datasets/ContentDatasets.h"
#include "app/datasets/DataManifest.h"
#include "platform/ui/Image.h"
#include "tests/app/datasets/DatasetsTestSupport.h"
#include "tests/support/TestSchema.h"
#include "tools/manifest_writer/ManifestWriter.h"
#include "tools/sample_data/SampleData.h"

namespace {

namespace fs = std::filesystem;

enum : uint16_t { kAmenity = 1, kHighway = 2, kShop = 3 };

ns::Value Category(const std::string& name, ns::Value::Dictionary extra = {}) {
  extra["name"] = name;
  return ns::Value(std::move(extra));
}

ns::Value List(std::vector<ns::Value> entries) { return ns::Value(ns::Value::Array(entries.begin(), entries.end())); }

// The subtree below the node: "name(kind)" with "*" for the "All" node and the children
// in brackets.
std::string Dump(const NearbyCategory& node) {
  std::string text;
  for (const auto& child : node.subCats) {
    if (!text.empty()) text += " ";
    text += child->name + (child->isAll ? "*" : "") + "(" + std::to_string(child->type) + ")";
    EXPECT_EQ(child->parent, &node);
    if (!child->subCats.empty()) text += "[" + Dump(*child) + "]";
  }
  return text;
}

class CategoriesDatasetTest : public datasetstest::DataFolderTest {
 protected:
  CategoriesDatasetTest() {
    InstallCategoriesDatasetKind();
    schema_ =
        testsupport::MakeSchema("categories-test", {{kAmenity, "amenity", kKeyTypeEnum, {"cafe", "restaurant", "bank"}},
                                                    {kHighway, "highway", kKeyTypeEnum, {"primary"}},
                                                    {kShop, "shop", kKeyTypeString}});
    manifest::Spec plan;
    plan.datasets = {{"hills", "mcts", "", 1, {"en"}, {"hills"}}, {"cats", "categories", "required", 1, {"en"}, {}}};
    ns::Value value = manifest::ManifestValue(plan);
    ns::Value::Dictionary& top = *value.asDictionary();
    ns::Value food =
        Category("Food", {{"type", "POI"},
                          {"filter", "[amenity]"},
                          {"subCategories", List({Category("Restaurant", {{"filter", "[amenity]='restaurant'"}}),
                                                  Category("Cafe", {{"filter", "[amenity]='cafe'"}})})}});
    ns::Value categories =
        List({food, Category("Roads", {{"type", "WAY"}, {"filter", "[highway]"}}),
              Category("Hills", {{"tag", "hills"}, {"subCategories", List({Category("Peaks")})}}),
              Category("Misc", {{"filter", "[x] = = 1"},
                                {"subCategories", List({Category("Bank", {{"filter", "[amenity]='bank'"}})})}}),
              Category("Odd", {{"type", "area"}})});
    for (ns::Value& entry : *top["datasets"].asArray()) {
      if (*entry["name"].asString() != "cats") continue;
      (*entry.asDictionary())["metadata"] = "categories-test";
      (*entry.asDictionary())["info"] = ns::Value(ns::Value::Dictionary{{"categories", categories}});
    }
    top["activities"] = List({ns::Value(
        ns::Value::Dictionary{{"name", "act"}, {"categories", "cats"}, {"providers", List({ns::Value("hills")})}})});
    const std::string path = DataManager::dataFolder() + "/manifest.json";
    EXPECT_TRUE(manifest::Write(path, value));
    manifest_ = DataManifest::manifestWithPath(path);
    EXPECT_TRUE(manifest_);
    manifest_->setActiveActivityName("act");
    dataset_ = std::dynamic_pointer_cast<CategoriesDataset>(manifest_->activeActivity()->categoriesDataset());
    EXPECT_TRUE(dataset_);
    dataset_->baseFilesInstalled();
    fs::create_directories(dataset_->dataFolder());
  }
  ~CategoriesDatasetTest() override { Dataset::setFactory(DatasetClass::Categories, nullptr); }

  void WriteIcon(const std::string& name, uint8_t red) {
    const uint8_t pixel[4] = {red, 0, 0, 255};
    ASSERT_TRUE(ui::Image::imageWithRGBA(1, 1, pixel)->writePNG(dataset_->dataFolder() + "/" + name + ".png"));
  }
  static uint8_t Red(const std::shared_ptr<ui::Image>& image) { return image ? image->rgbaAt(0, 0) >> 24 : 0; }

  RefPtr<MetadataSet> schema_;
  std::shared_ptr<DataManifest> manifest_;
  std::shared_ptr<CategoriesDataset> dataset_;
};

TEST_F(CategoriesDatasetTest, TreeFollowsTheEntryTheTagsAndTheNames) {
  ASSERT_TRUE(dataset_->load());
  // "hills" is a new optional dataset, so disabled: its category is left out.
  EXPECT_EQ(Dump(*dataset_->rootCategory()),
            "Food(0)[All*(0) Cafe(-1) Restaurant(-1)] Roads(1) Misc(-1)[All*(-1) Bank(-1)] Odd(-1)");
  const NearbyCategory& food = *dataset_->rootCategory()->subCats[0];
  EXPECT_EQ(food.subCats[0]->filter, food.filter);
  EXPECT_TRUE(food.filter);
  EXPECT_FALSE(dataset_->rootCategory()->subCats[2]->filter);  // a filter that does not parse

  std::shared_ptr<Dataset> hills = manifest_->datasetWithName("hills");
  hills->setDisabled(false);
  hills->baseFilesInstalled();
  ASSERT_TRUE(hills->isAvailable());
  ASSERT_TRUE(dataset_->load());
  EXPECT_EQ(
      Dump(*dataset_->rootCategory()),
      "Food(0)[All*(0) Cafe(-1) Restaurant(-1)] Roads(1) Hills(-1)[All*(-1) Peaks(-1)] Misc(-1)[All*(-1) Bank(-1)] "
      "Odd(-1)");
}

TEST_F(CategoriesDatasetTest, FeatureSetsFindTheFirstAcceptingBranchAndItsIcon) {
  ASSERT_TRUE(dataset_->load());
  using testsupport::TaggedObject;
  struct Case {
    int kind;
    std::vector<std::pair<uint16_t, std::string>> tags;
    const char* category;
  };
  const std::vector<Case> cases = {
      {0, {{kAmenity, "cafe"}}, "Cafe"},
      {0, {{kAmenity, "bank"}}, "Food"},  // the parent's filter only; Misc's "Bank" is never tried
      {1, {{kHighway, "primary"}}, "Roads"},
      {0, {{kHighway, "primary"}}, "Misc"},  // Roads takes ways only; Misc accepts all, Bank refuses
      {2, {{kShop, "kiosk"}}, "Misc"},
  };
  for (const Case& each : cases) {
    testsupport::MapObjectPtr object = TaggedObject(each.kind, schema_.get(), each.tags);
    const NearbyCategory* found = dataset_->categoryForFeatureSetInCategory(object->features, dataset_->rootCategory());
    ASSERT_NE(found, nullptr) << each.category;
    EXPECT_EQ(found->name, each.category);
  }
  EXPECT_EQ(dataset_->categoryForFeatureSetInCategory(nullptr, dataset_->rootCategory()), nullptr);

  // Icons: the category's own, else the nearest ancestor's, else the default.
  EXPECT_EQ(dataset_->categoryImageForFeatureSet(nullptr), nullptr);  // not even a default yet
  WriteIcon("Food", 10);
  WriteIcon("DefaultCategory", 20);
  testsupport::MapObjectPtr cafe = TaggedObject(0, schema_.get(), {{kAmenity, "cafe"}});
  testsupport::MapObjectPtr road = TaggedObject(1, schema_.get(), {{kHighway, "primary"}});
  EXPECT_EQ(Red(dataset_->categoryImageForFeatureSet(cafe->features)), 10);
  EXPECT_EQ(Red(dataset_->categoryImageForFeatureSet(road->features)), 20);
  EXPECT_EQ(Red(dataset_->categoryImageForFeatureSet(nullptr)), 20);
  EXPECT_EQ(Red(dataset_->categoryImageForName("Food")), 10);
  EXPECT_EQ(dataset_->categoryImageForName("../Food"), nullptr);

  // Loaded once: a later change of the file is not read until the cache is flushed.
  WriteIcon("Food", 30);
  EXPECT_EQ(Red(dataset_->categoryImageForFeatureSet(cafe->features)), 10);
  dataset_->flushCache();
  EXPECT_EQ(Red(dataset_->categoryImageForFeatureSet(cafe->features)), 30);
  // A miss is not remembered.
  WriteIcon("Roads", 40);
  EXPECT_EQ(Red(dataset_->categoryImageForFeatureSet(road->features)), 40);
}

class SampleCategoriesTest : public datasetstest::ContentKindsTest {
 protected:
  SampleCategoriesTest() { InstallCategoriesDatasetKind(); }
  ~SampleCategoriesTest() override { Dataset::setFactory(DatasetClass::Categories, nullptr); }
};

TEST_F(SampleCategoriesTest, SampleFolderCategoriesFindTheirIcons) {
  fs::copy(SAMPLE_DATA_FOLDER, DataManager::dataFolder(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::shared_ptr<DataManifest> manifest = DataManifest::manifestWithPath(DataManager::localManifest());
  ASSERT_TRUE(manifest);
  for (const std::shared_ptr<Dataset>& dataset : manifest->datasets()) {
    dataset->setDisabled(false);
    dataset->baseFilesInstalled();
  }
  manifest->setActiveActivityName(sampledata::kActivityName);
  auto schema = std::dynamic_pointer_cast<MetadataDataset>(manifest->datasetWithName("osm"));
  ASSERT_TRUE(schema && schema->load());
  auto categories = std::dynamic_pointer_cast<CategoriesDataset>(manifest->activeActivity()->categoriesDataset());
  ASSERT_TRUE(categories);
  ASSERT_TRUE(categories->isDataInstalled());
  ASSERT_TRUE(categories->load());
  EXPECT_EQ(Dump(*categories->rootCategory()),
            "Food(0)[All*(0) Bar(-1) Cafe(-1) Restaurant(-1)] Shopping(0)[All*(0) Bakery(-1) Supermarket(-1)] "
            "Lodging(-1) Sights(-1) Transport(0) Health(0)");

  MetadataSet* osm = schema->md();
  const uint16_t amenity = osm->FindKey("amenity"), tourism = osm->FindKey("tourism");
  testsupport::MapObjectPtr restaurant = testsupport::TaggedObject(0, osm, {{amenity, "restaurant"}});
  testsupport::MapObjectPtr museum = testsupport::TaggedObject(1, osm, {{tourism, "museum"}});
  EXPECT_EQ(categories->categoryForFeatureSetInCategory(restaurant->features, categories->rootCategory())->name,
            "Restaurant");
  EXPECT_EQ(categories->categoryForFeatureSetInCategory(museum->features, categories->rootCategory())->name, "Sights");
  // Sub-categories show their top-level category's icon; the default one stands in for
  // features of no category.
  std::shared_ptr<ui::Image> icon = categories->categoryImageForFeatureSet(restaurant->features);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon.get(), categories->categoryImageForName("Food").get());
  EXPECT_FALSE(categories->categoryImageForName("Restaurant"));
  testsupport::MapObjectPtr bench = testsupport::TaggedObject(0, osm, {{amenity, "atm"}});
  EXPECT_EQ(categories->categoryImageForFeatureSet(bench->features).get(),
            categories->categoryImageForName(sampledata::kDefaultCategoryIcon).get());
}

}  // namespace
