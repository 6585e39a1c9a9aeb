// The language settings screen: its rows (the datasets in several languages among them),
// the names languages show with, and what each choice stores and reports.
#include "app/shell/LanguageSettingsViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ns/Locale.h"
#include "tests/app/shell/SettingsScreensTestSupport.h"

namespace {

using settings_screens::Names;
using settings_screens::SettingsScreenTest;

// "base" in one language, the guide "guide" in three and the maps "local" in a language
// without a name and English.
ns::Value LanguagesManifest() {
  // The entries of the spec carry no label here, so the labels are written into the built value
  // afterwards, chosen by each dataset's name. The screen's rows are found by these labels
  // ("Travel Guide"), while the dataset calls use the name ("guide").
  manifest::Spec plan;
  plan.datasets = {{"base", "mcts", "required", 1, {"en"}, {}},
                   {"guide", "mcts", "", 1, {"en", "de", "fr"}, {}},
                   {"local", "mcts", "", 1, {"qaa", "en"}, {}}};
  ns::Value value = manifest::ManifestValue(plan);
  // The entries are taken by reference so that the label lands in the value that is returned; a
  // copy would lose it. The pointers are followed without a check, so the built value must hold a
  // "datasets" array whose entries each have a string name.
  for (ns::Value& entry : *(*value.asDictionary())["datasets"].asArray()) {
    const std::string name = *entry["name"].asString();
    (*entry.asDictionary())["label"] = name == "guide" ? "Travel Guide" : name == "local" ? "Local Maps" : "Base Map";
  }
  return value;
}

class LanguageSettingsViewControllerTest : public SettingsScreenTest {
 protected:
  // The current locale is set through a static call and outlives the test, so the destructor
  // clears it again. English is fixed here because the language names the tests compare follow the
  // locale.
  LanguageSettingsViewControllerTest() { ns::Locale::setCurrentLocaleIdentifier("en_US"); }
  ~LanguageSettingsViewControllerTest() override { ns::Locale::setCurrentLocaleIdentifier(std::nullopt); }

