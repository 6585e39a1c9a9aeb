// The info panel: its parts, layout, the action button by kind and state, the close and
// action flows with their questions, and its pictures on phones and tablets.
#include "app/mapscreen/InfoView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UserDest.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPath.h"
#include "app/routing/RouteHelper.h"
#include "app/routing/TrackRecorder.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UIImageView+ActivityIndicator.h"
#include "app/toolkit/UIView+Extras.h"
#include "base/CompassPoints.h"
#include "base/UUID.h"
#include "data/MapObjects.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TextLayout.h"
#include "tests/app/mapscreen/CoreMapViewControllerFixture.h"
#include "tests/app/mapscreen/OverlayTestSupport.h"
#include "tests/support/TestSchema.h"
#include "tests/support/TouchDriver.h"

namespace {

using overlay_testing::Str;

// Records what the panel asks of the delegate beyond the shared recording.
class PanelServices : public mapscreentest::MapScreenServices {
 public:
  // Records the request and leaves the panel as it is, so a test can press close again on the same
  // object.
  void hideObject() override { calls.push_back("hideObject"); }
  // The completion is dropped unanswered, so a test sees that the question was asked but no
  // deletion follows from it.
  void confirmDeleteObjectFromViewControllerCompletion(UserObject*, ViewControllerPtr,
                                                       std::function<void(bool)>) override {
    calls.push_back("confirmDeleteObject");
  }
  void moveMapToObjectAnimated(UserObject*, bool animated) override {
    calls.push_back(animated ? "moveMapToObject YES" : "moveMapToObject NO");
  }
  bool chooserDelegateSet() override { return choosing; }
  // The null check matters because waypoint starts as null: without it a null object would count
  // as the waypoint.
  bool isWaypointNavObject(UserObject* object) override { return object && object == waypoint; }
  // Gives routes, tracks and everything else a fixed icon whatever size is asked for, which keeps
  // the golden pictures steady.
  std::shared_ptr<ui::Image> imageForObjectSize(UserObject* object, int64_t) override {
    if (!object) return nullptr;
    if (object->kind == UK_ROUTE) return ui::Image::named("marker-route-turn");
    if (object->kind == UK_TRACK) return ui::Image::named("marker-path-pin");
    return ui::Image::named("marker-pin");
  }
  bool choosing = false;
  // Not owned and compared by address alone; the test that sets it holds the object.
  UserObject* waypoint = nullptr;
};

// The set is kept between tests but made again once the one registered as "osm" is no longer the
// kept one. Map objects are thus built on the schema that a lookup by name returns.
MetadataSet* Schema() {
  static MetadataSet* schema = nullptr;
  if (!schema || FindMetadataSet("osm") != schema) {
    director_init();
    schema = testsupport::MakeSchema("osm", {});
  }
  return schema;
}

RefPtr<UserPin> Pin(int32_t type, Vec2Ci at = {2148000000u, 1580000000u}, const char* name = "Harbour steps") {
  return RefPtr<UserPin>(CreateUserPin(type, at, name));
}

// A route through the points, its segments in the given states, travelled in the mode.
RefPtr<UserRoute> Route(size_t points, std::vector<int32_t> statuses, int32_t mode = 0) {
  RefPtr<UserRoute> route(new UserRoute);
  route->uuid = UUID::Generate();
  route->name = "Harbour walk";
  route->options.mode = mode;
  for (size_t i = 0; i < points; ++i) {
    // The points lie 90000 units apart along x at the same y, so no two of them coincide.
    route->AppendDestination(
        CreateUserPin(UserPin::kRouteControlPoint, {2148000000u + unsigned(i) * 90000u, 1580000000u}, ""), nullptr);
  }
  // The states can be set once the points are in, as the segments run between them: Route(3,
  // {kFetching, kFailed}) has two segments, one for each state. The second bound ignores surplus
  // states, and a segment without one keeps its default.
  for (size_t i = 0; i < statuses.size() && i < route->segments().size(); ++i) {
    auto* segment = static_cast<UserRouteSegment*>(route->segments()[i].get());
    segment->status = statuses[i];
    // The mode is written to the route and to each segment given a state, so the two agree
    // whichever the panel reads.
    segment->options.mode = mode;
  }
  return route;
}

class InfoViewTest : public mapscreentest::MapScreenTest {
 protected:
  // The services go in before launch(), so what starts there already finds the recording delegate.
  // The panel is then built by hand on the fixture's controller, at phone width.
  InfoViewTest() {
    installAppDelegate(services);
    SetCompassPointLetters("N", "E", "S", "W");
    launch();
    panel = InfoView::create();
    panel->setController(controller);
    // The hooks stand in for starting a recording or a navigation: a press leaves a note in
    // hookCalls and changes no state. A test that needs a running recorder calls record() itself.
    panel->hooks().setRecordingActive = [this](bool on) { hookCalls.push_back(on ? "record YES" : "record NO"); };
    panel->hooks().setNavigationActive = [this](bool on) { hookCalls.push_back(on ? "navigate YES" : "navigate NO"); };
    panel->setFrame(ui::RectMake(0, 0, 390, InfoView::kHeight));
  }
  ~InfoViewTest() override {
    // Members are destroyed in reverse order, so hookCalls would go before the panel whose hooks
    // write to it. Letting go of the panel here, while the rest of the fixture still lives, avoids
    // that.
    panel.reset();
    installAppDelegate(nullptr);
  }

