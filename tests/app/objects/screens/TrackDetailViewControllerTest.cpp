// The track screen: its sections, buttons, colour, waypoints (moving and adding them),
// segments, graph, reversing and recording, a recorded walk, and its pictures.
#include "app/objects/screens/TrackDetailViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/objects/screens/GraphViewController.h"
#include "app/objects/screens/TrackSegmentDetailViewController.h"
#include "app/routing/OVLocationManager.h"
#include "app/routing/TrackRecorder.h"
#include "app/toolkit/ActionTableViewController.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/SwatchColorPicker.h"
#include "base/WorldCoordinates.h"
#include "platform/loc/FixReplay.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchController.h"
#include "tests/app/objects/screens/TrackScreenFixture.h"
#include "tests/app/routing/TrackFixtures.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/TouchDriver.h"

namespace {

using testsupport::TrackScreenTest;

// The section key under a short name, as the tests pass it to PathOf, Tap and Cell again and
// again.
constexpr const char* kWaypoints = TrackDetailViewController::kWaypointsSection;

// A picker screen standing in for the address form, favourites and contacts.
class StandInPicker : public ui::ViewController {
 public:
  // The test hands create to the track screen as a picker maker. The selector that arrives is
  // kept, so the test can report a pick through it as a real picker would.
  static std::shared_ptr<StandInPicker> create(std::shared_ptr<UserObjectSelectorDelegate> selector) {
    auto picker = make<StandInPicker>();
    picker->delegate = std::move(selector);
    return picker;
  }
  // A strong reference to whoever asked for the pick, here the track screen. It lasts as long as
  // the picker does.
  std::shared_ptr<UserObjectSelectorDelegate> delegate;