  // Settings and dataset languages a test wants to see in the rows are given before this call.
  std::shared_ptr<LanguageSettingsViewController> open() {
    auto screen = LanguageSettingsViewController::create();
    show(screen);
    return screen;
  }
  // Looks in the manifest the screens use, so a test calls installManifest() first.
  std::shared_ptr<Dataset> dataset(const std::string& name) { return app_->manifestForScreens->datasetWithName(name); }
};

TEST_F(LanguageSettingsViewControllerTest, RowsForTheMapLanguagesAndDatasetsInSeveralLanguages) {
  installManifest(LanguagesManifest());
  auto screen = open();
  EXPECT_EQ(screen->title(), "Languages");
  // Stops the test here if the section is missing, as the lines below index it.
  ASSERT_EQ(screen->sections().size(), 1u);
  EXPECT_FALSE(screen->sections()[0]->title());
  // "base" offers one language only: no row.
  EXPECT_EQ(
      Names(*screen->sections()[0]),
      (std::vector<std::string>{"Settings.DataCache.PrimaryMapLanguage", "Settings.DataCache.SecondaryMapLanguage",
                                "Settings.Transliteration", "Travel Guide", "Local Maps"}));
  for (const auto& item : screen->sections()[0]->items()) EXPECT_EQ(item->type(), DisclosureActionTableViewCellType);
  // The two lists run in parallel: the fifth code, "name:de", belongs to the fifth name, "German".
  // Adding or moving an entry in one needs the same change in the other.
  EXPECT_EQ(screen->mapLanguageCodes(),
            (std::vector<std::string>{"name", "int_name", "loc_name", "name:en", "name:de", "name:fr", "name:es",
                                      "name:it", "name:nl", "name:cs", "name:ru"}));
  EXPECT_EQ(screen->mapLanguages(),
            (std::vector<std::string>{"Local Names", "International Names", "Names in the Local Script", "English",
                                      "German", "French", "Spanish", "Italian", "Dutch", "Czech", "Russian"}));
}

TEST_F(LanguageSettingsViewControllerTest, LanguagesWithoutANameShowTheirCode) {
  EXPECT_EQ(LanguageSettingsViewController::displayNameForLanguage("de"), "German");
  EXPECT_EQ(LanguageSettingsViewController::displayNameForLanguage("qaa"), "qaa");
  // The name is worked out in the locale of the moment, so the same static call answers in German
  // from here on.
  ns::Locale::setCurrentLocaleIdentifier("de_DE");
  EXPECT_EQ(LanguageSettingsViewController::displayNameForLanguage("fr"), "Französisch");
}

TEST_F(LanguageSettingsViewControllerTest, MapLanguageChoicesStoreTheirCodes) {
  settings().setPrimaryMapLanguage("name:de");
  settings().setSecondaryMapLanguage("int_name");
  auto screen = open();
  EXPECT_EQ(screen->mapLang1Cell()->detail(), "German");
  EXPECT_EQ(screen->mapLang2Cell()->detail(), "International Names");

  tapRow("Settings.DataCache.PrimaryMapLanguage");
  auto list = topList();
  // The list on top must be the one the screen itself holds.
  ASSERT_EQ(list, screen->tableViewController());
  EXPECT_EQ(list->titleText(), "Settings.DataCache.PrimaryMapLanguage");
  EXPECT_EQ(list->footerText(), "Settings.DataCache.PrimaryMapLanguage.Footer");
  EXPECT_EQ(list->items(), screen->mapLanguages());
  EXPECT_EQ(list->selected(), "German");
  tapListEntry("Russian");
  // Stored by the tap itself, before going back. "Russian" is the eleventh name and "name:ru" the
  // eleventh code.
  EXPECT_EQ(settings().primaryMapLanguage(), "name:ru");
  // The row follows when the screen shows again.
  goBack();
  EXPECT_EQ(screen->mapLang1Cell()->detail(), "Russian");

  tapRow("Settings.DataCache.SecondaryMapLanguage");
  list = topList();
  ASSERT_EQ(list, screen->tableViewController());
  EXPECT_EQ(list->titleText(), "Settings.DataCache.SecondaryMapLanguage");
  EXPECT_EQ(list->footerText(), "Settings.DataCache.SecondaryMapLanguage.Footer");
  EXPECT_EQ(list->selected(), "International Names");
  tapListEntry("Local Names");
  EXPECT_EQ(settings().secondaryMapLanguage(), "name");
  goBack();
  EXPECT_EQ(screen->mapLang2Cell()->detail(), "Local Names");
  // The second choice leaves the first one alone: the two rows write separate settings.
  EXPECT_EQ(settings().primaryMapLanguage(), "name:ru");
}

TEST_F(LanguageSettingsViewControllerTest, AMapLanguageOutsideTheListShowsItsNameAndMarksNothing) {
  // This code is not among those the screen offers, yet the row still has to name it from its
  // language part.
  settings().setPrimaryMapLanguage("name:pt");
  auto screen = open();
  EXPECT_EQ(screen->mapLang1Cell()->detail(), "Portuguese");
  tapRow("Settings.DataCache.PrimaryMapLanguage");
  EXPECT_EQ(topList()->selectedIndex(), SelectionTableViewController::kNoSelection);
  EXPECT_EQ(settings().primaryMapLanguage(), "name:pt");  // showing changes nothing
}

TEST_F(LanguageSettingsViewControllerTest, TransliterationStoresItsValue) {
  settings().setTransliterate(1);
  open();
  // The item is kept across the taps below, so the checks on it show that this same row is updated
  // while the list is still open.
  auto transliteration = row("Settings.Transliteration");
  EXPECT_EQ(transliteration->detail(), "Settings.Transliteration.ToLatin");
  tapRow("Settings.Transliteration");
  auto list = topList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->titleText(), "Settings.Transliteration.Title");
  EXPECT_EQ(list->footerText(), "Settings.Transliteration.Footer");
  EXPECT_EQ(list->items(),
            (std::vector<std::string>{"Settings.Transliteration.ToLatin", "Settings.Transliteration.ToCyrillic",
                                      "Settings.Transliteration.Disabled"}));
  EXPECT_EQ(list->selected(), "Settings.Transliteration.ToLatin");
  struct Case {
    const char* entry;
    int32_t value;
  };
  // The stored value is not the entry's position: the list runs ToLatin, ToCyrillic, Disabled, and
  // these store 1, 2 and 0. ToLatin is already selected at the start, so it comes last and every
  // tap is a real change.
  for (const Case& c : {Case{"Settings.Transliteration.ToCyrillic", 2}, Case{"Settings.Transliteration.Disabled", 0},
                        Case{"Settings.Transliteration.ToLatin", 1}}) {
    tapListEntry(c.entry);
    EXPECT_EQ(settings().transliterate(), c.value) << c.entry;
    EXPECT_EQ(transliteration->detail(), c.entry);
  }
}

