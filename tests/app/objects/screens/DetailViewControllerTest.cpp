// The detail screen base and its actions, through a subclass that shows any object: the
// standard sections, the object's load, the refresh rules, renaming, the buttons, groups,
// the map switch, notes, and pictures of a pin's screen.
#include "app/objects/screens/DetailViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/routing/OVLocationManager.h"
#include "app/search/OVGeocoder.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/NoteViewController.h"
#include "app/toolkit/OVSectionHeaderView.h"
#include "base/WorldCoordinates.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/VirtualClock.h"

namespace {

using Keys = std::vector<std::string>;

// Shows every object it is given but those of one refused kind; the switches and the
// buttons are the test's to set.
class TestDetailScreen : public DetailViewController {
 public:
  static std::shared_ptr<TestDetailScreen> create() { return make<TestDetailScreen>(); }
  // Hands out the plain pointer kept in object_. It is null before the first setObject and after
  // an object of the refused kind.
  UserObject* object() const override { return object_; }
  bool showsHidden() const override { return hidden; }
  bool showsSearch() const override { return search; }
  // With the flag off the cell is left without buttons, and the screen then has no
  // "_buttons-section" at all, which the standard sections test checks.
  void updateButtonsCell(OVButtonsTableViewCell& cell) override {
    if (buttons) updateButtonsCellAddPointObjectButtons(cell);
  }
  // Counts each reload, forced or not, before passing it on. Showing a screen may reload it too,
  // so a test notes the count after Show and compares against that instead of expecting a fixed
  // number.
  void reloadData(bool force) override {
    ++reloads;
    DetailViewController::reloadData(force);
  }
  bool hidden = false;
  bool search = false;
  bool buttons = true;
  // Compared with the kind of each object that is set. The load test changes it to UK_LISTING;
  // under the default the pins, routes, tracks and listings of the other tests are shown.
  int32_t refusedKind = -100;
  int reloads = 0;

 protected:
  // Protected, so a screen is made through create(); the friend line below lets ui::ViewController
  // reach the constructor.
  TestDetailScreen() = default;
  friend class ui::ViewController;
  void setObjectInternal(UserObject* object) override {
    // A refused object is stored as null, so the former object does not linger in object(). The
    // null test comes first, so setObject(nullptr) ends here without reading a kind.
    object_ = object && object->kind == refusedKind ? nullptr : object;
  }

 private:
  // Takes no reference of its own; the tests keep their objects in RefPtrs or in the favourites.
  UserObject* object_ = nullptr;
};

// Records what the detail screens ask of the delegate beyond the recording fake, and
// presents on the window's root.
class DetailDelegate : public testsupport::RecordingAppServices {
 public:
  // Show points this at the screen's navigation stack. It is an owning pointer, so TearDown clears
  // it first, or the stack and its screen would outlive the services they use.
  std::shared_ptr<ui::ViewController> presenter;
  // The screen's completion is parked here until the test calls it with the user's answer. That
  // gives the test a moment between question and answer, which it uses to take the pin out of the
  // favourites.
  std::function<void(bool)> pendingDelete;
  // Kept in the same way. A second tap on Track overwrites the first completion, so one test can
  // answer false and then true.
  std::function<void(bool)> pendingWaypoint;
  // Pins count as point objects when set.
  bool pinsArePoints = false;

  // Off by default, so showing a pin asks nothing of the address queue unless a test sets the
  // flag.
  bool isPointObject(UserObject* object) override { return pinsArePoints && object && object->kind == UK_PIN; }
  // Writes the name and nothing else. The object is not saved here, so a test can tell the
  // renaming from the save that the screen makes on a later turn.
  void editObjectWithName(UserObject* object, const std::string& name) override {
    calls.push_back("editObjectWithName " + name);
    object->name = name;
  }
  void showNavToObjectAlertFromViewController(UserObject* object, ViewControllerPtr) override {
    calls.push_back("showNavToObjectAlert " + object->name);
  }
  void addWaypointToTrackCompletion(UserObject* object, std::function<void(bool)> completion) override {
    calls.push_back("addWaypointToTrack " + object->name);
    pendingWaypoint = std::move(completion);
  }
  // Logs "null" when the screen has already let go of its object, since there is no name to read
  // then.
  void detailViewControllerWillDisappearWithObject(ViewControllerPtr, UserObject* object) override {
    calls.push_back(std::string("willDisappear ") + (object ? object->name : "null"));
  }
  void confirmDeleteObjectFromViewControllerCompletion(UserObject* object, ViewControllerPtr,
                                                       std::function<void(bool)> completion) override {
    calls.push_back("confirmDelete " + object->name);
    pendingDelete = std::move(completion);
  }
  void closeModalViewController() override { calls.push_back("closeModalViewController"); }
  // Presents without animation whatever the caller asked. Without a presenter the call is only
  // logged and the completion is not run.
  void presentModalViewControllerAnimatedCompletion(ViewControllerPtr controller, bool, Completion done) override {
    calls.push_back("present " + controller->className());
    if (presenter) presenter->presentViewController(controller, false, done);
  }
};

// A geocoder service that takes requests and never answers.
class SilentGeocoderBackend : public GeocoderBackend {
 public:
  int reverseRequests = 0;
  bool isGeocoding() const override { return busy; }
  void geocodeAddressString(const std::string&, GeocodeHandler) override {}
  void geocodePostalAddress(const GeocoderPostalAddress&, GeocodeHandler) override {}
  // Drops the handler, so no address arrives during a test, and the service reports itself busy
  // from the first request until cancelGeocode.
  void reverseGeocodeLocation(const loc::Location&, GeocodeHandler) override {
    ++reverseRequests;
    busy = true;
  }
  void cancelGeocode() override { busy = false; }
  bool busy = false;
};

// A stand-in chooser that keeps what it was set up with.
class RecordingChooser : public ui::ViewController, public UserObjectSelector {
 public:
  static std::shared_ptr<RecordingChooser> create() { return make<RecordingChooser>(); }
  void setSelectorMode(int value) override { mode = value; }
  void setObjectTypeFilter(int value) override { filter = value; }
  void setUserObjectSelectorDelegate(std::shared_ptr<UserObjectSelectorDelegate> value) override { delegate = value; }
  void appendSelection(UserObject* object, int state) override { selection.emplace_back(object, state); }
  // The screen is expected to pass mode 2 and filter 0, so the starting -1 shows up a chooser that
  // was pushed without being set up.
  int mode = -1, filter = -1;
  std::weak_ptr<UserObjectSelectorDelegate> delegate;  // weak: the screen holds the chooser's stack
  // Keeps the order of the calls, because the tests compare the whole list and not just its
  // contents.
  std::vector<std::pair<UserObject*, int>> selection;

