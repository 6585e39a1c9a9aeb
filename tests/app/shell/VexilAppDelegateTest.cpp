// The application delegate launched in the test process as the launcher would launch it,
// on a fresh home and the built bundle, with the presentation it asks for recorded.
#include "app/shell/VexilAppDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserObject.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/Localization.h"
#include "app/datasets/DataManager.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/DownloadsView.h"
#include "app/mapscreen/CoreMapViewController.h"
#include "app/mapscreen/InfoView.h"
#include "app/mapscreen/MapViewController.h"
#include "app/routing/OVLocationManager.h"
#include "app/search/PDBHelper.h"
#include "app/search/PDBPlace.h"
#include "app/settings/PasteboardMemory.h"
#include "app/settings/SettingsManager.h"
#include "app/shell/InfoViewPanel.h"
#include "app/shell/MenuViewController.h"
#include "app/shell/VexilAppDelegate+DataUpdates.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "app/shell/VexilAppDelegate+Network.h"
#include "app/shell/VexilAppDelegate+Presentation.h"
#include "app/shell/VexilAppDelegate+Presenters.h"
#include "app/toolkit/ActionTableViewController.h"
#include "base/WorldCoordinates.h"
#include "mapview/MapView.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/loc/LocationManager.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/UserDefaults.h"
#include "platform/reach/Reachability.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "style/Stylesheet.h"
#include "style/Symbolizers.h"
#include "tests/app/mapscreen/InfoPanelDouble.h"
#include "tests/app/shell/LaunchedDelegate.h"
#include "tests/support/DataServer.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::TemporarySandbox;
using testsupport::WriteFile;

TEST_F(VexilAppDelegateTest, FirstLaunchOnAnEmptyHomeRunsTheWholeChainAndASecondFindsTheCrash) {
  makeSandbox();
  // Two links handed over at launch (--open): both are kept, in order, for after the chain.
  VexilAppDelegate::setLaunchURLs({"quenmap://m/Casino/43.7384/7.4246/15", "quenmap://l/43.73/7.42/12/"});
  launch();
  VexilAppDelegate::setLaunchURLs({});
  runChain();

  // A first launch is no failure and is not said as one.
  EXPECT_NE(log.find("First launch: copying the bundled data into " + DataManager::dataFolder() + "\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Unable to load"), std::string::npos) << log;
  EXPECT_TRUE(fs::is_regular_file(DataManager::dataFolder() + "/manifest.json"));
  ASSERT_TRUE(delegate->manifest());
  ASSERT_TRUE(delegate->mapView());
  EXPECT_NE(delegate->mapView()->stylesheet(), nullptr);
  EXPECT_FALSE(delegate->mapView()->providers().empty());
  EXPECT_TRUE(delegate->mapView()->updateEnabled());
  EXPECT_EQ(SettingsManager::sharedManager()->currentMigration(), 41u);
  EXPECT_TRUE(delegate->showFavPOI());
  EXPECT_TRUE(delegate->showPins());
  EXPECT_EQ(Count(delegate->alerts, "Sync.EnableSyncProposal"), 1);
  // The bundled data is of a version this release reads.
  EXPECT_EQ(Count(delegate->alerts, "Dataset.IncompatibleData"), 0);
  EXPECT_TRUE(SettingsManager::sharedManager()->syncProposed());
  EXPECT_EQ(delegate->hints, std::vector<std::string>{"Hint.MarkLocation"});
  EXPECT_EQ(delegate->fetches, 1);
  EXPECT_EQ(SettingsManager::sharedManager()->appOpenCount(), 1);
  // The pin link dropped its pin, the second link moved the map after it; location is off.
  EXPECT_EQ(delegate->shown, std::vector<std::string>{"Casino after launch with 1 sync proposal shown"});
  Vec2Cd expected{7.42, 43.73};
  LonLatToWorldInPlace(&expected);
  EXPECT_NEAR(delegate->mapView()->mapCenter().x, expected.x, 1000);
  EXPECT_NEAR(delegate->mapView()->mapCenter().y, expected.y, 1000);
  EXPECT_EQ(delegate->mapView()->zoomLevel(), 12u);
  EXPECT_FALSE(delegate->locationEnabled());
  // From now on a link is handled at once.
  EXPECT_TRUE(delegate->applicationOpenURLOptions(*application, "quenmap://x?gps", {}));
  EXPECT_TRUE(delegate->locationEnabled());
  // A one-shot geolocation goes to the fix, and without one leaves the map where it is.
  const Vec2Cd before = delegate->mapView()->mapCenter();
  EXPECT_TRUE(delegate->applicationOpenURLOptions(*application, "quenmap://x?geolocate", {}));
  EXPECT_EQ(delegate->mapView()->mapCenter().x, before.x);
  EXPECT_EQ(delegate->mapView()->mapCenter().y, before.y);
  Vec2Cd fix{7.4300, 43.7400};
  LonLatToWorldInPlace(&fix);
  delegate->mapView()->setCurrentLocation(fix);
  EXPECT_TRUE(delegate->applicationOpenURLOptions(*application, "quenmap://x?geolocate", {}));
  EXPECT_NEAR(delegate->mapView()->mapCenter().x, fix.x, 1000);
  EXPECT_NEAR(delegate->mapView()->mapCenter().y, fix.y, 1000);
  // No recovery archive on a first launch.
  EXPECT_FALSE(fs::exists(DataManager::userDocumentsFolder() + "/Recovery.udb"));

  ns::NotificationCenter::defaultCenter().post(ui::KeyboardDidShowNotification);
  EXPECT_TRUE(delegate->keyboardIsResponder());
  ns::NotificationCenter::defaultCenter().post(ui::KeyboardWillHideNotification);
  EXPECT_FALSE(delegate->keyboardIsResponder());

  // The process dies in the foreground before it ever went to the background.
  quit();
  log.clear();
  launch();
  runChain();
  EXPECT_EQ(log.find("Unable to load datasets"), std::string::npos) << log;
  EXPECT_EQ(log.find("First launch"), std::string::npos) << log;
  // The archive is compressed beside the launch, which does not wait for it.
  EXPECT_TRUE(testsupport::waitFor([&] {
    testsupport::runUntilIdle();
    return delegate->events.size() >= 2;
  }));
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"loading box", "loading box gone"}));
  EXPECT_TRUE(fs::is_regular_file(DataManager::userDocumentsFolder() + "/Recovery.udb"));
  EXPECT_EQ(Count(delegate->alerts, "Sync.EnableSyncProposal"), 0);
  EXPECT_EQ(SettingsManager::sharedManager()->appOpenCount(), 2);
}

