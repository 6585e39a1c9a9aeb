// The general settings screen: its rows per device and manifest, what each row shows of
// the settings, every row's action reached through taps, the two pushed lists, and its
// pictures on phone and tablet.
#include "app/shell/SettingsViewController.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/base/DAVived.h"
#include "app/base/Localization.h"
#include "app/shell/GPSSettingsViewController.h"
#include "mapview/MapView.h"
#include "tests/app/shell/SettingsScreensTestSupport.h"

namespace {

using settings_screens::Names;
using settings_screens::SettingsScreenTest;
using settings_screens::SwitchCase;

// A manifest whose datasets include "ov_country", or not.
ns::Value CountryManifest(bool withCountry) {
  manifest::Spec plan;
  plan.datasets = {{"base", "mcts", "required", 1, {"en"}, {}}};
  // The entry for "ov_country" is appended after "base", so the two manifests differ only in that
  // one dataset.
  if (withCountry) plan.datasets.push_back({"ov_country", "mcts", "", 1, {"en"}, {}});
  return manifest::ManifestValue(plan);
}

// Adds the one step these tests share: making the general settings screen and showing it. The base
// fixture keeps the screen as an ActionTableViewController, so `open` returns the concrete type to
// tests that need its own members.
class SettingsViewControllerTest : public SettingsScreenTest {
 protected:
  // A height of 0 keeps the window as high as the device's screen, while a larger one such as 1400
  // leaves room for more rows. Each call makes a new screen, stack and window, so rows and cells
  // fetched earlier belong to the previous screen and must be looked up again.
  std::shared_ptr<SettingsViewController> open(double height = 0) {
    auto screen = SettingsViewController::create();
    show(screen, height);
    return screen;
  }
};

// Runs the four combinations of device and manifest. The advanced section starts from 7 rows on a
// phone without the country dataset; a tablet adds the menu retract row and the dataset adds the
// cache row, so a tablet with the dataset has 7 + 1 + 1 = 9.
TEST_F(SettingsViewControllerTest, RowsFollowTheDeviceAndTheManifest) {
  const std::vector<std::string> general = {"Sidebar.Settings.GPSCompass",
                                            "Sidebar.Settings.Languages",
                                            "Settings.TextSize",
                                            "Settings.DistanceUnit",
                                            "Settings.CoordUnit",
                                            "Settings.ScreenDimming",
                                            "Settings.ZoomControls",
                                            "Settings.DataCache.UpdateInterval",
                                            "Settings.AllowCellularMapDownload",
                                            "Settings.ResetHints"};
  struct Case {
    ui::UserInterfaceIdiom idiom;
    bool country;
    size_t advancedRows;
    int32_t zoomType;
  };
  for (const Case& c : {Case{ui::UserInterfaceIdiom::Phone, false, 7, SelectionActionTableViewCellType},
                        Case{ui::UserInterfaceIdiom::Tablet, false, 8, OnOffSwitchActionTableViewCellType},
                        Case{ui::UserInterfaceIdiom::Phone, true, 8, SelectionActionTableViewCellType},
                        Case{ui::UserInterfaceIdiom::Tablet, true, 9, OnOffSwitchActionTableViewCellType}}) {
    SCOPED_TRACE(std::string(c.idiom == ui::UserInterfaceIdiom::Tablet ? "tablet" : "phone") +
                 (c.country ? " with ov_country" : ""));
    useDevice(c.idiom, true);
    // Drops the manifest of an earlier case so that the order of the cases doesn't matter. The
    // cases without the country dataset therefore run with no manifest at all, not with one that
    // lacks the dataset.
    app_->manifestForScreens = nullptr;
    if (c.country) installManifest(CountryManifest(true));
    auto screen = open();
    EXPECT_EQ(screen->title(), "Settings");
    ASSERT_EQ(screen->sections().size(), 3u);
    EXPECT_EQ(Names(*screen->sections()[0]), general);
    EXPECT_FALSE(screen->sections()[0]->title());
    EXPECT_EQ(screen->sections()[1]->title(), "Settings.AutomaticDownloads");
    EXPECT_EQ(Names(*screen->sections()[1]),
              (std::vector<std::string>{"Settings.AutomaticDownloads.DownloadAddonContent"}));
    EXPECT_EQ(screen->sections()[2]->title(), "Settings.AdvancedSettings");
    const auto advanced = Names(*screen->sections()[2]);
    EXPECT_EQ(advanced.size(), c.advancedRows);
    const bool tablet = c.idiom == ui::UserInterfaceIdiom::Tablet;
    // Counting, instead of searching, also catches a row that was added twice.
    EXPECT_EQ(std::count(advanced.begin(), advanced.end(), "Settings.AllowMenuRetract"), tablet ? 1 : 0);
    // Compares two truths: the cache row must come last when the dataset is there, and must not be
    // last when it isn't.
    EXPECT_EQ(advanced.back() == "Settings.IncreasedBaseMapsCache", c.country);
    EXPECT_EQ(row("Settings.ZoomControls")->type(), c.zoomType);
    // The table must report as many rows as the section holds, so the model and what is on screen
    // agree.
    EXPECT_EQ(table().numberOfRowsInSection(2), static_cast<int64_t>(c.advancedRows));
    // The sections are built once: another appearance keeps the same rows.
    auto first = screen->sections()[0];
    // Loading again stands for another appearance. The check below compares pointers, so a section
    // rebuilt with equal rows would still fail.
    screen->loadContents();
    EXPECT_EQ(screen->sections()[0], first);
  }
}

TEST_F(SettingsViewControllerTest, TextSizeSelectsTheMatchingPercentOrTheFirst) {
  struct Case {
    float stored;
    uint64_t index;
    const char* title;
  };
  for (const Case& c : {Case{1.25f, 4, "125%"}, Case{1.0f, 2, "100%"}, Case{2.0f, 7, "200%"}, Case{1.3f, 0, "80%"},
                        Case{0.8f, 0, "80%"}}) {
    SCOPED_TRACE(c.stored);
    settings().setTextSize(c.stored);
    open();
    auto size = row("Settings.TextSize");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->selectedIndex(), c.index);
    EXPECT_EQ(size->detail(), c.title);
    EXPECT_FLOAT_EQ(settings().textSize(), c.stored);  // showing changes nothing
  }
  EXPECT_EQ(row("Settings.TextSize")->selectionTitles(),
            (std::vector<std::string>{"80%", "90%", "100%", "110%", "125%", "150%", "175%", "200%"}));

