// Links, file URLs and quick actions: the remote-command grammar on a real map view, what
// a link asks of the delegate (through a recording delegate and host), refused positions,
// zooms held to the map's range, links parked during the launch, and the quick actions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/shell/VexilAppDelegate+URLCommands.h"
#include "base/RefCounted.h"
#include "base/WorldCoordinates.h"
#include "mapview/MapView.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/URL.h"
#include "platform/ui/Application.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/VirtualClock.h"

namespace {

using Calls = std::vector<std::string>;

// The recording delegate, also taking down the screens, pins and messages a link asks for.
class LinkAppServices : public testsupport::RecordingAppServices {
 public:
  // Arguments become part of the recorded text, so comparing whole Calls lists checks which calls
  // were made, with what values and in which order.
  void closeModalViewControllerAnimated(bool animated) override {
    calls.push_back(std::string("closeModalViewControllerAnimated ") + (animated ? "YES" : "NO"));
  }
  // The completion is neither run nor kept, so nothing a caller puts in it happens in these tests.
  void closeMenuAnimatedCompletion(bool animated, Completion) override {
    calls.push_back(std::string("closeMenuAnimated ") + (animated ? "YES" : "NO"));
  }
  // The object is kept before the completion runs, and the completion runs before this returns. An
  // object whose showing is answered with false therefore still ends up in shown.
  void showObjectCompletion(UserObject* object, std::function<void(bool)> completion) override {
    calls.push_back("showObject");
    shown.emplace_back(object);
    if (completion) completion(showSucceeds);
  }
  // The key is recorded as it was passed, so tests compare keys such as "URL.InvalidCoordinates"
  // rather than translated text.
  void presentLocalizedErrorMessage(const std::string& message) override {
    calls.push_back("presentLocalizedErrorMessage " + message);
  }
  // Only the path is recorded and success is reported; the file need not exist, so tests can pass
  // invented paths.
  bool presentImportViewController(const std::string& path) override {
    calls.push_back("presentImportViewController " + path);
    return true;
  }
  void presentFavoritesViewControllerForType(int64_t kind) override {
    calls.push_back("presentFavoritesViewControllerForType " + std::to_string(kind));
  }
  void presentSearchViewControllerAllMaps() override { calls.push_back("presentSearchViewControllerAllMaps"); }
  void presentOfflineMapsViewController() override { calls.push_back("presentOfflineMapsViewController"); }
  void presentSearchViewControllerRecents() override { calls.push_back("presentSearchViewControllerRecents"); }
  void presentSearchViewControllerCoordinates() override { calls.push_back("presentSearchViewControllerCoordinates"); }
  void presentGuidesViewController() override { calls.push_back("presentGuidesViewController"); }
  // The last entry of active is the current object. Null once the list is empty is what lets a
  // caller hide objects one after another until none is left.
  UserObject* activeObject() override { return active.empty() ? nullptr : active.back().get(); }
  // Takes one object off per call. With hideWorks false the call is still recorded, but
  // activeObject() goes on returning the same object.
  void hideObject() override {
    calls.push_back("hideObject");
    if (!active.empty() && hideWorks) active.pop_back();
  }

  std::vector<RefPtr<UserObject>> active;
  bool hideWorks = true;

  // The cast is unchecked, so this may be used only when the last object shown is a pin.
  // showObjectCompletion also receives routes in the directions test, which does not call it.
  UserPin* lastPin() const { return shown.empty() ? nullptr : static_cast<UserPin*>(shown.back().get()); }

  bool showSucceeds = true;
  // Holding references keeps the objects readable after the link has been handled. The list grows
  // across calls, so a test that looks at one link at a time has to clear it.
  std::vector<RefPtr<UserObject>> shown;
};

// Stands in for the shell side of the links component. Commands are written to calls in order,
// while the const queries answer from plain flags and leave no trace. Callbacks are either run on
// the spot or stored, so that a test can choose the moment they fire.
class RecordingLinkHost : public URLCommandsHost {
 public:
  bool appInitFinished() const override { return initFinished; }
  // Only switching off can wait: with asksFirst set, the continuation goes to pendingAnswer and
  // runs when the test calls it. Switching on runs it at once even then. One answer is held at a
  // time, so a second switch off would replace the first.
  void setLocationEnabledSafely(bool enabled, std::function<void()> then) override {
    calls.push_back(std::string("setLocationEnabledSafely ") + (enabled ? "YES" : "NO"));
    // A recording asks first: the answer is the test's to give.
    if (asksFirst && !enabled)
      pendingAnswer = std::move(then);
    else if (then)
      then();
  }
  void clearBackgroundGeolocate() override { calls.push_back("clearBackgroundGeolocate"); }
  // The task is stored, not run; a test plays the arriving position by calling it. take() does not
  // empty tasks.
  void addLocationTask(std::function<void(Vec2Cd)> task) override {
    calls.push_back("addLocationTask");
    tasks.push_back(std::move(task));
  }
  void reverseGeocodeObject(UserObject* object) override { calls.push_back("reverseGeocode " + object->name); }
  void presentShareCurrentLocationViewController() override { calls.push_back("presentShareCurrentLocation"); }
  void popAndTopMenuAnimated(bool animated) override {
    calls.push_back(std::string("popAndTopMenuAnimated ") + (animated ? "YES" : "NO"));
  }
  bool isSidebarRetracted() const override { return sidebarRetracted; }
  // The action is held until the test calls it, which stands for the moment the sidebar has
  // arrived on screen.
  void showSidebarAnimatedOffscreenAction(std::function<void()> action) override {
    calls.push_back("showSidebar");
    sidebarAction = std::move(action);
  }
  bool isMenuStackPresented() const override { return menuPresented; }
  void presentMenuStackAnimated(bool animated) override {
    calls.push_back(std::string("presentMenuStackAnimated ") + (animated ? "YES" : "NO"));
  }
  // The completion runs inside the call and is not checked for null. Whatever it triggers is
  // therefore recorded after "startAndShowTrack", as the quick action test expects of
  // "setRecordingActive YES".
  void startAndShowTrack(std::function<void(bool)> completion) override {
    calls.push_back("startAndShowTrack");
    completion(trackShown);
  }
  void setRecordingActive(bool active) override {
    calls.push_back(std::string("setRecordingActive ") + (active ? "YES" : "NO"));
  }