 protected:
  RecordingChooser() = default;
  friend class ui::ViewController;
};

// The group has no parent yet. Whether it counts as one of the favourites' groups depends on where
// the test adds it.
RefPtr<UserGroup> NewGroup(const char* name) {
  RefPtr<UserGroup> group = new UserGroup();
  group->name = name;
  group->InitIdentity(true);
  return group;
}

class DetailViewControllerTest : public ::testing::Test {
 protected:
  // The fixture's members are built before this runs, so screen_ and window_ already exist here.
  // The shared database, geocoder and delegate must be in place before a test sets an object on
  // the screen.
  void SetUp() override {
    UDBHelper::setSharedHelperForTesting(std::make_unique<UDBHelper>(dir_.file("udb"), nullptr));
    backend_ = std::make_shared<SilentGeocoderBackend>();
    OVGeocoder::setSharedGeocoderForTesting(std::make_shared<OVGeocoder>(backend_));
    delegate_ = std::make_shared<DetailDelegate>();
    installAppDelegate(delegate_);
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    // The factory a test installs holds a shared pointer to its chooser, and the factory is shared
    // by all screens, so it goes before anything else.
    DetailViewController::setGroupChooserFactory(nullptr);
    delegate_->presenter.reset();
    navigation_.reset();
    // The screen goes while the delegate, geocoder and database are still installed, because
    // letting go of an object releases its load. The window's root and the queued main-queue work
    // follow, and only then are the services taken away.
    screen_.reset();
    window_->setRootViewController(nullptr);
    testsupport::runUntilIdle();
    installAppDelegate(nullptr);
    OVGeocoder::setSharedGeocoderForTesting(nullptr);
    UDBHelper::setSharedHelperForTesting(nullptr);
  }

  UDBHelper& helper() { return UDBHelper::sharedHelper(); }
  // An unsaved pin: it is in no group, so isFavObject is false for it. The coordinates are given
  // longitude first, 2.29448 and then 48.85837.
  RefPtr<UserPin> Pin(const char* name) {
    return RefPtr<UserPin>(CreateUserPin(UserPin::kNewPin, LonLatToWorldCi(2.29448, 48.85837), name));
  }
  RefPtr<UserPin> SavedPin(const char* name) {
    RefPtr<UserPin> pin = Pin(name);
    // Being in the favourites is what the tests count as saved, and what brings the groups row and
    // the notes section to the screen.
    EXPECT_TRUE(helper().addObjectToGroup(pin.get(), helper().favorites()));
    return pin;
  }

  // The screen as the application shows one opened from the map, in the window, on screen.
  void Show(UserObject* object) {
    screen_->setObject(object);
    navigation_ = testsupport::ApplicationStack(screen_, testsupport::Arrival::FromMap);
    // Set before the stack goes into the window, so that the delegate can already present on it
    // when the screen appears.
    delegate_->presenter = navigation_;
    window_->setRootViewController(navigation_);
    Settle();
  }
  void Settle() {
    // Queued work runs before the layout, so a reload it causes is laid out in the same call.
    testsupport::runUntilIdle();
    window_->layoutIfNeeded();
    ui::testing::settle();
  }

