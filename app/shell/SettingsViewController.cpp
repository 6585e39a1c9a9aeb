/*
 * Builds the settings table once, in three sections whose rows take their first state from the
 * settings manager and write each change straight back through a setter. Coordinate formats and
 * update intervals open a pushed selection list, whose change handler stores the choice and
 * refreshes the detail texts. The sync row follows a settings observer and a sync status
 * notification, both removed in the destructor. Two further helpers turn the sync state and its
 * failure codes into localized text.
 */
#include "app/shell/SettingsViewController.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "app/UDB/OVWebServices.h"
#include "app/UDB/SyncManager.h"
#include "app/base/DAVived.h"
#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "app/base/LocalizedMessage.h"
#include "app/base/URL+GetParams.h"
#include "app/datasets/DataManifest.h"
#include "app/settings/AppServices.h"
#include "app/settings/ServicesConfiguration.h"
#include "app/settings/SettingsManager.h"
#include "app/shell/GPSSettingsViewController.h"
#include "app/shell/SettingsRows.h"
#include "app/toolkit/SelectionTableViewController.h"
#include "mapview/MapView.h"
#include "platform/ns/Format.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

namespace {

using Info = ActionTableViewCellInfo;
using Section = ActionTableViewSectionInfo;

// The map-label text sizes offered, in per cent.
constexpr std::array<int, 8> kTextSizePercents = {80, 90, 100, 110, 125, 150, 175, 200};

// The dataset whose extra base maps the advanced section lets the user keep.
constexpr char kCountryDataset[] = "ov_country";

// The codes of the formats the coordinate list treats on their own: what a format falls
// back to where it cannot write a position, and the grid that covers Great Britain only.
constexpr int32_t kDecimalDegrees = 1;
constexpr int32_t kBritishNationalGrid = 8;

// The coordinate formats in the order the list shows them, with their codes; the last
// entry switches the coordinate display off.
constexpr std::array<KeyedChoice, 11> kCoordFormats = {{
    {"Settings.CoordUnit.DD", 1},
    {"Settings.CoordUnit.SDD", 7},
    {"Settings.CoordUnit.DM", 2},
    {"Settings.CoordUnit.DMS", 3},
    {"Settings.CoordUnit.Geohash", 4},
    {"Settings.CoordUnit.MGRS", 5},
    {"Settings.CoordUnit.OSGB", 8},
    {"Settings.CoordUnit.UTMUPS", 6},
    {"Settings.CoordUnit.W3w", 9},
    {"Settings.CoordUnit.OLC", 10},
    {"Settings.CoordUnit.Disabled", 0},
}};

// The intervals offered, with their stored values; daily is kept for old settings only.
constexpr std::array<KeyedChoice, 5> kOfferedIntervals = {{
    {"Settings.DataCache.UpdateInterval.Never", UpdateIntervalNever},
    {"Settings.DataCache.UpdateInterval.Weekly", UpdateIntervalWeekly},
    {"Settings.DataCache.UpdateInterval.BiWeekly", UpdateIntervalTwoWeeks},
    {"Settings.DataCache.UpdateInterval.Monthly", UpdateIntervalMonthly},
    {"Settings.DataCache.UpdateInterval.BiMonthly", UpdateIntervalTwoMonths},
}};
constexpr char kDailyInterval[] = "Settings.DataCache.UpdateInterval.Daily";

// A code missing from the table reads as Disabled: 8 gives "Settings.CoordUnit.OSGB", while 42
// gives "Settings.CoordUnit.Disabled".
std::string CoordFormatKey(int32_t code) {
  return KeyOfValue(kCoordFormats, code).value_or("Settings.CoordUnit.Disabled");
}

// The interval's name; empty for a value that has none.
std::string IntervalKey(int32_t interval) {
  // Daily is not among the offered intervals, so without this test an old daily setting would show
  // a blank detail.
  if (interval == UpdateIntervalDaily) return kDailyInterval;
  return KeyOfValue(kOfferedIntervals, interval).value_or("");
}

SettingsManager& Settings() { return *SettingsManager::sharedManager(); }

// Titles and values pair by position, so both lists need the same length and order. The setter
// receives the selected value itself, not its index.
Info::Ref Choice(const std::string& name, const std::vector<std::string>& titles, std::vector<ns::Value> values,
                 ns::Value selected, const std::string& footer, std::function<void(const ns::Value&)> set) {
  return Info::infoWithTypeNameTitlesValuesSelectedValueFooterAction(
      SelectionActionTableViewCellType, name, titles, std::move(values), std::move(selected), footer,
      [set = std::move(set)](Info& row) { set(row.selectedValue()); });
}

Info::Ref TextSizeRow() {
  std::vector<std::string> titles;
  std::vector<ns::Value> values;
  ns::Value selected;
  // Sizes are compared as whole per cent, because a float such as 1.1 has no exact binary form;
  // multiplied by 100 and rounded it is 110 and finds its choice.
  const long current = std::lround(Settings().textSize() * 100);
  for (int percent : kTextSizePercents) {
    char title[16];
    std::snprintf(title, sizeof title, "%i%%", percent);
    titles.emplace_back(title);
    values.emplace_back(static_cast<float>(percent) * 0.01f);
    // The selection copies the value just added, so it equals that choice exactly even where the
    // stored float differs in its last bits.
    if (percent == current) selected = values.back();
  }
  // A size that no choice matches shows the first choice; the stored size stays.
  return Choice("Settings.TextSize", titles, std::move(values), std::move(selected), "",
                [](const ns::Value& value) { Settings().setTextSize(static_cast<float>(value.doubleValue())); });
}

Info::Ref ZoomControlsRow() {
  // On a tablet the row is a plain switch, on for Left and off for Disabled. A stored Right shows
  // as off, and showing the row does not change it.
  if (IsPadDevice()) {
    return SettingSwitchRow("Settings.ZoomControls", Settings().zoomControls() == ZoomControlsLeft,
                            [](bool on) { Settings().setZoomControls(on ? ZoomControlsLeft : ZoomControlsDisabled); });
  }
  return Choice("Settings.ZoomControls",
                {"Settings.ZoomControls.Left", "Settings.ZoomControls.Right", "Settings.ZoomControls.Disabled"},
                {ns::Value(static_cast<int32_t>(ZoomControlsLeft)), ns::Value(static_cast<int32_t>(ZoomControlsRight)),
                 ns::Value(static_cast<int32_t>(ZoomControlsDisabled))},
                ns::Value(Settings().zoomControls()), "Settings.ZoomControls.Footer",
                [](const ns::Value& value) { Settings().setZoomControls(static_cast<int32_t>(value.integerValue())); });
}

// Null while no manifest is loaded, so callers must test the result. The lookup is repeated on
// each call and nothing is cached.
std::shared_ptr<Dataset> CountryDataset() {
  auto manifest = sharedAppDelegate().manifest();
  return manifest ? manifest->datasetWithName(kCountryDataset) : nullptr;
}

}  // namespace