  // The caller gets a reference to the same route the test holds, so changes made to it can be
  // read back through the route member. Null plays a route that could not be started.
  RefPtr<UserRoute> startRoute() override {
    calls.push_back("startRoute");
    return route;
  }
  void addCurrentLocationToRoute(UserRoute*) override { calls.push_back("addCurrentLocationToRoute"); }
  // The object must be a pin, as the cast is unchecked. The route itself is left alone: its
  // segments stay those the test built, and only the record tells which end was added and when.
  void addObjectToRoute(UserObject* object, UserRoute*) override {
    const auto* pin = static_cast<const UserPin*>(object);
    calls.push_back("addObjectToRoute " + pin->name + " " + std::to_string(pin->location.x) + " " +
                    std::to_string(pin->location.y));
  }
  void setCenterLocked(bool locked) override {
    calls.push_back(std::string("setCenterLocked ") + (locked ? "YES" : "NO"));
  }

  // Hands over the record and leaves it empty, so each check sees only what happened since the
  // previous take().
  Calls take() { return std::exchange(calls, {}); }

  RefPtr<UserRoute> route;
  // While this is false, links are parked instead of being carried out.
  bool initFinished = true;
  bool sidebarRetracted = false;
  bool menuPresented = false;
  bool trackShown = true;
  bool asksFirst = false;
  std::function<void()> pendingAnswer;
  Calls calls;
  std::vector<std::function<void(Vec2Cd)>> tasks;
  std::function<void()> sidebarAction;
};

// Joins a real map view and the real links component with the two recording doubles. Every test
// starts at zoom 5 and centre (1e9, 1e9), the values later checks read as "unchanged".
class URLCommandsTest : public testing::Test {
 protected:
  URLCommandsTest() {
    testsupport::RecordingAppServices::uninstall();
    installAppDelegate(app_);
    // The delegate is given the bare pointer; the fixture's map_ is the owner and has to stay
    // alive while links are opened.
    app_->map = map_.get();
    map_->setZoomLevel(5);
    map_->setMapCenter({1e9, 1e9});
    ui::Application::setSharedApplication(application_);
  }
  // A destructor's body runs before the members go, so the shared application and delegate are
  // withdrawn while both objects still exist. The device is put back because several tests switch
  // between phone and tablet.
  ~URLCommandsTest() override {
    ui::Application::setSharedApplication(nullptr);
    ui::DeviceOptions::setCurrent(savedDevice_);
    testsupport::RecordingAppServices::uninstall();
  }

