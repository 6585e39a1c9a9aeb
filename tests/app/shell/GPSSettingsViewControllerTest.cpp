// The GPS and compass settings screen: its rows per device and compass, the choices in
// the user's distance unit, rotation modes a device without a compass cannot show,
// every row's action reached through taps, the colour rows, and its pictures.
#include "app/shell/GPSSettingsViewController.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/base/DAVived.h"
#include "app/toolkit/UIColor+Color4f.h"
#include "tests/app/shell/SettingsScreensTestSupport.h"

namespace {

using settings_screens::Names;
using settings_screens::SettingsScreenTest;
using settings_screens::SwitchCase;

// Drives the GPS and compass settings screen the way a user meets it: a test picks a device and
// stores settings, opens the screen, then reads the rows or taps their controls and checks what
// the settings hold afterwards. Two views of a choice are kept apart: the row's own selectedIndex,
// and the segment its control really shows, read by shownSegment. Device, unit and stored values
// are set before open(), and a test that changes the device or the unit opens a new screen before
// looking again. Row names are localization keys, so the checks on rows do not depend on
// translated text.
class GPSSettingsViewControllerTest : public SettingsScreenTest {
 protected:
  // The height goes straight to the fixture's show. Tests that work through many rows pass 1600 or
  // 1900 so that the rows far down the list have room.
  std::shared_ptr<GPSSettingsViewController> open(double height = 0) {
    auto screen = GPSSettingsViewController::create();
    show(screen, height);
    return screen;
  }
  // The segment the row's control shows selected.
  int64_t shownSegment(const std::string& name) {
    // With no visible cell the answer is -100, which no test expects, so a row that is off screen
    // fails the comparison instead of dereferencing null.
    auto cell = visibleCell<SegmentActionTableViewCell>(name);
    return cell ? cell->segmentedControl()->selectedSegmentIndex() : -100;
  }
};

TEST_F(GPSSettingsViewControllerTest, RowsFollowTheDeviceAndTheCompass) {
  // The fields first and advanced are the row names of sections 0 and 3, the two sections that
  // vary here; sections 1 and 2 are compared with the same lists for every case.
  struct Case {
    ui::UserInterfaceIdiom idiom;
    bool compass;
    std::vector<std::string> first;
    size_t rotationSegments;
    std::vector<std::string> advanced;
  };
  // The phone has six rows here and the tablet five: Sidebar.Settings.GPSInfoDisplay is on the
  // phone only. The compass changes neither list, just the number of segments inside the two
  // rotation rows.
  const std::vector<std::string> phoneRows = {
      "Sidebar.Settings.MapRotation",    "Sidebar.Settings.GPSArrow", "Sidebar.Settings.GPSArrowOffset",
      "Sidebar.Settings.GPSInfoDisplay", "Settings.GPSAccuracy",      "Settings.GPSIndicatorColor"};
  const std::vector<std::string> tabletRows = {"Sidebar.Settings.MapRotation", "Sidebar.Settings.GPSArrow",
                                               "Sidebar.Settings.GPSArrowOffset", "Settings.GPSAccuracy",
                                               "Settings.GPSIndicatorColor"};
  // Three of the four advanced rows need a compass; Settings.LocationCircle remains without one,
  // so the section is never empty.
  const std::vector<std::string> withCompass = {"Settings.Compass", "Settings.CompassCalibration",
                                                "Settings.CompassNorthMode", "Settings.LocationCircle"};
  const std::vector<std::string> withoutCompass = {"Settings.LocationCircle"};
  for (const Case& c : {Case{ui::UserInterfaceIdiom::Phone, true, phoneRows, 4, withCompass},
                        Case{ui::UserInterfaceIdiom::Phone, false, phoneRows, 2, withoutCompass},
                        Case{ui::UserInterfaceIdiom::Tablet, true, tabletRows, 4, withCompass},
                        Case{ui::UserInterfaceIdiom::Tablet, false, tabletRows, 2, withoutCompass}}) {
    SCOPED_TRACE(std::string(c.idiom == ui::UserInterfaceIdiom::Tablet ? "tablet" : "phone") +
                 (c.compass ? " with compass" : " without compass"));
    // The device has to be set before open(), because the screen is built for the device found at
    // that time.
    useDevice(c.idiom, c.compass);
    auto screen = open();
    EXPECT_EQ(screen->title(), "GPS and Compass");
    // An ASSERT, since sections 0 to 3 are indexed below and a shorter list would be read out of
    // bounds.
    ASSERT_EQ(screen->sections().size(), 4u);
    EXPECT_EQ(Names(*screen->sections()[0]), c.first);
    // With a compass there are four modes. Without one the heading and hybrid modes drop out and
    // two segments are left, for none and course.
    EXPECT_EQ(row("Sidebar.Settings.MapRotation")->selectionTitles().size(), c.rotationSegments);
    EXPECT_EQ(row("Sidebar.Settings.GPSArrow")->selectionTitles().size(), c.rotationSegments);
    EXPECT_EQ(screen->sections()[1]->title(), "Settings.GPSTrackRecording");
    EXPECT_EQ(Names(*screen->sections()[1]),
              (std::vector<std::string>{"Sidebar.Settings.GPSTrackMinAccuracy", "Sidebar.Settings.GPSTrackMinDistance",
                                        "Sidebar.Settings.GPSTrackMinTime", "Sidebar.Settings.GPSTrackMinSpeed",
                                        "Settings.TrackAutoHidden", "Settings.NewTrackColor"}));
    EXPECT_EQ(screen->sections()[2]->title(), "Settings.Routing");
    EXPECT_EQ(
        Names(*screen->sections()[2]),
        (std::vector<std::string>{"Settings.VoiceNavigation", "Settings.NavigationAutoCorrect",
                                  "Settings.RouteAutoSave", "Settings.RouteAutoHidden", "Settings.NewRouteColor"}));
    EXPECT_EQ(screen->sections()[3]->title(), "Settings.AdvancedSettings");
    EXPECT_EQ(Names(*screen->sections()[3]), c.advanced);
    // The table has to report as many rows as the section holds, for instance 6 on the phone and 5
    // on the tablet.
    EXPECT_EQ(table().numberOfRowsInSection(0), static_cast<int64_t>(c.first.size()));
  }
}

// A device without a compass has no segment for the heading and hybrid modes: such a
// stored mode shows as following the course, and stays stored until the user picks.
TEST_F(GPSSettingsViewControllerTest, HeadingModesWithoutACompassShowAsCourse) {
  // The heading and hybrid modes are stored directly, as this device offers no segment through
  // which a tap could set them.
  useDevice(ui::UserInterfaceIdiom::Phone, false);
  settings().setMapRotationMode(MapRotationModeHeading);
  settings().setGpsRotationMode(GPSRotationModeHybrid);
  open();
  for (const char* name : {"Sidebar.Settings.MapRotation", "Sidebar.Settings.GPSArrow"}) {
    SCOPED_TRACE(name);
    // Both the row and its control are checked: index 1 is course, the last segment left on this
    // device.
    EXPECT_EQ(row(name)->selectedIndex(), 1u);
    EXPECT_EQ(shownSegment(name), 1);
  }
  // Opening the screen must not write the substitute back, or a mode chosen on another device
  // would be lost just by looking at the settings.
  EXPECT_EQ(settings().mapRotationMode(), MapRotationModeHeading);
  EXPECT_EQ(settings().gpsRotationMode(), GPSRotationModeHybrid);

  // A tap, unlike opening, does replace the stored mode: segment 0 turns heading into none.
  tapSegment("Sidebar.Settings.MapRotation", 0);
  EXPECT_EQ(settings().mapRotationMode(), MapRotationModeNone);
  tapSegment("Sidebar.Settings.GPSArrow", 0);
  EXPECT_EQ(settings().gpsRotationMode(), GPSRotationModeNone);
  tapSegment("Sidebar.Settings.GPSArrow", 1);
  EXPECT_EQ(settings().gpsRotationMode(), GPSRotationModeCourse);

  // With a compass every mode has its own segment.
  useDevice(ui::UserInterfaceIdiom::Phone, true);
  settings().setMapRotationMode(MapRotationModeHybrid);
  open();
  // Hybrid is the last of the four modes, hence segment 3, which exists only now that the device
  // has a compass.
  EXPECT_EQ(shownSegment("Sidebar.Settings.MapRotation"), 3);
}

TEST_F(GPSSettingsViewControllerTest, TrackThresholdsFollowTheDistanceUnit) {
  // In this unit the choices are round numbers of feet but are kept in metres: 25 ft is 7.62 m, 50
  // ft is 15.24 m, 150 ft is 45.72 m and 300 ft is 91.44 m.
  settings().setDistanceUnit(1);
  // The checks below depend on this starting value: 200 is a choice in kilometres but not in this
  // unit, which is what brings out the fallback to the first segment.
  ASSERT_EQ(settings().gpsTrackMinAccuracy(), 200);
  open(1600);
  auto accuracy = row("Sidebar.Settings.GPSTrackMinAccuracy");
  ASSERT_TRUE(accuracy);
  EXPECT_EQ(accuracy->selectionValues(),
            (std::vector<ns::Value>{ns::Value(7.62), ns::Value(15.24), ns::Value(45.72), ns::Value(91.44)}));
  EXPECT_EQ(accuracy->selectionTitles(),
            GPSSettingsViewController::distanceUnitTitleArray({7.62, 15.24, 45.72, 91.44}));
  // The expected title comes from the application's own formatter, so the test follows its wording
  // and rounding.
  EXPECT_EQ(accuracy->selectionTitles().front(), DAVived::stringForDistanceRoundInt(7.62, true));
  // 200 m is none of the choices: the first shows, and 200 stays stored.
  EXPECT_EQ(accuracy->selectedIndex(), 0u);
  EXPECT_EQ(shownSegment("Sidebar.Settings.GPSTrackMinAccuracy"), 0);
  EXPECT_EQ(settings().gpsTrackMinAccuracy(), 200);
  EXPECT_EQ(row("Sidebar.Settings.GPSTrackMinDistance")->selectionValues().size(), 6u);

  // Segment 2 is the third choice, and its value in metres is stored, not its index.
  tapSegment("Sidebar.Settings.GPSTrackMinAccuracy", 2);
  EXPECT_DOUBLE_EQ(settings().gpsTrackMinAccuracy(), 45.72);

  // Kilometres: five choices, 200 m the first and selected.
  settings().setDistanceUnit(0);
  open(1600);
  // The row is fetched again because the earlier one belongs to the screen opened for the other
  // unit.
  accuracy = row("Sidebar.Settings.GPSTrackMinAccuracy");
  EXPECT_EQ(accuracy->selectionValues().size(), 5u);
  EXPECT_EQ(row("Sidebar.Settings.GPSTrackMinDistance")->selectionValues().size(), 7u);
  // Segment 4 is the last of the five choices and stores 10.
  tapSegment("Sidebar.Settings.GPSTrackMinAccuracy", 4);
  EXPECT_DOUBLE_EQ(settings().gpsTrackMinAccuracy(), 10);
}

TEST_F(GPSSettingsViewControllerTest, EverySegmentReachesItsSetterThroughATap) {
  auto& s = settings();
  // The setting is read through a function so that it is read after the tap. Returning double lets
  // modes, whole numbers and fractions share one comparison.
  struct Case {
    const char* row;
    size_t segment;
    std::function<double()> stored;
    double expected;
  };
  // For the mode rows the stored number equals the segment, while the others store the choice's
  // value: accuracy segments 0 to 3 give -2, -1, 10 and 100. Order matters for map rotation: the
  // tap on 0 follows the tap on 3, so it cannot pass on a setting that was 0 all along.
  // Settings.CompassNorthMode needs the fixture's starting device to have a compass.
  const std::vector<Case> cases = {
      {"Sidebar.Settings.MapRotation", 3, [&] { return s.mapRotationMode(); }, 3},
      {"Sidebar.Settings.MapRotation", 0, [&] { return s.mapRotationMode(); }, 0},
      {"Sidebar.Settings.GPSArrow", 2, [&] { return s.gpsRotationMode(); }, 2},
      {"Sidebar.Settings.GPSArrowOffset", 1, [&] { return s.gpsOffsetMode(); }, 1},
      {"Sidebar.Settings.GPSInfoDisplay", 3, [&] { return s.gpsInfoDisplayMode(); }, 3},
      {"Settings.GPSAccuracy", 0, [&] { return s.gpsAccuracy(); }, -2},
      {"Settings.GPSAccuracy", 1, [&] { return s.gpsAccuracy(); }, -1},
      {"Settings.GPSAccuracy", 2, [&] { return s.gpsAccuracy(); }, 10},
      {"Settings.GPSAccuracy", 3, [&] { return s.gpsAccuracy(); }, 100},
      {"Sidebar.Settings.GPSTrackMinDistance", 3, [&] { return s.gpsTrackMinDistance(); }, 10},
      {"Sidebar.Settings.GPSTrackMinTime", 3, [&] { return s.gpsTrackMinTime(); }, 5},
      {"Sidebar.Settings.GPSTrackMinSpeed", 4, [&] { return s.gpsTrackMinSpeed(); }, 2.78},
      {"Settings.CompassNorthMode", 1, [&] { return s.compassNorthMode(); }, 1},
  };
  open(1900);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.segment));
    tapSegment(c.row, c.segment);
    EXPECT_DOUBLE_EQ(c.stored(), c.expected);
  }
  // These lists explain the taps above: segment 3 of the times is 5, and segment 4 of the speeds
  // is 2.78.
  EXPECT_EQ(row("Sidebar.Settings.GPSTrackMinTime")->selectionTitles(),
            GPSSettingsViewController::durationUnitTitleArray({0, 1, 2, 5}));
  EXPECT_EQ(row("Sidebar.Settings.GPSTrackMinSpeed")->selectionTitles(),
            GPSSettingsViewController::speedUnitTitleArray({0, 0.56, 0.83, 1.39, 2.78}));
}