TEST_F(VexilAppDelegateTest, TheRootIsTheMapScreenAtItsSavedPlaceAndAlertsReachTheWindow) {
  makeSandbox();
  Vec2Cd saved{7.4246, 43.7384};
  LonLatToWorldInPlace(&saved);
  SettingsManager::sharedManager()->setLastPosition(saved);
  SettingsManager::sharedManager()->setLastZoom(15);
  SettingsManager::sharedManager()->saveSettings(true);
  launch(/*recording=*/false);
  runChain();

  auto root = std::dynamic_pointer_cast<CoreMapViewController>(plain->window()->rootViewController());
  ASSERT_TRUE(root);
  EXPECT_EQ(plain->mapView(), root->mapView());
  EXPECT_EQ(sharedAppDelegate().mapView(), root->mapView());
  // The map screen asks the delegate whether to draw pins and favourite places: both on.
  EXPECT_TRUE(sharedAppDelegate().showPins());
  EXPECT_TRUE(sharedAppDelegate().showFavPOI());
  EXPECT_NEAR(root->mapView()->mapCenter().x, saved.x, 1000);
  EXPECT_NEAR(root->mapView()->mapCenter().y, saved.y, 1000);
  EXPECT_EQ(root->mapView()->zoomLevel(), 15u);
  EXPECT_NE(root->mapView()->stylesheet(), nullptr);

  // What the launch showed (the hint, the sync proposal) is in the window; each goes.
  std::vector<std::string> launchAlerts;
  // The next one waits for the one answered and goes up a moment later.
  const auto nextAlert = [] {
    testsupport::waitFor([] { return ui::testing::topmostAlert() != nullptr; }, 1.0);
    return ui::testing::topmostAlert();
  };
  while (std::shared_ptr<ui::AlertController> alert = nextAlert()) {
    EXPECT_EQ(alert->view()->window(), plain->window().get());
    launchAlerts.push_back(alert->message());
    ASSERT_TRUE(alert->pressActionAtIndex(0));
    testsupport::runUntilIdle();
    ASSERT_LT(launchAlerts.size(), 5u);
  }
  EXPECT_FALSE(launchAlerts.empty());

  // A message through AppServices lands in the window, on the map screen.
  sharedAppDelegate().presentLocalizedMessageWithTitle("Something to say", std::string("A title"));
  testsupport::runUntilIdle();
  std::shared_ptr<ui::AlertController> alert = ui::testing::topmostAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), "Something to say");
  EXPECT_EQ(alert->view()->window(), plain->window().get());
  EXPECT_EQ(root->presentedViewController(), alert);
  // The loading box too is a view of the window.
  sharedAppDelegate().presentLoadingIndicatorImmediate(true);
  ASSERT_TRUE(plain->presentation()->loadingBox());
  EXPECT_EQ(plain->presentation()->loadingBox()->window(), plain->window().get());
  sharedAppDelegate().dismissLoadingIndicator();
  EXPECT_FALSE(plain->presentation()->loadingBox());
}