  // Returns the immediate verdict on the link. Work put off to the next turn of the main queue
  // shows only after runUntilIdle().
  bool open(const std::string& url) { return links_.applicationOpenURLOptions(*application_, url, {}); }
  // Longitude comes first here, while links write latitude first: "l/47.37/8.54" corresponds to
  // World(8.54, 47.37).
  static Vec2Cd World(double lon, double lat) {
    Vec2Cd p{lon, lat};
    LonLatToWorldInPlace(&p);
    return p;
  }

  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  testsupport::VirtualClock clock_{100};
  // Read during construction, before a test body can change the current device, so the destructor
  // has the right one to restore.
  ui::DeviceOptions savedDevice_ = ui::DeviceOptions::current();
  std::shared_ptr<ui::Application> application_ = std::make_shared<ui::Application>();
  std::shared_ptr<LinkAppServices> app_ = std::make_shared<LinkAppServices>();
  std::shared_ptr<MapView> map_ = MapView::create({{0, 0}, {256, 256}});
  RecordingLinkHost host_;
  // Declared after host_, which it is built on, so it is also destroyed before it.
  URLCommandsComponent links_{host_};
};

// One link and everything it may touch. The centre is in world units, and a zoom of 5 without a
// centre means the map stayed where the loop put it.
struct LinkCase {
  const char* url;
  bool result;
  std::optional<Vec2Cd> center;  // none: unchanged
  uint32_t zoom;
  Calls hostCalls;
  Calls appCalls;
};

// The queue is not pumped here, so every effect listed has to take place before open() returns.
TEST_F(URLCommandsTest, RemoteCommandGrammar) {
  const Vec2Cd start{1e9, 1e9};
  // An ordinary link switches location off first and then clears the geolocation task. A "gps"
  // link does these in the opposite order, which is why its rows spell their calls out.
  const Calls off = {"setLocationEnabledSafely NO", "clearBackgroundGeolocate"};
  const Calls close = {"closeModalViewControllerAnimated NO"};
  // The closing of the modal screen is absent from this list: a refused position must be noticed
  // before even that first step.
  const Calls refused = {"presentLocalizedErrorMessage URL.InvalidCoordinates"};
  // The fallback to 17 belongs to links with a position: "l/10/20/-5" gives 17, while "x?z=-4" has
  // none and is held to 0. When both spellings are present, z wins over zoom, so "z=4&zoom=3"
  // gives 4. The row with 268 guards the order of clamping and narrowing: cut to eight bits first
  // it would be 12, not 19.
  const std::vector<LinkCase> cases = {
      {"quenmap://l/47.37/8.54/12/", true, World(8.54, 47.37), 12, off, close},
      {"ov-remote://l/47.37/8.54/12", true, World(8.54, 47.37), 12, off, close},
      {"https://l/-33.9/151.2/7/", true, World(151.2, -33.9), 7, off, close},
      // Two path components are no position: the zoom of the query alone applies.
      {"quenmap://l/47.37/8.54?z=9", true, std::nullopt, 9, off, close},
      {"quenmap://x?lat=10&lon=20&zoom=3", true, World(20, 10), 3, off, close},
      {"quenmap://x?lat=10&lon=20&z=4&zoom=3", true, World(20, 10), 4, off, close},
      // A zoom below 1 (or none) gives 17; zooms stay in the map's range of 0 to 19.
      {"quenmap://x?lat=10&lon=20", true, World(20, 10), 17, off, close},
      {"quenmap://l/10/20/0", true, World(20, 10), 17, off, close},
      {"quenmap://l/10/20/-5", true, World(20, 10), 17, off, close},
      {"quenmap://l/10/20/268", true, World(20, 10), 19, off, close},
      {"quenmap://l/10/20/99999999999999999999", true, World(20, 10), 19, off, close},
      {"quenmap://x?z=300", true, std::nullopt, 19, off, close},
      {"quenmap://x?z=-4", true, std::nullopt, 0, off, close},
      // Positions that are not numbers are refused before anything changes.
      {"quenmap://l/abc/8.54/12", false, std::nullopt, 5, {}, refused},
      {"quenmap://l/47.37/8.54x/12", false, std::nullopt, 5, {}, refused},
      {"quenmap://x?lat=&lon=8", false, std::nullopt, 5, {}, refused},
      {"quenmap://x?lat=nan&lon=8", false, std::nullopt, 5, {}, refused},
      {"quenmap://x?lat=1e999&lon=8", false, std::nullopt, 5, {}, refused},
      {"quenmap://x?lat=91&lon=8", false, std::nullopt, 5, {}, refused},
      {"quenmap://m/Pin/47/800/3", false, std::nullopt, 5, {}, refused},
      // Location on, and the geolocation task only without "gps".
      {"quenmap://x?gps", true, std::nullopt, 5, {"clearBackgroundGeolocate", "setLocationEnabledSafely YES"}, close},
      {"quenmap://x?gps&geolocate",
       true,
       std::nullopt,
       5,
       {"clearBackgroundGeolocate", "setLocationEnabledSafely YES"},
       close},
      {"quenmap://x?geolocate", true, std::nullopt, 5, {off[0], off[1], "addLocationTask"}, close},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.url);
    // All rows share one map, host and delegate. Without this reset a row expecting no change
    // would see the centre, zoom or calls of the row before it.
    map_->setZoomLevel(5);
    map_->setMapCenter(start);
    host_.take();
    app_->takeCalls();

    EXPECT_EQ(open(c.url), c.result);

    const Vec2Cd center = map_->mapCenter();
    const Vec2Cd expected = c.center.value_or(start);
    // One world unit of tolerance leaves room for rounding on the way through the map view.
    EXPECT_NEAR(center.x, expected.x, 1);
    EXPECT_NEAR(center.y, expected.y, 1);
    EXPECT_EQ(map_->zoomLevel(), c.zoom);
    EXPECT_EQ(host_.take(), c.hostCalls);
    EXPECT_EQ(app_->takeCalls(), c.appCalls);
    // The list is not cleared between rows, so this also covers the earlier ones. The row that
    // names a pin has a refused longitude of 800 and must not create it.
    EXPECT_TRUE(app_->shown.empty());
  }
}

TEST_F(URLCommandsTest, GeolocationMovesTheMapToTheFix) {
  EXPECT_TRUE(open("quenmap://x?geolocate"));
  ASSERT_EQ(host_.tasks.size(), 1u);
  // Plays the position arriving. The task is handed world coordinates, not degrees, and moves the
  // map at once; the zoom stays at the 5 set by the fixture.
  host_.tasks.front()(World(7.42, 43.73));
  EXPECT_NEAR(map_->mapCenter().x, World(7.42, 43.73).x, 1);
  EXPECT_EQ(map_->zoomLevel(), 5u);
}

// The fields a pin should end up with. An empty icon or colour means the link's value was missing
// or not accepted and the pin kept its default.
struct PinCase {
  const char* url;
  const char* name;
  const char* notes;
  const char* icon;
  const char* color;
};

