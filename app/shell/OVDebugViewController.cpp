/*
 * Shows a four-section table of diagnostic rows and offers two guarded actions, switching the
 * manifest channel and recreating the account user. Appearing fills the table and starts a
 * repeating timer whose ticks rebuild the sections from the managers' current state; disappearing
 * stops it. Both actions ask for confirmation through the application delegate. Their closures
 * hold the screen weakly, so confirmed work still runs when the screen is gone and only the table
 * rebuild is skipped.
 */
#include "app/shell/OVDebugViewController.h"

#include <vector>

#include "app/UDB/AuthManager.h"
#include "app/UDB/SyncManager.h"
#include "app/datasets/DataManager.h"
#include "app/datasets/DataManifest.h"
#include "app/shell/BuildFacts.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "base/System.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Format.h"
#include "platform/ns/Locale.h"
#include "platform/ns/UserDefaults.h"

namespace {

using Info = ActionTableViewCellInfo;
using Section = ActionTableViewSectionInfo;

constexpr size_t kShownIdentifierCharacters = 4;
constexpr char kAreYouSure[] = "Are you sure?";

const char* YesNo(bool value) { return value ? "YES" : "NO"; }

// A key that is absent or does not hold a string gives an empty string, so its row is blank.
std::string InfoString(const char* key) {
  const std::string* text = ns::Bundle::mainBundle()->objectForInfoDictionaryKey(key).asString();
  return text ? *text : std::string();
}

}  // namespace

std::shared_ptr<OVDebugViewController> OVDebugViewController::create() { return make<OVDebugViewController>(); }

std::string OVDebugViewController::redactedIdentifier(const std::string& identifier) {
  // An empty identifier stays empty, so its row is blank rather than a bare "...".
  if (identifier.empty()) return {};
  // substr stops at the end of the text, so short input raises no error: "abcdef12" gives
  // "abcd..." and "abc" gives "abc...".
  return identifier.substr(0, kShownIdentifierCharacters) + "...";
}

void OVDebugViewController::viewDidLoad() {
  ActionTableViewController::viewDidLoad();
  setTitle("Debug");
}

void OVDebugViewController::viewWillAppear(bool animated) {
  ActionTableViewController::viewWillAppear(animated);
  loadContents();
  // A second appearance without a disappearance between would otherwise leave the earlier timer
  // ticking beside the new one.
  if (refreshTimer_) refreshTimer_->invalidate();
  // The timer's block must not own the screen, or a running timer would keep it alive.
  std::weak_ptr<OVDebugViewController> weak = std::static_pointer_cast<OVDebugViewController>(shared_from_this());
  refreshTimer_ = ns::Timer::scheduledTimer(kRefreshInterval, true, [weak](ns::Timer&) {
    if (auto self = weak.lock()) self->timerFired();
  });
}

void OVDebugViewController::viewWillDisappear(bool animated) {
  ActionTableViewController::viewWillDisappear(animated);
  if (refreshTimer_) refreshTimer_->invalidate();
  refreshTimer_.reset();
}

void OVDebugViewController::timerFired() { loadContents(); }

