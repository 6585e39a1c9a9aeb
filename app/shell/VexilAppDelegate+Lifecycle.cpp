// The life cycle: background, foreground, activation, termination and memory warnings;
// "AppExitedNormally" is what the next launch reads to find an improper shutdown. Also
// the keyboard tracking.
#include "app/UDB/UDBHelper.h"
#include "app/base/DeviceIdiom.h"
#include "app/datasets/DataDownloadManager.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/DataPackage.h"
#include "app/datasets/Dataset.h"
#include "app/mapscreen/MapViewController.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "app/shell/VexilAppDelegate+Network.h"
#include "app/shell/VexilAppDelegate.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/UIView+Extras.h"
#include "base/Logging.h"
#include "base/System.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {

std::shared_ptr<SettingsManager> Settings() { return SettingsManager::sharedManager(); }

// A process in the background may be ended without another word: the user database's
// records that wait for the end of the main queue's turn go now.
void WriteWaitingRecords() {
  // A failure is said by the facade's alert, and the records are written again later.
  if (UDBHelper::isSharedHelperLoaded()) static_cast<void>(UDBHelper::sharedHelper().flushPendingWrites());
}

}  // namespace

void VexilAppDelegate::applicationWillResignActive(ui::Application&) {}

void VexilAppDelegate::applicationDidEnterBackground(ui::Application&) {
  LOG(INFO) << "-[VexilAppDelegate applicationDidEnterBackground:]";
  if (network_) network_->stopReachabilityNotifications();
  flushPDB();
  const std::shared_ptr<ui::NavigationController>& menu = mapHosting_->menuNavViewController();
  if (!IsPadDevice() && menu && !mapHosting_->isMenuStackPresented()) mapHosting_->popAndTopMenuAnimated(false);
  WriteWaitingRecords();
  // Where the map is, whatever moved it last, is where the next start shows it.
  if (mapViewController_) mapViewController_->saveMapPlace();
  Settings()->setAppExitedNormally(true);
  Settings()->saveSettings(true);
}

void VexilAppDelegate::applicationWillEnterForeground(ui::Application&) {
  LOG(INFO) << "-[VexilAppDelegate applicationWillEnterForeground:]";
  Settings()->setAppExitedNormally(false);
  Settings()->saveSettings(true);
  offlineUserFlagged_ = false;
  // A panel left from downloads that ended while away would stand still.
  if (network_ && !DataDownloadManager::sharedManager()->hasDownloads()) network_->hideDownloadsPanel();
  if (network_) network_->startReachabilityNotifications();
  reloadStylesheet(false);
  doNetworkFetches();
  checkAndAskForReview();
  checkPasteboardForCoordinates();
}

void VexilAppDelegate::applicationDidBecomeActive(ui::Application& application) {
  application.setApplicationIconBadgeNumber(0);
}

void VexilAppDelegate::applicationWillTerminate(ui::Application&) {
  // Stopping writes the track's last samples (held back until the end) and its end
  // marker, and ends the route's guidance, before the process goes.
  if (recordingActive() && mapViewController_) mapViewController_->setRecordingActive(false);
  if (navigationActive()) setNavigationActive(false);
  WriteWaitingRecords();
  // A million members' group record is folded while the rest of the ending goes on; the
  // store's close waits for it only once the run loop is gone.
  if (UDBHelper::isSharedHelperLoaded()) UDBHelper::sharedHelper().foldGroupJournalsSoon();
  // Where the map is, whatever moved it last, is where the next start shows it.
  if (mapViewController_) mapViewController_->saveMapPlace();
  Settings()->setAppExitedNormally(true);
  Settings()->saveSettings(true);
}

void VexilAppDelegate::applicationDidReceiveMemoryWarning(ui::Application&) {
  printMemory();
  flushPDB();
  std::shared_ptr<DataManifest> current = manifest();
  std::shared_ptr<DataActivity> activity = current ? current->activeActivity() : nullptr;
  if (std::shared_ptr<Dataset> categories = activity ? activity->categoriesDataset() : nullptr)
    categories->flushCache();
  if (dataManagement_ && dataManagement_->guidesDataset()) dataManagement_->guidesDataset()->flushCache();
  // The effect of the flush shows on the next turn.
  std::weak_ptr<VexilAppDelegate> weak = weak_from_this();
  dispatch::async(dispatch::mainQueue(), [weak] {
    if (auto self = weak.lock()) self->printMemory();
  });
}

void VexilAppDelegate::flushPDB() {
  if (dataManagement_ && dataManagement_->placesDataset()) dataManagement_->placesDataset()->flushCache();
}

void VexilAppDelegate::printMemory() { base::PrintMemoryUsage(); }

void VexilAppDelegate::observeKeyboard() {
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  std::weak_ptr<VexilAppDelegate> weak = weak_from_this();
  observers_.push_back(center.addObserver(ui::KeyboardDidShowNotification, {}, [weak](const ns::Notification&) {
    if (auto self = weak.lock()) self->keyboardIsResponder_ = true;
  }));
  observers_.push_back(center.addObserver(ui::KeyboardWillHideNotification, {}, [weak](const ns::Notification&) {
    if (auto self = weak.lock()) self->keyboardIsResponder_ = false;
  }));
}

void VexilAppDelegate::resignKeyboard() {
  if (keyboardIsResponder_ && window_) findAndResignFirstKeyResponder(*window_);
}