TEST_F(GPSSettingsViewControllerTest, StoredNumbersSelectTheirSegments) {
  // The reverse of the tap tests: a stored value must find its segment. The accuracy choices are
  // -2, -1, 10 and 100, so 10 selects index 2.
  settings().setGpsAccuracy(10);
  settings().setGpsTrackMinTime(2);
  settings().setGpsTrackMinDistance(0);
  open();
  EXPECT_EQ(row("Settings.GPSAccuracy")->selectedIndex(), 2u);
  // An integer setting matches its choice as a number.
  EXPECT_EQ(row("Sidebar.Settings.GPSTrackMinTime")->selectedIndex(), 2u);
  EXPECT_EQ(row("Sidebar.Settings.GPSTrackMinDistance")->selectedIndex(), 0u);
}

TEST_F(GPSSettingsViewControllerTest, EverySwitchReachesItsSetterThroughATap) {
  auto& s = settings();
  // Two of these rows, Settings.Compass and Settings.CompassCalibration, exist only on a device
  // with a compass, so the fixture's starting device must have one.
  const std::vector<SwitchCase> cases = {
      {"Settings.TrackAutoHidden", [&] { return s.trackAutoHidden(); }},
      {"Settings.VoiceNavigation", [&] { return s.voiceNav(); }},
      {"Settings.NavigationAutoCorrect", [&] { return s.navCorrectionAutoFetch(); }},
      {"Settings.RouteAutoSave", [&] { return s.routeAutoSave(); }},
      {"Settings.RouteAutoHidden", [&] { return s.routeAutoHidden(); }},
      {"Settings.Compass", [&] { return s.onscreenCompassEnabled(); }},
      {"Settings.CompassCalibration", [&] { return s.showsCompassCalibration(); }},
      {"Settings.LocationCircle", [&] { return s.locationCircle(); }},
  };
  open(1900);
  expectSwitchesFlipTheirSettings(cases);
}