  // Lays out at once, so that frames read after this call belong to the object just shown.
  void show(const RefPtr<UserObject>& object) {
    panel->showObject(object);
    panel->layoutIfNeeded();
  }
  // Joins visibility and picture into one value for the tables; the image name of a hidden button
  // is not looked at.
  std::string action() const { return panel->actionButton()->isHidden() ? "hidden" : panel->actionImageName(); }
  // Colours are compared by value. "other" makes an unexpected colour fail the comparison by name.
  std::string descriptionColour() const {
    const auto colour = panel->descriptionLabel()->textColor();
    if (*colour == *ovTintColorRed()) return "red";
    if (*colour == *ui::Color::colorWithRedGreenBlueAlpha(1, 1, 0, 1)) return "yellow";
    if (*colour == *ui::Color::colorWithWhiteAlpha(0.9, 1)) return "white";
    return "other";
  }
  // Starts recording into the track, as the map screen does.
  void record(UserTrack* track) {
    // The recorder is started before the controller gets it. Recording then lasts for the panel
    // until a test calls setRecorder(nullptr), which those that go on to another state do.
    std::shared_ptr<TrackRecorder> recorder = TrackRecorder::recorderWithTrack(track);
    recorder->startRecording();
    controller->setRecorder(recorder);
  }

  std::shared_ptr<PanelServices> services = std::make_shared<PanelServices>();
  std::shared_ptr<InfoView> panel;
  std::vector<std::string> hookCalls;
};

TEST_F(InfoViewTest, SetUpPartsAndHeight) {
  auto fresh = InfoView::create();
  EXPECT_EQ(fresh->alpha(), 0);
  EXPECT_TRUE(fresh->clipsToBounds());
  EXPECT_FALSE(fresh->visible());
  EXPECT_EQ(fresh->intrinsicContentSize().height, 0);
  EXPECT_EQ(fresh->intrinsicContentSize().width, ui::ViewNoIntrinsicMetric);
  EXPECT_EQ(fresh->iconImageView()->contentMode(), ui::ViewContentMode::Center);
  EXPECT_EQ(fresh->multilineLabel()->numberOfLines(), 2);
  EXPECT_EQ(fresh->multilineLabel()->minimumScaleFactor(), 0.85);
  EXPECT_EQ(fresh->nameLabel()->font()->pointSize(), 18);
  for (const auto& button : {fresh->actionButton(), fresh->secondaryActionButton(), fresh->closeButton()}) {
    // The buttons act on touch down and on no other event, which is why the tests below send
    // ControlEventTouchDown.
    EXPECT_EQ(button->allControlEvents(), uint32_t(ui::ControlEventTouchDown));
  }
  // One recognizer each for the tap and the long press that
  // TapOpensTheScreensAndLongPressCentresTheMap drives.
  EXPECT_EQ(fresh->infoButton()->gestureRecognizers().size(), 2u);

  // The device options are shared by the whole process, so the old ones are kept and put back
  // after the check.
  const ui::DeviceOptions before = ui::DeviceOptions::current();
  ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Tablet));
  // On a tablet the panel keeps its 48 points even with nothing shown; on a phone the same empty
  // panel measured 0 above and reaches 48 once it has an object.
  EXPECT_EQ(fresh->intrinsicContentSize().height, 48);
  ui::DeviceOptions::setCurrent(before);

  fresh->showObject(Pin(UserPin::kNewPin));
  EXPECT_TRUE(fresh->visible());
  EXPECT_EQ(fresh->intrinsicContentSize().height, 48);
  fresh->hide();
  EXPECT_FALSE(fresh->visible());
}