TEST_F(VexilAppDelegateTest, SavedAreasAndTheUpdaterWorkOnTheLoadedData) {
  makeSandbox();
  launch(/*recording=*/false);
  runChain();
  DataUpdatesComponent* data = plain->dataUpdates();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->manifest(), plain->manifest());

  // A saved area finds its place in the bundled places database, with its address line.
  ASSERT_TRUE(data->hasPlacesDatabase());
  Vec2Cd monaco{7.4246, 43.7384};
  LonLatToWorldInPlace(&monaco);
  std::shared_ptr<WorldPDBPlace> world = PDBHelper::sharedHelper()->world();
  const PDBPlace* city = PDBHelper::PlaceOfPoint(world.get(), monaco.x, monaco.y);
  ASSERT_TRUE(city);
  llvm::SmallVector<uint32_t, 4> path;
  city->GetIdPath(&path);
  std::optional<MapAreaPlace> place = data->placeWithIdPath({path.begin(), path.end()});
  ASSERT_TRUE(place);
  EXPECT_EQ(place->kind, MapAreaPlace::kCity);
  EXPECT_NE(place->address.find(city->name), std::string::npos) << place->address;
  EXPECT_TRUE(
      place->bounds.Contains(Vec2Cd{static_cast<double>(city->position.x), static_cast<double>(city->position.y)}));
  EXPECT_FALSE(data->placeWithIdPath({path.front(), 0xFFFFFFFFu}));

  // The cache trim learns which tiles to spare instead of sparing everything: those of
  // the bundled area, saved as downloaded from the first launch.
  DatasetCleanupShell& cleanup = plain->cleanupShell();
  auto datasets = cleanup.mapDatasets();
  std::optional<std::vector<std::string>> spared = cleanup.protectedFragments(datasets);
  cleanup.releaseMapDatasets(datasets);
  ASSERT_TRUE(spared);
  EXPECT_FALSE(spared->empty());

  // The update check reaches the updater, which asks the configured data server for the
  // manifest and finds the installed one current.
  testsupport::DataServer servers;
  const std::string name = DataManager::manifestName() + "." + std::to_string(DataManager::kManifestSeries) + ".json";
  std::ifstream installed(DataManager::localManifest(), std::ios::binary);
  servers.serve(testsupport::DataServerRole::Main, "/" + name,
                {std::string(std::istreambuf_iterator<char>(installed), std::istreambuf_iterator<char>())});
  ns::UserDefaults::standardUserDefaults()->setObjectForKey(ns::Value(servers.base(testsupport::DataServerRole::Main)),
                                                            DataManager::kDataServerBaseKey);
  plain->checkUpdatesCheckNetworkShowsConfirm(true, false, false);
  EXPECT_EQ(data->updates().updateStatus(), DatasetUpdates::kChecking);
  ASSERT_TRUE(testsupport::waitFor([&] { return data->updates().updateStatus() == DatasetUpdates::kIdle; }));
  testsupport::runUntilIdle();
  EXPECT_EQ(servers.countRequests("/data/" + name), 1u);
  // Behind what the launch showed, which goes first.
  const std::string current = LocalizedString("DataManager.UpdateCurrent");
  EXPECT_TRUE(testsupport::waitFor([&] {
    std::shared_ptr<ui::AlertController> alert = ui::testing::topmostAlert();
    if (alert && alert->message() != current) alert->pressActionAtIndex(0);
    return alert && alert->message() == current;
  }));
}

// The root is the main map screen, which takes the keys, and the objects the delegate is
// asked to show go onto its stack and into its info panel.
TEST_F(VexilAppDelegateTest, TheMapScreenTakesTheKeysAndShowsTheObjectsTheDelegateIsAskedFor) {
  makeSandbox();
  launch(/*recording=*/false);
  runChain();
  dismissLaunchAlerts();
  auto root = std::dynamic_pointer_cast<MapViewController>(plain->window()->rootViewController());
  ASSERT_TRUE(root);
  EXPECT_EQ(plain->mapViewController(), root);
  EXPECT_EQ(plain->window()->firstResponder(), root.get());
  auto panel = std::make_shared<mapscreentest::InfoPanelDouble>();
  root->setInfoPanel(panel);

  RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {2181038080u, 1522532352u}, "pin"));
  sharedAppDelegate().showObjectAndFinalize(pin.get());
  testsupport::runUntilIdle();
  EXPECT_EQ(root->activeObject(), pin.get());
  EXPECT_EQ(sharedAppDelegate().activeObject(), pin.get());
  EXPECT_EQ(panel->object(), pin.get());

  sharedAppDelegate().hideObject();
  testsupport::runUntilIdle();
  EXPECT_EQ(root->activeObject(), nullptr);
  EXPECT_EQ(panel->object(), nullptr);
}

// The launched map screen carries the object info panel: shown objects appear in it, a
// tap on its close button takes the object away, and the delegate answers the panel's
// questions from the objects on the map.
TEST_F(VexilAppDelegateTest, TheInfoPanelShowsWhatTheDelegateShowsAndItsCloseButtonGoesBackToTheObjectBelow) {
  makeSandbox();
  launch(/*recording=*/false);
  runChain();
  dismissLaunchAlerts();
  auto root = plain->mapViewController();
  ASSERT_TRUE(root);
  auto* panel = dynamic_cast<InfoViewPanel*>(root->infoPanel());
  ASSERT_TRUE(panel);
  InfoView& info = panel->infoView();
  EXPECT_FALSE(info.visible());
  EXPECT_FALSE(sharedAppDelegate().infoPanelCanReshowObject());
  // No sidebar on this device: the map counts as uncovered.
  EXPECT_EQ(sharedAppDelegate().sidebarPercentRetracted(), 1);

  // A group stays below a pin on the stack of active objects.
  RefPtr<UserGroup> first(new UserGroup());
  first->setName("first group");
  RefPtr<UserPin> second(CreateUserPin(UserPin::kNewPin, {2181039080u, 1522533352u}, "second pin"));
  EXPECT_TRUE(sharedAppDelegate().isPointObject(second.get()));
  EXPECT_FALSE(sharedAppDelegate().isPointObject(first.get()));
  sharedAppDelegate().showObjectCompletion(first.get(), nullptr);
  testsupport::runUntilIdle();
  EXPECT_EQ(info.object().get(), first.get());
  EXPECT_TRUE(info.visible());
  EXPECT_EQ(info.nameLabel()->text(), "first group");
  EXPECT_FALSE(sharedAppDelegate().infoPanelCanReshowObject());

  sharedAppDelegate().showObjectCompletion(second.get(), nullptr);
  testsupport::runUntilIdle();
  ui::testing::settle();
  EXPECT_EQ(info.object().get(), second.get());
  EXPECT_TRUE(sharedAppDelegate().infoPanelCanReshowObject());

  // Nothing unsaved is on the map: the warning lets the caller go on at once.
  bool goOn = false;
  sharedAppDelegate().presentUnsavedMessageWithCompletion([&](bool answer) { goOn = answer; });
  EXPECT_TRUE(goOn);

  // The panel's close button (a touch-down control).
  info.closeButton()->sendActionsForControlEvents(ui::ControlEventTouchDown);
  testsupport::runUntilIdle();
  ui::testing::settle();
  EXPECT_EQ(sharedAppDelegate().activeObject(), first.get());
  EXPECT_EQ(info.object().get(), first.get());
  EXPECT_FALSE(sharedAppDelegate().infoPanelCanReshowObject());
}