TEST_F(URLCommandsTest, PinsFromLinks) {
  // After "m" the path reads name, latitude, longitude, zoom, notes, and a hyphen in a text stands
  // for a space. Accepted colours are stored in lower case, so "#FFAA00" becomes "#ffaa00". The
  // badge limit counts characters, not bytes: "text-" followed by three letters, two of them
  // accented, takes five bytes for the letters and still passes.
  const std::vector<PinCase> cases = {
      {"quenmap://m/Old-Town/47.37/8.54/0/Meeting-point/?color=%23ff0000&icon=marker-pin-star", "Old Town",
       "Meeting point", "marker-pin-star", "#ff0000"},
      // Either alone is ignored.
      {"quenmap://m/Old-Town/47.37/8.54/3?color=%23ff0000", "Old Town", "", "", ""},
      {"quenmap://m/Old-Town/47.37/8.54/3?icon=marker-pin-star", "Old Town", "", "", ""},
      // Values a pin cannot take leave the defaults, each on its own.
      {"quenmap://m/A/47.37/8.54/3?color=%23ff0000&icon=star", "A", "", "", "#ff0000"},
      {"quenmap://m/A/47.37/8.54/3?color=red&icon=text-AB", "A", "", "text-AB", ""},
      {"quenmap://m/A/47.37/8.54/3?color=%23FFAA0&icon=emoji-%F0%9F%8D%95", "A", "", "emoji-\xF0\x9F\x8D\x95", ""},
      {"quenmap://m/A/47.37/8.54/3?color=%23FFAA00&icon=text-", "A", "", "", "#ffaa00"},
      // A badge holds what the pin screen lets a person type: 1 to 3 characters, one emoji.
      {"quenmap://m/A/47.37/8.54/3?color=%23FFAA00&icon=text-%C3%89t%C3%A9", "A", "", "text-\xC3\x89t\xC3\xA9",
       "#ffaa00"},
      {"quenmap://m/A/47.37/8.54/3?color=%23FFAA00&icon=text-ABCD", "A", "", "", "#ffaa00"},
      {"quenmap://m/A/47.37/8.54/3?color=%23FFAA00&icon=text-ABCDEFGHIJKLMNOPQRSTUVWXYZ", "A", "", "", "#ffaa00"},
      {"quenmap://m/A/47.37/8.54/3?color=%23FFAA00&icon=emoji-x", "A", "", "", "#ffaa00"},
      {"quenmap://m/A/47.37/8.54/3?color=%23FFAA00&icon=emoji-%F0%9F%8D%95%F0%9F%8D%95", "A", "", "", "#ffaa00"},
      {"quenmap://m/A/47.37/8.54/3?color=%23ff00zz&icon=..%2Fetc", "A", "", "", ""},
      // The path's name and description win over the query's; escapes are decoded.
      {"quenmap://m/Caf%C3%A9-du-Port/47.37/8.54/3?n=Other&d=Query-notes", "Café du Port", "Query-notes", "", ""},
      // Decoded once: an escaped "%" and an escaped "/" stay what they are.
      {"quenmap://m/100%2541/47.37/8.54/3/Gate-1%2F2", "100%41", "Gate 1/2", "", ""},
      {"quenmap://l/47.37/8.54/3?name=Hut&desc=Water%20here", "Hut", "Water here", "", ""},
  };
  for (const PinCase& c : cases) {
    SCOPED_TRACE(c.url);
    // Without this, a link that creates no pin would be judged by the pin of the row before.
    app_->shown.clear();
    host_.take();
    EXPECT_TRUE(open(c.url));
    UserPin* pin = app_->lastPin();
    // Stops the test before the null pointer is used below; being an ASSERT, it also skips the
    // remaining rows.
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->pinType, UserPin::kNewPin);
    EXPECT_EQ(pin->name, c.name);
    EXPECT_EQ(pin->notes, c.notes);
    EXPECT_EQ(pin->icon, c.icon);
    EXPECT_EQ(pin->color, c.color);
    const Vec2Cd world = World(8.54, 47.37);
    // The pin stores whole world units, so the computed position is cut to an integer the same way
    // and the two can be compared exactly.
    EXPECT_EQ(pin->location.x, static_cast<uint32_t>(world.x));
    EXPECT_EQ(pin->location.y, static_cast<uint32_t>(world.y));
    // Only the last call matters here: geocoding has to follow the location calls and the
    // successful showing of the pin.
    EXPECT_EQ(host_.take().back(), std::string("reverseGeocode ") + c.name);
  }

  // A pin that cannot be shown is not geocoded.
  app_->showSucceeds = false;
  // The link still counts as handled. The last host call is the one made before the pin was shown,
  // which proves that no geocoding came after the failure.
  EXPECT_TRUE(open("quenmap://m/B/1/2/3"));
  EXPECT_EQ(host_.take().back(), "clearBackgroundGeolocate");
}