  // Picking a size through the list stores it as a scale factor.
  tapRow("Settings.TextSize");
  tapListEntry("150%");
  EXPECT_FLOAT_EQ(settings().textSize(), 1.5f);
}

// Flips each listed switch there and back through real taps. A tablet and the country manifest are
// both needed: on a phone the zoom row is a list and the menu retract row is absent, and without
// the dataset there is no cache row.
TEST_F(SettingsViewControllerTest, EverySwitchReachesItsSetterThroughATap) {
  useDevice(ui::UserInterfaceIdiom::Tablet, true);
  installManifest(CountryManifest(true));
  auto& s = settings();
  // Each lambda reads the setting anew when called, so it sees the value after every tap. Two
  // settings aren't plain booleans: the zoom switch counts as on for the left position, and the
  // display mode switch for overlap.
  const std::vector<SwitchCase> cases = {
      {"Settings.ZoomControls", [&] { return s.zoomControls() == ZoomControlsLeft; }},
      {"Settings.AllowCellularMapDownload", [&] { return s.allowCellularMapDownload(); }},
      {"Settings.AutomaticDownloads.DownloadAddonContent", [&] { return s.automaticDownloadOptionalMaps(); }},
      {"Settings.AllowMenuRetract", [&] { return s.allowMenuRetract(); }},
      {"Settings.RotationGesture", [&] { return s.rotationGesture(); }},
      {"Settings.Clustering", [&] { return s.clustering(); }},
      {"Settings.MapCrosshair", [&] { return s.mapCrosshair(); }},
      {"Settings.ShowsTimestamps", [&] { return s.showsTimestamps(); }},
      {"Settings.ShowPlaceArea", [&] { return s.showPlaceArea(); }},
      {"Settings.POIDisplayMode", [&] { return s.poiDisplayMode() == POIDisplayModeOverlap; }},
      {"Settings.IncreasedBaseMapsCache",
       [&] { return app_->manifestForScreens->datasetWithName("ov_country")->userRequired(); }},
  };
  open(1400);
  expectSwitchesFlipTheirSettings(cases);
  // Both changes of the dataset were reported.
  EXPECT_EQ(app_->count("datasetUserRequiredChangedForSet ov_country"), 2u);
}

