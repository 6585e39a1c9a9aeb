/*
 * Turns calls on the application delegate into lines of text and answers queries from fields that
 * the test fills in. Once installed, the object is shared by the test and the code under test, so
 * what one side writes the other sees directly. Presented messages and questions gather in one
 * list, which a cursor walks as the test answers them. The map view calls are recorded and then
 * passed on to the base class, while most others end here. Nothing is locked, so calls and checks
 * belong on one thread.
 */
#include "tests/support/RecordingAppServices.h"

#include <algorithm>
#include <utility>

#include "app/UDB/UserObject.h"
#include "app/datasets/DataPackage.h"
#include "app/datasets/Dataset.h"
#include "platform/ui/ViewController.h"

namespace testsupport {

std::shared_ptr<RecordingAppServices> RecordingAppServices::install() {
  auto services = std::make_shared<RecordingAppServices>();
  installAppDelegate(services);
  return services;
}

void RecordingAppServices::uninstall() { installAppDelegate(nullptr); }

bool RecordingAppServices::answerAlert(int64_t buttonIndex) {
  // answered_ only moves forward, past plain messages as well as answered questions. With a
  // message, question A and question B in the list, the first call skips the message, answers A
  // and leaves the cursor at 2, so the next call answers B. Since it is an index, alerts should
  // only be appended to, not cleared or reordered.
  while (answered_ < alerts.size()) {
    Alert& alert = alerts[answered_++];
    if (!alert.handler) continue;
    // The handler may present again, which may move the vector.
    ButtonHandler handler = std::move(alert.handler);
    // The cursor has already moved on, so a handler that calls answerAlert itself reaches the next
    // question, not this one again.
    handler(buttonIndex);
    return true;
  }
  return false;
}

// Leaves the list empty, so a later count() sees only what was recorded after this. Alerts and the
// other kept state stay as they are.
std::vector<std::string> RecordingAppServices::takeCalls() { return std::exchange(calls, {}); }

size_t RecordingAppServices::count(const std::string& call) const {
  return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

void RecordingAppServices::presentViewControllerFromMenu(ViewControllerPtr screen) {
  record("presentViewControllerFromMenu " + (screen ? screen->className() : std::string("null")));
  // Copied here before the next line moves the pointer away; in the other order this field would
  // end up null.
  presentedFromMenu = screen;
  screensFromMenu.push_back(std::move(screen));
}

// The route is left out of the line, so a test cannot tell from the log which one was meant.
void RecordingAppServices::addObjectToRoute(UserObject* object, UserRoute*) {
  record("addObjectToRoute " + (object ? object->name : std::string("null")));
}

void RecordingAppServices::closeMenuAnimatedCompletion(bool animated, Completion completion) {
  record("closeMenuAnimatedCompletion", animated);
  // Runs after the call is recorded, so whatever the completion records comes later in the log.
  if (completion) completion();
}

void RecordingAppServices::presentLocalizedMessage(const std::string& message) {
  record("presentLocalizedMessage");
  // The empty handler marks this as a message with nothing to answer, which answerAlert passes
  // over.
  alerts.push_back({message, std::nullopt, {"Okay"}, {}});
}

void RecordingAppServices::presentLocalizedMessageWithTitle(const std::string& message,
                                                            const std::optional<std::string>& title) {
  record("presentLocalizedMessageWithTitle");
  alerts.push_back({message, title, {"Okay"}, {}});
}

void RecordingAppServices::presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(
    const std::string& message, const std::optional<std::string>& title, const std::string& cancel,
    const std::string& other, ButtonHandler handler) {
  record("presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler");
  // An empty handler passed in here would make the question count as a plain message for
  // answerAlert.
  alerts.push_back({message, title, {cancel, other}, std::move(handler)});
}

void RecordingAppServices::mapViewClearTileCacheAndQueue() {
  record("mapViewClearTileCacheAndQueue");
  // The class name is needed: an unqualified call would come back to this override and recurse
  // without end.
  AppServices::mapViewClearTileCacheAndQueue();
}

void RecordingAppServices::mapViewSetNeedsDisplay() {
  record("mapViewSetNeedsDisplay");
  AppServices::mapViewSetNeedsDisplay();
}

void RecordingAppServices::mapViewClearDataCache() {
  record("mapViewClearDataCache");
  AppServices::mapViewClearDataCache();
}

void RecordingAppServices::mapViewUpdateContent() {
  record("mapViewUpdateContent");
  AppServices::mapViewUpdateContent();
}

void RecordingAppServices::mapViewSetTransMode(int32_t mode) {
  record("mapViewSetTransMode " + std::to_string(mode));
  AppServices::mapViewSetTransMode(mode);
}

void RecordingAppServices::mapViewSetLocationCircle(bool circle) {
  record("mapViewSetLocationCircle", circle);
  AppServices::mapViewSetLocationCircle(circle);
}

void RecordingAppServices::mapViewSetAllowPOIColisions(bool allow) {
  record("mapViewSetAllowPOIColisions", allow);
  AppServices::mapViewSetAllowPOIColisions(allow);
}

void RecordingAppServices::mapViewSetKineticPan(bool kinetic) {
  record("mapViewSetKineticPan", kinetic);
  AppServices::mapViewSetKineticPan(kinetic);
}

void RecordingAppServices::mapViewSetTapZoom(bool tapZoom) {
  record("mapViewSetTapZoom", tapZoom);
  AppServices::mapViewSetTapZoom(tapZoom);
}

void RecordingAppServices::mapViewLoadLocatorDotWithImageLocatorArrowWithImage(std::shared_ptr<ui::Image> dot,
                                                                               std::shared_ptr<ui::Image> arrow) {
  record("mapViewLoadLocatorDotWithImageLocatorArrowWithImage");
  // Both images are kept before the base class gets them, so the test can compare the very objects
  // that were passed in.
  locatorDot = dot;
  locatorArrow = arrow;
  AppServices::mapViewLoadLocatorDotWithImageLocatorArrowWithImage(dot, arrow);
}

void RecordingAppServices::setPreventIdle() {
  record("setPreventIdle");
  ++idleHolds;
}

void RecordingAppServices::setAllowIdle() {
  record("setAllowIdle");
  // Not held at zero: a release without a matching hold gives -1, which shows the imbalance to the
  // test.
  --idleHolds;
}

std::optional<ns::Value> RecordingAppServices::nonSyncingSettingForKey(const std::string& key) {
  // Uses find because operator[] would add an entry for each key asked about, and a missing
  // setting could no longer be told from a stored one.
  auto found = nonSyncingSettings.find(key);
  if (found == nonSyncingSettings.end()) return std::nullopt;
  return found->second;
}

void RecordingAppServices::setObjectForNonSyncingSettingKey(const ns::Value& value, const std::string& key) {
  // Only the key goes into the line; the value is read back from nonSyncingSettings. Lookups are
  // not recorded.
  record("setObjectForNonSyncingSettingKey " + key);
  nonSyncingSettings[key] = value;
}

void RecordingAppServices::checkUpdatesCheckNetworkShowsConfirm(bool report, bool checkNetwork, bool showsConfirm) {
  auto flag = [](bool on) { return on ? " YES" : " NO"; };
  // The flags follow in parameter order: true, false, true gives
  // "checkUpdatesCheckNetworkShowsConfirm YES NO YES".
  record(std::string("checkUpdatesCheckNetworkShowsConfirm") + flag(report) + flag(checkNetwork) + flag(showsConfirm));
}

void RecordingAppServices::recreateUserWithCompletion(std::function<void(bool)> completion) {
  record("recreateUserWithCompletion");
  if (completion) completion(recreateUserSucceeds);
}

void RecordingAppServices::datasetLanguageChangedForSet(const std::shared_ptr<Dataset>& dataset) {
  record("datasetLanguageChangedForSet " + (dataset ? dataset->name() : std::string("null")));
}

void RecordingAppServices::datasetUserRequiredChangedForSet(const std::shared_ptr<Dataset>& dataset) {
  record("datasetUserRequiredChangedForSet " + (dataset ? dataset->name() : std::string("null")));
}

int32_t RecordingAppServices::cacheStatusForPDB(const PDBPlace* place) {
  // Places are matched by address, so an equal copy of a place counts as unlisted and gets 0, for
  // which the label below is empty.
  auto found = cacheStatusByPlace.find(place);
  return found == cacheStatusByPlace.end() ? 0 : found->second;
}

std::optional<std::string> RecordingAppServices::cacheStatusLabelForPDB(const PDBPlace* place) {
  switch (cacheStatusForPDB(place)) {
    case 1:
      return "Queued";
    case 2:
      return "Downloaded";
    default:
      return std::nullopt;
  }
}

int32_t RecordingAppServices::estimateMapSizeForPlace(const PDBPlace* place) {
  auto found = mapSizeByPlace.find(place);
  return found == mapSizeByPlace.end() ? 0 : found->second;
}

// The place is ignored and the size depends on the package name alone. An option without a
// package, or with an unlisted one, answers 0.
int32_t RecordingAppServices::estimateMapSizeForPlaceForOption(const PDBPlace*, const MapPackageOption& option) {
  if (!option.package()) return 0;
  auto found = mapSizeByPackage.find(option.package()->name());
  return found == mapSizeByPackage.end() ? 0 : found->second;
}

std::vector<std::shared_ptr<MapDataset>> RecordingAppServices::mapDatasetsWithRetainedPMaps() {
  record("mapDatasetsWithRetainedPMaps");
  return retainedMapDatasets;
}

void RecordingAppServices::releaseRetainedPMapsInMapDatasets(const std::vector<std::shared_ptr<MapDataset>>& datasets) {
  // Only the number of datasets is kept. retainedMapDatasets does not change, so asking again
  // still hands out the same list.
  record("releaseRetainedPMapsInMapDatasets " + std::to_string(datasets.size()));
}

}  // namespace testsupport
