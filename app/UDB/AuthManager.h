// The user's sync identity: a user identifier (the upper-case text of a random UUID)
// shared with the user's other devices through the cloud key-value store and the
// keychain, and registered with the web API ("auth/mergeUser"), which can fold an older
// identifier into it. Three copies under "UserId": the cloud store's, the keychain's and
// the registered one (the setting "CachedUserId"); the identifier counts as registered
// when all three are non-empty and equal. A successful registration posts
// "kOVAuthManagerAccountCreated", upon which the sync starts over. A cloud copy lost
// while the keychain's and the registered one still agree is written back from them,
// without a registration: the device is the one the account knows.
//
// The identifier is the account's only secret toward the server: log lines show its
// first four characters at most, and the same for the device token.
//
// Main thread only. The shared instance uses the default cloud store, the keychain of the
// sandbox, the standard settings and the shared web API client; tests make instances of
// their own (two devices in one process).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/UDB/OVWebServices.h"
#include "platform/keychain/Keychain.h"
#include "platform/ns/NotificationCenter.h"

class OVWebServicesManager;
namespace ns {
class UbiquitousKeyValueStore;
class UserDefaults;
}  // namespace ns

inline constexpr char kAuthManagerAccountCreatedNotification[] = "kOVAuthManagerAccountCreated";

class AuthManager : public std::enable_shared_from_this<AuthManager> {
 public:
  using Completion = std::function<void(bool)>;

  static std::shared_ptr<AuthManager> sharedManager();
  static void setSharedManagerForTesting(std::shared_ptr<AuthManager> manager);

  // Null arguments take the shared instances. postInit is scheduled on the main queue.
  static std::shared_ptr<AuthManager> create(std::shared_ptr<keychain::Store> keychain,
                                             std::shared_ptr<ns::UbiquitousKeyValueStore> cloud,
                                             std::shared_ptr<ns::UserDefaults> settings,
                                             std::shared_ptr<OVWebServicesManager> webServices);
  ~AuthManager();

  std::string iCloudUserId() const;
  void setICloudUserId(const std::string& userId);
  std::string keychainUserId() const;
  void setKeychainUserId(const std::string& userId);
  std::string remoteUserId() const;
  void setRemoteUserId(const std::string& userId);

  bool isUserIdRegistered() const;
  // The registered identifier, or empty when it is not registered.
  std::string userId() const;

  const std::string& deviceToken() const { return deviceToken_; }
  void setDeviceToken(std::string token) { deviceToken_ = std::move(token); }
  bool isDeviceTokenRegistered() const;
  void updateDeviceToken(const std::string& tokenBytes);

  void postInit();
  void applicationWillEnterForeground();
  void reachabilityChanged(const ns::Notification& notification);
  void storeDidChange(const ns::Notification& notification);

  void establishUserWithCompletion(Completion completion);
  void resetUserWithCompletion(Completion completion);
  void recreateUserWithCompletion(Completion completion);
  void mergeUserIdInto(const std::string& oldUserId, const std::string& newUserId, Completion completion);
  void registerDeviceTokenWithCompletion(Completion completion);

  bool userRegistrationInFlight() const { return userInFlight_; }
  // Why the last registration that got as far as the server failed (None after one that
  // succeeded): the sync tells the user.
  const OVWebServicesOutcome& lastRegistrationOutcome() const { return registrationOutcome_; }

 private:
  AuthManager() = default;

  std::shared_ptr<keychain::Store> keychain_;
  std::shared_ptr<ns::UbiquitousKeyValueStore> cloud_;
  std::shared_ptr<ns::UserDefaults> settings_;
  std::shared_ptr<OVWebServicesManager> webServices_;
  std::string deviceToken_;
  bool userInFlight_ = false;
  bool deviceInFlight_ = false;
  OVWebServicesOutcome registrationOutcome_;
  std::vector<ns::NotificationCenter::Token> observers_;
};