TEST_F(URLCommandsTest, OnATabletScreensOpenAtOnceOrOnTheNextTurn) {
  ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Tablet));
  // Names are matched without regard to case, and for "guides" the part after the dot makes no
  // difference. The number recorded for a favourites screen is the kind it was opened with, with
  // -1 for all of them.
  const std::vector<std::pair<const char*, Calls>> cases = {
      {"maps.all", {"presentSearchViewControllerAllMaps"}},
      {"MAPS.FAVS", {"presentOfflineMapsViewController"}},
      {"FAVS.PINS", {"presentFavoritesViewControllerForType 3"}},
      {"favs.all", {"presentFavoritesViewControllerForType -1"}},
      {"favs.groups", {"presentFavoritesViewControllerForType 0"}},
      {"search.recents", {"presentSearchViewControllerRecents"}},
      {"search.coords", {"presentSearchViewControllerCoordinates"}},
      {"guides.anything", {"presentGuidesViewController"}},
  };
  for (const auto& [screen, opened] : cases) {
    SCOPED_TRACE(screen);
    app_->takeCalls();
    EXPECT_TRUE(open(std::string("quenmap://x?screen=") + screen));
    Calls now = app_->takeCalls();
    // Guards front() and erase() below against an empty list.
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(now.front(), "closeModalViewControllerAnimated NO");
    now.erase(now.begin());
    // Finding the prefix at position 0 marks the map screens, the ones that open within the call.
    // The two spellings tested are those the table uses.
    const bool atOnce = std::string(screen).rfind("maps", 0) == 0 || std::string(screen).rfind("MAPS", 0) == 0;
    // Together with the check after the pump this pins down the moment: the screen must be opened
    // in exactly one of the two phases and be absent from the other.
    EXPECT_EQ(now, atOnce ? opened : Calls{});
    testsupport::runUntilIdle();
    EXPECT_EQ(app_->takeCalls(), atOnce ? Calls{} : opened);
  }
}

// The link closes a phone's menu stack; on the next turn the stack comes back from its
// root with the screen on top, whether or not it was up when the link came.
TEST_F(URLCommandsTest, OnAPhoneAScreenLinkPresentsTheMenuStackWithTheScreenOnTop) {
  ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Phone));
  for (const bool menuUp : {false, true}) {
    for (const auto& [screen, opened] : std::vector<std::pair<const char*, const char*>>{
             {"maps.all", "presentSearchViewControllerAllMaps"},
             {"maps.favs", "presentOfflineMapsViewController"},
             {"favs.tracks", "presentFavoritesViewControllerForType 7"},
             {"search.nearby", "presentSearchViewControllerNearby"},
             {"guides", "presentGuidesViewController"}}) {
      SCOPED_TRACE(std::string(screen) + (menuUp ? ", menu up" : ", menu closed"));
      app_->takeCalls();
      host_.take();
      // The double only records presentMenuStackAnimated and never changes this flag itself, so
      // the test has to set it for each round.
      host_.menuPresented = menuUp;
      EXPECT_TRUE(open(std::string("quenmap://x?screen=") + screen));
      // Before the queue turns, the delegate has only been asked to close the modal screen;
      // opening the requested one too early would fail here.
      EXPECT_EQ(app_->takeCalls(), Calls{"closeModalViewControllerAnimated NO"});
      testsupport::runUntilIdle();
      EXPECT_EQ(app_->takeCalls(), Calls{opened});
      Calls expected = {"setLocationEnabledSafely NO", "popAndTopMenuAnimated NO"};
      // A menu that is already up is only taken back to its root; presenting it again would be
      // wrong.
      if (!menuUp) expected.push_back("presentMenuStackAnimated YES");
      Calls calls = host_.take();
      // Drops the geolocation call wherever it stands, leaving the location switch and the menu
      // calls to be compared in order.
      calls.erase(std::remove(calls.begin(), calls.end(), "clearBackgroundGeolocate"), calls.end());
      EXPECT_EQ(calls, expected);
    }
  }
  // A name no screen has opens nothing, not even the menu.
  host_.menuPresented = false;
  host_.take();
  EXPECT_FALSE(open("quenmap://x?screen=maps.other"));
  testsupport::runUntilIdle();
  for (const std::string& call : host_.take()) EXPECT_NE(call, "presentMenuStackAnimated YES");
}

// Links that cannot be read are said so, once, and change nothing: no command at all,
// escapes that are no text, a screen the program does not have, a scheme it does not take,
// and links that ask for nothing the program does (a verb it does not have, slashes alone,
// no path after a verb, a zoom that is no number, a "/" in the query, which is no path).
TEST_F(URLCommandsTest, UnreadableLinksAreSaidAndChangeNothing) {
  // Some rows mix good parts with a bad one. "x?lat=1&lon=2&screen=favs.other" has a valid
  // position, yet the map must stay put, so the whole link has to be judged before any part of it
  // takes effect.
  for (const char* url : {"quenmap:",
                          "quenmap://",
                          "ov-remote:",
                          "quenmap://l/47%zz/8/3",
                          "quenmap://x?n=%ff&lat=1&lon=2",
                          "quenmap://m/%C3/47/8/3",
                          "quenmap://x?lat=1&lon=2&screen=favs.other",
                          "quenmap://x?screen=search.other",
                          "quenmap://x?screen=",
                          "javascript:alert(1)",
                          "mailto:someone@example.com",
                          "file://",
                          "not a link",
                          "quenmap:///////////",
                          "quenmap://zzz/43.7384/7.4246/15/",
                          "quenmap://l",
                          "quenmap://m/",
                          "quenmap://x?z=many",
                          "quenmap://l?z=6/7/8/9",
                          "quenmap://x?n=Hut",
                          "https://example.org/a"}) {
    SCOPED_TRACE(url);
    map_->setZoomLevel(5);
    map_->setMapCenter({1e9, 1e9});
    host_.take();
    app_->takeCalls();
    EXPECT_FALSE(open(url));
    // Lets anything wrongly queued run first, so that the checks below would catch a delayed
    // effect or a second message.
    testsupport::runUntilIdle();
    EXPECT_EQ(app_->takeCalls(), Calls{"presentLocalizedErrorMessage URL.Unreadable"});
    // Not even the location switch may be touched by a link that cannot be read.
    EXPECT_EQ(host_.take(), Calls{});
    EXPECT_EQ(map_->mapCenter(), (Vec2Cd{1e9, 1e9}));
  }
}