  Keys SectionKeys() const {
    Keys keys;
    if (!screen_->model()) return keys;
    // A section without a key is listed as an empty string, so positions in the list still match
    // section indexes. A screen without a model gives the same empty list as one without sections.
    for (const auto& section : screen_->model()->sections()) keys.push_back(section->key().value_or(""));
    return keys;
  }
  Keys OverviewRows() const {
    auto model = screen_->model();
    if (!model) return {};
    // Gives an empty list when there is no model, no overview section or no item keys, so the
    // searching case can compare it with {} directly.
    int64_t index = model->indexOfSectionWithKey(DetailViewController::kOverviewSection);
    if (index == QVTableViewModelSection::NotFound) return {};
    return model->infoForSection(index)->itemKeys().value_or(Keys{});
  }
  Keys ButtonTitles() const {
    Keys titles;
    auto cell = screen_->buttonsCell();
    if (!cell) return titles;
    // Arranged views that are not buttons are passed over. The save button comes last in the row,
    // so tests read its title with back().
    for (const auto& view : cell->buttonView()->arrangedSubviews()) {
      if (auto button = std::dynamic_pointer_cast<ui::Button>(view))
        titles.push_back(button->titleForState(ui::ControlStateNormal));
    }
    return titles;
  }
  // Looks by the title shown now, so after a save the same button is found as "Saved" and no
  // longer as "Save". The screen must have a buttons row; a title that is not there gives null.
  std::shared_ptr<ui::Button> ButtonTitled(const std::string& title) const {
    for (const auto& view : screen_->buttonsCell()->buttonView()->arrangedSubviews()) {
      auto button = std::dynamic_pointer_cast<ui::Button>(view);
      if (button && button->titleForState(ui::ControlStateNormal) == title) return button;
    }
    return nullptr;
  }
  // The row of a row key, or the one row of a section key.
  std::optional<ui::IndexPath> PathOf(const std::string& key) const {
    // Row keys are tried first. "_overview-groups" is found as a row, while "_notes-section" is no
    // row key and falls through to row 0 of its section. The screen must have a model.
    if (auto path = screen_->model()->indexPathForKey(key)) return path;
    const int64_t section = screen_->model()->indexOfSectionWithKey(key);
    if (section == QVTableViewModelSection::NotFound) return std::nullopt;
    return ui::IndexPath{section, 0};
  }
  std::shared_ptr<ui::TableViewCell> Cell(const std::string& key) {
    auto path = PathOf(key);
    if (!path) return nullptr;
    // Asks the screen for the cell directly, so the row need not be scrolled into view, and the
    // cell carries the object's present state.
    return screen_->cellForRowAtIndexPath(screen_->tableView().get(), *path);
  }
  void Tap(const std::string& key) {
    auto path = PathOf(key);
    // A missing row fails the test but returns only from this helper; the lines after Tap in the
    // test still run.
    ASSERT_TRUE(path) << key;
    screen_->didSelectRowAtIndexPath(screen_->tableView().get(), *path);
  }

  // Members are built in this order and destroyed in reverse. The sandbox, look and clock
  // therefore stand before window_ takes its frame from ScreenFrame and before screen_ is made,
  // and they go after both.
  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  testsupport::ApplicationLook look_;
  testsupport::VirtualClock clock_;
  testsupport::TempDir dir_;
  std::shared_ptr<SilentGeocoderBackend> backend_;
  std::shared_ptr<DetailDelegate> delegate_;
  std::shared_ptr<ui::Window> window_ = ui::Window::create(testsupport::ScreenFrame());
  std::shared_ptr<TestDetailScreen> screen_ = TestDetailScreen::create();
  std::shared_ptr<ui::NavigationController> navigation_;
};

TEST_F(DetailViewControllerTest, StandardSectionsFollowTheSwitches) {
  struct Case {
    const char* what;
    bool saved, hidden, buttons, search;
    Keys sections, overview;
  };
  // The overview rows in screen order when the object is saved and the map switch is on. The other
  // cases leave out the groups row (not saved) or the hidden row (switch off).
  const Keys all{"_overview-header", "_overview-name", "_overview-groups", "_overview-hidden"};
  for (const Case& c : {
           Case{"saved, every switch",
                true,
                true,
                true,
                false,
                {"_buttons-section", "_overview-section", "_notes-section"},
                all},
           Case{"not saved: no groups nor notes",
                false,
                true,
                true,
                false,
                {"_buttons-section", "_overview-section"},
                {"_overview-header", "_overview-name", "_overview-hidden"}},
           Case{"no buttons added: no buttons row",
                true,
                false,
                false,
                false,
                {"_overview-section", "_notes-section"},
                {"_overview-header", "_overview-name", "_overview-groups"}},
           Case{"searching", true, true, true, true, {}, {}},
       }) {
    SCOPED_TRACE(c.what);
    // The switches are set on a fresh screen before it gets its object, so the first model is
    // already built with them.
    screen_ = TestDetailScreen::create();
    screen_->hidden = c.hidden, screen_->buttons = c.buttons, screen_->search = c.search;
    Show(c.saved ? SavedPin("Tower").get() : Pin("Tower").get());
    if (c.search) {
      // Stops the test if showsSearch did not bring a search controller, as the next lines use it.
      // Making the search active is followed by a forced reload, after which the screen has no
      // sections.
      ASSERT_TRUE(screen_->searchController());
      screen_->searchController()->setActive(true);
      screen_->reloadData(true);
    }
    EXPECT_EQ(SectionKeys(), c.sections);
    EXPECT_EQ(OverviewRows(), c.overview);
    if (c.search) {
      // The sections come back when the search ends.
      screen_->searchController()->setActive(false);
      screen_->reloadData(true);
      EXPECT_EQ(SectionKeys(), (Keys{"_buttons-section", "_overview-section", "_notes-section"}));
    }
    screen_->setObject(nullptr);
  }
}

TEST_F(DetailViewControllerTest, OneLoadPerObjectReleasedOnReplacementAndDestruction) {
  RefPtr<UserPin> first = SavedPin("First"), second = SavedPin("Second");
  RefPtr<UserListing> listing = new UserListing();
  listing->name = "Refused";
  screen_->refusedKind = UK_LISTING;
  // Counted with the test's own reference and the favourites' one already in place. The same
  // number at the end shows that the screen gave back every reference it took.
  const int references = first->RefCount();

  screen_->setObject(first.get());
  // Setting the same object again must not load it twice. The first pin's count goes 1, 1, then 0
  // when the second replaces it, 1 when it returns, and 0 when the screen is destroyed.
  screen_->setObject(first.get());
  EXPECT_EQ(first->auxLoadCount, 1);
  screen_->setObject(second.get());
  EXPECT_EQ(first->auxLoadCount, 0);
  EXPECT_EQ(second->auxLoadCount, 1);

  // An object of a kind the screen does not show leaves it without object and load.
  screen_->setObject(listing.get());
  EXPECT_EQ(second->auxLoadCount, 0);
  EXPECT_EQ(listing->auxLoadCount, 0);
  EXPECT_EQ(screen_->object(), nullptr);
  EXPECT_EQ(screen_->numberOfSectionsInTableView(nullptr), 0);
  screen_->setObject(first.get());
  EXPECT_EQ(first->auxLoadCount, 1);

  // The screen was not put in a window here, so screen_ is its last owner and the reset destroys
  // it.
  screen_.reset();
  EXPECT_EQ(first->auxLoadCount, 0);
  EXPECT_EQ(first->RefCount(), references);
}

TEST_F(DetailViewControllerTest, AScreenForAnObjectComesFromTheMakerOfItsKind) {
  struct Selector : UserObjectSelectorDelegate {};
  auto selector = std::make_shared<Selector>();
  RefPtr<UserPin> pin = Pin("Tower");
  RefPtr<UserListing> listing = new UserListing();
  EXPECT_EQ(DetailViewController::screenForObject(pin.get(), selector), nullptr);
  // Makers are kept for the whole process, not per screen, so the end of the test takes this one
  // out again by setting null. Otherwise later tests would find a maker for pins.
  DetailViewController::setScreenMakerForKind(UK_PIN, [] { return TestDetailScreen::create(); });
  auto screen = DetailViewController::screenForObject(pin.get(), selector);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->object(), pin.get());
  // The screen comes back with its object already set and loaded once; the caller need not call
  // setObject.
  EXPECT_EQ(pin->auxLoadCount, 1);
  EXPECT_EQ(screen->userObjectSelectorDelegate(), selector);
  EXPECT_EQ(DetailViewController::screenForObject(listing.get(), selector), nullptr);
  EXPECT_EQ(DetailViewController::screenForObject(nullptr, selector), nullptr);
  DetailViewController::setScreenMakerForKind(UK_PIN, nullptr);
  EXPECT_EQ(DetailViewController::screenForObject(pin.get(), selector), nullptr);
}

