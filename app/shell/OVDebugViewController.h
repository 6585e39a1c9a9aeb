// The hidden debug screen for support and development, reached from the about screen: the
// build's facts, the manifest channel (live, beta, stage), the sync state, the account's
// identity and the process's memory. The table is rebuilt every two seconds while shown.
//
// The account's user identifier and device token are its secrets toward the server, so
// the screen shows their first four characters only and never copies them anywhere.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/toolkit/ActionTableViewController.h"
#include "platform/ns/Timer.h"

class OVDebugViewController : public ActionTableViewController {
 public:
  static constexpr double kRefreshInterval = 2.0;
  static constexpr char kManifestWarning[] = "Changing the manifest may permanently break app and cause data loss!";
  static constexpr char kRecreateSucceeded[] =
      "Re-create User successful!  Sync has been re-enabled and will begin shortly!";
  static constexpr char kRecreateFailed[] = "Re-create User failed!  Sync has been turned off!";

  static std::shared_ptr<OVDebugViewController> create();
  std::string className() const override { return "OVDebugViewController"; }

  // The first four characters and "...": enough to tell identities apart in support.
  static std::string redactedIdentifier(const std::string& identifier);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void timerFired();
  void loadContents();

  // Asks, then on "Yes" switches to the manifest and checks for updates.
  void manifestChanged(const std::string& manifest);
  // Asks, then on "Yes" makes a new account user with sync off meanwhile.
  void resetUserIdentity();

  const std::shared_ptr<ns::Timer>& refreshTimer() const { return refreshTimer_; }

 protected:
  OVDebugViewController() = default;
  friend class ui::ViewController;

 private:
  std::shared_ptr<ns::Timer> refreshTimer_;
};