// While a track is recorded the location switch asks first: the link waits for the
// answer, and No leaves everything as it was. "gps" asks nothing.
TEST_F(URLCommandsTest, ALinkDuringARecordingWaitsForTheAnswer) {
  host_.asksFirst = true;
  // The link asks for a pin, a zoom and a screen at once, so each kind of effect can be seen to be
  // held back.
  EXPECT_TRUE(open("quenmap://m/Hut/47.37/8.54/12?screen=favs.all"));
  testsupport::runUntilIdle();
  // The geolocation task has not been cleared yet: that step too belongs to the part that waits
  // for the answer, as does closing the modal screen checked next.
  EXPECT_EQ(host_.take(), Calls{"setLocationEnabledSafely NO"});
  EXPECT_EQ(app_->takeCalls(), Calls{});
  EXPECT_EQ(map_->zoomLevel(), 5u);
  EXPECT_TRUE(app_->shown.empty());
  ASSERT_TRUE(host_.pendingAnswer);

  // Yes: the command runs whole.
  std::exchange(host_.pendingAnswer, nullptr)();
  // The screen may open on a later turn than the pin and the zoom, so the queue is pumped before
  // looking for it.
  testsupport::runUntilIdle();
  EXPECT_EQ(map_->zoomLevel(), 12u);
  ASSERT_NE(app_->lastPin(), nullptr);
  EXPECT_EQ(app_->lastPin()->name, "Hut");
  EXPECT_EQ(app_->count("presentFavoritesViewControllerForType -1"), 1u);

  host_.take();
  // asksFirst is still set, but a "gps" link switches location on, which the host carries out
  // without asking.
  EXPECT_TRUE(open("quenmap://x?gps&z=9"));
  EXPECT_EQ(host_.take(), (Calls{"clearBackgroundGeolocate", "setLocationEnabledSafely YES"}));
  EXPECT_EQ(map_->zoomLevel(), 9u);
  // The earlier answer was moved out when it was called, so a function found here could only come
  // from the "gps" link.
  EXPECT_FALSE(host_.pendingAnswer);
}

TEST_F(URLCommandsTest, LinksDuringTheLaunchAreAllReplayedInOrder) {
  host_.initFinished = false;
  EXPECT_TRUE(open("quenmap://m/First/10/20/3"));
  EXPECT_TRUE(open("quenmap://m/Second/11/21/4"));
  EXPECT_TRUE(open("file:///tmp/a.gpx"));
  EXPECT_EQ(links_.parkedURLCount(), 3u);
  // Pumping while the launch is unfinished shows that the links are really held back, not merely
  // queued for the next turn.
  testsupport::runUntilIdle();
  EXPECT_TRUE(app_->shown.empty());
  EXPECT_TRUE(host_.take().empty());

  host_.initFinished = true;
  links_.replayParkedURLs();
  EXPECT_EQ(links_.parkedURLCount(), 0u);
  EXPECT_TRUE(app_->shown.empty());  // queued, not run inside the launch's step
  testsupport::runUntilIdle();
  ASSERT_EQ(app_->shown.size(), 2u);
  EXPECT_EQ(app_->shown[0]->name, "First");
  EXPECT_EQ(app_->shown[1]->name, "Second");
  EXPECT_EQ(app_->count("presentImportViewController /tmp/a.gpx"), 1u);
  // The first link asks for zoom 3 and the second for 4, so ending at 4 confirms the order on the
  // map as well.
  EXPECT_EQ(map_->zoomLevel(), 4u);
}

TEST_F(URLCommandsTest, ALinkReplayedAfterItsComponentWentDoesNothing) {
  host_.initFinished = false;
  // A component of its own instead of links_, so that it can be destroyed in the middle of the
  // test while the host lives on.
  auto gone = std::make_unique<URLCommandsComponent>(host_);
  EXPECT_TRUE(gone->applicationOpenURLOptions(*application_, "quenmap://m/Late/10/20/3", {}));
  host_.initFinished = true;
  // Replaying only queues the link. The component is destroyed before the queue turns, so the
  // queued work has to notice that its owner is gone instead of using it.
  gone->replayParkedURLs();
  gone.reset();
  testsupport::runUntilIdle();
  EXPECT_TRUE(app_->shown.empty());
}