TEST_F(DetailViewControllerTest, PointObjectsAreQueuedForTheirAddress) {
  delegate_->pinsArePoints = true;
  RefPtr<UserPin> pin = Pin("Tower");
  RefPtr<UserListing> listing = new UserListing();
  listing->name = "Place";
  // A reference to the live list, so the later size checks see what setObject has queued without
  // asking the helper again.
  const auto& queued = helper().objectsNeedingReverseGeocode()->children();
  screen_->setObject(listing.get());
  EXPECT_TRUE(queued.empty());
  screen_->setObject(pin.get());
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].get(), pin.get());
  screen_->setObject(nullptr);
  // The geocoder never answers, so the pin would stay queued; the test takes it out itself once
  // the screen has let go of it.
  OVGeocoder::sharedGeocoder()->reverseGeocodeUnqueueObject(pin.get());
}

TEST_F(DetailViewControllerTest, ReloadsOnlyForChangesThatCarryTheObject) {
  RefPtr<UserPin> shown = SavedPin("Shown"), other = SavedPin("Other");
  Show(shown.get());
  const int before = screen_->reloads;
  UDBHelper::postObjectChangedNotification(other.get());
  EXPECT_EQ(screen_->reloads, before);
  UDBHelper::postObjectChangedNotification(shown.get());
  EXPECT_EQ(screen_->reloads, before + 1);
  // This notice names no object, yet it reloads the screen: any object may have changed when the
  // favourites are read anew.
  UDBHelper::postFavoritesReloadedNotification();
  EXPECT_EQ(screen_->reloads, before + 2);

  // Off screen nothing is heard.
  screen_->viewWillDisappear(false);
  UDBHelper::postObjectChangedNotification(shown.get());
  EXPECT_EQ(screen_->reloads, before + 2);
  EXPECT_EQ(delegate_->calls.back(), "willDisappear Shown");
}

TEST_F(DetailViewControllerTest, TheKeyboardKeepsRowsOfAnUnchangedModelFromReloading) {
  RefPtr<UserPin> shown = SavedPin("Shown");
  Show(shown.get());
  // Holding the old model lets the test compare identity: an equal pointer means the rows, and the
  // text field being edited among them, were not replaced.
  auto model = screen_->model();
  screen_->keyboardWillShow();
  ASSERT_TRUE(screen_->keyboardShowing());
  // The same sections: the model is kept.
  UDBHelper::postObjectChangedNotification(shown.get());
  EXPECT_EQ(screen_->model(), model);
  // Other sections: a new model, whatever the keyboard does.
  shown->hidden = true;
  // The section keys stay as they were; it is the extra "_overview-hidden" row that makes the new
  // model differ, so a comparison by section keys alone would miss it.
  screen_->hidden = true;
  UDBHelper::postObjectChangedNotification(shown.get());
  EXPECT_NE(screen_->model(), model);
  EXPECT_EQ(OverviewRows().back(), "_overview-hidden");
  screen_->keyboardWillHide();
  EXPECT_FALSE(screen_->keyboardShowing());
}

