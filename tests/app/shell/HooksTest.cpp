// The wiring of the launched application: every process-wide hook a library below the
// shell asks through is installed by the launch, in the delegate's one function. A hook
// nobody installs fails silently where a user looks (an empty icon, a screen that does
// not open), so each is named here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/UDB/Migrator.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserObject.h"
#include "app/base/DAVived.h"
#include "app/base/ExternalURL.h"
#include "app/datasets/ContentDatasets.h"
#include "app/datasets/Dataset.h"
#include "app/objects/ObjectImage.h"
#include "app/objects/ObjectInfo.h"
#include "app/objects/PlaceInfo.h"
#include "app/objects/screens/DetailViewController.h"
#include "app/objects/screens/ListingDetailViewController.h"
#include "app/objects/screens/PinDetailViewController.h"
#include "app/objects/screens/RouteDetailViewController.h"
#include "app/objects/screens/TrackDetailViewController.h"
#include "app/routing/RouteHelper.h"
#include "app/search/PDBHelper.h"
#include "app/shell/VexilAppDelegate+ObjectImages.h"
#include "app/toolkit/LocalizedMessages.h"
#include "app/toolkit/OVActivityTableViewCell.h"
#include "platform/launcher/FrameCompletion.h"
#include "platform/photos/PhotoLibrary.h"
#include "tests/app/shell/LaunchedDelegate.h"