TEST_F(GPSSettingsViewControllerTest, ColourRowsStoreColourText) {
  settings().setIndicatorColor("#ff8000");
  open(1900);
  auto indicator = row("Settings.GPSIndicatorColor");
  ASSERT_TRUE(indicator);
  // Nine plain colours and, last, the split one; the taps on swatches 9, 6 and 1 count on this
  // order.
  ASSERT_EQ(indicator->colorOptions().size(), 10u);
  EXPECT_TRUE(indicator->selectedColor()->isEqual(indicator->colorOptions()[2].get()));

  // Swatch 9 is the split colour. It has two colours, which a single hex text cannot hold, so a
  // marker text is stored instead.
  tapSwatch("Settings.GPSIndicatorColor", 9);
  EXPECT_EQ(settings().indicatorColor(), "!xcolor");
  tapSwatch("Settings.GPSIndicatorColor", 6);
  EXPECT_EQ(settings().indicatorColor(), "#00aaff");
  tapSwatch("Settings.GPSIndicatorColor", 1);
  EXPECT_EQ(settings().indicatorColor(), "#ff0055");

  // Track and route rows offer the picker's default palette, so the expected text is worked out
  // from the palette entry at the tapped index.
  const auto palette = SwatchColorPicker::defaultColors();
  tapSwatch("Settings.NewTrackColor", 13);
  EXPECT_EQ(settings().trackColor(), Color4f(*palette[13]->color()).ToHexString());
  tapSwatch("Settings.NewRouteColor", 4);
  EXPECT_EQ(settings().routeColor(), Color4f(*palette[4]->color()).ToHexString());
  // The default palette in its two rows.
  EXPECT_EQ(row("Settings.NewRouteColor")->colorOptions().size(), palette.size());
  EXPECT_EQ(row("Settings.NewRouteColor")->colorRowCount(), 2);
}