TEST_F(InfoViewTest, ADestinationIsNeverShown) {
  RefPtr<UserPin> pin = Pin(UserPin::kNewPin);
  show(pin);
  RefPtr<UserObject> destination(new UserDest);
  panel->showObject(destination);
  // Showing a destination is ignored and not treated as hiding: the pin shown before it stays.
  EXPECT_EQ(panel->object().get(), pin.get());
}

// The buttons are 44 wide and stacked from the right edge of 390: close at 346, action at 302,
// secondary at 258. The edge in a row is the left side of the leftmost button shown, and the texts
// run from the icon's end at 46 to it, so a new pin leaves 302 - 46 = 256.
TEST_F(InfoViewTest, LayoutEndsTheTextsAtTheFirstShownButton) {
  struct Row {
    const char* name;
    RefPtr<UserObject> object;
    double edge;
  };
  RefPtr<MeasureTool> tool(new MeasureTool);
  const std::vector<Row> rows = {
      {"star shown", Pin(UserPin::kNewPin), 302},
      {"movable point: two buttons", Pin(UserPin::kMovablePoint), 258},
      {"control point: only close", Pin(UserPin::kRouteControlPoint), 346},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    show(row.object);
    EXPECT_EQ(Str(panel->iconImageView()->frame()), Str(ui::RectMake(0, 0, 46, 48)));
    // The buttons' frames are the same in every row: a hidden one keeps its place, and only the
    // texts and the info button grow over it.
    EXPECT_EQ(Str(panel->closeButton()->frame()), Str(ui::RectMake(346, 0, 44, 48)));
    EXPECT_EQ(Str(panel->actionButton()->frame()), Str(ui::RectMake(302, 0, 44, 48)));
    EXPECT_EQ(Str(panel->secondaryActionButton()->frame()), Str(ui::RectMake(258, 0, 44, 48)));
    EXPECT_EQ(Str(panel->nameLabel()->frame()), Str(ui::RectMake(46, 2, row.edge - 46, 22)));
    EXPECT_EQ(Str(panel->descriptionLabel()->frame()), Str(ui::RectMake(46, 22, row.edge - 46, 24)));
    EXPECT_EQ(Str(panel->multilineLabel()->frame()), Str(ui::RectMake(46, 2, row.edge - 46, 44)));
    // The info button lies under icon and texts and stops at the first shown button, so it takes
    // no touches meant for that one.
    EXPECT_EQ(Str(panel->infoButton()->frame()), Str(ui::RectMake(0, 0, row.edge, 48)));
  }
}