TEST_F(DetailViewControllerTest, RenamingSavesAnUnsavedObjectOnlyWhenTheNameChanged) {
  RefPtr<UserPin> pin = Pin("Tower");
  Show(pin.get());
  auto field = screen_->nameCell()->textField();
  EXPECT_EQ(field->text(), "Tower");
  EXPECT_EQ(screen_->title(), "Tower");

  // Leaving the field with its text as it was.
  ASSERT_TRUE(field->becomeFirstResponder());
  // Selects all five characters of "Tower", so that insertText replaces them with the same word:
  // an edit that ends where it began.
  field->setSelectedRange({0, 5});
  EXPECT_TRUE(field->insertText("Tower"));
  field->resignFirstResponder();
  // The cell itself tells nobody; told anyway, the screen still leaves the object alone.
  screen_->tableCellDidEditItemAtIndexPath(*screen_->nameCell(), {1, 1});
  // A save would come on the next turn, so the queue is run before checking that none was made.
  testsupport::runUntilIdle();
  EXPECT_FALSE(helper().isFavObject(pin.get()));
  EXPECT_EQ(delegate_->count("editObjectWithName Tower"), 0u);

  ASSERT_TRUE(field->becomeFirstResponder());
  field->setSelectedRange({0, 5});
  EXPECT_TRUE(field->insertText("Eiffel Tower"));
  // Leaving the field is what ends the edit: the name and the title change at once.
  field->resignFirstResponder();
  EXPECT_EQ(delegate_->count("editObjectWithName Eiffel Tower"), 1u);
  EXPECT_EQ(screen_->title(), "Eiffel Tower");
  // The save follows on the next turn.
  EXPECT_FALSE(helper().isFavObject(pin.get()));
  testsupport::runUntilIdle();
  EXPECT_TRUE(helper().isFavObject(pin.get()));
  EXPECT_EQ(ButtonTitles().back(), "Saved");

  // A saved object is written in place: still once among the favourites.
  const double modified = pin->modified;
  Settle();
  ASSERT_TRUE(field->becomeFirstResponder());
  // Ranges count UTF-16 units, so the length is taken with utf16Length and not from the byte size
  // of the string.
  field->setSelectedRange({0, ns::utf16Length(field->text())});
  EXPECT_TRUE(field->insertText("Tour Eiffel"));
  field->resignFirstResponder();
  testsupport::runUntilIdle();
  EXPECT_EQ(pin->name, "Tour Eiffel");
  // Not strictly greater, because both edits may fall on the same instant of the test's clock.
  EXPECT_GE(pin->modified, modified);
  size_t copies = 0;
  // Adds one for each child that is this very pin, so a save that added it a second time would
  // give 2.
  for (const auto& child : helper().favorites()->children()) copies += child.get() == pin.get();
  EXPECT_EQ(copies, 1u);
}

TEST_F(DetailViewControllerTest, RenamingAnUnnamedObjectStartsWithItsLabelSelected) {
  RefPtr<UserPin> pin = Pin("");
  Show(pin.get());
  auto field = screen_->nameCell()->textField();
  // The pin's name is empty, yet the field shows a label for it. Having that label fully selected
  // means the first typed character replaces it.
  ASSERT_FALSE(field->text().empty());
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_EQ(field->selectedRange().location, 0u);
  EXPECT_EQ(field->selectedRange().length, ns::utf16Length(field->text()));
  field->resignFirstResponder();
}

TEST_F(DetailViewControllerTest, InformationColumnWidthByKind) {
  RefPtr<UserRoute> route = new UserRoute();
  route->name = "Loop";
  RefPtr<UserTrack> track = new UserTrack();
  track->name = "Walk";
  RefPtr<UserListing> listing = new UserListing();
  listing->name = "Cafe";
  RefPtr<UserPin> pin = Pin("Tower");
  struct Case {
    UserObject* object;
    double width;
  };
  // Routes and tracks give the information column half the width; listings and pins give it 0.68.
  for (const Case& c :
       {Case{route.get(), 0.5}, Case{track.get(), 0.5}, Case{listing.get(), 0.68}, Case{pin.get(), 0.68}}) {
    screen_ = TestDetailScreen::create();
    Show(c.object);
    EXPECT_EQ(screen_->nameCell()->valueWidthMultiplier(), c.width) << c.object->name;
    // The objects are locals and go before TearDown drops the last screen, so each screen lets go
    // of its object here.
    screen_->setObject(nullptr);
  }
}

TEST_F(DetailViewControllerTest, BackPopsOrClosesTheModalScreenByDevice) {
  // The device options are shared by the process and are put back at the end, so that later tests
  // run on the device they expect.
  const auto saved = ui::DeviceOptions::current();
  RefPtr<UserPin> pin = SavedPin("Tower");
  for (auto idiom : {ui::UserInterfaceIdiom::Phone, ui::UserInterfaceIdiom::Tablet}) {
    ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(idiom));
    screen_ = TestDetailScreen::create();
    screen_->setObject(pin.get());
    // A plain screen lies below the tested one, so there is something to pop back to: the stack
    // goes from two screens to one on a phone and stays at two on a tablet.
    navigation_ = ui::NavigationController::create(ui::ViewController::create());
    window_->setRootViewController(navigation_);
    navigation_->pushViewController(screen_, false);
    Settle();
    // Empties the log of what showing the screen recorded, so the tablet's whole list can be
    // compared with the single closing call.
    delegate_->takeCalls();
    screen_->back();
    Settle();
    if (idiom == ui::UserInterfaceIdiom::Tablet) {
      EXPECT_EQ(navigation_->viewControllers().size(), 2u);
      EXPECT_EQ(delegate_->takeCalls(), (Keys{"closeModalViewController"}));
    } else {
      EXPECT_EQ(navigation_->viewControllers().size(), 1u);
      // Only the absence of the call is checked, because a pop makes the screen disappear and that
      // may log calls of its own.
      EXPECT_EQ(delegate_->count("closeModalViewController"), 0u);
    }
  }
  ui::DeviceOptions::setCurrent(saved);
}