 protected:
  // Instances come from make alone: the constructor is protected, and the friend declaration lets
  // the base class reach it.
  StandInPicker() = default;
  friend class ui::ViewController;
};

class TrackDetailScreenTest : public TrackScreenTest {
 protected:
  // Tapping a segment row opens a screen through the maker registered for that kind, so
  // RowsOpenTheirScreens depends on this registration. The base fixture is set up first.
  void SetUp() override {
    TrackScreenTest::SetUp();
    DetailViewController::setScreenMakerForKind(UK_TRACK_SEG,
                                                [] { return TrackSegmentDetailViewController::create(); });
  }
  // The maker and the pickers are static and would outlive the test. The pickers set in
  // PickersAddWhatTheyPick capture that test's local variables by reference, so they must be gone
  // before another test opens the menu.
  void TearDown() override {
    DetailViewController::setScreenMakerForKind(UK_TRACK_SEG, nullptr);
    TrackDetailViewController::setWaypointPickers({});
    TrackScreenTest::TearDown();
  }
  // An unchecked cast: it holds because ShowTrack puts a TrackDetailViewController in screen_, so
  // ShowTrack has to come first.
  std::shared_ptr<TrackDetailViewController> Track() const {
    return std::static_pointer_cast<TrackDetailViewController>(screen_);
  }
  void ShowTrack(UserObject* object) { Show(TrackDetailViewController::create(), object); }
  // The longitude is the same for every pin and the latitude tells them apart.
  RefPtr<UserPin> Waypoint(const char* name, double lat) {
    return RefPtr<UserPin>(CreateUserPin(6, LonLatToWorldCi(7.42, lat), name));
  }
  // Two recordings without times and three waypoints of the track's own, saved.
  RefPtr<UserTrack> SavedTrack(bool times = false) {
    // Builds the track fully before storing it, so the stored form has the names, distances and
    // waypoints. The waypoints take rows 0 to 2 in the order added, which puts the add row at 3.
    RefPtr<UserTrack> track = testsupport::TwoRecordings();
    track->name = "Harbour loop";
    track->InitIdentity(true);
    for (size_t i = 0; i < 2; ++i) {
      UserTrackSegment* segment = track->segmentAt(i);
      segment->InitIdentity(true);
      segment->auxLoaded = true;
      segment->name = i ? "Afternoon" : "Morning";
      segment->distance = 222;
      // NaN stands for a sample without a time. A timed track gets no Reverse button, so the
      // reversing test relies on the default of false.
      if (!times)
        for (TrackSample& sample : segment->samples) sample.time = std::numeric_limits<double>::quiet_NaN();
    }
    for (const char* name : {"Casino", "Palace", "Museum"}) track->AddWaypoint(Waypoint(name, 43.73).get());
    // An EXPECT and not an ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(helper().addObjectToGroup(track.get(), helper().favorites()));
    return track;
  }
  std::vector<std::string> WaypointNames(const UserTrack& track) const {
    std::vector<std::string> names;
    for (const auto& waypoint : track.waypoints()) names.push_back(waypoint->name);
    return names;
  }
  // The track of the uuid as the store gives it back.
  std::vector<std::string> StoredWaypointNames(const UUID& uuid) {
    // The reload makes the names come from what was written, not from the object the test still
    // holds. The kind is compared before the unchecked cast to UserTrack.
    EXPECT_TRUE(helper().reload());
    for (const auto& child : helper().favorites()->children()) {
      if (child->uuid == uuid && child->kind == UK_TRACK) return WaypointNames(static_cast<const UserTrack&>(*child));
    }
    // A readable entry instead of an empty list, so a failed comparison says that the track was
    // missing and not that it had no waypoints.
    return {"(not stored)"};
  }
};

TEST_F(TrackDetailScreenTest, SectionsByTrackContent) {
  const Keys base{"_buttons-section", "_overview-section", "_notes-section"};
  // Appends the keys to the three base sections, so each check names just what the track's content
  // adds, in screen order.
  auto with = [&](Keys more) {
    Keys keys = base;
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
  };
  RefPtr<UserTrack> full = SavedTrack();
  ShowTrack(full.get());
  EXPECT_EQ(SectionKeys(), with({"_color-section", "_waypoints-section", "_segments-section", "_graph-section"}));
  EXPECT_EQ(screen_->numberOfRowsInSection(nullptr, PathOf(kWaypoints).section), 4);  // three and the add row
  EXPECT_EQ(screen_->numberOfRowsInSection(nullptr, PathOf("_segments-section").section), 2);

  // The first recording too short for a graph: no graph, though the second has samples.
  full->segmentAt(0)->samples.resize(2);
  screen_->reloadData(true);
  EXPECT_EQ(SectionKeys(), with({"_color-section", "_waypoints-section", "_segments-section"}));

  // A new track without anything: colour and the add row only, no notes or map switch.
  RefPtr<UserTrack> empty = new UserTrack;
  empty->InitIdentity(true);
  ShowTrack(empty.get());
  EXPECT_EQ(SectionKeys(), (Keys{"_buttons-section", "_overview-section", "_color-section", "_waypoints-section"}));
  // Delete is missing because this track was never added to the favourites, while the saved tracks
  // in the next test have it. Reverse is offered, as there are no times.
  EXPECT_EQ(ButtonTitles(), (Keys{"Share", "Reverse", "Record", "View"}));

  // Not a track: nothing.
  ShowTrack(full->segmentAt(0));
  EXPECT_EQ(screen_->numberOfSectionsInTableView(nullptr), 0);
}

TEST_F(TrackDetailScreenTest, ButtonsFollowTimesRecordingAndSaving) {
  struct Case {
    const char* what;
    bool times;
    int recording;  // 0 none, 1 this track, 2 another
    Keys buttons;
    const char* recordImage;
  };
  RefPtr<UserTrack> other = new UserTrack;
  // The untimed and timed cases differ in Reverse alone. While another track is being recorded,
  // Record disappears, so that case has no image to compare.
  for (const Case& c : {
           Case{"untimed", false, 0, {"Share", "Reverse", "Record", "Delete", "View"}, "overlay-record"},
           Case{"timed: no reverse", true, 0, {"Share", "Record", "Delete", "View"}, "overlay-record"},
           Case{"recording this one", true, 1, {"Share", "Record", "Delete", "View"}, "overlay-record-on"},
           Case{"recording another", false, 2, {"Share", "Reverse", "Delete", "View"}, nullptr},
       }) {
    SCOPED_TRACE(c.what);
    RefPtr<UserTrack> track = SavedTrack(c.times);
    delegate_->recording = c.recording != 0;
    // With no recording running, the recorded track still points at the other one, so the
    // recording flag has to count as well as the pointer. Both are set before ShowTrack, which
    // builds the buttons from them.
    delegate_->recordedTrack = c.recording == 1 ? track.get() : other.get();
    ShowTrack(track.get());
    EXPECT_EQ(ButtonTitles(), c.buttons);
    if (c.recordImage) {
      EXPECT_EQ(ButtonTitled("Record")->imageForState(ui::ControlStateNormal), ui::Image::named(c.recordImage));
    }
    // Lets go of this pass's track before the next pass stores and shows a new one.
    screen_->setObject(nullptr);
  }
}

TEST_F(TrackDetailScreenTest, RecordingShowsTheTrackFirst) {
  RefPtr<UserTrack> track = SavedTrack();
  delegate_->recordedTrack = track.get();
  // The delegate now answers that the track could not be shown. The press must then stop before
  // the recording is toggled, which the count of 0 proves.
  delegate_->showAnswer = false;
  ShowTrack(track.get());
  ButtonTitled("Record")->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(delegate_->count("toggleTrackRecording"), 0u);
  delegate_->showAnswer = true;
  ButtonTitled("Record")->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(delegate_->calls.back(), "toggleTrackRecording");
  // One showing for each press: the refused one counts too, so a total of 2 goes with a single
  // toggle.
  EXPECT_EQ(delegate_->count("showObject Harbour loop"), 2u);
  // The reload shows the running recording.
  EXPECT_EQ(ButtonTitled("Record")->imageForState(ui::ControlStateNormal), ui::Image::named("overlay-record-on"));
}

TEST_F(TrackDetailScreenTest, ColourRowPicksAndStoresTheColour) {
  RefPtr<UserTrack> track = SavedTrack();
  ShowTrack(track.get());
  ASSERT_TRUE(screen_->tableView()->cellForRowAtIndexPath(PathOf(TrackDetailViewController::kColorSection)));
  EXPECT_EQ(screen_->heightForRowAtIndexPath(nullptr, PathOf(TrackDetailViewController::kColorSection)), 72);
  auto picker = Track()->colorPicker();
  ASSERT_TRUE(picker);
  // kNone is ruled out before the index is cast to size_t and used on the list of colours.
  ASSERT_NE(picker->selectedIndex(), SwatchColorPicker::kNone);
  // SavedTrack sets no colour, so this is the one a track starts with: red 0, green 26 of 255 and
  // full blue. It has to be among the swatches for the picker to mark it.
  EXPECT_TRUE(SwatchColor::ColorsEqual(picker->colors()[size_t(picker->selectedIndex())]->color().get(),
                                       ui::Color::colorWithRedGreenBlueAlpha(0, 0x1a / 255.0, 1, 1).get()));

  // A person taps the first swatch of the second row.
  screen_->tableView()->scrollToRowAtIndexPath(PathOf(TrackDetailViewController::kColorSection),
                                               ui::TableViewScrollPosition::Middle, false);
  Settle();
  const uint64_t columns = picker->columnCount();
  ASSERT_GT(columns, 0u);
  const ui::Rect bounds = picker->bounds();
  // Half a column across and three quarters down is the middle of the first swatch in the second
  // of two rows. With 6 columns on a width of 300, x would be 25.
  const ui::Point inPicker{bounds.width() / double(columns) / 2, bounds.height() * 0.75};
  const ui::Point inWindow = picker->convertPointToView(inPicker, window_.get());
  testsupport::TouchDriver(window_).tap(inWindow);
  // Swatches are numbered row by row from 0, so the first one of the second row has the column
  // count as its index.
  ASSERT_EQ(picker->selectedIndex(), int64_t(columns));
  double r = 0, g = 0, b = 0, a = 0;
  picker->colors()[columns]->color()->getRedGreenBlueAlpha(&r, &g, &b, &a);
  EXPECT_EQ(track->color, ::Color(float(r), float(g), float(b)).ToHexString());
  // A hash sign and six digits. The loop below also demands lower case, so a stored "#00FF00"
  // would fail.
  ASSERT_EQ(track->color.size(), 7u);
  for (char ch : track->color.substr(1)) EXPECT_TRUE(std::isdigit(ch) || (ch >= 'a' && ch <= 'f')) << track->color;
  // Copied before the reload, so the comparison doesn't depend on what the reload does to the
  // track in memory.
  const std::string picked = track->color;
  ASSERT_TRUE(helper().reload());
  for (const auto& child : helper().favorites()->children()) {
    if (child->uuid == track->uuid) {
      EXPECT_EQ(child->color, picked);
    }
  }
}

TEST_F(TrackDetailScreenTest, WaypointsMoveInsideTheirSectionAndAreSaved) {
  RefPtr<UserTrack> track = SavedTrack();
  ShowTrack(track.get());
  auto table = screen_->tableView();
  // The table stays in editing mode, which is what lets rows be dragged without an edit button.
  EXPECT_TRUE(table->isEditing());
  const int64_t section = PathOf(kWaypoints).section;
  for (int64_t row : {0, 1, 2}) EXPECT_TRUE(screen_->canMoveRowAtIndexPath(table.get(), {section, row}));
  EXPECT_FALSE(screen_->canMoveRowAtIndexPath(table.get(), {section, 3}));  // the add row
  EXPECT_FALSE(screen_->canMoveRowAtIndexPath(table.get(), PathOf("_segments-section")));

  // Onto the add row or into another section: back where it came from.
  for (ui::IndexPath to : {ui::IndexPath{section, 3}, PathOf("_segments-section", 1)}) {
    // The screen is asked for the target first and must answer with the starting row. The move
    // itself is then played through the table, and neither the track's order nor the add row's
    // place may change.
    EXPECT_EQ(Track()->targetIndexPathForMoveFromRowAtIndexPath(table.get(), {section, 0}, to),
              (ui::IndexPath{section, 0}));
    table->userMovedRow({section, 0}, to);
    Settle();
    EXPECT_EQ(WaypointNames(*track), (std::vector<std::string>{"Casino", "Palace", "Museum"}));
    EXPECT_EQ(std::dynamic_pointer_cast<ImageTableViewCell>(Cell(kWaypoints, 3))->textLabel()->text(), "Add Waypoint");
  }

  // The first to the last place: moved and written.
  table->userMovedRow({section, 0}, {section, 2});
  Settle();
  EXPECT_EQ(WaypointNames(*track), (std::vector<std::string>{"Palace", "Museum", "Casino"}));
  EXPECT_EQ(StoredWaypointNames(track->uuid), (std::vector<std::string>{"Palace", "Museum", "Casino"}));
}

TEST_F(TrackDetailScreenTest, OneWaypointDoesNotMove) {
  RefPtr<UserTrack> track = new UserTrack;
  track->InitIdentity(true);
  track->AddWaypoint(Waypoint("Alone", 43.7).get());
  ShowTrack(track.get());
  const int64_t section = PathOf(kWaypoints).section;
  EXPECT_FALSE(screen_->canMoveRowAtIndexPath(nullptr, {section, 0}));
  // Row 1 is the add row, so a lone waypoint has nowhere to go. The move is tried even though
  // canMove already refused it, and it must leave the list as it was.
  screen_->tableView()->userMovedRow({section, 0}, {section, 1});
  EXPECT_EQ(WaypointNames(*track), std::vector<std::string>{"Alone"});
}

TEST_F(TrackDetailScreenTest, RowsOpenTheirScreens) {
  RefPtr<UserTrack> track = SavedTrack();
  ShowTrack(track.get());
  Tap("_segments-section", 1);
  Settle();
  // The cast gives null for any other screen, so the assertion checks the type of what was opened
  // before its object is read.
  auto segment = std::dynamic_pointer_cast<TrackSegmentDetailViewController>(Top());
  ASSERT_TRUE(segment);
  EXPECT_EQ(segment->object(), track->segmentAt(1));
  // Back to the track screen before the next tap, since Top() is compared again for the graph.
  navigation_->popViewController(false);
  Settle();

  // The full-screen graph gets every sample, the row the smoothed values.
  Tap(TrackDetailViewController::kGraphSection);
  Settle();
  auto graph = std::dynamic_pointer_cast<GraphViewController>(Top());
  ASSERT_TRUE(graph);
  // Both graphs belong to the same track but draw from different sources: the full screen shares
  // graphDataSource(), the row has its own. The 6 samples are those of the two recordings
  // together.
  EXPECT_EQ(graph->graphView()->datasource(), Track()->graphDataSource());
  EXPECT_NE(Track()->graphView()->datasource(), Track()->graphDataSource());
  EXPECT_EQ(Track()->graphDataSource()->numSamples(), 6u);
}

TEST_F(TrackDetailScreenTest, AddWaypointMenuByDevice) {
  struct Case {
    ui::UserInterfaceIdiom idiom;
    Keys rows;
    bool footer;
  };
  for (const Case& c : {
           // The phone's menu has the choice of an object on the map. The tablet's leaves that row
           // out and has a footer text instead.
           Case{ui::UserInterfaceIdiom::Phone,
                {"QuickRoute.MapObject", "QuickRoute.MapCenter", "QuickRoute.AddressSearch", "QuickRoute.Favorite",
                 "QuickRoute.Contact"},
                false},
           Case{ui::UserInterfaceIdiom::Tablet,
                {"QuickRoute.MapCenter", "QuickRoute.AddressSearch", "QuickRoute.Favorite", "QuickRoute.Contact"},
                true},
       }) {
    UseDevice(c.idiom);
    RefPtr<UserTrack> track = SavedTrack();
    ShowTrack(track.get());
    // Three waypoints fill rows 0 to 2, so row 3 is the add row.
    Tap(kWaypoints, 3);
    Settle();
    auto menu = std::dynamic_pointer_cast<ActionTableViewController>(Top());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), "Add Waypoint");
    Keys rows;
    for (const auto& info : menu->sections().at(0)->items()) rows.push_back(info->name());
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(menu->footerText().has_value(), c.footer);
    auto search = screen_->searchController();
    ASSERT_TRUE(search);
    EXPECT_EQ(search->searchBar()->placeholder(), "Search places, pins and guides");
    // The same search bar object, not an equal one: the screen's search controller supplies the
    // header of the menu's table.
    EXPECT_EQ(menu->tableView()->tableHeaderView(), search->searchBar());
    screen_->setObject(nullptr);
  }
}