TEST_F(URLCommandsTest, FileURLsAndOtherSchemes) {
  // In a file path "%20" becomes a space, but "+" stays a plus sign and is not read as a space.
  EXPECT_TRUE(open("file:///home/user/My%20Track+1.gpx"));
  EXPECT_EQ(app_->takeCalls(), Calls{"presentImportViewController /home/user/My Track+1.gpx"});
  EXPECT_FALSE(open("geo:47,8"));
  EXPECT_EQ(app_->takeCalls(), Calls{"presentLocalizedErrorMessage URL.Unreadable"});
  // Calls the command parser directly, without the step that reports errors or imports files. It
  // takes the scheme in any mix of cases and turns down one it does not know.
  EXPECT_FALSE(links_.ovOpenURL("ftp://l/1/2/3"));
  EXPECT_TRUE(links_.ovOpenURL("QuenMap://l/1/2/3"));
  EXPECT_TRUE(app_->takeCalls().size() == 1u);  // the modal screen closed, nothing imported
  EXPECT_EQ(map_->zoomLevel(), 3u);
}

// An empty reported means the handler has not been called yet, which is different from false, the
// answer for an action that was not carried out.
struct ShortcutCase {
  const char* name;
  ui::UserInterfaceIdiom idiom;
  std::string type;
  bool sidebarRetracted;
  bool menuPresented;
  Calls hostCalls;
  Calls appCalls;
  std::optional<bool> reported;
};

TEST_F(URLCommandsTest, QuickActions) {
  const auto phone = ui::UserInterfaceIdiom::Phone;
  const auto tablet = ui::UserInterfaceIdiom::Tablet;
  const Calls favorites = {"presentFavoritesViewControllerForType -1"};
  const std::vector<ShortcutCase> cases = {
      {"share", phone, kShortcutShareLocation, false, false, {"presentShareCurrentLocation"}, {}, true},
      {"favourites, phone, menu closed",
       phone,
       kShortcutOpenFavorites,
       false,
       false,
       {"popAndTopMenuAnimated NO", "presentMenuStackAnimated NO"},
       favorites,
       true},
      {"favourites, phone, menu open",
       phone,
       kShortcutOpenFavorites,
       false,
       true,
       {"popAndTopMenuAnimated NO"},
       favorites,
       true},
      {"favourites, tablet, sidebar shown",
       tablet,
       kShortcutOpenFavorites,
       false,
       false,
       {"popAndTopMenuAnimated NO"},
       favorites,
       true},
      // The sidebar first slides in; the list opens from its action.
      {"favourites, tablet, sidebar retracted", tablet, kShortcutOpenFavorites, true, false, {"showSidebar"}, {}, {}},
      {"record a track",
       phone,
       kShortcutRecordTrack,
       false,
       false,
       {"startAndShowTrack", "setRecordingActive YES"},
       {"closeMenuAnimated NO"},
       true},
      {"unknown", phone, "com.example.other", false, false, {}, {}, false},
  };
  for (const ShortcutCase& c : cases) {
    SCOPED_TRACE(c.name);
    ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(c.idiom));
    host_.sidebarRetracted = c.sidebarRetracted;
    host_.menuPresented = c.menuPresented;
    std::optional<bool> reported;
    links_.applicationPerformActionForShortcutItemCompletionHandler(*application_, ui::ApplicationShortcutItem(c.type),
                                                                    [&](bool handled) { reported = handled; });
    // Nothing may happen inside the call itself, so the host's record is looked at before the
    // queue is pumped.
    EXPECT_TRUE(host_.calls.empty());  // on the next turn
    testsupport::runUntilIdle();
    EXPECT_EQ(host_.take(), c.hostCalls);
    EXPECT_EQ(app_->takeCalls(), c.appCalls);
    EXPECT_EQ(reported, c.reported);
  }

  // The retracted sidebar's action, once it is on screen.
  ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(tablet));
  // The table's row with the retracted sidebar left an action behind. Clearing it makes the later
  // check prove that this run stored a new one.
  host_.sidebarAction = nullptr;
  std::optional<bool> reported;
  host_.sidebarRetracted = true;
  links_.applicationPerformActionForShortcutItemCompletionHandler(
      *application_, ui::ApplicationShortcutItem(kShortcutOpenFavorites), [&](bool handled) { reported = handled; });
  testsupport::runUntilIdle();
  EXPECT_EQ(host_.take(), Calls{"showSidebar"});
  // The optional is tested for holding a value, so a premature report of false would fail here
  // just as true would.
  EXPECT_FALSE(reported);
  ASSERT_TRUE(host_.sidebarAction);
  // Once the sidebar is on screen the rest happens inside this call; the checks below need no
  // further pump.
  host_.sidebarAction();
  EXPECT_EQ(host_.take(), Calls{"popAndTopMenuAnimated NO"});
  EXPECT_EQ(app_->takeCalls(), favorites);
  EXPECT_EQ(reported, true);

  // A track that is not shown records nothing.
  ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(phone));
  host_.trackShown = false;
  // The part before left true in here; it is emptied so that the final check can only see this
  // action's own report.
  reported.reset();
  links_.applicationPerformActionForShortcutItemCompletionHandler(
      *application_, ui::ApplicationShortcutItem(kShortcutRecordTrack), [&](bool handled) { reported = handled; });
  testsupport::runUntilIdle();
  EXPECT_EQ(host_.take(), Calls{"startAndShowTrack"});
  // An empty optional does not equal false, so this also proves that the handler was called.
  EXPECT_EQ(reported, false);
}