// On a phone the map screen's menu button opens the real menu on its stack, and the
// presenters of its rows push the shell's own screens onto that stack.
TEST_F(VexilAppDelegateTest, ThePhoneMenuButtonOpensTheMenuAndItsPresentersPushTheShellScreens) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  const auto settle = settleAll;
  dismissLaunchAlerts();
  auto root = plain->mapViewController();
  ASSERT_TRUE(root);
  EXPECT_FALSE(plain->mapHosting()->sidebar());
  ASSERT_TRUE(plain->mapHosting()->mapScreen());
  auto tap = [&](ui::View& view) {
    const ui::Rect b = view.bounds();
    testsupport::TouchDriver(plain->window()).tap(view.convertPointToView({b.midX(), b.midY()}, nullptr));
    settle();
  };
  tap(*root->menuButton());
  const auto& stack = plain->mapHosting()->menuNavViewController();
  ASSERT_TRUE(stack);
  ASSERT_EQ(root->presentedViewController(), stack);
  auto menu = std::dynamic_pointer_cast<MenuViewController>(stack->topViewController());
  ASSERT_TRUE(menu);

  // The menu's rows call these presenters (the menu's own tests tap them).
  struct Case {
    void (AppServices::*present)();
    std::string screen;
  };
  const std::vector<Case> cases = {
      {&AppServices::presentSettingsViewController, "SettingsViewController"},
      {&AppServices::presentLanguagesViewController, "LanguageSettingsViewController"},
      {&AppServices::presentActivityViewController, "ActivityViewController"},
      {&AppServices::presentHelpManualViewController, "HelpViewController"},
      {&AppServices::presentAboutViewController, "AboutViewController"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    (sharedAppDelegate().*c.present)();
    settle();
    ASSERT_EQ(stack->viewControllers().size(), 2u);
    EXPECT_EQ(stack->topViewController()->className(), c.screen);
    stack->popToRootViewController(false);
    settle();
  }
}

// A tablet holds the menu in a sidebar embedded in the map screen, and the hosting
// component hears the sidebar.
TEST_F(VexilAppDelegateTest, ATabletEmbedsTheMenuInTheSidebar) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Tablet);
  dismissLaunchAlerts();
  HostedSidebar* sidebar = plain->mapHosting()->sidebar();
  ASSERT_TRUE(sidebar);
  EXPECT_TRUE(sidebar->embedded());
  EXPECT_FALSE(plain->mapHosting()->menuNavViewController());
  EXPECT_TRUE(std::dynamic_pointer_cast<MenuViewController>(sidebar->navigation().viewControllers().front()));
  // Shown at the end of the launch: nothing of the map is given back to the retraction.
  EXPECT_FALSE(sidebar->retracted());
  EXPECT_EQ(sharedAppDelegate().sidebarPercentRetracted(), 0);

  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
  EXPECT_TRUE(sidebar->retracted());
  EXPECT_EQ(sharedAppDelegate().sidebarPercentRetracted(), 1);
}

// Switching location on while the device refuses it ends a share-location request that
// waits for a fix, with its message.
TEST_F(VexilAppDelegateTest, ARefusedLocationEndsTheWaitForAFixToShare) {
  makeSandbox();
  launch(/*recording=*/false);
  runChain();
  dismissLaunchAlerts();
  const loc::AuthorizationStatus savedStatus = loc::LocationManager::authorizationStatus();
  loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusNotDetermined);
  sharedAppDelegate().presentShareCurrentLocationViewController();
  testsupport::runUntilIdle();
  ASSERT_TRUE(PresentersComponent::shareLocationWaiting());

  loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusDenied);
  OVLocationManager::sharedManager()->setLocationEnabled(true);
  testsupport::runUntilIdle();
  ui::testing::settle();
  EXPECT_FALSE(PresentersComponent::shareLocationWaiting());
  // The map screen says why it has no location too; the share says why it ends.
  const std::string refused = LocalizedString("ShareLocation.Refused");
  EXPECT_TRUE(testsupport::waitFor([&] {
    std::shared_ptr<ui::AlertController> alert = ui::testing::topmostAlert();
    if (alert && alert->message() != refused) alert->pressActionAtIndex(0);
    return alert && alert->message() == refused;
  }));
  if (std::shared_ptr<ui::AlertController> alert = ui::testing::topmostAlert()) alert->pressActionAtIndex(0);
  testsupport::runUntilIdle();
  OVLocationManager::resetSharedManager();
  loc::LocationManager::setAuthorizationStatus(savedStatus);
}

