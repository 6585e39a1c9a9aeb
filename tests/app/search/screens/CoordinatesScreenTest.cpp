// The coordinate entry screen: the wheels filled from the map centre on both pages, the
// wheels read back, and Go handing out the one pin the recents keep.
#include "app/search/screens/CoordinatesViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/UDB/UserPin.h"
#include "app/settings/SettingsManager.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextField.h"
#include "tests/app/search/screens/SearchScreenFixture.h"

namespace {

// Each test starts from the same position and from the degrees, minutes and seconds page. The page
// is kept in the shared settings and the format button changes it, so it is set back to 0 before
// every test.
class CoordinatesScreenTest : public searchtest::SearchScreenTest {
 protected:
  CoordinatesScreenTest() {
    SettingsManager::sharedManager()->setCoordEntryPage(0);
    map->setMapCenter(LonLatToWorldCd(2.29448, 48.85837));
  }
  // Reads the wheels from left to right. The last one is the hemisphere: four wheels on the
  // seconds page, five on the decimal minutes page.
  static std::vector<int64_t> Rows(ui::PickerView& picker) {
    std::vector<int64_t> rows;
    for (int64_t c = 0; c < picker.numberOfComponents(); ++c) rows.push_back(picker.selectedRowInComponent(c));
    return rows;
  }
  std::shared_ptr<CoordinatesViewController> screen = CoordinatesViewController::create();
};

TEST_F(CoordinatesScreenTest, TheMapCentreFillsBothPagesOfWheels) {
  Show(screen);
  // 48.85837 N: 48° 51' 30.13"; 2.29448 E: 2° 17' 40.13"; each step truncated.
  EXPECT_EQ(Rows(*screen->latPickerView()), (std::vector<int64_t>{48, 51, 30, 0}));
  // The hemisphere rows differ between the pickers: north is 0 and south 1, but west is 0 and east
  // 1.
  EXPECT_EQ(Rows(*screen->longPickerView()), (std::vector<int64_t>{2, 17, 40, 1}));
  // Both ends are included: 0 to 90 degrees make 91 rows, 0 to 180 make 181.
  EXPECT_EQ(screen->latPickerView()->numberOfRowsInComponent(0), 91);
  EXPECT_EQ(screen->longPickerView()->numberOfRowsInComponent(0), 181);
  EXPECT_FALSE(screen->coordsDisplayField()->text().empty());
  EXPECT_EQ(screen->title(), "Deg Min Sec");
  EXPECT_TRUE(MatchesGolden("coordinates_dms_phone", 3));

  // The other page: 51.502' and 17.668', the position unchanged.
  const Vec2Cd before = screen->location();
  screen->formatButtonClicked();
  Settle();
  EXPECT_EQ(SettingsManager::sharedManager()->coordEntryPage(), 1);
  EXPECT_EQ(Rows(*screen->latPickerView()), (std::vector<int64_t>{48, 51, 5, 0, 0}));
  // Decimal minutes take one wheel per digit: 17.668 is 17, 6, 6, with the third decimal cut.
  // Rounding would put the last digit at 7.
  EXPECT_EQ(Rows(*screen->longPickerView()), (std::vector<int64_t>{2, 17, 6, 6, 1}));
  // Compared exactly, because changing the page must not read the position back from the wheels:
  // 48° 51.50' would give 48.85833 in place of 48.85837.
  EXPECT_EQ(screen->location().x, before.x);
  EXPECT_EQ(screen->location().y, before.y);
  EXPECT_EQ(screen->title(), "Deg Min");
  EXPECT_TRUE(MatchesGolden("coordinates_dm_phone", 3));
}

TEST_F(CoordinatesScreenTest, SpunWheelsSetTheHemisphereAndZeroShowsNorthAndEast) {
  map->setMapCenter(LonLatToWorldCd(0, 0));
  Show(screen);
  EXPECT_EQ(screen->latPickerView()->selectedRowInComponent(3), 0) << "north";
  EXPECT_EQ(screen->longPickerView()->selectedRowInComponent(3), 1) << "east";
  // spinToRow takes the row first and the wheel second, so this is 10 on the degrees wheel.
  screen->latPickerView()->spinToRow(10, 0);
  screen->latPickerView()->spinToRow(30, 1);
  screen->latPickerView()->spinToRow(1, 3);
  screen->longPickerView()->spinToRow(5, 0);
  screen->longPickerView()->spinToRow(0, 3);
  // The hemisphere applies to degrees and minutes together: 10 + 30/60 = 10.5, then negated for
  // south. A sign on the degrees alone would give -9.5.
  EXPECT_DOUBLE_EQ(screen->location().y, -10.5);
  EXPECT_DOUBLE_EQ(screen->location().x, -5);
}

TEST_F(CoordinatesScreenTest, GoShowsTheOnePinTheRecentsKeep) {
  auto picks = std::make_shared<searchtest::PickRecorder>();
  screen->setUserObjectSelectorDelegate(picks);
  Show(screen);
  RefPtr<UserPin> pin = screen->goButtonPressed();
  ASSERT_TRUE(pin);
  ASSERT_EQ(app->recents.size(), 1u);
  ASSERT_EQ(picks->picks.size(), 1u);
  EXPECT_EQ(picks->picks[0].get(), app->recents[0]) << "one pin for the recents and the map";
  EXPECT_EQ(pin->pinType, UserPin::kCoordinate);
  EXPECT_EQ(pin->name, screen->coordsDisplayField()->text());
  Vec2Cd at = LonLatToWorldCd(2.29448, 48.85837);
  // The pin stands on the full position from the map centre, not on the whole seconds the wheels
  // show, and is cut to whole world units.
  EXPECT_EQ(pin->location, (Vec2Ci{uint32_t(at.x), uint32_t(at.y)}));
}

TEST_F(CoordinatesScreenTest, TheWheelsStandOnTheFiguresOfTheText) {
  // The text rounds to tenths of a second, carrying into the minute; the wheels stand on
  // its figures, cut to whole seconds.
  struct Case {
    double lat;
    const char* text;
    std::vector<int64_t> rows;
  };
  // 43.74749 is 44' 50.96", which the text rounds to 51.0, so the wheel shows 51 and not 50.
  // 43.7499917 is 44' 59.97", which rounds to 60.0 and carries to 45' 0.0". At -0.5 the degrees
  // are 0 and cannot hold a sign, so the south wheel alone carries it.
  for (const Case& c : std::vector<Case>{{43.74749, "43°44′51.0″N 7°25′12.0″E", {43, 44, 51, 0}},
                                         {43.7499917, "43°45′0.0″N 7°25′12.0″E", {43, 45, 0, 0}},
                                         {-0.5, "0°30′0.0″S 7°25′12.0″E", {0, 30, 0, 1}}}) {
    map->setMapCenter(LonLatToWorldCd(7.42, c.lat));
    // A new screen for each case, so that its wheels are filled from the map centre just set.
    screen = CoordinatesViewController::create();
    Show(screen);
    EXPECT_EQ(screen->coordsDisplayField()->text(), c.text);
    EXPECT_EQ(Rows(*screen->latPickerView()), c.rows) << c.text;
    EXPECT_EQ(Rows(*screen->longPickerView()), (std::vector<int64_t>{7, 25, 12, 1})) << c.text;
  }
}

TEST_F(CoordinatesScreenTest, TypedTextMovesTheWheelsAndGoPinsWhereItSaysOrNothing) {
  Show(screen);
  ui::TextField& field = *screen->coordsDisplayField();
  // Stands in for the keyboard: the text is set first, then the editing event is sent, on which
  // the screen reads the field.
  auto typed = [&](const std::string& text) {
    field.setText(text);
    field.sendActionsForControlEvents(ui::ControlEventEditingChanged);
  };
  struct Case {
    const char* text;
    Vec2Cd at;
    std::vector<int64_t> lat, lon;
  };
  // The text gives latitude first, the expected position longitude first. 7.4197 is 25' 10.92",
  // shown as 10.9 and cut to 10, while 43.7311 is 43' 51.96", which rounds to 52.0. In the second
  // case 77 + 1/60 + 45/3600 = 77.0291667, negative for west.
  for (const Case& c : std::vector<Case>{{"43.7311 7.4197", {7.4197, 43.7311}, {43, 43, 52, 0}, {7, 25, 10, 1}},
                                         {"38:59:45N 077:01:45W", {-77.0291667, 38.9958333}, {38, 59, 45, 0},
                                          {77, 1, 45, 0}}}) {
    typed(c.text);
    // The expected values are rounded to seven decimals, so an exact comparison would fail.
    EXPECT_NEAR(screen->location().x, c.at.x, 1e-6) << c.text;
    EXPECT_NEAR(screen->location().y, c.at.y, 1e-6) << c.text;
    EXPECT_EQ(Rows(*screen->latPickerView()), c.lat) << c.text;
    EXPECT_EQ(Rows(*screen->longPickerView()), c.lon) << c.text;
    EXPECT_EQ(field.text(), c.text) << "the typed text stays";
    RefPtr<UserPin> pin = screen->goButtonPressed();
    ASSERT_TRUE(pin) << c.text;
    // The pin keeps the text as typed instead of a reformatted position.
    EXPECT_EQ(pin->name, c.text);
    Vec2Cd at = screen->location();
    LonLatToWorldInPlace(&at);
    EXPECT_EQ(pin->location, (Vec2Ci{uint32_t(at.x), uint32_t(at.y)})) << c.text;
  }
  const size_t recents = app->recents.size();
  const Vec2Cd before = screen->location();
  typed("Harbour steps");
  // Text that cannot be read leaves the last position and the recents as they were, and Go returns
  // no pin even though that older position is still valid.
  EXPECT_FALSE(screen->goButtonPressed()) << "no pin named with a text that is no position";
  EXPECT_EQ(app->recents.size(), recents);
  EXPECT_EQ(screen->location().x, before.x);
  // A wheel turned writes the text again, and Go pins the wheels' position.
  screen->latPickerView()->spinToRow(40, 0);
  EXPECT_TRUE(screen->goButtonPressed());
}

TEST_F(CoordinatesScreenTest, InLandscapeTheWheelsStandSideBySideAndInTheTabletSidebarOneAboveTheOther) {
  // A phone turned on its side.
  window->setFrame({{0, 0}, {844, 390}});
  Show(screen);
  ui::Rect lat = screen->latPickerView()->frame(), lon = screen->longPickerView()->frame();
  EXPECT_EQ(lat.origin.y, lon.origin.y);
  // The longitude picker begins beyond the right edge of the latitude picker, so the two do not
  // overlap.
  EXPECT_GT(lon.origin.x, lat.origin.x + lat.size.width);

  // The tablet shows the screen in its sidebar, taller than wide.
  window->setRootViewController(nullptr);
  // The tablet look and the window size are set before the new screen is created and shown, so it
  // is laid out for the sidebar from the start.
  look.use(ui::UserInterfaceIdiom::Tablet);
  window->setFrame(testsupport::ScreenFrame());
  screen = CoordinatesViewController::create();
  Show(screen);
  lat = screen->latPickerView()->frame();
  lon = screen->longPickerView()->frame();
  EXPECT_EQ(lat.origin.x, lon.origin.x);
  EXPECT_GT(lon.origin.y, lat.origin.y + lat.size.height);
  EXPECT_TRUE(MatchesGolden("coordinates_dms_tablet", 2));
}

}  // namespace
