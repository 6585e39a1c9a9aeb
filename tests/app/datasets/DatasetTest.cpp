/*
 * Checks a single dataset made from a manifest entry: whether the entry is accepted, which
 * language and class it gets, and how its install state is recorded. Most tests build an entry as
 * JSON and pass it through Make(), then read the state both from the dataset and from its stored
 * options. Options are kept under "Dataset." plus the name, so what is stored before creation
 * affects the new object, and tests that store options use a name of their own. Paths depend on
 * two versions, the installed one and the one in the manifest.
 */
#include "app/datasets/Dataset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/datasets/DatasetOptions.h"
#include "platform/ns/Log.h"
#include "platform/ns/UserDefaults.h"
#include "tests/app/datasets/DatasetsTestSupport.h"

namespace {

using datasetstest::DataFolderTest;

// The parse result is dereferenced unchecked, so the text passed in must be valid JSON.
ns::Value Entry(const std::string& json) { return *ns::Value::fromJSON(json); }

class DatasetTest : public DataFolderTest {
 protected:
  // Registers the dataset with no manifest behind it, which is enough for a dataset tested alone.
  // A refused entry comes back as null, so tests can check refusals through the same call.
  std::shared_ptr<Dataset> Make(const std::string& json) {
    std::shared_ptr<Dataset> dataset = Dataset::datasetWithInfo(Entry(json));
    if (dataset) dataset->registeredOnManifest(nullptr);
    return dataset;
  }
};

TEST_F(DatasetTest, LanguageChoice) {
  // The order in the list does not decide: "en" wins from second place, and "multi" wins over
  // "en". A lone "de" gives no dataset, yet a stored "de" is honoured, and a stored language that
  // is not offered ("it") falls back to the usual choice.
  const struct {
    const char* langs;
    const char* stored;    // "_lang" before creation, or null
    const char* expected;  // null: no dataset
  } cases[] = {
      {R"(["de", "en"])", nullptr, "en"}, {R"(["multi", "en"])", nullptr, "multi"},
      {R"(["de", "fr"])", nullptr, "fr"}, {R"(["de"])", nullptr, nullptr},
      {R"([])", nullptr, nullptr},        {R"(["de", "fr"])", "de", "de"},
      {R"(["de", "en"])", "it", "en"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new name for each case keeps the language stored by one case from deciding the next.
    const std::string name = "lang" + std::to_string(n++);
    if (c.stored) datasets::SetOptionForKey("Dataset." + name, ns::Value(c.stored), "_lang");
    std::shared_ptr<Dataset> dataset =
        Make(R"({"name": ")" + name + R"(", "type": "info", "version": 1, "langs": )" + c.langs + "}");
    if (!c.expected) {
      EXPECT_EQ(dataset, nullptr) << c.langs;
      continue;
    }
    ASSERT_NE(dataset, nullptr) << c.langs;
    EXPECT_EQ(dataset->language(), c.expected) << c.langs;
    // The choice is written back, so the stored "it" of the last case has become "en".
    EXPECT_EQ(*dataset->optionForKey("_lang"), ns::Value(c.expected));
  }
  EXPECT_EQ(Make(R"({"name": "nolangs", "type": "info", "version": 1})"), nullptr);
}

TEST_F(DatasetTest, TypeTableAndMinimumVersion) {
  // Captures from here on, so the two checks of the log below see what the whole test has written
  // so far.
  ns::LogCapture log;
  // A known type beats the tags: "pdb" tagged "layers" is still Places. With an unknown type the
  // tags decide, "layers" before "categories". Types are matched by case, so "MCTS" has no class,
  // and tags alone without a type are not enough.
  const struct {
    const char* entry;
    std::optional<DatasetClass> expected;
  } cases[] = {
      {R"({"type": "pdb", "tags": ["layers"]})", DatasetClass::Places},
      {R"({"type": "gdb"})", DatasetClass::Guides},
      {R"({"type": "mbs"})", DatasetClass::Style},
      {R"({"type": "strings"})", DatasetClass::Strings},
      {R"({"type": "mcts", "tags": ["categories"]})", DatasetClass::Map},
      {R"({"type": "md"})", DatasetClass::Metadata},
      {R"({"type": "layers"})", DatasetClass::Options},
      {R"({"type": "odd", "tags": ["categories", "layers"]})", DatasetClass::Options},
      {R"({"type": "odd", "tags": ["categories"]})", DatasetClass::Categories},
      {R"({"type": "contour"})", DatasetClass::Contour},
      {R"({"type": "cds"})", DatasetClass::Contents},
      {R"({"type": "info"})", DatasetClass::Info},
      {R"({"type": "MCTS"})", std::nullopt},
      {R"({"tags": ["overlay"]})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Dataset::classForInfo(Entry(c.entry)), c.expected) << c.entry;

  EXPECT_EQ(Make(R"({"name": "m2", "type": "info", "minVersion": 2, "langs": ["en"]})"), nullptr);
  EXPECT_EQ(Make(R"({"name": "mneg", "type": "info", "minVersion": -1, "langs": ["en"]})"), nullptr);
  // An entry refused for its minimum version is skipped silently, unlike the unknown type below,
  // which logs one line.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_NE(Make(R"({"name": "m1", "type": "info", "minVersion": 1, "langs": ["en"]})"), nullptr);
  EXPECT_EQ(Make(R"({"name": "t", "type": "teapot", "langs": ["en"]})"), nullptr);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Unknown dataset type in manifest: teapot"});
}

TEST_F(DatasetTest, NamesThatWouldLeaveTheDataFolderAreRefused) {
  for (const char* name : {"", ".", "..", "../up", "a/b", "a\\b", "bell\a", "del\x7f"}) {
    ns::Value::Dictionary entry{{"name", name}, {"type", "info"}, {"langs", ns::Value(ns::Value::Array{"en"})}};
    // A new capture for each name, so exactly one line has to come from each refusal.
    ns::LogCapture log;
    EXPECT_EQ(Dataset::datasetWithInfo(ns::Value(entry)), nullptr) << name;
    EXPECT_EQ(log.lines().size(), 1u) << name;
  }
  // The length of 5 keeps the zero byte and the "x" behind it. Built from a plain literal, the
  // string would end at "nul", which is an ordinary name.
  ns::Value::Dictionary entry{
      {"name", std::string("nul\0x", 5)}, {"type", "info"}, {"langs", ns::Value(ns::Value::Array{"en"})}};
  EXPECT_EQ(Dataset::datasetWithInfo(ns::Value(entry)), nullptr);
  // Nothing was stored for a refused name.
  EXPECT_EQ(DataManager::nonSyncingSettingForKey("Dataset.../up"), std::nullopt);
  // Dots are refused only when they are the whole name, as in "." and ".."; inside a name they are
  // fine, and so are letters outside ASCII.
  for (const char* name : {"ov_world", "Ünïcode", "a.b", "x..y"})
    EXPECT_TRUE(datasets::IsSafePathComponent(name)) << name;
}

TEST_F(DatasetTest, InstallStateAndPaths) {
  // Before any install, dataFolder() uses the installed version and gives /p/0/en, while the
  // update paths already use the manifest's version and give /p/7/en.
  std::shared_ptr<Dataset> dataset =
      Make(R"({"name": "p", "type": "info", "kind": "required", "version": 7, "langs": ["en", "de"]})");
  ASSERT_NE(dataset, nullptr);
  EXPECT_EQ(dataset->kind(), Dataset::kRequired);
  EXPECT_FALSE(dataset->disabled());
  EXPECT_EQ(dataset->installedVersion(), 0u);
  EXPECT_FALSE(dataset->isInstalled());
  EXPECT_FALSE(dataset->isAvailable());
  EXPECT_FALSE(dataset->isUpdated());
  EXPECT_EQ(dataset->dataFolder(), DataManager::dataFolder() + "/p/0/en");
  EXPECT_EQ(dataset->rootDataFolder(), DataManager::dataFolder() + "/p");
  EXPECT_EQ(dataset->updatePathFragmentWithExtension("pdb.gz"), "/p/7/en/p.pdb.gz");
  EXPECT_EQ(dataset->updatePathFragmentWithFilename("x.txt"), "/p/7/en/x.txt");

  std::vector<std::string> fragments;
  dataset->baseFileFragments(fragments);
  // An info dataset has no files to fetch, but its version folder exists by now. Recording the
  // base files then sets the installed version to 7 and moves dataFolder() from /p/0/en to
  // /p/7/en.
  EXPECT_TRUE(fragments.empty());
  EXPECT_TRUE(std::filesystem::is_directory(DataManager::dataFolder() + "/p/7/en"));
  EXPECT_TRUE(dataset->baseFilesInstalled());
  EXPECT_EQ(dataset->installedVersion(), 7u);
  EXPECT_TRUE(dataset->isAvailable());
  EXPECT_TRUE(dataset->isUpdated());
  EXPECT_TRUE(dataset->dataFolder().ends_with("/7/en"));
  EXPECT_EQ(dataset->pathFragmentWithExtension("pdb.gz"), "/p/7/en/p.pdb.gz");
  EXPECT_EQ(dataset->localResourcePathWithFilename("a"), DataManager::dataFolder() + "/p/7/en/a");
  EXPECT_EQ(*dataset->optionForKey("_installedLanguages"), ns::Value(ns::Value::Dictionary{{"en", 7}}));

  // The user asks for the extended files after they were installed without them.
  dataset->setUserRequired(true);
  // Asking for the extended files makes an installed dataset out of date again, until
  // extendedFilesInstalled() records them.
  EXPECT_FALSE(dataset->isUpdated());
  EXPECT_TRUE(dataset->extendedFilesInstalled());
  EXPECT_TRUE(dataset->isUpdated());
  EXPECT_EQ(*dataset->optionForKey("_userRequiredInstallState"), ns::Value(true));

  // A language the entry does not offer is refused and leaves the current one in place.
  EXPECT_FALSE(dataset->setLanguage("it"));
  EXPECT_EQ(dataset->language(), "en");
  EXPECT_TRUE(dataset->setLanguage("de"));
  // Installs are recorded by language. "de" has none, so the version reads 0, while the record for
  // "en" stays and is the one entry counted at the end.
  EXPECT_EQ(dataset->installedVersion(), 0u);
  EXPECT_EQ(dataset->dataFolder(), DataManager::dataFolder() + "/p/0/de");
  EXPECT_EQ(dataset->updatePathFragmentWithExtension("x"), "/p/7/de/p.x");

  // Required (and primary) datasets cannot be switched off.
  dataset->setDisabled(true);
  EXPECT_FALSE(dataset->disabled());
  EXPECT_EQ(dataset->installedLanguages().size(), 1u);
}

TEST_F(DatasetTest, OptionalDatasetsStartDisabledAndForgetInstallsWhenSwitched) {
  std::shared_ptr<Dataset> dataset = Make(R"({"name": "o", "type": "info", "version": 3, "langs": ["multi"]})");
  ASSERT_NE(dataset, nullptr);
  EXPECT_EQ(dataset->kind(), Dataset::kOptional);
  EXPECT_TRUE(dataset->disabled());
  // A disabled dataset counts as updated although nothing is installed, so it does not ask for a
  // download.
  EXPECT_TRUE(dataset->isUpdated());
  dataset->setDisabled(false);
  EXPECT_TRUE(dataset->baseFilesInstalled());
  EXPECT_TRUE(dataset->isAvailable());
  dataset->setDisabled(true);
  EXPECT_FALSE(dataset->isAvailable());
  EXPECT_TRUE(dataset->installedLanguages().empty());
  // The whole key is removed, not left behind as an empty dictionary.
  EXPECT_EQ(dataset->optionForKey("_installedLanguages"), std::nullopt);
  EXPECT_EQ(*dataset->optionForKey("_disabled"), ns::Value(true));
}

TEST_F(DatasetTest, OptionsFoundOnlyInUserDefaultsAreTakenOverOnce) {
  auto defaults = ns::UserDefaults::standardUserDefaults();
  const ns::Value old(ns::Value::Dictionary{
      {"_lang", "de"}, {"_disabled", false}, {"_installedLanguages", ns::Value(ns::Value::Dictionary{{"de", 4}})}});
  // The value has to be in place before Make(), because creating the dataset is what takes the
  // options over.
  defaults->setObjectForKey(old, "Dataset.u");
  std::shared_ptr<Dataset> dataset = Make(R"({"name": "u", "type": "info", "version": 4, "langs": ["en", "de"]})");
  ASSERT_NE(dataset, nullptr);
  EXPECT_EQ(dataset->language(), "de");
  EXPECT_FALSE(dataset->disabled());
  EXPECT_EQ(dataset->installedVersion(), 4u);
  EXPECT_EQ(DataManager::nonSyncingSettingForKey("Dataset.u"), old);
  EXPECT_EQ(defaults->objectForKey("Dataset.u"), old);

  // From then on the store is the one that counts.
  dataset->setOption(ns::Value(1.5), "LastKnownDatasetSize");
  // The copy in user defaults stays as it was; the new option goes to the store alone.
  EXPECT_EQ(defaults->objectForKey("Dataset.u"), old);
  EXPECT_EQ((*DataManager::nonSyncingSettingForKey("Dataset.u"))["LastKnownDatasetSize"], ns::Value(1.5));

  // Removing from options that exist nowhere writes nothing.
  datasets::SetOptionForKey("Dataset.none", std::nullopt, "x");
  EXPECT_EQ(DataManager::nonSyncingSettingForKey("Dataset.none"), std::nullopt);
}

}  // namespace