TEST_F(TrackDetailScreenTest, MapCentreAddsAWaypointAndSavesANewTrack) {
  // Taken from the integer world coordinates, so the waypoint's location can be compared exactly
  // below, without rounding from degrees.
  delegate_->center = Vec2Cd{double(LonLatToWorldCi(7.42, 43.73).x), double(LonLatToWorldCi(7.42, 43.73).y)};
  RefPtr<UserTrack> track = new UserTrack;
  track->InitIdentity(true);
  ShowTrack(track.get());
  // With no waypoints yet, the add row is the first one.
  Tap(kWaypoints, 0);
  Settle();
  ASSERT_TRUE(Track()->addWaypointMenu());
  Track()->quickTrack(TrackDetailViewController::kQuickTrackMapCenter);
  Settle();
  EXPECT_EQ(Top(), screen_);
  ASSERT_EQ(track->waypoints().size(), 1u);
  EXPECT_EQ(track->waypoints()[0]->location, LonLatToWorldCi(7.42, 43.73));
  // The track was shown without being stored, so it is the added waypoint that brought it into the
  // favourites.
  EXPECT_TRUE(helper().isFavObject(track.get()));
}

TEST_F(TrackDetailScreenTest, PickersAddWhatTheyPick) {
  std::shared_ptr<StandInPicker> picker;
  std::shared_ptr<TrackDetailViewController> searchScreen;
  TrackDetailViewController::WaypointPickers pickers;
  // Serves for favourites and addresses alike and leaves the newest picker in the local variable,
  // where the test can compare it with the top screen.
  auto make = [&](std::shared_ptr<UserObjectSelectorDelegate> selector) {
    return picker = StandInPicker::create(std::move(selector));
  };
  pickers.favorites = make;
  pickers.addressForm = make;
  // Notes which screen the search was made for. The returned int is a mere handle that is not
  // null; nothing in the test reads it.
  pickers.search = [&](std::shared_ptr<ui::SearchController>, std::shared_ptr<ActionTableViewController>,
                       std::shared_ptr<TrackDetailViewController> screen) -> std::shared_ptr<void> {
    searchScreen = screen;
    return std::make_shared<int>(0);
  };
  // Must come before the add row is tapped, because opening the menu already calls the search
  // maker, as the check of searchScreen shows before anything is chosen.
  TrackDetailViewController::setWaypointPickers(pickers);
  RefPtr<UserTrack> track = SavedTrack();
  ShowTrack(track.get());
  RefPtr<UserPin> first = Waypoint("Stadium", 43.72), second = Waypoint("Beach", 43.74);

  // One pick from the favourites: added, back on the track screen.
  Tap(kWaypoints, 3);
  Settle();
  EXPECT_EQ(searchScreen, Track());
  Track()->quickTrack(TrackDetailViewController::kQuickTrackFavorite);
  Settle();
  ASSERT_EQ(Top(), picker);
  EXPECT_EQ(picker->delegate, Track());
  // Plays the person's choice by calling the delegate directly. The screen then has to add the pin
  // and also leave the picker.
  picker->delegate->viewControllerDidSelectSingleObject(picker.get(), first);
  Settle();
  EXPECT_EQ(Top(), screen_);
  EXPECT_EQ(WaypointNames(*track).back(), "Stadium");

  // Several picks on the map: each added at once, the screen back when the picking ends.
  Tap(kWaypoints, 4);
  Settle();
  Track()->quickTrack(TrackDetailViewController::kQuickTrackMapObject);
  EXPECT_EQ(delegate_->mapChooserScreen.lock(), screen_);
  // Stadium is picked a second time and counts again: 4 waypoints and 2 picks make 6, so
  // duplicates are not dropped.
  Track()->viewControllerDidSelectObject(nullptr, first);
  Track()->viewControllerDidSelectObject(nullptr, second);
  EXPECT_EQ(track->waypoints().size(), 6u);
  EXPECT_TRUE(Track()->waypointsAdded());
  // Picking several objects keeps the screen waiting under the menu. The finish call below takes
  // it back to the top and clears waypointsAdded().
  EXPECT_NE(Top(), screen_);
  Track()->viewControllerDidFinishObjectSelecton(nullptr);
  Settle();
  EXPECT_EQ(Top(), screen_);
  EXPECT_FALSE(Track()->waypointsAdded());

  // Without a network the address choice shows the offline message only.
  picker.reset();
  Tap(kWaypoints, 6);
  Settle();
  delegate_->offline = true;
  Track()->quickTrack(TrackDetailViewController::kQuickTrackAddressSearch);
  EXPECT_FALSE(picker);
  delegate_->offline = false;
  // The menu is still open after the offline try, so the same choice can be made again without
  // tapping the add row.
  Track()->quickTrack(TrackDetailViewController::kQuickTrackAddressSearch);
  Settle();
  EXPECT_EQ(Top(), picker);
  // The search's pick also comes back to the track.
  Track()->omniSearchControllerDidSelectSingleObject(second);
  Settle();
  EXPECT_EQ(Top(), screen_);
  EXPECT_EQ(track->waypoints().size(), 7u);
}