// A directions link together with the mode of the route it starts from and the mode it should
// leave behind.
struct DirectionsCase {
  const char* name;
  const char* url;
  int32_t mode;  // of the route and its segment before
  int32_t expectedMode;
  bool locationOn;
  Calls hostCalls;
};

// A route of two points with one segment, in the given mode.
RefPtr<UserRoute> TwoPointRoute(int32_t mode) {
  // Two destinations give a single segment, reachable as segmentAt(0). Only the route's own mode
  // is set here; the caller sets the segment's.
  RefPtr<UserRoute> route(new UserRoute());
  route->options.mode = mode;
  route->AppendDestination(CreateUserPin(UserPin::kRouteControlPoint, {1, 1}, ""), nullptr);
  route->AppendDestination(CreateUserPin(UserPin::kRouteControlPoint, {2, 2}, ""), nullptr);
  return route;
}

TEST_F(URLCommandsTest, DirectionsRequestsBecomeRoutes) {
  // Converted to whole world units as a pin stores them, so the text built from it matches the
  // host's record character for character.
  const Vec2Ci station = LonLatToWorldCi(8.54, 47.37);
  const std::string stationPin =
      "addObjectToRoute Station " + std::to_string(station.x) + " " + std::to_string(station.y);
  // The start is added before the destination, whichever of them is the current location. A
  // missing "from" counts as "here", and the type is read without regard to case. The map is
  // locked to the position only in the row where location is on. No row expects the location
  // switch to be touched.
  const std::vector<DirectionsCase> cases = {
      {"walking turns a car route into walking",
       "quenmap://directions?from=here&to=47.37,8.54&to-name=Station&type=walking",
       0,
       2,
       false,
       {"startRoute", "addCurrentLocationToRoute", stationPin}},
      {"driving keeps a truck",
       "quenmap://directions?to=47.37,8.54&to-name=Station&type=driving",
       5,
       5,
       false,
       {"startRoute", "addCurrentLocationToRoute", stationPin}},
      {"driving turns a bicycle into a car",
       "quenmap://directions?to=47.37,8.54&to-name=Station&type=DRIVING",
       1,
       0,
       false,
       {"startRoute", "addCurrentLocationToRoute", stationPin}},
      {"transit leaves the mode",
       "ov-remote://directions?from=47.37,8.54&from-name=Station&to=here&type=transit",
       7,
       7,
       true,
       {"startRoute", stationPin, "addCurrentLocationToRoute", "setCenterLocked YES"}},
  };
  for (const DirectionsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Handling the link changes the modes inside the route, so each row needs a fresh one.
    host_.route = TwoPointRoute(c.mode);
    host_.route->segmentAt(0)->options.mode = c.mode;
    app_->locationOn = c.locationOn;
    // With two objects, hiding has to go on until none is active; stopping after one would leave a
    // single "hideObject" in the record.
    app_->active = {RefPtr<UserObject>(CreateUserPin(0, {5, 5}, "a")),
                    RefPtr<UserObject>(CreateUserPin(0, {6, 6}, "b"))};
    app_->takeCalls();

    EXPECT_TRUE(open(c.url));

    EXPECT_EQ(host_.take(), c.hostCalls);
    EXPECT_EQ(app_->takeCalls(),
              (Calls{"closeModalViewControllerAnimated NO", "hideObject", "hideObject", "showObject"}));
    // The mode is kept on the segment as well as on the route. All three readings are checked,
    // because changing one alone would leave the route at odds with its segment.
    EXPECT_EQ(host_.route->segmentAt(0)->options.mode, c.expectedMode);
    EXPECT_EQ(host_.route->EffectiveTransportOptions().mode, c.expectedMode);
    EXPECT_EQ(host_.route->options.mode, c.expectedMode);
  }

  // A route that is not shown gets neither mode nor ends; an active object that will not
  // go does not hold the request up.
  host_.route = TwoPointRoute(1);
  app_->showSucceeds = false;
  app_->hideWorks = false;
  EXPECT_TRUE(open("quenmap://directions?to=1,2&type=walking"));
  EXPECT_EQ(host_.take(), Calls{"startRoute"});
  // The link asked for walking, but the route could not be shown, so it keeps the mode it was
  // built with.
  EXPECT_EQ(host_.route->options.mode, 1);

  // No route could be started: YES, and nothing changes.
  host_.route = nullptr;
  // The part before checked only the host's calls; the delegate's are thrown away here so that
  // they do not mix with the next ones.
  app_->takeCalls();
  EXPECT_TRUE(open("quenmap://directions?to=1,2"));
  // Without a route there is nothing to show, so "showObject" must not follow the closing of the
  // modal screen.
  EXPECT_EQ(app_->takeCalls(), Calls{"closeModalViewControllerAnimated NO"});
  EXPECT_EQ(host_.take(), Calls{"startRoute"});

  // Ends that are no positions are refused.
  for (const char* url :
       {"quenmap://directions?to=1;2", "quenmap://directions?from=x,2", "quenmap://directions?to=95,2"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(open(url));
    // The three links fail for different reasons: no comma between the numbers, a latitude that is
    // no number, and a latitude of 95, beyond 90. Each is refused before the modal screen is
    // closed or a route is started.
    EXPECT_EQ(app_->takeCalls(), Calls{"presentLocalizedErrorMessage URL.InvalidCoordinates"});
    EXPECT_TRUE(host_.take().empty());
  }
}

}  // namespace