TEST_F(LanguageSettingsViewControllerTest, DatasetLanguageIsGivenAndReportedEvenWhenChosenAgain) {
  installManifest(LanguagesManifest());
  ASSERT_TRUE(dataset("guide")->setLanguage("en"));
  auto screen = open();
  EXPECT_EQ(row("Travel Guide")->detail(), "English");
  // The test gives "local" no language, so the expected text is taken from whatever the dataset
  // starts with.
  EXPECT_EQ(row("Local Maps")->detail(),
            LanguageSettingsViewController::displayNameForLanguage(dataset("local")->language()));

  tapRow("Travel Guide");
  auto list = topList();
  ASSERT_EQ(list, screen->tableViewController());
  EXPECT_EQ(list->titleText(), "Travel Guide");
  EXPECT_EQ(list->footerText(), "Settings.DataCache.Language.Footer");
  EXPECT_EQ(list->items(), (std::vector<std::string>{"English", "German", "French"}));
  EXPECT_EQ(list->selected(), "English");
  // Empties the record of calls, so that the check below sees only what the two taps report.
  app_->takeCalls();
  tapListEntry("German");
  EXPECT_EQ(dataset("guide")->language(), "de");
  EXPECT_EQ(row("Travel Guide")->detail(), "German");
  // The entry is already selected: the language stays "de", but the application is told a second
  // time, hence two equal calls below.
  tapListEntry("German");
  EXPECT_EQ(dataset("guide")->language(), "de");
  EXPECT_EQ(app_->takeCalls(),
            (std::vector<std::string>{"datasetLanguageChangedForSet guide", "datasetLanguageChangedForSet guide"}));
  goBack();

  // The language without a name is listed by its code.
  tapRow("Local Maps");
  EXPECT_EQ(topList()->items(), (std::vector<std::string>{"qaa", "English"}));
  tapListEntry("qaa");
  EXPECT_EQ(dataset("local")->language(), "qaa");
  EXPECT_EQ(row("Local Maps")->detail(), "qaa");
  // One call only, since the check before it took the earlier two out of the record.
  EXPECT_EQ(app_->takeCalls(), (std::vector<std::string>{"datasetLanguageChangedForSet local"}));
}

TEST_F(LanguageSettingsViewControllerTest, GoldenOnPhoneAndTablet) {
  installManifest(LanguagesManifest());
  ASSERT_TRUE(dataset("guide")->setLanguage("fr"));
  ASSERT_TRUE(dataset("local")->setLanguage("en"));
  settings().setPrimaryMapLanguage("name:en");
  settings().setSecondaryMapLanguage("int_name");
  // The languages and settings are fixed beforehand, so each screen the callback opens shows the
  // same choices.
  expectGoldensOnPhoneAndTablet("language_settings", [&] { open(); });
}

}  // namespace