TEST_F(GPSSettingsViewControllerTest, SwatchesOfTheSettings) {
  const auto split = GPSSettingsViewController::indicatorSplitColor();
  ASSERT_TRUE(split->secondaryColor());
  EXPECT_EQ(Color4f(*split->color()).ToHexString(), "#ff0000");
  EXPECT_EQ(Color4f(*split->secondaryColor()).ToHexString(), "#00ff00");
  const auto colors = GPSSettingsViewController::indicatorColors();
  std::vector<std::string> texts;
  // Stops before the last entry, the split colour, which is compared as a whole below. Writing i +
  // 1 < size also keeps an empty list from wrapping the unsigned size around.
  for (size_t i = 0; i + 1 < colors.size(); ++i) texts.push_back(Color4f(*colors[i]->color()).ToHexString());
  EXPECT_EQ(texts, (std::vector<std::string>{"#000000", "#ff0055", "#ff8000", "#ffff00", "#00ff00", "#00ffff",
                                             "#00aaff", "#ff00ff", "#ffffff"}));
  EXPECT_TRUE(colors.back()->isEqual(split.get()));

  // The way back from stored text to swatch: the marker gives the split colour, and a hex text
  // gives a plain colour with no secondary one.
  settings().setIndicatorColor("!xcolor");
  EXPECT_TRUE(GPSSettingsViewController::indicatorColorObject()->isEqual(split.get()));
  settings().setRouteColor("#123456");
  EXPECT_EQ(Color4f(*GPSSettingsViewController::routeColorObject()->color()).ToHexString(), "#123456");
  EXPECT_FALSE(GPSSettingsViewController::routeColorObject()->secondaryColor());
  settings().setTrackColor("#abcdef");
  EXPECT_EQ(Color4f(*GPSSettingsViewController::trackColorObject()->color()).ToHexString(), "#abcdef");
}

// The helper is given a function and not a finished screen, so a screen is opened only when the
// helper calls for it.
TEST_F(GPSSettingsViewControllerTest, GoldenOnPhoneAndTablet) {
  // The tablet has no compass: its rotation rows show two segments.
  expectGoldensOnPhoneAndTablet(
      "gps_settings", [&] { open(); }, false);
}

}  // namespace