// With fresh settings sync is off, and the first switching on takes effect without an answer to
// any question.
TEST_F(SettingsViewControllerTest, SyncSwitchReachesItsSetter) {
  open(1400);
  ASSERT_FALSE(settings().syncEnabled());
  tapSwitch("Settings.Sync");
  EXPECT_TRUE(settings().syncEnabled());
}

// Switching sync back on asks first (the synced content is reset); after "No" the switch
// shows what the setting is, off, and after "Yes" on.
TEST_F(SettingsViewControllerTest, TheSyncSwitchFollowsTheAnswerToTheIdentityQuestion) {
  open(1400);
  // One tap turns sync on and the next turns it off, which sets up the case that asks: switching
  // it on again.
  tapSwitch("Settings.Sync");
  tapSwitch("Settings.Sync");
  ASSERT_FALSE(settings().syncEnabled());
  // "No" has to come first. It leaves sync off, so the next tap asks again; after "Yes" sync would
  // be on and the next tap would turn it off.
  for (const int64_t answer : {0, 1}) {
    SCOPED_TRACE(answer == 0 ? "No" : "Yes");
    tapSwitch("Settings.Sync");
    // The answer is the index of the alert's button, 0 for "No" and 1 for "Yes". The assertion
    // stops the test if no question was asked.
    ASSERT_TRUE(app_->answerAlert(answer));
    testsupport::runUntilIdle();
    EXPECT_EQ(settings().syncEnabled(), answer == 1);
    auto cell = visibleCell<OnOffSwitchActionTableViewCell>("Settings.Sync");
    ASSERT_TRUE(cell);
    // The control is checked as well as the setting, since a tap can move the switch before the
    // question is answered.
    EXPECT_EQ(cell->switchControl()->isOn(), answer == 1);
  }
}

// Picks entries through the pushed lists on the fixture's default phone, where the zoom row is a
// list and not a switch.
TEST_F(SettingsViewControllerTest, ChoiceRowsStoreThePickedValue) {
  struct Case {
    const char* row;
    const char* entry;
    std::function<int32_t()> stored;
    int32_t expected;
  };
  auto& s = settings();
  // Neighbouring cases of the same row expect different values, so a pick that stored nothing
  // can't pass on the value left by the case before it.
  const std::vector<Case> cases = {
      {"Settings.DistanceUnit", "Settings.DistanceUnit.NauticalMiles", [&] { return s.distanceUnit(); }, 2},
      {"Settings.DistanceUnit", "Settings.DistanceUnit.Miles", [&] { return s.distanceUnit(); }, 1},
      {"Settings.ScreenDimming", "Settings.ScreenDimming.Never", [&] { return s.screenDimming(); }, 0},
      {"Settings.ScreenDimming", "Settings.ScreenDimming.Charging", [&] { return s.screenDimming(); }, 3},
      {"Settings.ScreenDimming", "Settings.ScreenDimming.Always", [&] { return s.screenDimming(); }, 1},
      {"Settings.ZoomControls", "Settings.ZoomControls.Right", [&] { return s.zoomControls(); }, 2},
      {"Settings.ZoomControls", "Settings.ZoomControls.Disabled", [&] { return s.zoomControls(); }, 0},
  };
  open(1400);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + c.entry);
    tapRow(c.row);
    auto list = topList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->titleText(), c.row);
    tapListEntry(c.entry);
    EXPECT_EQ(c.stored(), c.expected);
    // One settings screen serves all cases, so the list must be popped before the next row can be
    // tapped. The row's detail is then read from the screen below.
    goBack();
    EXPECT_EQ(row(c.row)->detail(), c.entry);
  }
}