TEST_F(DetailViewControllerTest, ButtonsSaveAndDelete) {
  RefPtr<UserPin> pin = Pin("Tower");
  Show(pin.get());
  EXPECT_EQ(ButtonTitles(), (Keys{"Share", "Track", "Route", "Save"}));
  ButtonTitled("Save")->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  // Unlike a renaming, the button saves at once: no turn of the queue is run before this check.
  EXPECT_TRUE(helper().isFavObject(pin.get()));
  EXPECT_EQ(ButtonTitles(), (Keys{"Share", "Track", "Route", "Saved"}));
  EXPECT_EQ(SectionKeys(), (Keys{"_buttons-section", "_overview-section", "_notes-section"}));

  ButtonTitled("Route")->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(delegate_->calls.back(), "showNavToObjectAlert Tower");
  ButtonTitled("Share")->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(delegate_->count("present ActivityViewController"), 1u);
  // The share sheet is still up on the presenter and is taken down before the other buttons are
  // used.
  delegate_->presenter->dismissViewController(false);
  Settle();

  // A failed track start leaves everything as it was.
  ButtonTitled("Track")->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  ASSERT_TRUE(delegate_->pendingWaypoint);
  delegate_->pendingWaypoint(false);
  EXPECT_EQ(delegate_->count("closeModalViewController"), 0u);
  // A started one closes the screens and switches the location service on.
  ButtonTitled("Track")->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  delegate_->pendingWaypoint(true);
  // takeCalls also empties the log, so the closing call expected after the deletion cannot be this
  // one.
  EXPECT_EQ(delegate_->takeCalls().back(), "closeModalViewController");
  EXPECT_TRUE(OVLocationManager::sharedManager()->locationEnabled());
  // The started track left the shared location manager switched on; a fresh one keeps that from
  // later tests.
  OVLocationManager::resetSharedManager();

  // Cancelled: nothing changes. Deleted: the screen lets go and leaves.
  ButtonTitled("Saved")->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(delegate_->calls.back(), "confirmDelete Tower");
  // The delegate only records the question and deletes nothing, so the test removes the pin itself
  // before answering that it was deleted.
  helper().removeObjectFromGroup(pin.get(), helper().favorites());
  delegate_->pendingDelete(true);
  EXPECT_EQ(screen_->object(), nullptr);
  // The test's own RefPtr keeps the pin alive after the removal, so its load count can still be
  // read.
  EXPECT_EQ(pin->auxLoadCount, 0);
  EXPECT_EQ(delegate_->calls.back(), "closeModalViewController");
}

TEST_F(DetailViewControllerTest, GroupsRowNamesOnlyGroupsDirectlyUnderFavorites) {
  RefPtr<UserPin> pin = SavedPin("Tower");
  // The tree is Favorites with "Paris trip" and "Museums" in it, and "Day 2" inside "Paris trip".
  RefPtr<UserGroup> trip = NewGroup("Paris trip"), deep = NewGroup("Day 2"), other = NewGroup("Museums");
  EXPECT_TRUE(helper().addObjectToGroup(trip.get(), helper().favorites()));
  EXPECT_TRUE(helper().addObjectToGroup(other.get(), helper().favorites()));
  EXPECT_TRUE(helper().addObjectToGroup(deep.get(), trip.get()));
  Show(pin.get());
  auto cell = Cell(DetailViewController::kOverviewGroups);
  // The pin is in the favourites already, but the favourites themselves are not named as a group.
  EXPECT_EQ(cell->textLabel()->text(), "No groups");
  EXPECT_EQ(cell->detailTextLabel()->text(), "Groups");

  // The pin joins the deep group as well as its parent. The row names only "Paris trip", and the
  // chooser below starts with that group alone.
  EXPECT_TRUE(helper().addObjectToGroup(pin.get(), deep.get()));
  EXPECT_TRUE(helper().addObjectToGroup(pin.get(), trip.get()));
  EXPECT_EQ(Cell(DetailViewController::kOverviewGroups)->textLabel()->text(), "Paris trip");
  EXPECT_EQ(Cell(DetailViewController::kOverviewGroups)->accessoryType(),
            ui::TableViewCellAccessoryType::DisclosureIndicator);

  auto chooser = RecordingChooser::create();
  DetailViewController::setGroupChooserFactory([chooser] { return chooser; });
  Tap(DetailViewController::kOverviewGroups);
  Settle();
  EXPECT_EQ(navigation_->topViewController(), chooser);
  EXPECT_EQ(chooser->mode, 2);
  EXPECT_EQ(chooser->filter, 0);
  EXPECT_EQ(chooser->delegate.lock(), std::static_pointer_cast<UserObjectSelectorDelegate>(screen_));
  ASSERT_EQ(chooser->selection.size(), 1u);
  EXPECT_EQ(chooser->selection[0], std::make_pair(static_cast<UserObject*>(trip.get()), 0));

  // Picked, unpicked, mixed, and a pin that is no group; each group's place is looked up.
  RefPtr<UserPin> notAGroup = SavedPin("Not a group");
  std::vector<std::string> lookedUp;
  // The hook belongs to the shared services and writes into a local list, so it is cleared below
  // before that list goes.
  UDBHelper::services().updateAssociatedPDB = [&](UserObject* group, bool andParents) {
    lookedUp.push_back(group->name + (andParents ? " and parents" : ""));
    return false;
  };
  // Calls the screen as the chooser would. "Museums" gains the pin, "Paris trip" loses it, "Day 2"
  // is mixed and keeps it as it was, and the entry that is no group is passed over.
  screen_->viewControllerDidSelectMultipleObjects(chooser.get(), {{other, kObjectSelectionSelected},
                                                                  {trip, kObjectSelectionNotSelected},
                                                                  {deep, kObjectSelectionMixed},
                                                                  {notAGroup, kObjectSelectionSelected}});
  auto parents = pin->parents();
  auto has = [&](UserObject* group) { return std::find(parents.begin(), parents.end(), group) != parents.end(); };
  EXPECT_TRUE(has(other.get()));
  EXPECT_FALSE(has(trip.get()));
  EXPECT_TRUE(has(deep.get()));
  EXPECT_FALSE(has(notAGroup.get()));
  UDBHelper::services().updateAssociatedPDB = nullptr;
  // The mixed group is looked up too although nothing changed in it, in the order the groups were
  // given and without their parents.
  EXPECT_EQ(lookedUp, (Keys{"Museums", "Paris trip", "Day 2"}));
  // "Day 2" still holds the pin, but only "Museums" is directly under the favourites.
  EXPECT_EQ(Cell(DetailViewController::kOverviewGroups)->textLabel()->text(), "Museums");
}