// A track of two segments [A, B] reversed gives [B', A']: points, samples and markers of
// each turned around, the former end marker now the green start.
TEST_F(TrackDetailScreenTest, ReversingMirrorsSegmentsAndMarkers) {
  RefPtr<UserTrack> track = SavedTrack();
  // A ten-point first segment with markers at points 0 and 2.
  UserTrackSegment* a = track->segmentAt(0);
  // Ten points make the mirrored indices easy to tell apart, since point i moves to 9 - i. The
  // samples are brought to the same count by repeating the last one.
  a->points = testsupport::Points(10, 0);
  a->samples.resize(10, a->samples.back());
  // References to the markers are taken before the press, because their places among the children
  // are what the reversal changes.
  RefPtr<UserObject> startA = a->children().front(), endA = a->children().back();
  UserTrackSegment* b = track->segmentAt(1);
  RefPtr<UserObject> startB = b->children().front();
  ShowTrack(track.get());
  ButtonTitled("Reverse")->sendActionsForControlEvents(ui::ControlEventTouchUpInside);

  // The same segment objects change places; they are not rebuilt, so the pointers taken earlier
  // still identify them.
  EXPECT_EQ(track->segmentAt(0), b);
  EXPECT_EQ(track->segmentAt(1), a);
  EXPECT_EQ(a->points.front(), testsupport::Points(10, 0).back());
  EXPECT_EQ(a->children().front(), endA);
  EXPECT_EQ(a->children().back(), startA);
  // The markers stood at points 0 and 2 of ten: now at 9 and 7, in travel order.
  EXPECT_EQ(a->waypointIndices(), (std::vector<uint64_t>{7, 9}));
  EXPECT_EQ(endA->color, "#00ff00");
  EXPECT_EQ(startA->color, "#ff0000");
  // Colour follows the new role within each segment: the marker that began the second recording
  // now ends it and turns red.
  EXPECT_EQ(startB->color, "#ff0000");
  // The track's own waypoints are turned around with the segments, and the stored copy must agree.
  EXPECT_EQ(WaypointNames(*track), (std::vector<std::string>{"Museum", "Palace", "Casino"}));
  EXPECT_EQ(StoredWaypointNames(track->uuid), (std::vector<std::string>{"Museum", "Palace", "Casino"}));
}