TEST_F(SettingsViewControllerTest, CoordinateListShowsTheMapCentreInEveryFormat) {
  auto map = MapView::create({{0, 0}, {256, 256}});
  map->setMapCenter({1.2e9, 0.9e9});
  // The delegate holds a plain pointer to a map owned by this test, which is why the last line
  // clears it before the map goes away.
  app_->map = map.get();
  settings().setCoordDisplayMode(7);
  open();
  EXPECT_EQ(row("Settings.CoordUnit")->detail(), "Settings.CoordUnit.SDD");

  tapRow("Settings.CoordUnit");
  auto list = topList();
  ASSERT_TRUE(list);
  // This list is a separate controller, unlike the update interval's, which is the screen's own
  // `tableViewController`.
  EXPECT_NE(list, std::static_pointer_cast<SettingsViewController>(screen_)->tableViewController());
  EXPECT_EQ(list->titleText(), "Settings.CoordUnit.Title");
  EXPECT_EQ(list->footerText(), "Settings.CoordUnit.Footer");
  // No word lists in the test's bundle: the three-word address is not offered.
  ASSERT_EQ(list->items().size(), 10u);
  EXPECT_EQ(list->items().front(), "Settings.CoordUnit.DD");
  EXPECT_EQ(list->items().back(), "Settings.CoordUnit.Disabled");
  EXPECT_EQ(list->selected(), "Settings.CoordUnit.SDD");
  // The format codes in the order of the list's entries, which isn't numeric: the second entry
  // must show the map centre in format 7. There are nine codes for ten entries, because the last
  // one, Disabled, has no format.
  const std::vector<int> codes = {1, 7, 2, 3, 4, 5, 8, 6, 10};
  ASSERT_TRUE(list->detailItems());
  for (size_t i = 0; i < codes.size(); ++i) {
    // Far outside Great Britain its grid writes nothing of its own, and says so.
    const std::string expected =
        codes[i] == 8 ? LocalizedString("Settings.CoordUnit.OSGB.Outside")
                      : DAVived::stringForCoordFormatIsSrcLatLon({1.2e9, 0.9e9}, codes[i], false).value_or("");
    EXPECT_EQ((*list->detailItems())[i], expected) << list->items()[i];
  }
  // The loop turns a format without text into an empty string, so two empty texts would count as
  // equal there. This makes sure that at least the first entry shows a real coordinate.
  EXPECT_FALSE((*list->detailItems())[0].empty());
  EXPECT_EQ((*list->detailItems())[9], "");
  // The picture is taken before the picks below move the selection.
  EXPECT_TRUE(matchesGolden("settings_coordinates_phone"));

  // A pick leaves the list on top, so the second entry can be tapped without opening the list
  // again, and the row behind it is updated at once.
  tapListEntry("Settings.CoordUnit.MGRS");
  EXPECT_EQ(settings().coordDisplayMode(), 5);
  EXPECT_EQ(row("Settings.CoordUnit")->detail(), "Settings.CoordUnit.MGRS");
  tapListEntry("Settings.CoordUnit.Disabled");
  EXPECT_EQ(settings().coordDisplayMode(), 0);
  EXPECT_EQ(row("Settings.CoordUnit")->detail(), "Settings.CoordUnit.Disabled");
  app_->map = nullptr;
}

