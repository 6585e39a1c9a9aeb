/*
 * Keeps one user identifier in agreement across the cloud store, the keychain and the settings,
 * and registers it and the push device token with the web API. Foreground entry, a regained
 * connection and a cloud store change lead to establishUserWithCompletion, which picks an
 * identifier and hands it to mergeUserIdInto. The server's acceptance there writes the copies,
 * posts the notification and then sends a waiting device token, since a token is sent only for a
 * registered user. Two in-flight flags keep each kind of request to one at a time.
 */
#include "app/UDB/AuthManager.h"

#include "app/UDB/OVWebServices.h"
#include "base/System.h"
#include "base/UUID.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Locale.h"
#include "platform/ns/Log.h"
#include "platform/ns/UbiquitousKeyValueStore.h"
#include "platform/ns/UserDefaults.h"
#include "platform/reach/Reachability.h"
#include "platform/ui/Application.h"

namespace {

// The cloud store and the keychain both use this key, and storeDidChange looks for it among the
// changed keys. With another value, identifiers already stored would read as absent.
constexpr char kUserIdKey[] = "UserId";

// The single slot behind the getter and the test setter. After a null is set, the next
// sharedManager() call builds a new manager.
std::shared_ptr<AuthManager>& Shared() {
  static std::shared_ptr<AuthManager> shared;
  return shared;
}

}  // namespace

std::shared_ptr<AuthManager> AuthManager::sharedManager() {
  if (!Shared()) Shared() = create(nullptr, nullptr, nullptr, nullptr);
  return Shared();
}

void AuthManager::setSharedManagerForTesting(std::shared_ptr<AuthManager> manager) { Shared() = std::move(manager); }

std::shared_ptr<AuthManager> AuthManager::create(std::shared_ptr<keychain::Store> keychain,
                                                 std::shared_ptr<ns::UbiquitousKeyValueStore> cloud,
                                                 std::shared_ptr<ns::UserDefaults> settings,
                                                 std::shared_ptr<OVWebServicesManager> webServices) {
  std::shared_ptr<AuthManager> manager(new AuthManager);
  // The vendor's applications on a device share the item through the access group.
  manager->keychain_ =
      keychain ? std::move(keychain) : std::make_shared<keychain::Store>("Quenvale", "com.quenvale.shared");
  manager->cloud_ = cloud ? std::move(cloud) : ns::UbiquitousKeyValueStore::defaultStore();
  manager->settings_ = settings ? std::move(settings) : ns::UserDefaults::standardUserDefaults();
  // Left null when none is given, unlike the other three: the shared client is looked up at each
  // request instead of being fixed here.
  manager->webServices_ = webServices;
  // Only a weak reference waits in the queue, so a manager released before the block runs is
  // neither kept alive nor started.
  std::weak_ptr<AuthManager> weak = manager;
  dispatch::async(dispatch::mainQueue(), [weak] {
    if (auto self = weak.lock()) self->postInit();
  });
  return manager;
}