std::shared_ptr<SettingsViewController> SettingsViewController::create() { return make<SettingsViewController>(); }

SettingsViewController::~SettingsViewController() {
  // The manager is held weakly, so this screen does not prolong its life. When the table was never
  // built, or the manager is gone, there is nothing to deregister from.
  if (auto settings = observedSettings_.lock()) settings->removeObserver(syncObserver_);
  if (syncStatusObserver_) ns::NotificationCenter::defaultCenter().removeObserver(syncStatusObserver_);
}

// Picks one text by precedence: none while sync is off, then push progress, then the last failure,
// then the last sync date. A push under way therefore hides an earlier failure, and a failure
// hides an older date.
std::string SettingsViewController::syncStatusText(const SyncManager& sync) {
  if (!Settings().syncEnabled()) return {};
  // A push of a big home goes in pages: how far it has come.
  if (const auto [done, total] = sync.pushProgress(); total > 0)
    return ns::format(LocalizedString("Settings.Sync.Sending"), std::to_string(done), std::to_string(total));
  // The listed failures return here; None, like a code outside the list, goes on to the date
  // below.
  switch (static_cast<OVWebServicesFailure>(sync.lastFailure())) {
    case OVWebServicesFailure::NotConfigured:
      return LocalizedString("Settings.Sync.NotConfigured");
    case OVWebServicesFailure::Unreachable:
      return LocalizedString("Settings.Sync.Failed.Unreachable");
    case OVWebServicesFailure::Refused:
      return LocalizedString("Settings.Sync.Failed.Refused");
    case OVWebServicesFailure::Service:
      return LocalizedString("Settings.Sync.Failed.Service");
    case OVWebServicesFailure::None:
      break;
  }
  // A date of zero or less counts as never synced, so it is not formatted as a time.
  if (sync.lastSyncDate() <= 0) return LocalizedString("Settings.Sync.NotYet");
  return ns::format(LocalizedString("Settings.Sync.LastSynced"),
                    DAVived::stringForTimestamp(sync.lastSyncDate()).value_or(std::string()));
}