TEST_F(InfoViewTest, ActionButtonByKindAndPinType) {
  RefPtr<UserTrack> track(new UserTrack);
  auto* segment = new UserTrackSegment;
  track->AddSegment(segment);
  // Three markers in one segment tell the ends from the inside: the inner one can be deleted,
  // while the first and the last offer no action.
  RefPtr<UserPin> first = Pin(UserPin::kTrackMarker), inner = Pin(UserPin::kTrackMarker),
                  last = Pin(UserPin::kTrackMarker);
  segment->AddChild(first.get());
  segment->AddChild(inner.get());
  segment->AddChild(last.get());
  RefPtr<UserPin> saved = Pin(UserPin::kNewPin);
  // Saving is what turns the star on; the new pin in the table differs from this one just by not
  // being stored.
  EXPECT_TRUE(UDBHelper::sharedHelper().saveObject(saved.get()));

  // The first argument decides the kind of element: 0 makes the node, whose listing can be
  // starred, and 1 the way, whose listing cannot.
  testsupport::MapObjectPtr node(NewMapObject(0, Schema()));
  testsupport::MapObjectPtr way(NewMapObject(1, Schema()));
  RefPtr<UserListing> nodeListing(new UserListing), wayListing(new UserListing);
  nodeListing->SetMapObject(node.get());
  wayListing->SetMapObject(way.get());

  struct Row {
    const char* name;
    RefPtr<UserObject> object;
    const char* action;
    bool secondary;
  };
  const std::vector<Row> rows = {
      {"new pin", Pin(UserPin::kNewPin), "overlay-star", false},
      {"saved pin", saved, "overlay-star-on", false},
      {"movable point", Pin(UserPin::kMovablePoint), "overlay-delete", true},
      {"route control point", Pin(UserPin::kRouteControlPoint), "hidden", false},
      {"track waypoint", Pin(UserPin::kTrackWaypoint), "hidden", false},
      {"first track marker", first, "hidden", false},
      {"inner track marker", inner, "overlay-delete", false},
      {"last track marker", last, "hidden", false},
      {"measuring tool", RefPtr<UserObject>(new MeasureTool), "overlay-reverse", false},
      {"listing on a node", nodeListing, "overlay-star", false},
      {"listing on a way", wayListing, "hidden", false},
      {"listing without element", RefPtr<UserObject>(new UserListing), "hidden", false},
      {"group", RefPtr<UserObject>(new UserGroup), "hidden", false},
  };
  // The same panel shows the rows one after another, so each also checks that the last one's state
  // is undone. The secondary button shown for the movable point, for example, must be gone for the
  // control point after it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    show(row.object);
    EXPECT_EQ(action(), row.action);
    EXPECT_EQ(!panel->secondaryActionButton()->isHidden(), row.secondary);
    EXPECT_EQ(panel->closeImageName(), "overlay-close");
  }
}