void OVDebugViewController::loadContents() {
  std::weak_ptr<OVDebugViewController> weak = std::static_pointer_cast<OVDebugViewController>(shared_from_this());
  std::shared_ptr<SettingsManager> settings = SettingsManager::sharedManager();
  AppServices& app = sharedAppDelegate();

  auto build = Section::infoWithTitleAndItems(
      "Build", {
                   Info::infoWithNameSubtitleDetail("Bundle ID", ns::Bundle::mainBundle()->bundleIdentifier()),
                   Info::infoWithNameSubtitleDetail("Version",
                                                    ns::format("%@ build %@", InfoString("CFBundleShortVersionString"),
                                                               InfoString("CFBundleVersion"))),
                   Info::infoWithNameSubtitleDetail("Date", BuildDate()),
                   Info::infoWithNameSubtitleDetail("Git Branch", GitBranch()),
                   Info::infoWithNameSubtitleDetail("Git Commit", GitCommit()),
               });

  // Titles and values pair by position, so "Beta" stands for "beta.manifest"; the stored channel
  // picks the segment shown.
  auto channel = Info::infoWithTypeNameTitlesValuesSelectedValueFooterAction(
      SegmentActionTableViewCellType, "", {"Live", "Beta", "Stage"},
      {ns::Value("manifest"), ns::Value("beta.manifest"), ns::Value("stage.manifest")}, ns::Value(settings->manifest()),
      "", [weak](Info& info) {
        // A tap only asks. Until "Yes" stores the new channel, a rebuild by the timer reads the
        // old one back from the settings.
        auto self = weak.lock();
        const std::string* value = info.selectedValue().asString();
        if (self && value) self->manifestChanged(*value);
      });
  // While no manifest is loaded the version row shows 0.
  std::shared_ptr<DataManifest> manifest = app.manifest();
  auto manifestSection = Section::infoWithTitleAndItems(
      "Manifest",
      {channel, Info::infoWithNameSubtitleDetail("Version", ns::format("%i", manifest ? manifest->version() : 0))});

  std::shared_ptr<SyncManager> sync = SyncManager::sharedManager();
  auto syncSection = Section::infoWithTitleAndItems(
      "Sync", {
                  Info::infoWithNameSubtitleDetail("Enabled", YesNo(settings->syncEnabled())),
                  Info::infoWithNameSubtitleDetail("Revision", ns::format("%li", sync->syncRevision())),
                  Info::infoWithNameSubtitleDetail("Pending Push Updates", YesNo(sync->hasPendingUpdates())),
                  Info::infoWithNameSubtitleDetail("Currently Processing", YesNo(sync->syncActive())),
              });

  std::shared_ptr<AuthManager> auth = AuthManager::sharedManager();
  const std::vector<std::string> languages = ns::Locale::preferredLanguages();
  // Bytes become megabytes in floating point, so the fraction survives: 157286400 bytes show as
  // 150.0MB.
  const double megabytes = static_cast<double>(base::ResidentMemorySize()) / 1024 / 1024;
  auto other = Section::infoWithTitleAndItems(
      "Other", {
                   Info::infoWithNameAction("Tap to Reset User UUID",
                                            [weak](Info&) {
                                              if (auto self = weak.lock()) self->resetUserIdentity();
                                            }),
                   Info::infoWithNameSubtitleDetail("User UUID", redactedIdentifier(auth->userId())),
                   Info::infoWithNameSubtitleDetail("Device Token", redactedIdentifier(auth->deviceToken())),
                   Info::infoWithNameSubtitleDetail("Memory Usage", ns::format("%.1fMB", megabytes)),
                   Info::infoWithNameSubtitleDetail(
                       "Version Installed",
                       ns::UserDefaults::standardUserDefaults()->stringForKey("VersionInstalled").value_or("")),
                   Info::infoWithNameSubtitleDetail("Device HW", base::HardwareModelName()),
                   Info::infoWithNameSubtitleDetail("Locale", languages.empty() ? std::string() : languages.front()),
               });

  // Each call replaces all the sections, so a row lives only until the next rebuild and no member
  // may rely on one.
  setSections({build, manifestSection, syncSection, other});
}

void OVDebugViewController::manifestChanged(const std::string& manifest) {
  std::weak_ptr<OVDebugViewController> weak = std::static_pointer_cast<OVDebugViewController>(shared_from_this());
  sharedAppDelegate().presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(
      kManifestWarning, std::string(kAreYouSure), "No", "Yes", [weak, manifest](int64_t button) {
        // Button 1 is "Yes"; another index leaves the stored channel alone.
        if (button == 1) {
          // Both the setting and the data manager get the new name before the update check starts,
          // so the check does not begin with the old channel.
          SettingsManager::sharedManager()->setManifest(manifest);
          DataManager::setManifestName(manifest);
          sharedAppDelegate().checkUpdatesCheckNetworkShowsConfirm(false, false, false);
        }
        // Either way: "No" puts the choice back on the stored channel.
        if (auto self = weak.lock()) self->loadContents();
      });
}

void OVDebugViewController::resetUserIdentity() {
  std::weak_ptr<OVDebugViewController> weak = std::static_pointer_cast<OVDebugViewController>(shared_from_this());
  sharedAppDelegate().presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(
      kRecreateUserWarning, std::string(kAreYouSure), "No", "Yes", [weak](int64_t button) {
        // Another answer changes nothing, and no row shows a pending choice, so no rebuild is
        // needed.
        if (button != 1) return;
        // Sync goes off before the recreation starts and is left off if that fails; only the
        // success branch below enables it again.
        SettingsManager::sharedManager()->setSyncEnabled(false);
        sharedAppDelegate().recreateUserWithCompletion([weak](bool success) {
          if (success) {
            sharedAppDelegate().presentLocalizedMessage(kRecreateSucceeded);
            // The user was made anew just now: switching sync on must not make another.
            SettingsManager::sharedManager()->enableSyncForRecreatedUser();
          } else {
            sharedAppDelegate().presentLocalizedMessage(kRecreateFailed);
          }
          // Runs after either outcome, so the sync and identifier rows are renewed without waiting
          // for the next tick.
          if (auto self = weak.lock()) self->loadContents();
        });
      });
}