// The launched map screen hears the location service's fixes: the refusal listener stands
// in front of it rather than in its place.
TEST_F(VexilAppDelegateTest, TheLaunchedMapScreenHearsTheFixes) {
  makeSandbox();
  launch(/*recording=*/false);
  runChain();
  dismissLaunchAlerts();
  OVLocationManager::sharedManager()->setLocationEnabled(true);
  testsupport::runUntilIdle();
  Vec2Cd fixAt{7.4190, 43.7350};
  auto fix = std::make_shared<loc::Location>(loc::Coordinate{fixAt.y, fixAt.x}, 0, 10, -1, -1, -1, ns::wallClockNow());
  OVLocationManager::sharedManager()->platformManager()->deliverLocations({fix});
  testsupport::runUntilIdle();
  ASSERT_TRUE(LonLatToWorldInPlace(&fixAt));
  const Vec2Cd shown = plain->mapView()->currentLocation();
  EXPECT_NEAR(shown.x, fixAt.x, 1000);
  EXPECT_NEAR(shown.y, fixAt.y, 1000);
  OVLocationManager::resetSharedManager();
}

// A link switches the real location service: off unless it carries "gps".
TEST_F(VexilAppDelegateTest, ALinkSwitchesTheLocationServiceItself) {
  makeSandbox();
  launch(/*recording=*/false);
  runChain();
  dismissLaunchAlerts();
  std::shared_ptr<OVLocationManager> location = OVLocationManager::sharedManager();
  for (const auto& [url, on] : std::vector<std::pair<std::string, bool>>{{"quenmap://l/43.73/7.42/14", false},
                                                                         {"quenmap://l/43.73/7.42/14?gps", true}}) {
    SCOPED_TRACE(url);
    location->setLocationEnabled(true);
    testsupport::runUntilIdle();
    EXPECT_TRUE(plain->applicationOpenURLOptions(*application, url, {}));
    testsupport::runUntilIdle();
    EXPECT_EQ(location->locationEnabled(), on);
    EXPECT_EQ(plain->locationEnabled(), on);
  }
  OVLocationManager::resetSharedManager();
}

// After a drag a standalone pin offers the hint on pins; a track's marker does not.
TEST_F(VexilAppDelegateTest, ADraggedStandalonePinOffersTheHintAndATrackMarkerDoesNot) {
  makeSandbox();
  launch();
  runChain();
  struct Case {
    int32_t pinType;
    int hints;
  };
  for (const Case& c : {Case{UserPin::kNewPin, 1}, Case{UserPin::kTrackMarker, 0}}) {
    SCOPED_TRACE(c.pinType);
    delegate->hints.clear();
    RefPtr<UserPin> pin(CreateUserPin(c.pinType, {2181038080u, 1522532352u}, "dragged"));
    sharedAppDelegate().pinLocationChanged(pin.get());
    testsupport::runUntilIdle();
    EXPECT_EQ(Count(delegate->hints, "Hint.PinCreate"), c.hints);
  }
  // Not a pin: nothing to follow up.
  RefPtr<UserGroup> group(new UserGroup());
  delegate->hints.clear();
  sharedAppDelegate().pinLocationChanged(group.get());
  EXPECT_TRUE(delegate->hints.empty());
}

TEST_F(VexilAppDelegateTest, AnUnloadableDataFolderIsKeptAsideAndTheBundledOneTakesItsPlace) {
  makeSandbox();
  DataManager::initializeDataManager();
  const fs::path data = DataManager::dataFolder();
  WriteFile((data / "manifest.json").string(), "not a manifest");
  WriteFile((data / "downloaded/1/en/downloaded.mcts").string(), "a map the user fetched");
  WriteFile((data / "syncTracking2").string(), "the device's sync state");
  DataManager::resetForTesting();

  launch();
  runChain();
  const fs::path aside = data.string() + ".unloadable-1";
  EXPECT_EQ(testsupport::ReadFile((aside / "downloaded/1/en/downloaded.mcts").string()), "a map the user fetched");
  EXPECT_NE(log.find("Unable to load datasets, invoking setup actions!\n"), std::string::npos) << log;
  EXPECT_NE(log.find("The data folder that did not load is kept as " + aside.string() + "\n"), std::string::npos)
      << log;
  // The device's own state is no data: it stays with the device.
  ASSERT_TRUE(fs::is_regular_file(data / "syncTracking2"));
  EXPECT_EQ(testsupport::ReadFile((data / "syncTracking2").string()),
            testsupport::ReadFile((aside / "syncTracking2").string()));
  EXPECT_FALSE(fs::exists(data / "downloaded"));
  ASSERT_TRUE(delegate->manifest());
  EXPECT_NE(delegate->mapView()->stylesheet(), nullptr);
  EXPECT_TRUE(delegate->errors.empty());
  EXPECT_EQ(log.find("Unable to load the default datasets"), std::string::npos) << log;
}