namespace {

using HooksTest = VexilAppDelegateTest;

// The test launches the delegate in a sandbox, then asks the libraries below the shell whether
// their hooks are set and gathers the answers in one list of names and flags. Some libraries
// answer through a query, others expose a table of callables whose members are tested one by one.
// Detail screens and dataset factories are looked up by kind and added to the same list. Only then
// is the list checked, and a last step runs one hook for real by formatting a distance with a
// changed setting.
TEST_F(HooksTest, TheLaunchedDelegateInstallsEveryHook) {
  // The sandbox has to exist before the delegate starts, and the hooks are read only after all
  // three calls, so it does not matter which of them installs a given hook.
  makeSandbox();
  launch();
  runChain();

  // Having one of these service tables says nothing about its contents: a member nobody assigned
  // is an empty callable, which converts to false. That is why the list below names the members
  // and not the tables.
  const Migrator::Services& migrations = Migrator::services();
  const UDBHelper::Services& udb = UDBHelper::services();
  const ActivityRowServices& activityRow = InstalledActivityRowServices();
  const ListingDetailViewController::TransitSources& transit = ListingDetailViewController::transitSources();
  const TrackDetailViewController::WaypointPickers& pickers = TrackDetailViewController::waypointPickers();
  // The name is a bare pointer, which is enough because the rows use string literals that live as
  // long as the program. The flag is a snapshot taken when the row is built, so something
  // installed later would not change it.
  struct Hook {
    const char* name;
    bool installed;
  };
  // A hook is covered only once it has a row here, so a new one needs its own. The bool(...) is
  // spelled out because a callable converts to bool only explicitly, which braces do not do by
  // themselves. The ObjectImages rows test the pointer first: if the launch made no such object,
  // the && stops there and the row reports a missing hook instead of crashing the test.
  std::vector<Hook> hooks = {
      {"StringsDataset installed handler", StringsDataset::hasInstalledHandler()},
      {"ContourDataset feet source", ContourDataset::hasUsesFeetSource()},
      {"PDBHelper places dataset source", PDBHelper::sharedHelper()->hasPlacesDatasetSource()},
      {"Migrator presentLoadingIndicator", bool(migrations.presentLoadingIndicator)},
      {"Migrator dismissLoadingIndicator", bool(migrations.dismissLoadingIndicator)},
      {"Migrator recalculateMapsDataSize", bool(migrations.recalculateMapsDataSize)},
      {"Migrator invalidateSavedMapData", bool(migrations.invalidateSavedMapData)},
      {"Migrator packageDisabled", bool(migrations.packageDisabled)},
      {"Migrator exportArchive", bool(migrations.exportArchive)},
      {"Migrator greatCircleBounds", bool(migrations.greatCircleBounds)},
      {"Migrator bundleVersion", bool(migrations.bundleVersion)},
      {"UDBHelper updateAssociatedPDB", bool(udb.updateAssociatedPDB)},
      {"UDBHelper resetRouteColors", bool(udb.resetRouteColors)},
      {"UDBHelper fetchRouteDataForSegment", bool(udb.fetchRouteDataForSegment)},
      {"UDBHelper describeObject", bool(udb.describeObject)},
      {"UDBHelper buildAssociatedPDBInfoForObjectsInGroup", bool(udb.buildAssociatedPDBInfoForObjectsInGroup)},
      {"UDBHelper reverseGeocodeObject", bool(udb.reverseGeocodeObject)},
      {"RouteHelper database", RouteHelper::database() != nullptr},
      {"RouteHelper app delegate", RouteHelper::appDelegate() != nullptr},
      {"localized message presenter", LocalizedMessagePresenterInstalled()},
      {"external URL launcher", ExternalURLLauncherInstalled()},
      {"activity row availableActivities", bool(activityRow.availableActivities)},
      {"activity row activityHasOptions", bool(activityRow.activityHasOptions)},
      {"activity row loadDatasets", bool(activityRow.loadDatasets)},
      {"activity row presentActivityViewController", bool(activityRow.presentActivityViewController)},
      {"object image source", ObjectImageSourceInstalled()},
      {"current world location source", CurrentWorldLocationSourceInstalled()},
      {"place cache status label", PlaceCacheStatusLabelInstalled()},
      {"ObjectImages imageForPin", current()->objectImages() && bool(current()->objectImages()->hooks().imageForPin)},
      {"ObjectImages groupProgress", current()->objectImages() && bool(current()->objectImages()->hooks().groupProgress)},
      {"ObjectImages articleTileAt", current()->objectImages() && bool(current()->objectImages()->hooks().articleTileAt)},
      {"detail group chooser", DetailViewController::hasGroupChooserFactory()},
      {"pin icon image maker", PinDetailViewController::hasIconImageMaker()},
      {"listing transit display records", bool(transit.displayRecords)},
      {"listing transit tile data", bool(transit.tileData)},
      {"route destination search", RouteDetailViewController::hasDestinationSearchMaker()},
      {"track waypoint search", bool(pickers.search)},
      {"track waypoint contacts", bool(pickers.contacts)},
      {"track waypoint address form", bool(pickers.addressForm)},
      {"track waypoint favourites", bool(pickers.favorites)},
      {"photo library", photos::assetSource() != nullptr},
      {"frame complete check", ui::hasFrameCompleteCheck()},
  };
  // Screen makers are registered per object kind, so one missing kind would not show in the
  // others. Segments are listed apart from their route and track because each has its own kind
  // number and needs its own maker.
  for (const auto& [kind, name] : std::vector<std::pair<int32_t, const char*>>{{UK_PIN, "pin"},
                                                                               {UK_LISTING, "listing"},
                                                                               {UK_ROUTE, "route"},
                                                                               {UK_ROUTE_SEG, "route segment"},
                                                                               {UK_TRACK, "track"},
                                                                               {UK_TRACK_SEG, "track segment"},
                                                                               {UK_GROUP, "group"}}) {
    hooks.push_back({name, DetailViewController::hasScreenMakerForKind(kind)});
  }
  // Factories are also looked up per class, so each class is asked for separately. A class missing
  // from this list would go unchecked.
  for (DatasetClass kind : {DatasetClass::Places, DatasetClass::Guides, DatasetClass::Style, DatasetClass::Strings,
                            DatasetClass::Metadata, DatasetClass::Options, DatasetClass::Categories,
                            DatasetClass::Contour, DatasetClass::Contents}) {
    hooks.push_back({"dataset kind", Dataset::hasFactory(kind)});
  }
  // EXPECT lets the loop go on after a failure, so a single run names every missing hook: with two
  // missing, both names are printed and the remaining rows are still checked.
  for (const Hook& hook : hooks) EXPECT_TRUE(hook.installed) << hook.name;

  // The foundation's setting readers: a distance in the user's unit.
  SettingsManager::sharedManager()->setDistanceUnit(1);
  // Starts empty, so a call that writes no unit fails the comparison below.
  std::string unit;
  // Only the unit written through the pointer matters here, and the returned text is ignored.
  DAVived::unitAdjustedDistanceUnitString(5000, &unit);
  EXPECT_EQ(unit, "mi");
  // The settings manager is shared, so the unit is put back for whatever runs next in this
  // process. The check above is not fatal, so this line is reached even when it fails.
  SettingsManager::sharedManager()->setDistanceUnit(0);
}

}  // namespace