// Makes the full message for a failure code, where syncStatusText gives the row's status line. The
// reason is used in the default branch only, which takes Service, None and unknown codes.
std::string SettingsViewController::syncFailureMessage(int failure, const std::string& reason) {
  switch (static_cast<OVWebServicesFailure>(failure)) {
    case OVWebServicesFailure::Refused:
      return ns::format(LocalizedString("Sync.Failed.Refused"), ServicesConfigurationShownPath());
    case OVWebServicesFailure::Unreachable: {
      // The transport's own words ("Failed to connect to ... port ...") tell the user
      // nothing to do: the alert says which service did not answer and what to check.
      const std::string address =
          ns::UserDefaults::standardUserDefaults()->stringForKey("WebServicesBaseURL").value_or(std::string());
      return LocalizedMessage("Sync.Failed.Unreachable", {ShownAddress(address), ServicesConfigurationShownPath()});
    }
    case OVWebServicesFailure::NotConfigured:
      // A refused services file has a more exact message than a missing configuration, so the
      // refusal is asked for first; an empty one leads to the general text.
      if (const std::string refusal = ServicesConfigurationRefusal(); !refusal.empty())
        return LocalizedMessage("Sync.ServicesFileRefused", {ServicesConfigurationShownPath(), refusal});
      return ns::format(LocalizedString("Sync.NotConfigured"), ServicesConfigurationShownPath());
    default:
      return ns::format(LocalizedString("Sync.Failed.Service"), WithoutAddressSecrets(reason));
  }
}

// Both sync observers end here. The row takes the new text in any case, but the table is reloaded
// only once the view is loaded, so an early report does not touch it.
void SettingsViewController::updateSyncStatus() {
  if (!syncCell_) return;
  syncCell_->setDetail(syncStatusText(*SyncManager::sharedManager()));
  if (isViewLoaded()) tableView()->reloadData();
}

void SettingsViewController::initialize() {
  ActionTableViewController::initialize();
  setTitle(LocalizedString("Settings.Title"));
  // This one list serves each push of the update intervals and is configured anew every time,
  // whereas the coordinate formats get a fresh list per push.
  tableViewController_ = SelectionTableViewController::create();
}

void SettingsViewController::viewWillAppear(bool animated) {
  ActionTableViewController::viewWillAppear(animated);
  // On later appearances this returns at once because the rows exist, so the reload after it is
  // what refreshes the table.
  loadContents();
  tableView()->reloadData();
}