TEST_F(VexilAppDelegateTest, BundledDataThatCannotBeCopiedOrLoadedIsSaidPlainly) {
  struct Case {
    const char* name;
    const char* bundledManifest;  // null: the bundle has no data folder
    const char* logged;
    bool shown;
  };
  const Case cases[] = {
      {"no bundled data", nullptr, "Unable to copy the bundled data: there is no folder ", true},
      {"bundled data that does not load", "{}", "Unable to load the default datasets of ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir bundle;
    if (c.bundledManifest) WriteFile(bundle.file("sample-data/data/manifest.json"), c.bundledManifest);
    makeSandbox(bundle.path().string());
    launch();
    runChain();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(delegate->errors.size(), c.shown ? 1u : 0u);
    // The rest of the launch goes on: the application can still fetch data.
    EXPECT_TRUE(delegate->appInitFinished());
    // The device's own files written before the chain (the sync tracking) stay in the
    // data folder, and what is written later finds its folder.
    EXPECT_TRUE(fs::is_regular_file(DataManager::dataFolder() + "/syncTracking3"));
    SyncManager::sharedManager()->reset();
    EXPECT_EQ(log.find("failed write"), std::string::npos) << log;
    makeSandbox();
    log.clear();
  }
}

// Leaving the application stops both reachability monitors and takes the phone's menu
// back to its top; coming back starts them again and hides a downloads panel that no
// download feeds any more; quitting while a track records stops the recording, and the
// track is stored to its last fix.
TEST_F(VexilAppDelegateTest, LeavingComingBackAndQuittingTakeTheirSteps) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  dismissLaunchAlerts();
  VexilAppDelegate& shell = *current();
  const NetworkComponent& network = *shell.network();
  EXPECT_TRUE(network.wifiReachability()->isRunning());
  EXPECT_TRUE(network.inetReachability()->isRunning());
  std::shared_ptr<ui::NavigationController> menu = shell.mapHosting()->menuNavViewController();
  ASSERT_TRUE(menu);
  menu->pushViewController(ui::ViewController::create(), false);
  ASSERT_EQ(menu->viewControllers().size(), 2u);
  shell.mapViewController()->updateDownloadsViewWithProgressForItem(0.5, "Monaco");
  ASSERT_TRUE(shell.mapViewController()->downloadsView()->visible());

  application->enterBackground();
  EXPECT_FALSE(network.wifiReachability()->isRunning());
  EXPECT_FALSE(network.inetReachability()->isRunning());
  EXPECT_EQ(menu->viewControllers().size(), 1u);
  application->enterForeground();
  settleAll();
  EXPECT_TRUE(network.wifiReachability()->isRunning());
  EXPECT_TRUE(network.inetReachability()->isRunning());
  EXPECT_FALSE(shell.mapViewController()->downloadsView()->visible());

  RefPtr<UserObject> track(shell.startTrack());
  shell.showObjectCompletion(track.get(), nullptr);
  settleAll();
  answerAlerts();
  ASSERT_EQ(shell.mapViewController()->activeTrack(), track.get());
  shell.mapViewController()->setRecordingActive(true);
  settleAll();
  answerAlerts();
  ASSERT_TRUE(shell.recordingActive());
  // Five fixes 50 m and 10 s apart; the recorder holds the newest back until the end.
  const double start = ns::wallClockNow();
  auto fixes = std::make_shared<std::vector<loc::LocationPtr>>();
  for (int i = 0; i < 5; ++i) {
    fixes->push_back(std::make_shared<const loc::Location>(loc::Coordinate{43.73 + i * 50 / 111200.0, 7.42}, 10, 5, 3,
                                                           0, 1.4, start + 10 * i));
  }
  ns::NotificationCenter::defaultCenter().post(kOVLocationUpdates,
                                               std::shared_ptr<const std::vector<loc::LocationPtr>>(fixes));
  const std::string folder = DataManager::udbFolder();
  application->terminate();
  EXPECT_FALSE(shell.recordingActive());
  quit();

  UDBHelper stored(folder, nullptr);
  auto* kept = static_cast<UserTrack*>(stored.findEquivalentObject(track.get()));
  ASSERT_NE(kept, nullptr);
  ASSERT_TRUE(stored.loadObject(kept));
  size_t samples = 0;
  for (const RefPtr<UserPathSegment>& segment : kept->segments())
    samples += static_cast<UserTrackSegment*>(segment.get())->samples.size();
  EXPECT_EQ(samples, 5u);
  stored.unloadObject(kept);
}