// Can run while observers are registered because their blocks hold the manager weakly; a strong
// capture would keep it alive for good.
AuthManager::~AuthManager() {
  for (ns::NotificationCenter::Token token : observers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
}

void AuthManager::postInit() {
  // The stored tokens double as the started mark: a second call returns here, so no notification
  // is handled twice.
  if (!observers_.empty()) return;
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  std::weak_ptr<AuthManager> weak = weak_from_this();
  observers_.push_back(center.addObserver(ns::UbiquitousKeyValueStoreDidChangeExternallyNotification, cloud_,
                                          [weak](const ns::Notification& n) {
                                            if (auto self = weak.lock()) self->storeDidChange(n);
                                          }));
  observers_.push_back(
      center.addObserver(ui::ApplicationWillEnterForegroundNotification, {}, [weak](const ns::Notification&) {
        if (auto self = weak.lock()) self->applicationWillEnterForeground();
      }));
  // Comes after the store's observer is added, so that a change this brings in finds
  // storeDidChange listening.
  cloud_->synchronize();
  observers_.push_back(
      center.addObserver(reach::kReachabilityChangedNotification, {}, [weak](const ns::Notification& n) {
        if (auto self = weak.lock()) self->reachabilityChanged(n);
      }));
}

// An absent value reads as an empty string, here and in the two getters below. Clearing a copy is
// therefore done by writing "", and the code that picks an identifier tests only for empty.
std::string AuthManager::iCloudUserId() const { return cloud_->stringForKey(kUserIdKey).value_or(""); }
void AuthManager::setICloudUserId(const std::string& userId) {
  cloud_->setStringForKey(userId, kUserIdKey);
  cloud_->synchronize();
}
std::string AuthManager::keychainUserId() const { return keychain_->stringForKey(kUserIdKey).value_or(""); }
void AuthManager::setKeychainUserId(const std::string& userId) {
  if (!keychain_->setStringForKey(userId, kUserIdKey)) ns::log("Auth: Could not write the keychain item.");
}
std::string AuthManager::remoteUserId() const { return settings_->stringForKey("CachedUserId").value_or(""); }
void AuthManager::setRemoteUserId(const std::string& userId) {
  settings_->setObjectForKey(ns::Value(userId), "CachedUserId");
}

// With A in the settings and the keychain but B in the cloud this is false, and userId() is empty
// although each copy holds something. The next establishUserWithCompletion then picks B and sends
// A as the old identifier.
bool AuthManager::isUserIdRegistered() const {
  std::string remote = remoteUserId();
  return !remote.empty() && remote == keychainUserId() && remote == iCloudUserId();
}

std::string AuthManager::userId() const { return isUserIdRegistered() ? remoteUserId() : std::string(); }

bool AuthManager::isDeviceTokenRegistered() const {
  return !deviceToken_.empty() && deviceToken_ == settings_->stringForKey("CachedDeviceToken").value_or("");
}

// Before the user is registered the call at the end sends nothing; the token stays in
// deviceToken_, and mergeUserIdInto sends it once a registration succeeds.
void AuthManager::updateDeviceToken(const std::string& tokenBytes) {
  deviceToken_ = Base64Encode(tokenBytes);
  ns::log("Auth: Update Device Token: %s for User: %s", RedactedIdentifier(deviceToken_), RedactedIdentifier(userId()));
  registerDeviceTokenWithCompletion(nullptr);
}

void AuthManager::applicationWillEnterForeground() {
  cloud_->synchronize();
  establishUserWithCompletion(nullptr);
}

void AuthManager::reachabilityChanged(const ns::Notification& notification) {
  auto monitor = notification.object.shared<reach::Reachability>();
  // The notification also comes when the connection is lost; only a usable one is worth a
  // registration attempt.
  if (!monitor || monitor->currentReachabilityStatus() == reach::NotReachable) return;
  cloud_->synchronize();
  establishUserWithCompletion(nullptr);
}

void AuthManager::storeDidChange(const ns::Notification& notification) {
  const ns::Value* reason = notification.userInfo.isDictionary()
                                ? notification.userInfo.find(ns::UbiquitousKeyValueStoreChangeReasonKey)
                                : nullptr;
  if (!reason) return;
  bool userIdChanged = false;
  if (const ns::Value::Array* keys = notification.userInfo[ns::UbiquitousKeyValueStoreChangedKeysKey].asArray()) {
    for (const ns::Value& key : *keys)
      if (key.asString() && *key.asString() == kUserIdKey) userIdChanged = true;
  }
  if (!userIdChanged) return;
  // Another cloud account means another user. Its own identifier is taken if the cloud has one,
  // otherwise a new one is made. The keychain and registered copies are cleared before
  // establishing, so the request carries no oldUserId and the previous account's identifier is not
  // folded into this one.
  if (reason->integerValue() == ns::UbiquitousKeyValueStoreAccountChange) {
    if (iCloudUserId().empty()) setICloudUserId(UUID::Generate().ToString());
    setKeychainUserId("");
    setRemoteUserId("");
    ns::log("Auth: Detected changed iCloud AppleID Account with UserID: %s", RedactedIdentifier(iCloudUserId()));
    establishUserWithCompletion(nullptr);
    return;
  }
  std::string cloudId = iCloudUserId();
  // An identifier removed from the cloud starts nothing here; the next foreground entry or
  // connection change deals with it.
  if (cloudId.empty()) return;
  ns::log("Auth: Detected changed UserID in iCloud: %s", RedactedIdentifier(cloudId));
  establishUserWithCompletion(nullptr);
}

// The cloud's identifier wins over the keychain's, so that devices sharing a cloud store settle on
// the same one; a new one is made only when both are empty. The completion gets true at once if
// nothing needs doing.
void AuthManager::establishUserWithCompletion(Completion completion) {
  if (isUserIdRegistered()) {
    if (completion) completion(true);
    return;
  }
  // The cloud copy alone is gone (its file lost or damaged, a home kept by a version that
  // held it in memory): the keychain and the registration still agree, so the server
  // knows this identity. Registering it again would start the sync over from nothing,
  // and a start from nothing pushes back what the account deleted meanwhile.
  const std::string registered = remoteUserId();
  if (iCloudUserId().empty() && !registered.empty() && registered == keychainUserId()) {
    ns::log("Auth: Restored the cloud copy of UserID %s from the keychain", RedactedIdentifier(registered));
    setICloudUserId(registered);
    // Asks again rather than assuming success: the answer depends on the cloud store returning
    // what was just written.
    if (completion) completion(isUserIdRegistered());
    return;
  }
  std::string picked = iCloudUserId();
  if (picked.empty()) picked = keychainUserId();
  if (picked.empty()) {
    picked = UUID::Generate().ToString();
    ns::log("Auth: Generated new UserID: %s", RedactedIdentifier(picked));
  }
  mergeUserIdInto(remoteUserId(), picked, std::move(completion));
}

// Clearing the registered copy alone forces a new request for the same identifier: neither the
// early return nor the restore from the keychain applies while that copy is empty.
void AuthManager::resetUserWithCompletion(Completion completion) {
  setRemoteUserId("");
  establishUserWithCompletion(std::move(completion));
}

// The new identifier goes into the keychain and the cloud before the server answers. If the
// request fails, the registered copy is still empty, and the next establishUserWithCompletion
// finds the same identifier in the cloud and tries it again.
void AuthManager::recreateUserWithCompletion(Completion completion) {
  setRemoteUserId("");
  std::string fresh = UUID::Generate().ToString();
  setKeychainUserId(fresh);
  setICloudUserId(fresh);
  mergeUserIdInto("", fresh, std::move(completion));
}

void AuthManager::mergeUserIdInto(const std::string& oldUserId, const std::string& newUserId, Completion completion) {
  // A second call during a registration is refused, not queued: its completion gets false and its
  // identifiers are dropped.
  if (userInFlight_) {
    if (completion) completion(false);
    return;
  }
  userInFlight_ = true;
  ns::Value::Dictionary params{{"newUserId", newUserId}};
  // An identifier is not merged into itself. With A registered and in the cloud but B in the
  // keychain, only newUserId A is sent, and the reply puts A in the keychain.
  if (!oldUserId.empty() && oldUserId != newUserId) params["oldUserId"] = oldUserId;
  ns::log("Auth: Attempting to register UserID: %s (old ID: %s)", RedactedIdentifier(newUserId),
          RedactedIdentifier(oldUserId));
  std::shared_ptr<OVWebServicesManager> web = webServices_ ? webServices_ : OVWebServicesManager::sharedManager();
  std::weak_ptr<AuthManager> weak = weak_from_this();
  web->sendEndpointWithOutcome("auth/mergeUser", ns::Value(std::move(params)),
                               [weak, newUserId, completion](std::shared_ptr<OVWebServicesResponse> response,
                                                             const OVWebServicesOutcome& outcome) {
                                 auto self = weak.lock();
                                 if (!self) return;
                                 // Clears the flag and reports the state of the three copies, not
                                 // the reply, so a keychain write that failed yields false. Every
                                 // path past the lock above has to end here, or later
                                 // registrations stay refused.
                                 auto finish = [weak, completion] {
                                   auto self = weak.lock();
                                   if (!self) return;
                                   self->userInFlight_ = false;
                                   if (completion) completion(self->isUserIdRegistered());
                                 };
                                 self->registrationOutcome_ = outcome;
                                 // A reply with a non-zero status counts as a failure of the
                                 // service and replaces the outcome passed in, which then
                                 // describes only the transfer.
                                 if (response && response->statusCode() != 0)
                                   self->registrationOutcome_ = {OVWebServicesFailure::Service,
                                                                 "status " + std::to_string(response->statusCode())};
                                 if (!response || response->statusCode() != 0) return finish();
                                 ns::log("Auth: User registration successful!");
                                 self->setRemoteUserId(newUserId);
                                 if (self->keychainUserId() != newUserId) self->setKeychainUserId(newUserId);
                                 if (self->iCloudUserId() != newUserId) self->setICloudUserId(newUserId);
                                 // Posted after the three copies are written, so an observer that
                                 // asks for userId() can get the new identifier.
                                 ns::NotificationCenter::defaultCenter().post(
                                     kAuthManagerAccountCreatedNotification,
                                     ns::NotificationObject::pointer(self.get()));
                                 // A token that arrived before the user was registered goes out
                                 // now. The user registration stays in flight until that ends, and
                                 // its result does not alter what the completion is told.
                                 if (!self->deviceToken_.empty() && !self->isDeviceTokenRegistered()) {
                                   self->registerDeviceTokenWithCompletion([finish](bool) { finish(); });
                                   return;
                                 }
                                 finish();
                               });
}

void AuthManager::registerDeviceTokenWithCompletion(Completion completion) {
  if (!isUserIdRegistered() || deviceInFlight_) {
    if (completion) completion(false);
    return;
  }
  if (isDeviceTokenRegistered()) {
    if (completion) completion(true);
    return;
  }
  deviceInFlight_ = true;
  std::vector<std::string> languages = ns::Locale::preferredLanguages();
  std::string bundleId = ns::Bundle::mainBundle() ? ns::Bundle::mainBundle()->bundleIdentifier() : std::string();
  ns::Value::Dictionary params{{"userId", userId()},
                               {"deviceToken", deviceToken_},
                               {"app", bundleId},
                               {"language", languages.empty() ? std::string() : languages.front()},
                               {"type", base::HardwareModelName()},
                               {"environment", "production"}};
  ns::log("Auth: Attempting to register Device Token: %s for User: %s", RedactedIdentifier(deviceToken_),
          RedactedIdentifier(userId()));
  std::shared_ptr<OVWebServicesManager> web = webServices_ ? webServices_ : OVWebServicesManager::sharedManager();
  std::weak_ptr<AuthManager> weak = weak_from_this();
  // The token as sent is what gets recorded. If deviceToken_ changes before the reply, the newer
  // one does not pass for registered.
  std::string token = deviceToken_;
  web->sendEndpoint("auth/addDevice", ns::Value(std::move(params)),
                    [weak, token, completion](std::shared_ptr<OVWebServicesResponse> response) {
                      auto self = weak.lock();
                      if (!self) return;
                      self->deviceInFlight_ = false;
                      bool ok = response && response->statusCode() == 0;
                      if (ok) {
                        ns::log("Auth: Device Token registration successful!");
                        self->settings_->setObjectForKey(ns::Value(token), "CachedDeviceToken");
                      }
                      if (completion) completion(ok);
                    });
}