void SettingsViewController::loadContents() {
  // Existing sections mean the rows and observers are in place. Going on would register both
  // observers again and overwrite the first tokens, which the destructor could then no longer
  // remove.
  if (!sections().empty()) return;
  // This reference only supplies the rows' first states. The row closures outlive the call, so
  // they ask Settings() again instead of capturing it.
  SettingsManager& settings = Settings();
  // The screen owns its rows and the rows own their actions, so a strong capture would form a
  // cycle that keeps the screen alive.
  std::weak_ptr<SettingsViewController> weakSelf = std::static_pointer_cast<SettingsViewController>(shared_from_this());

  coordCell_ = Info::infoWithTypeNameAction(DisclosureActionTableViewCellType, "Settings.CoordUnit", [weakSelf](Info&) {
    if (auto self = weakSelf.lock()) self->pushCoordinateFormats();
  });
  updateCell_ = Info::infoWithTypeNameAction(DisclosureActionTableViewCellType, "Settings.DataCache.UpdateInterval",
                                             [weakSelf](Info&) {
                                               if (auto self = weakSelf.lock()) self->pushUpdateIntervals();
                                             });
  auto resetHints =
      Info::infoWithTypeNameAction(DefaultActionTableViewCellType, "Settings.ResetHints", [weakSelf](Info&) {
        // This action pushes no screen, so the tapped row would stay highlighted unless it were
        // deselected here.
        if (auto self = weakSelf.lock()) {
          if (auto selected = self->tableView()->indexPathForSelectedRow())
            self->tableView()->deselectRowAtIndexPath(*selected, false);
        }
        // The hints are reset before they are played, so playback starts from the reset state.
        // These steps go through shared objects and do not need this screen to exist.
        Settings().resetHints();
        sharedAppDelegate().presentLocalizedMessage("Settings.ResetHintsPrompt");
        sharedAppDelegate().playIntroHints();
      });

  std::vector<Info::Ref> general = {
      Info::infoWithTypeNameAction(
          DisclosureActionTableViewCellType, "Sidebar.Settings.GPSCompass",
          [](Info&) { sharedAppDelegate().presentViewControllerFromMenu(GPSSettingsViewController::create()); }),
      Info::infoWithTypeNameAction(DisclosureActionTableViewCellType, "Sidebar.Settings.Languages",
                                   [](Info&) { sharedAppDelegate().presentLanguagesViewController(); }),
      TextSizeRow(),
      Choice("Settings.DistanceUnit",
             {"Settings.DistanceUnit.Kilometers", "Settings.DistanceUnit.Miles", "Settings.DistanceUnit.NauticalMiles"},
             {ns::Value(0), ns::Value(1), ns::Value(2)}, ns::Value(settings.distanceUnit()),
             "Settings.DistanceUnit.Footer",
             [](const ns::Value& value) { Settings().setDistanceUnit(static_cast<int32_t>(value.integerValue())); }),
      coordCell_,
      Choice("Settings.ScreenDimming",
             {"Settings.ScreenDimming.Always", "Settings.ScreenDimming.Never", "Settings.ScreenDimming.NoGPS",
              "Settings.ScreenDimming.Charging"},
             {ns::Value(static_cast<int32_t>(ScreenDimmingSystem)), ns::Value(static_cast<int32_t>(ScreenDimmingNever)),
              ns::Value(static_cast<int32_t>(ScreenDimmingNotWhileLocating)),
              ns::Value(static_cast<int32_t>(ScreenDimmingNotWhileCharging))},
             ns::Value(settings.screenDimming()), "Settings.ScreenDimming.Footer",
             [](const ns::Value& value) { Settings().setScreenDimming(static_cast<int32_t>(value.integerValue())); }),
      ZoomControlsRow(),
      updateCell_,
      SettingSwitchRow("Settings.AllowCellularMapDownload", settings.allowCellularMapDownload(),
                       [](bool on) { Settings().setAllowCellularMapDownload(on); }),
      resetHints,
  };

  std::vector<Info::Ref> downloads = {
      SettingSwitchRow("Settings.AutomaticDownloads.DownloadAddonContent", settings.automaticDownloadOptionalMaps(),
                       [](bool on) { Settings().setAutomaticDownloadOptionalMaps(on); }),
  };

  // Kept as a member because the observers change its switch and detail text later.
  syncCell_ = SettingSwitchRow("Settings.Sync", settings.syncEnabled(), [](bool on) { Settings().setSyncEnabled(on); });
  std::shared_ptr<SettingsManager> shared = SettingsManager::sharedManager();
  // Sync can also be switched elsewhere, as the debug screen does when it recreates the user; this
  // keeps the visible switch in step with the setting. Switch rows hold their state as 1 or 0.
  syncObserver_ = shared->addObserver("syncEnabled", [weakSelf](const ns::Value& enabled) {
    auto self = weakSelf.lock();
    if (!self || !self->syncCell_) return;
    self->syncCell_->setValue(enabled.boolValue() ? 1 : 0);
    self->updateSyncStatus();
  });
  // The destructor must deregister from the same manager the observer was added to, so that
  // manager is remembered here.
  observedSettings_ = shared;
  // Naming the shared sync manager as the object limits this to the notifications it posts itself.
  syncStatusObserver_ = ns::NotificationCenter::defaultCenter().addObserver(
      kSyncStatusChangedNotification, ns::NotificationObject::pointer(SyncManager::sharedManager().get()),
      [weakSelf](const ns::Notification&) {
        if (auto self = weakSelf.lock()) self->updateSyncStatus();
      });
  // The first text is set by hand, so the row does not depend on a sync event to show its status.
  syncCell_->setDetail(syncStatusText(*SyncManager::sharedManager()));
  std::vector<Info::Ref> advanced = {syncCell_};
  // Only the tablet's sidebar can be retracted to a strip, so phones get no such row.
  if (IsPadDevice()) {
    advanced.push_back(SettingSwitchRow("Settings.AllowMenuRetract", settings.allowMenuRetract(),
                                        [](bool on) { Settings().setAllowMenuRetract(on); }));
  }
  advanced.push_back(SettingSwitchRow("Settings.RotationGesture", settings.rotationGesture(),
                                      [](bool on) { Settings().setRotationGesture(on); }));
  advanced.push_back(
      SettingSwitchRow("Settings.Clustering", settings.clustering(), [](bool on) { Settings().setClustering(on); }));
  advanced.push_back(SettingSwitchRow("Settings.MapCrosshair", settings.mapCrosshair(),
                                      [](bool on) { Settings().setMapCrosshair(on); }));
  advanced.push_back(SettingSwitchRow("Settings.ShowsTimestamps", settings.showsTimestamps(),
                                      [](bool on) { Settings().setShowsTimestamps(on); }));
  advanced.push_back(SettingSwitchRow("Settings.ShowPlaceArea", settings.showPlaceArea(),
                                      [](bool on) { Settings().setShowPlaceArea(on); }));
  // The setting is a mode number shown as a switch: on stands for Overlap, and another stored mode
  // shows as off.
  advanced.push_back(SettingSwitchRow(
      "Settings.POIDisplayMode", settings.poiDisplayMode() == POIDisplayModeOverlap,
      [](bool on) { Settings().setPoiDisplayMode(on ? POIDisplayModeOverlap : POIDisplayModeNoOverlap); }));
  // Without a manifest, or with one that lacks this dataset, the row is left out.
  if (auto country = CountryDataset()) {
    // The manifest may have been replaced meanwhile: the switch acts on the dataset of
    // that name as it is now.
    advanced.push_back(SettingSwitchRow("Settings.IncreasedBaseMapsCache", country->userRequired(), [](bool on) {
      // When the present manifest no longer has the dataset, the switch changes nothing. Otherwise
      // the flag is set before the delegate is told, so the delegate finds the new value in the
      // dataset it receives.
      if (auto dataset = CountryDataset()) {
        dataset->setUserRequired(on);
        sharedAppDelegate().datasetUserRequiredChangedForSet(dataset);
      }
    }));
  }

  setSections({Section::infoWithTitleAndItems(std::nullopt, general),
               Section::infoWithTitleAndItems("Settings.AutomaticDownloads", downloads),
               Section::infoWithTitleAndItems("Settings.AdvancedSettings", advanced)});
  // The coordinate and interval rows were made without a detail text; this fills both in, so it
  // must follow their creation.
  updateDetailText();
}