TEST_F(VexilAppDelegateTest, APastedCoordinateIsOfferedOnceShownAsItIsAndRememberedByFingerprint) {
  makeSandbox();
  const std::string pasted = "43.7384, 7.4246";
  ui::Pasteboard::generalPasteboard()->setString(pasted);
  launch();
  runChain();
  const std::string stored = SettingsManager::sharedManager()->lastPasteboardText();
  EXPECT_EQ(stored, PasteboardFingerprint(pasted));
  EXPECT_EQ(stored.find(pasted), std::string::npos);
  auto alert = std::dynamic_pointer_cast<ui::AlertController>(
      delegate->window()->rootViewController()->presentedViewController());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), pasted);
  EXPECT_TRUE(alert->pressActionAtIndex(1));
  testsupport::runUntilIdle();
  EXPECT_EQ(delegate->selected, std::vector<int>{UK_PIN});

  // The same text after a return to the foreground is not offered again; a text that no
  // notation reads is remembered all the same.
  for (const std::string& text : {pasted, std::string("hunter2")}) {
    ui::Pasteboard::generalPasteboard()->setString(text);
    application->enterBackground();
    application->enterForeground();
    testsupport::runUntilIdle();
    EXPECT_EQ(SettingsManager::sharedManager()->lastPasteboardText(), PasteboardFingerprint(text));
  }
  EXPECT_EQ(delegate->window()->rootViewController()->presentedViewController(), nullptr);

  // An offer that comes while another alert is up waits for it, as every message does.
  auto first = ui::AlertController::create("First", "", ui::AlertControllerStyle::Alert);
  first->addAction(ui::AlertAction::create("OK", ui::AlertActionStyle::Default, nullptr));
  delegate->presentModalViewControllerAnimatedCompletion(first, false, nullptr);
  ui::Pasteboard::generalPasteboard()->setString("48.85837, 2.29448");
  application->enterBackground();
  application->enterForeground();
  testsupport::runUntilIdle();
  EXPECT_EQ(delegate->window()->rootViewController()->presentedViewController(), first);
  EXPECT_FALSE(first->presentedViewController());
  ASSERT_TRUE(first->pressActionAtIndex(0));
  ASSERT_TRUE(testsupport::waitFor([&] { return ui::testing::topmostAlert() != nullptr; }, 10));
  EXPECT_EQ(ui::testing::topmostAlert()->message(), "48.85837, 2.29448");
  ASSERT_TRUE(ui::testing::topmostAlert()->pressActionAtIndex(0));
  testsupport::runUntilIdle();

  // Each return to the foreground counted an opening and started the fetches.
  EXPECT_EQ(SettingsManager::sharedManager()->appOpenCount(), 4);
  EXPECT_EQ(delegate->fetches, 4);
  // A memory warning flushes the loaded datasets' caches and goes on.
  application->receiveMemoryWarning();
  testsupport::runUntilIdle();
  EXPECT_NE(delegate->mapView()->stylesheet(), nullptr);
}

// The presenters reached through AppServices on a phone: shown on the menu's stack over
// the map screen, the legend read from the bundled sample data, a contact row's link asked
// about before the application leaves, and the contact table popped when the menu closes.
class StandInMenu : public HostedMenu {
 public:
  std::shared_ptr<ui::ViewController> viewController() override { return screen; }
  bool retracted() const override { return false; }
  void setRetracted(bool) override {}
  void scrollToTopAnimated(bool) override {}
  void activateOmniSearch() override {}
  void cancelOmniSearch() override {}
  bool searchControllerActive() const override { return false; }

  std::shared_ptr<ui::ViewController> screen = ui::ViewController::create();
};

TEST_F(VexilAppDelegateTest, PresentersShowOnThePhoneMenuStack) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  const auto settle = settleAll;
  dismissLaunchAlerts();
  auto menu = std::make_shared<StandInMenu>();
  plain->mapHosting()->setMenu(menu);
  const auto& stack = plain->mapHosting()->menuNavViewController();
  ASSERT_TRUE(stack);
  sharedAppDelegate().toggleMenu();
  settle();
  ASSERT_EQ(plain->window()->rootViewController()->presentedViewController(), stack);
  auto topTable = [&] { return std::dynamic_pointer_cast<ActionTableViewController>(stack->topViewController()); };

  // The active activity's legend, from the sample data the launch installed.
  sharedAppDelegate().presentMapLegendViewController();
  settle();
  auto legend = topTable();
  ASSERT_TRUE(legend);
  EXPECT_EQ(legend->title(), LocalizedString("Settings.MapLegend.Title"));
  EXPECT_EQ(legend->sections().size(), 3u);
  ASSERT_FALSE(legend->sections()[0]->items().empty());
  EXPECT_TRUE(legend->sections()[0]->items()[0]->icon());

  // A contact row asks before the application leaves; declined, nothing is opened.
  sharedAppDelegate().presentContactViewController();
  settle();
  auto contact = topTable();
  ASSERT_TRUE(contact);
  ASSERT_NE(contact, legend);
  const ui::Rect row = contact->tableView()->rectForRowAtIndexPath({0, 2});
  testsupport::TouchDriver(plain->window())
      .tap(contact->tableView()->convertPointToView({row.midX(), row.midY()}, nullptr));
  settle();
  auto question = ui::testing::topmostAlert();
  ASSERT_TRUE(question);
  EXPECT_TRUE(application->openedURLs().empty());
  ASSERT_EQ(question->actions().back()->style(), ui::AlertActionStyle::Cancel);
  question->pressActionAtIndex(question->actions().size() - 1);
  settle();
  EXPECT_TRUE(application->openedURLs().empty());

  // Closing the menu pops the contact table; the legend below it stays.
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settle();
  EXPECT_NE(plain->window()->rootViewController()->presentedViewController(), stack);
  EXPECT_EQ(stack->topViewController(), legend);
}