// The chooser opens with the favourites' groups that hold the pin, in the favourites'
// order, as a walk over every child finds them: among pins, a group
// inserted before others, one below another group, and none.
TEST_F(DetailViewControllerTest, TheGroupChooserStartsWithThePinsFavoriteGroupsAsAWalkFindsThem) {
  UserGroup* favorites = helper().favorites();
  RefPtr<UserPin> pin = SavedPin("Tower");
  RefPtr<UserGroup> a = NewGroup("A"), b = NewGroup("B"), c = NewGroup("C"), below = NewGroup("Below");
  // Many unrelated children put distance between the groups' places and the start of the list, so
  // an answer that relies on neighbouring positions would fail.
  for (int i = 0; i < 50; ++i) favorites->AddChild(Pin(("Far " + std::to_string(i)).c_str()).get());
  favorites->AddChild(a.get());
  favorites->AddChild(b.get());
  // C is added last but placed at index 3, among the pins, so the favourites' order of the groups
  // is C, A, B.
  favorites->InsertChild(3, c.get());
  a->AddChild(below.get());
  struct Case {
    const char* what;
    std::vector<UserGroup*> joins;
    std::vector<UserObject*> chosen;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}},
      {"one", {b.get()}, {b.get()}},
      {"in the favourites' order, not the joins'", {b.get(), c.get(), a.get()}, {c.get(), a.get(), b.get()}},
      {"below a group", {below.get(), a.get()}, {a.get()}},
  };
  Show(pin.get());
  for (const Case& test : cases) {
    // Goes over a copy of the parents, as RemoveChild changes the pin's own list during the loop.
    // The favourites are kept, so the pin stays saved and keeps its groups row.
    for (UserObject* parent : std::vector<UserObject*>(pin->parents()))
      if (parent != favorites) static_cast<UserGroup*>(parent)->RemoveChild(pin.get());
    for (UserGroup* group : test.joins) group->AddChild(pin.get());
    // The plain answer to compare with: every child of the favourites in turn, taken when it is
    // among the pin's parents. Joining B, C, A gives C, A, B.
    std::vector<std::pair<UserObject*, int>> walked;
    for (const RefPtr<UserObject>& child : favorites->children()) {
      const auto& parents = pin->parents();
      if (std::find(parents.begin(), parents.end(), child.get()) != parents.end())
        walked.emplace_back(child.get(), kObjectSelectionSelected);
    }
    // A new chooser for each case, because appendSelection adds to the list and an old chooser
    // would still hold the previous case's groups.
    auto chooser = RecordingChooser::create();
    DetailViewController::setGroupChooserFactory([chooser] { return chooser; });
    Tap(DetailViewController::kOverviewGroups);
    Settle();
    EXPECT_EQ(chooser->selection, walked) << test.what;
    std::vector<UserObject*> chosen;
    for (const auto& [object, state] : chooser->selection) chosen.push_back(object);
    // The expected list is also written out by hand, so the walk and the screen cannot agree on a
    // wrong answer unnoticed.
    EXPECT_EQ(chosen, test.chosen) << test.what;
    // Back to the pin's screen, so that the next case opens its chooser from there.
    navigation_->popViewController(false);
    Settle();
  }
}