// Rereads both settings whichever one changed, so either list's handler can call it without saying
// what was picked.
void SettingsViewController::updateDetailText() {
  if (coordCell_) coordCell_->setDetail(CoordFormatKey(Settings().coordDisplayMode()));
  if (updateCell_) updateCell_->setDetail(IntervalKey(Settings().updateInterval()));
  tableView()->reloadData();
}

void SettingsViewController::pushCoordinateFormats() {
  auto list = SelectionTableViewController::create();
  MapView* map = sharedAppDelegate().mapView();
  // The samples show the position at the middle of the map, or 0, 0 when there is no map.
  const Vec2Cd centre = map ? map->mapCenter() : Vec2Cd{0, 0};
  std::vector<std::string> items;
  std::vector<std::string> samples;
  // Remains the selection when the stored code matches no listed format, which includes a format
  // skipped below for lack of data. The setting itself is not changed by that.
  std::string selected = "Settings.CoordUnit.Disabled";
  const int32_t current = Settings().coordDisplayMode();
  // Written once, as the text the other samples are compared with to detect a fallback.
  const std::string degrees = DAVived::stringForCoordFormatIsSrcLatLon(centre, kDecimalDegrees, false).value_or("");
  for (const KeyedChoice& format : kCoordFormats) {
    // A format whose data this installation lacks would write nothing anywhere.
    if (!DAVived::coordFormatAvailable(format.value)) continue;
    // Each listed format adds one item and one sample, even if the sample is empty, so the two
    // lists stay aligned by position.
    items.emplace_back(format.key);
    std::string sample = format.value == 0
                             ? std::string()
                             : DAVived::stringForCoordFormatIsSrcLatLon(centre, format.value, false).value_or("");
    // A format that cannot write the map's centre writes decimal degrees instead: shown
    // under its own name they would pass for its example.
    if (format.value != 0 && format.value != kDecimalDegrees && !degrees.empty() && sample == degrees)
      sample = LocalizedString(format.value == kBritishNationalGrid ? "Settings.CoordUnit.OSGB.Outside"
                                                                    : "Settings.CoordUnit.NotHere");
    // With the map over Paris, for example, code 8 yields the same text as decimal degrees and
    // gets the OSGB.Outside message instead. Code 1 is exempt because it would match itself, and
    // an empty degrees text turns the comparison off, or two empty texts would pass for a
    // fallback.
    samples.push_back(std::move(sample));
    if (format.value == current) selected = format.key;
  }
  // The handler is handed to the list itself, so capturing the list strongly could make it keep
  // itself alive.
  std::weak_ptr<SelectionTableViewController> weakList = list;
  std::weak_ptr<SettingsViewController> weakSelf = std::static_pointer_cast<SettingsViewController>(shared_from_this());
  list->configureTableWithTitleFooterItemsDetailItemsSelectedItemOnChange(
      "Settings.CoordUnit.Title", "Settings.CoordUnit.Footer", items, samples, selected, [weakList, weakSelf] {
        auto list = weakList.lock();
        if (!list) return;
        // The list reports a key, which is turned back into its code: "Settings.CoordUnit.MGRS"
        // stores 5. A key without a match stores 0, the code for Disabled.
        Settings().setCoordDisplayMode(ValueOfKey(kCoordFormats, list->selected()).value_or(0));
        if (auto self = weakSelf.lock()) self->updateDetailText();
      });
  if (auto navigation = navigationController()) navigation->pushViewController(list, true);
}