TEST_F(InfoViewTest, RouteButtonByState) {
  struct Row {
    const char* name;
    RefPtr<UserRoute> route;
    const char* action;
    const char* colour;
    bool spinner;
    bool interactive;
  };
  RefPtr<UserRoute> waiting = Route(2, {UserRouteSegment::kReady});
  // The segment is ready, yet a control point that stands for the current location has no place
  // before a fix, so the route still counts as waiting.
  waiting->controlPoints()[0]->pinType = UserPin::kCurrentLocation;
  // The order of precedence shows in the rows: a failed segment wins over one still fetching and
  // shows the error without a spinner. Mode 3 draws straight lines, which have nothing to
  // navigate, so the button goes although the segment is ready.
  const std::vector<Row> rows = {
      {"one point", Route(1, {}), "warning", "yellow", false, false},
      {"waiting for the location", waiting, "warning", "yellow", true, false},
      {"failed and fetching", Route(3, {UserRouteSegment::kFetching, UserRouteSegment::kFailed}), "error", "red", false,
       false},
      {"fetching", Route(2, {UserRouteSegment::kFetching}), "warning", "yellow", true, false},
      {"straight line", Route(2, {UserRouteSegment::kReady}, 3), "hidden", "white", false, false},
      {"ready", Route(2, {UserRouteSegment::kReady}), "overlay-nav", "white", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    show(row.route);
    EXPECT_EQ(action(), row.action);
    EXPECT_EQ(descriptionColour(), row.colour);
    // The spinner is a subview of the button's image view, found by its tag; null means that none
    // is running.
    EXPECT_EQ(panel->actionButton()->imageView()->viewWithTag(kImageViewIndicatorTag) != nullptr, row.spinner);
    EXPECT_EQ(panel->actionButton()->isUserInteractionEnabled(), row.interactive);
  }
}

TEST_F(InfoViewTest, TrackButtonByRecordingState) {
  RefPtr<UserTrack> track(new UserTrack), other(new UserTrack);
  track->name = "Morning run";
  show(track);
  EXPECT_EQ(action(), "overlay-record");
  record(track.get());
  // The track was shown before the recorder existed, so the panel has to read the state again.
  panel->refresh();
  // No fix of high accuracy yet.
  EXPECT_EQ(action(), "overlay-record-enabling");
  show(other);
  // While one track is being recorded, another one offers no record button.
  EXPECT_EQ(action(), "hidden");
}

// A recorded track's statistics beside its record button read whole in a phone's panel
// and in a tablet's narrower one.
TEST_F(InfoViewTest, ATracksStatisticsLineReadsWhole) {
  RefPtr<UserTrack> track(new UserTrack);
  track->name = "Morning run";
  show(track);
  const std::string line = "88.7 m  1 min 16 s  4.2 km/h  +13 m";
  for (const double width : {390.0, 360.0}) {
    SCOPED_TRACE(width);
    panel->setFrame(ui::RectMake(0, 0, width, InfoView::kHeight));
    // Replaces the text that showing the track produced with a full line of statistics; the layout
    // that follows must leave it in place.
    panel->descriptionLabel()->setText(line);
    panel->layoutIfNeeded();
    const ui::TextLayout shown = panel->descriptionLabel()->layoutForBounds();
    EXPECT_FALSE(shown.isTruncated());
    // Stops the test unless there is exactly one line, since the next check reads the first.
    ASSERT_EQ(shown.lines().size(), 1u);
    EXPECT_EQ(shown.lines()[0].text, line);
  }
}

TEST_F(InfoViewTest, ChooserHidesCloseAndActionAndReshowGetsTheChevron) {
  services->canReshowObject = true;
  show(Pin(UserPin::kNewPin));
  EXPECT_EQ(panel->closeImageName(), "overlay-close-chevron");
  // The pin stays the same and only the delegate's answer changes, so it takes refresh() to hide
  // the buttons. The action button goes too, though a new pin would have its star.
  services->choosing = true;
  panel->refresh();
  EXPECT_TRUE(panel->closeButton()->isHidden());
  EXPECT_TRUE(panel->actionButton()->isHidden());
}

TEST_F(InfoViewTest, TextsAndDistanceLine) {
  RefPtr<UserPin> movable = Pin(UserPin::kMovablePoint);
  show(movable);
  // A movable point has a name and no second line, so the name goes to the two-line label and the
  // single-line one is emptied.
  EXPECT_EQ(panel->multilineLabel()->text(), "Harbour steps");
  EXPECT_EQ(panel->nameLabel()->text(), "");

  RefPtr<MeasureTool> tool(new MeasureTool);
  // Both ends share one x, so the line runs straight along a meridian and the bearing comes out as
  // 0.0°N. Distance and bearing are parted by two spaces.
  tool->start->location = {2148000000u, 1580000000u};
  tool->end->location = {2148000000u, 1580100000u};
  show(tool);
  const std::string line = overlay_testing::Shown(*panel->descriptionLabel());
  EXPECT_EQ(line, "682.3m  0.0°N");

  // A waypoint navigation object measures from the current location.
  RefPtr<UserPin> pin = Pin(UserPin::kNewPin);
  services->waypoint = pin.get();
  show(pin);
  // The distance depends on the current location, so the test looks just for the two spaces that
  // part it from the bearing.
  EXPECT_NE(overlay_testing::Shown(*panel->descriptionLabel()).find("  "), std::string::npos);
}

TEST_F(InfoViewTest, ActionsByKind) {
  // Measuring tool: the ends swap.
  RefPtr<MeasureTool> tool(new MeasureTool);
  tool->start->location = {1, 2};
  tool->end->location = {3, 4};
  show(tool);
  // Goes through the button's control event, which covers its wiring as well; the later presses
  // call the handler directly.
  panel->actionButton()->sendActionsForControlEvents(ui::ControlEventTouchDown);
  EXPECT_EQ(tool->start->location, (Vec2Ci{3, 4}));
  EXPECT_EQ(tool->end->location, (Vec2Ci{1, 2}));

  RefPtr<UserTrack> track(new UserTrack);
  show(track);
  panel->actionButtonPressed();
  // The hook merely noted the first press, so recording is started by hand; the second press then
  // finds the track being recorded and asks to stop.
  record(track.get());
  panel->actionButtonPressed();
  EXPECT_EQ(hookCalls, (std::vector<std::string>{"record YES", "record NO"}));
  controller->setRecorder(nullptr);
  hookCalls.clear();

  show(Route(2, {UserRouteSegment::kReady}));
  panel->actionButtonPressed();
  EXPECT_EQ(hookCalls, (std::vector<std::string>{"navigate YES"}));

  // Empties the recorded calls, so the list checked at the end starts with the pin's press.
  services->takeCalls();
  RefPtr<UserPin> pin = Pin(UserPin::kNewPin);
  show(pin);
  panel->actionButtonPressed();
  show(Pin(UserPin::kMovablePoint));
  panel->actionButtonPressed();
  testsupport::MapObjectPtr node(NewMapObject(0, Schema()));
  RefPtr<UserListing> listing(new UserListing);
  listing->uuid = UUID::Generate();
  listing->SetMapObject(node.get());
  show(listing);
  panel->actionButtonPressed();
  // The first press on a listing stores it as a favourite without a question to the delegate, so
  // it adds nothing to the list below.
  EXPECT_TRUE(UDBHelper::sharedHelper().isFavObject(listing.get()));
  // Shown again so that the panel takes in the favourite state; the next press then asks for
  // deletion.
  show(listing);
  panel->actionButtonPressed();
  std::vector<std::string> asked;
  // Showing objects can leave other calls in the record, so just the two kinds of question are
  // kept, in order: the pin's saving, the movable point's deletion and the listing's deletion.
  for (const std::string& call : services->takeCalls()) {
    if (call == "savePinWithCustomizationPrompt" || call == "confirmDeleteObject") asked.push_back(call);
  }
  EXPECT_EQ(asked,
            (std::vector<std::string>{"savePinWithCustomizationPrompt", "confirmDeleteObject", "confirmDeleteObject"}));
}

// Navigation cannot start on a route with a part that failed or is still fetching; the
// user hears why instead of nothing happening.
TEST_F(InfoViewTest, NavigatingAnUnfinishedRouteSaysWhy) {
  struct Row {
    const char* name;
    RefPtr<UserRoute> route;
    const char* message;
  };
  const std::vector<Row> rows = {
      {"failed", Route(3, {UserRouteSegment::kReady, UserRouteSegment::kFailed}), "Route.NavigationSegmentFailed"},
      {"fetching", Route(2, {UserRouteSegment::kFetching}), "Route.NavigationSegmentFetching"},
      {"one point", Route(1, {}), "Route.NavigationNeedsRoute"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    show(row.route);
    // The services are shared by the rows, so the alert of the row before must go for the count of
    // one to hold.
    services->alerts.clear();
    // Calls the handler directly, because the button itself takes no touches in these route
    // states.
    panel->actionButtonPressed();
    EXPECT_TRUE(hookCalls.empty());
    ASSERT_EQ(services->alerts.size(), 1u);
    EXPECT_EQ(services->alerts[0].message, row.message);
  }
}

TEST_F(InfoViewTest, ClosingAsksAboutUnsavedWorkAndRecording) {
  // An unsaved route asks first and hides once the answer allows it.
  show(Route(2, {UserRouteSegment::kReady}));
  // Drops what showing the route recorded, so that the comparison sees the calls of the press
  // alone.
  services->takeCalls();
  panel->closeButton()->sendActionsForControlEvents(ui::ControlEventTouchDown);
  // The whole list is compared: hideObject in it would mean the panel closed before the user
  // answered.
  EXPECT_EQ(services->takeCalls(), (std::vector<std::string>{"presentUnsavedMessageWithCompletion"}));
  ASSERT_EQ(services->unsavedCompletions.size(), 1u);
  // The kept completion is answered by hand, first with false, which must leave the route open,
  // then with true, which hides it.
  services->unsavedCompletions[0](false);
  EXPECT_EQ(services->count("hideObject"), 0u);
  services->unsavedCompletions[0](true);
  EXPECT_EQ(services->takeCalls(), (std::vector<std::string>{"hideObject"}));

  // A saved route hides at once.
  RefPtr<UserRoute> saved = Route(2, {UserRouteSegment::kReady});
  EXPECT_TRUE(UDBHelper::sharedHelper().saveObject(saved.get()));
  show(saved);
  services->takeCalls();
  panel->closeButtonPressed();
  EXPECT_EQ(services->takeCalls(), (std::vector<std::string>{"hideObject"}));

  // The track being recorded asks whether to stop.
  RefPtr<UserTrack> track(new UserTrack);
  // Recording starts before the track is shown, so the panel knows it as the recorded one from the
  // start.
  record(track.get());
  show(track);
  services->takeCalls();
  panel->closeButtonPressed();
  ASSERT_EQ(services->alerts.size(), 1u);
  EXPECT_EQ(services->alerts[0].message, "Warning.ActionWillStopRecording");
  EXPECT_EQ(services->alerts[0].buttons, (std::vector<std::string>{"No", "Yes"}));
  // The index follows the order of the buttons: 0 is No and keeps the track open, 1 is Yes and
  // hides it.
  services->answerAlert(0);
  EXPECT_EQ(services->count("hideObject"), 0u);
  // The panel still shows the track after No, so a second press asks afresh.
  panel->closeButtonPressed();
  services->answerAlert(1);
  EXPECT_EQ(services->count("hideObject"), 1u);

  // A pin closes at once.
  show(Pin(UserPin::kNewPin));
  services->takeCalls();
  panel->closeButtonPressed();
  EXPECT_EQ(services->takeCalls(), (std::vector<std::string>{"hideObject"}));
}

TEST_F(InfoViewTest, MovablePointBecomesARouteDestination) {
  show(Pin(UserPin::kMovablePoint));
  services->takeCalls();
  panel->secondaryActionButton()->sendActionsForControlEvents(ui::ControlEventTouchDown);
  // Counted and not compared as a full list, so other calls made while the point becomes a
  // destination don't matter.
  EXPECT_EQ(services->count("hideObject"), 1u);
}

TEST_F(InfoViewTest, TapOpensTheScreensAndLongPressCentresTheMap) {
  show(Pin(UserPin::kNewPin));
  // A new panel is fully transparent until its alpha is raised; it must also be in the window for
  // the touches to reach it.
  panel->setAlpha(1);
  window->addSubview(panel);
  services->takeCalls();
  testsupport::TouchDriver touches(window);
  // The point lies on the info button, which spans 0 to 302 for a new pin, at half the panel's
  // height of 48.
  touches.tap({100, 24});
  // Time between the two touches keeps the long press from being taken together with the tap.
  touches.wait(1);
  touches.longPress({100, 24});
  testsupport::runUntilIdle();
  std::vector<std::string> seen;
  for (const std::string& call : services->takeCalls()) {
    if (call == "showInfoViewController" || call.starts_with("moveMapToObject")) seen.push_back(call);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"showInfoViewController", "moveMapToObject YES"}));
}