// A stored daily interval is still named in the row, but the list has no entry for it and so
// selects nothing, unlike the text size, which falls back to its first entry.
TEST_F(SettingsViewControllerTest, UpdateIntervalListOffersNoDailyChoice) {
  settings().setUpdateInterval(UpdateIntervalDaily);
  auto screen = open();
  EXPECT_EQ(row("Settings.DataCache.UpdateInterval")->detail(), "Settings.DataCache.UpdateInterval.Daily");
  tapRow("Settings.DataCache.UpdateInterval");
  auto list = topList();
  ASSERT_EQ(list, screen->tableViewController());
  EXPECT_EQ(list->items(),
            (std::vector<std::string>{
                "Settings.DataCache.UpdateInterval.Never", "Settings.DataCache.UpdateInterval.Weekly",
                "Settings.DataCache.UpdateInterval.BiWeekly", "Settings.DataCache.UpdateInterval.Monthly",
                "Settings.DataCache.UpdateInterval.BiMonthly"}));
  EXPECT_EQ(list->selectedIndex(), SelectionTableViewController::kNoSelection);
  EXPECT_FALSE(list->footerText());

  struct Case {
    const char* entry;
    int32_t value;
  };
  // The stored value isn't the entry's position: Weekly is at index 1 and stores 2, Monthly is at
  // index 3 and stores 4. Storing the index would fail for every entry but Never.
  for (const Case& c :
       {Case{"Settings.DataCache.UpdateInterval.Monthly", 4}, Case{"Settings.DataCache.UpdateInterval.Never", 0},
        Case{"Settings.DataCache.UpdateInterval.BiWeekly", 3}, Case{"Settings.DataCache.UpdateInterval.Weekly", 2},
        Case{"Settings.DataCache.UpdateInterval.BiMonthly", 5}}) {
    tapListEntry(c.entry);
    EXPECT_EQ(settings().updateInterval(), c.value) << c.entry;
    EXPECT_EQ(screen->updateCell()->detail(), c.entry);
  }
  // A value without a name shows no detail.
  settings().setUpdateInterval(9);
  // The setting was changed directly and not through the list, so the test asks for the refresh
  // itself.
  screen->updateDetailText();
  EXPECT_EQ(screen->updateCell()->detail(), "");
}

TEST_F(SettingsViewControllerTest, DisclosureAndHintRowsAskTheApplication) {
  // Marked as shown beforehand, so that the reset below has something to clear.
  settings().setHintDisplayed("Hint.Map");
  open();
  tapRow("Sidebar.Settings.GPSCompass");
  EXPECT_EQ(app_->count("presentViewControllerFromMenu GPSSettingsViewController"), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<GPSSettingsViewController>(app_->presentedFromMenu));
  tapRow("Sidebar.Settings.Languages");
  EXPECT_EQ(app_->count("presentLanguagesViewController"), 1u);

  // Empties the record, so the comparison below sees only the calls of the reset row, in their
  // order: the message first, then the hints.
  app_->takeCalls();
  tapRow("Settings.ResetHints");
  EXPECT_FALSE(settings().hintDisplayed("Hint.Map"));
  EXPECT_EQ(app_->takeCalls(), (std::vector<std::string>{"presentLocalizedMessage", "playIntroHints"}));
  ASSERT_FALSE(app_->alerts.empty());
  EXPECT_EQ(app_->alerts.back().message, "Settings.ResetHintsPrompt");
  // The tapped row must not stay highlighted once its action has run.
  EXPECT_FALSE(table().indexPathForSelectedRow());
}

// The texts a person reads must be spelled right: the question before sync recreates the
// account, and every English text of the strings table.
TEST_F(SettingsViewControllerTest, UserVisibleTextsAreSpelledRight) {
  const std::string warning = kRecreateUserWarning;
  EXPECT_NE(warning.find("will propagate to other synced devices"), std::string::npos) << warning;
  std::ifstream file(std::string(ORVANTA_BUNDLE_DIR) + "/en.lproj/Localizable.strings");
  // An unreadable file would give an empty text, in which no misspelling is ever found, so the
  // test must stop here.
  ASSERT_TRUE(file);
  std::stringstream strings;
  strings << file.rdbuf();
  for (const char* misspelt : {"propogate", "permanentally", "permanantly"}) {
    EXPECT_EQ(warning.find(misspelt), std::string::npos) << misspelt;
    EXPECT_EQ(strings.str().find(misspelt), std::string::npos) << misspelt;
  }
}

TEST_F(SettingsViewControllerTest, GoldenOnPhoneAndTablet) {
  // 1.3 matches none of the offered sizes, so the pictures show the fallback to the first one.
  settings().setTextSize(1.3f);
  expectGoldensOnPhoneAndTablet("settings", [&] {
    // The callback runs once per device and asks for the current one each time. The phone comes
    // first and is pictured without a manifest; the tablet gets the country dataset, so its
    // picture covers the longest set of rows.
    if (ui::DeviceOptions::current().idiom == ui::UserInterfaceIdiom::Tablet) installManifest(CountryManifest(true));
    open();
  });
}

}  // namespace