// A walk replayed through the location service and recorded opens with its graph.
TEST_F(TrackDetailScreenTest, AReplayedWalkOpensWithItsGraph) {
  SettingsManager::sharedManager()->registerDefaultSettings();
  // Permission is set and the shared manager made anew before the source is connected, so nothing
  // left by an earlier test takes part in this walk.
  loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusAuthorizedAlways);
  OVLocationManager::resetSharedManager();
  std::string fixes;
  // Forty fixes two seconds apart, from 0 to 78. Each step of 0.000027 degrees of latitude is
  // about 3 metres, a walking pace of roughly 1.5 metres a second.
  for (int i = 0; i < 40; ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "%d fix %d %.6f 7.420000 5 %.1f 3 0 1.5\n", i * 2, i * 2, 43.73 + i * 0.000027,
                  20.0 + 6 * std::sin(i / 6.0));
    fixes += line;
  }
  std::string error;
  auto replay = loc::FixReplay::parse(fixes, &error);
  ASSERT_TRUE(replay) << error;
  loc::LocationManager::setSource(replay);
  RefPtr<UserTrack> track = new UserTrack;
  track->InitIdentity(true);
  track->setName("Replayed walk");
  {
    // The recorder lives in its own block, so it is gone before the location service is switched
    // off and the screen opens the track.
    TrackRecorder recorder(track.get());
    recorder.startRecording();
    // Switched on after the recorder has started, so the first fixes find it listening.
    OVLocationManager::sharedManager()->setLocationEnabled(true);
    // Four seconds more than the last fix at 78 needs, so the whole walk is played before
    // recording stops.
    testsupport::runFor(82);
    recorder.stopRecording();
  }
  // The source and the permission are static, so they are put back for the tests that follow.
  OVLocationManager::sharedManager()->setLocationEnabled(false);
  loc::LocationManager::setSource(nullptr);
  loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusNotDetermined);
  ASSERT_EQ(track->segments().size(), 1u);
  // The recorder saved the track and let go of its bulk data; the screen loads it.
  EXPECT_TRUE(helper().isFavObject(track.get()));

  ShowTrack(track.get());
  // Read after ShowTrack, because the samples have to be loaded again by the screen first.
  const size_t samples = track->segmentAt(0)->samples.size();
  // A lower bound and not 40, so the recorder may leave out some fixes. The graph must then hold
  // exactly as many samples as the segment does.
  EXPECT_GE(samples, 30u);
  EXPECT_EQ(SectionKeys().back(), "_graph-section");
  EXPECT_EQ(Track()->graphDataSource()->numSamples(), samples);
  EXPECT_TRUE(Track()->graphDataSource()->hasTimestamps());
  // The recorded times take Reverse away, and the saved track brings Delete.
  EXPECT_EQ(ButtonTitles(), (Keys{"Share", "Record", "Delete", "View"}));
  // The screen lets go of the track before the shared location manager is reset.
  screen_->setObject(nullptr);
  OVLocationManager::resetSharedManager();
}