// The map screen switches location back on after a background period when it followed
// it; a link opened meanwhile decides about location instead.
TEST_F(VexilAppDelegateTest, ALinkOpenedInTheBackgroundKeepsLocationFromComingBack) {
  makeSandbox();
  launch(/*recording=*/false);
  runChain();
  dismissLaunchAlerts();
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  for (const bool link : {false, true}) {
    std::shared_ptr<OVLocationManager> location = OVLocationManager::sharedManager();
    location->setLocationEnabled(true);
    plain->mapViewController()->setCenterLocked(true);
    center.post(ui::ApplicationDidEnterBackgroundNotification);
    testsupport::runUntilIdle();
    ASSERT_FALSE(location->locationEnabled());
    if (link) {
      ASSERT_TRUE(plain->applicationOpenURLOptions(*application, "quenmap://l/43.73/7.42/12/", {}));
    }
    center.post(ui::ApplicationWillEnterForegroundNotification);
    testsupport::runUntilIdle();
    EXPECT_EQ(location->locationEnabled(), !link) << (link ? "a link in between" : "no link");
  }
}

// The settings of a fresh sandbox, without a launch.
class DelegateSettingsTest : public testing::Test {
 protected:
  DelegateSettingsTest() {
    SettingsManager::sharedManager()->registerDefaultSettings();
    ui::Application::setSharedApplication(application);
    application->setDelegate(delegate);
  }
  ~DelegateSettingsTest() override {
    ui::Application::setSharedApplication(nullptr);
    SettingsManager::resetSharedManager();
  }

  TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  std::shared_ptr<ui::Application> application = std::make_shared<ui::Application>();
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(DelegateSettingsTest, TheReviewIsAskedForAtTheTwentiethFiftiethAndEveryHundredthOpening) {
  const struct {
    int64_t opening;
    bool asked;
  } cases[] = {{1, false},  {19, false},  {20, true},  {21, false},  {50, true}, {99, false},
               {100, true}, {150, false}, {200, true}, {250, false}, {300, true}};
  for (const auto& c : cases) {
    SettingsManager::sharedManager()->setAppOpenCount(c.opening - 1);
    const int64_t before = delegate->reviewRequests();
    delegate->checkAndAskForReview();
    EXPECT_EQ(SettingsManager::sharedManager()->appOpenCount(), c.opening);
    EXPECT_EQ(delegate->reviewRequests() - before, c.asked ? 1 : 0) << "opening " << c.opening;
  }
}

TEST_F(DelegateSettingsTest, IdleHoldsKeepTheTimerOffUntilTheLastRelease) {
  // '+' takes a hold, '-' releases one; the timer state after each step.
  const struct {
    const char* steps;
    const char* disabled;  // 'd' disabled, 'e' enabled
  } cases[] = {
      {"+", "d"},
      {"+-", "de"},
      {"++-", "ddd"},
      {"++--", "ddde"},
      // An unbalanced release leaves the count below zero: the next hold does not switch
      // the timer off until the count is above zero again.
      {"-+", "ee"},
      {"-++", "eed"},
  };
  for (const auto& c : cases) {
    auto holder = std::make_shared<RecordingDelegate>();
    application->setIdleTimerDisabled(false);
    std::string states;
    for (const char* step = c.steps; *step; ++step) {
      if (*step == '+')
        holder->setPreventIdle();
      else
        holder->setAllowIdle();
      states += application->isIdleTimerDisabled() ? 'd' : 'e';
    }
    EXPECT_EQ(states, c.disabled) << c.steps;
  }
}

TEST_F(DelegateSettingsTest, TheLifeCycleKeepsAppExitedNormally) {
  const struct {
    const char* event;
    bool exitedNormally;
  } steps[] = {{"foreground", false}, {"background", true}, {"foreground", false}, {"terminate", true}};
  for (const auto& step : steps) {
    const std::string event = step.event;
    if (event == "foreground") delegate->applicationWillEnterForeground(*application);
    if (event == "background") delegate->applicationDidEnterBackground(*application);
    if (event == "terminate") delegate->applicationWillTerminate(*application);
    EXPECT_EQ(SettingsManager::sharedManager()->appExitedNormally(), step.exitedNormally) << event;
    // On disk, for a launch after a crash to read.
    ns::UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(ns::UserDefaults::standardUserDefaults()->boolForKey("AppExitedNormally"), step.exitedNormally) << event;
  }
  application->setApplicationIconBadgeNumber(4);
  delegate->applicationDidBecomeActive(*application);
  EXPECT_EQ(application->applicationIconBadgeNumber(), 0);
  delegate->setOfflineUserFlagged(true);
  delegate->applicationWillEnterForeground(*application);
  EXPECT_FALSE(delegate->offlineUserFlagged());
}

TEST(VexilAppDelegateStyleTest, TextSizeScalesTextsButNotShields) {
  const struct {
    float factor;
    int32_t text, shield;
  } cases[] = {{1.0f, 13, 13}, {1.5f, 20, 13}, {0.5f, 7, 13}, {2.0f, 26, 13}};
  for (const auto& c : cases) {
    text_symbolizer_t text{};
    text.type = kSymbolizerText;
    text.font.size = 13;
    shield_symbolizer_t shield{};
    shield.type = kSymbolizerShield;
    shield.font.size = 13;
    stylesheet_t sheet{};
    sheet.symbolizers = {&text, &shield};
    VexilAppDelegate::scaleTextSymbolizers(&sheet, c.factor);
    EXPECT_EQ(text.font.size, c.text) << c.factor;
    EXPECT_EQ(shield.font.size, c.shield) << c.factor;
  }
}

}  // namespace