TEST_F(DetailViewControllerTest, NotesRowTitleAndBody) {
  struct Case {
    const char* notes;
    const char* text;
    const char* detail;
    // The expected line limit of the body; -1 leaves it unchecked, as for the row that only
    // invites a note.
    int64_t lines;
  };
  RefPtr<UserPin> pin = SavedPin("Tower");
  Show(pin.get());
  for (const Case& c : {
           Case{"", "Add a note", "", -1},
           Case{"Open daily", "", "Open daily", 3},
           Case{"Hours\n", "", "Hours\n", 3},  // two lines, the second empty: shown whole
           Case{"Hours\n  \nDaily 9-23\nLift 22:30 \n", "Hours", "Daily 9-23\nLift 22:30", 2},
           Case{"One\nTwo\nThree", "", "One\nTwo\nThree", 3},
       }) {
    pin->notes = c.notes;
    // Writing the field directly tells nobody, so the screen is made to reload.
    screen_->reloadData(true);
    auto cell = Cell(DetailViewController::kNotesSection);
    ASSERT_TRUE(cell) << c.notes;
    // A first line followed by a blank one becomes the title: "Hours", blank, two more lines gives
    // the title "Hours" and a two-line body with the trailing space and line break gone. "One",
    // "Two", "Three" has no blank second line and is all body.
    EXPECT_EQ(cell->textLabel()->text(), c.text) << c.notes;
    EXPECT_EQ(cell->detailTextLabel()->text(), c.detail) << c.notes;
    if (c.lines > 0) {
      EXPECT_EQ(cell->detailTextLabel()->numberOfLines(), c.lines) << c.notes;
    }
    const double height = screen_->heightForRowAtIndexPath(screen_->tableView().get(), *PathOf("_notes-section"));
    // Any note gives a fixed height of 64, and the empty row sizes itself; *c.notes is zero only
    // for the empty string.
    EXPECT_EQ(height, *c.notes ? 64 : ui::TableViewAutomaticDimension) << c.notes;
  }
  // With a saved pin the sections are buttons 0, overview 1 and notes 2; of the two asked here
  // only the notes have a header height.
  EXPECT_EQ(screen_->titleForHeaderInSection(nullptr, 2), "Notes");
  EXPECT_EQ(screen_->heightForHeaderInSection(nullptr, 2), 26);
  EXPECT_EQ(screen_->heightForHeaderInSection(nullptr, 1), 0);
}

TEST_F(DetailViewControllerTest, TheNotesEditorWritesTheTrimmedText) {
  RefPtr<UserPin> pin = SavedPin("Tower");
  Show(pin.get());
  Tap(DetailViewController::kNotesSection);
  Settle();
  auto editor = std::dynamic_pointer_cast<NoteViewController>(navigation_->topViewController());
  ASSERT_TRUE(editor);
  editor->textView()->setText("  Closed on Mondays \n");
  // Leaving the editor is what writes the note. Spaces and line breaks at both ends are dropped,
  // so "  Closed on Mondays \n" is stored as "Closed on Mondays".
  navigation_->popViewController(false);
  Settle();
  EXPECT_EQ(pin->notes, "Closed on Mondays");
  EXPECT_EQ(Cell(DetailViewController::kNotesSection)->detailTextLabel()->text(), "Closed on Mondays");
}

TEST_F(DetailViewControllerTest, TheMapSwitchWritesAtOnceAndItsTextFollows) {
  RefPtr<UserPin> pin = SavedPin("Tower");
  // Set before Show, so the row with the switch is in the first model.
  screen_->hidden = true;
  Show(pin.get());
  auto cell = screen_->hiddenOptionCell();
  ASSERT_TRUE(cell);
  auto control = std::dynamic_pointer_cast<ui::Switch>(cell->accessoryView());
  ASSERT_TRUE(control);
  // The switch is the reverse of the field: on means shown, so hidden is false.
  EXPECT_TRUE(control->isOn());
  EXPECT_EQ(cell->textLabel()->text(), "Shown on the map");
  int changes = 0;
  // Counts only notices that carry this pin. The observer is added just before the change and
  // removed right after, as its function refers to locals of the test.
  auto token = ns::NotificationCenter::defaultCenter().addObserver(
      kObjectsChangedNotification, {},
      [&](const ns::Notification& n) { changes += UDBHelper::objectChangeNotificationContainsObject(n, pin.get()); });
  control->setOn(false);
  // Setting the switch in code does not stand for a tap, so the value-changed event is sent by
  // hand.
  control->sendActionsForControlEvents(ui::ControlEventValueChanged);
  ns::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_TRUE(pin->hidden);
  EXPECT_EQ(cell->textLabel()->text(), "Hidden on the map");
  EXPECT_EQ(changes, 1);
}

// A pin in the favourites and in a group of them, with a titled note, on a phone and a
// tablet.
TEST_F(DetailViewControllerTest, PictureOfAPinWithNotesAndGroups) {
  struct Case {
    ui::UserInterfaceIdiom idiom;
    double scale;
    const char* golden;
  };
  for (const Case& c : {Case{ui::UserInterfaceIdiom::Phone, 3, "detail_pin_phone"},
                        Case{ui::UserInterfaceIdiom::Tablet, 2, "detail_pin_tablet"}}) {
    // The look is changed before the window is made, because ScreenFrame gives the size for the
    // device in use.
    look_.use(c.idiom);
    window_ = ui::Window::create(testsupport::ScreenFrame());
    window_->makeKeyAndVisible();
    screen_ = TestDetailScreen::create();
    screen_->hidden = true;
    RefPtr<UserPin> pin = SavedPin("Eiffel Tower");
    pin->address = "5 Avenue Anatole France, Paris";
    // The blank second line makes "Opening hours" the title and leaves the last two lines as the
    // body.
    pin->notes = "Opening hours\n\nDaily from 9:00 to 23:45\nLast lift up at 22:30";
    RefPtr<UserGroup> trip = NewGroup("Paris trip");
    EXPECT_TRUE(helper().addObjectToGroup(trip.get(), helper().favorites()));
    EXPECT_TRUE(helper().addObjectToGroup(pin.get(), trip.get()));
    Show(pin.get());
    EXPECT_TRUE(testsupport::ViewMatchesGolden(*window_, c.scale,
                                               std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + c.golden + ".png"));
    // The pin is a local of this turn, so the screen lets go of it before the next turn or
    // TearDown.
    screen_->setObject(nullptr);
  }
}

}  // namespace