TEST_F(TrackDetailScreenTest, Pictures) {
  struct Case {
    ui::UserInterfaceIdiom idiom;
    double scale;
    const char* golden;
  };
  for (const Case& c : {Case{ui::UserInterfaceIdiom::Phone, 3, "track_detail_phone"},
                        Case{ui::UserInterfaceIdiom::Tablet, 2, "track_detail_tablet"}}) {
    // The device is chosen before the screen is made, so layout and scale belong together in each
    // picture.
    UseDevice(c.idiom);
    RefPtr<UserTrack> track =
        testsupport::TrackFromGpx(std::string(ORVANTA_SOURCE_DIR) + "/tests/app/routing/data/mountain_walk.gpx", false);
    track->name = "Mojstrovka";
    track->InitIdentity(true);
    track->segmentAt(0)->InitIdentity(true);
    track->segmentAt(0)->auxLoaded = true;
    track->segmentAt(0)->name = "Ascent";
    // The segment comes from a GPX file, so its measures are worked out here, before the track is
    // stored and shown.
    testsupport::MeasureSegment(track->segmentAt(0));
    // A swatch of the palette, so the picture shows it selected.
    double r = 0, g = 0, b = 0, a = 0;
    SwatchColorPicker::defaultColors()[5]->color()->getRedGreenBlueAlpha(&r, &g, &b, &a);
    track->color = ::Color(float(r), float(g), float(b)).ToHexString();
    track->AddWaypoint(Waypoint("Vršič pass", 46.43).get());
    track->AddWaypoint(Waypoint("Summit", 46.44).get());
    EXPECT_TRUE(helper().addObjectToGroup(track.get(), helper().favorites()));
    ShowTrack(track.get());
    // Down to the graph: what this screen adds to the base's sections.
    ScrollToBottomOf(TrackDetailViewController::kGraphSection);
    EXPECT_TRUE(testsupport::ViewMatchesGolden(*window_, c.scale,
                                               std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + c.golden + ".png"));
    // Releases this pass's track before the next device gets a freshly loaded one.
    screen_->setObject(nullptr);
  }
}

}  // namespace