void SettingsViewController::pushUpdateIntervals() {
  std::vector<std::string> items;
  for (const KeyedChoice& choice : kOfferedIntervals) items.emplace_back(choice.key);
  std::string selected = IntervalKey(Settings().updateInterval());
  // IntervalKey still names daily, so an old daily setting is passed on as a selection that none
  // of the items matches. A value with no name at all selects the first entry, Never, without
  // storing it.
  if (selected.empty()) selected = kOfferedIntervals[0].key;
  std::weak_ptr<SelectionTableViewController> weakList = tableViewController_;
  std::weak_ptr<SettingsViewController> weakSelf = std::static_pointer_cast<SettingsViewController>(shared_from_this());
  tableViewController_->configureTableWithTitleFooterItemsDetailItemsSelectedItemOnChange(
      "Settings.DataCache.UpdateInterval", std::nullopt, items, std::nullopt, selected, [weakList, weakSelf] {
        auto list = weakList.lock();
        if (!list) return;
        // Unlike the coordinate handler, this stores nothing for a key without a match, so a
        // leftover daily selection cannot overwrite the setting.
        if (auto interval = ValueOfKey(kOfferedIntervals, list->selected())) Settings().setUpdateInterval(*interval);
        if (auto self = weakSelf.lock()) self->updateDetailText();
      });
  // Outside a navigation stack the list is configured but not shown.
  if (auto navigation = navigationController()) navigation->pushViewController(tableViewController_, true);
}