TEST_F(InfoViewTest, RefreshesOnNotifications) {
  RefPtr<UserTrack> track(new UserTrack);
  show(track);
  record(track.get());
  // No refresh() is called after the recorder changes, so the new picture on the button can come
  // from the notification alone. The second notification is checked the same way with the recorder
  // removed.
  ns::NotificationCenter::defaultCenter().post(kOVRouteFetchStatusChanged);
  EXPECT_EQ(action(), "overlay-record-enabling");
  controller->setRecorder(nullptr);
  ns::NotificationCenter::defaultCenter().post(kOVLocationChanged);
  EXPECT_EQ(action(), "overlay-record");
}

// The panel on a pin, a route and the track being recorded, phone and tablet.
TEST_F(InfoViewTest, GoldenPanels) {
  RefPtr<UserPin> pin = Pin(UserPin::kNewPin);
  pin->address = "Quai Antoine 1er, Monaco";
  // One segment fetches and one has failed, so the picture shows the error state.
  RefPtr<UserRoute> route = Route(3, {UserRouteSegment::kFetching, UserRouteSegment::kFailed});
  RefPtr<UserTrack> track(new UserTrack);
  track->name = "Morning run";
  struct Row {
    const char* name;
    RefPtr<UserObject> object;
  };
  const std::vector<Row> rows = {{"pin", pin}, {"route", route}, {"track", track}};
  for (const bool tablet : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      // Recording runs for the track's picture alone; the recorder is taken away at the end of
      // each turn so that the next row, or the tablet round, starts without one.
      if (row.object == track) record(track.get());
      auto view = InfoView::create();
      view->setController(controller);
      view->setBackgroundColor(ovOverlayBackgroundColor());
      view->setAlpha(1);
      view->setFrame(ui::RectMake(0, 0, tablet ? 360 : 390, InfoView::kHeight));
      if (tablet) roundCornerAndMask(*view, 8);
      view->showObject(row.object);
      view->layoutIfNeeded();
      auto image = ui::renderView(*view, tablet ? 2 : 3);
      // Each object has its own picture per device, such as info_panel_pin_phone and
      // info_panel_pin_tablet, six in all.
      EXPECT_TRUE(overlay_testing::MatchesGolden(
          *image, std::string("info_panel_") + row.name + (tablet ? "_tablet" : "_phone")));
      controller->setRecorder(nullptr);
    }
  }
}

}  // namespace
