// What the user is told when the user database fails them: once at launch when it could
// not be opened or lost saved objects to damage, and on each change that did not reach
// it (a refused save, a full disk).
// One such alert at a time: while one is up, the next failure adds nothing the user
// could act on.
#include "app/UDB/UDBHelper.h"
#include "app/shell/VexilAppDelegate.h"
#include "app/base/Localization.h"
#include "platform/ns/Format.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/AlertController.h"

namespace {

// The cause at the end of the store's words: "IO error: <file>: No space left on device".
std::string CauseOf(const std::string& reason) {
  const size_t at = reason.rfind(": ");
  return at == std::string::npos ? reason : reason.substr(at + 2);
}

}  // namespace

void VexilAppDelegate::observeUserDatabaseFailures() {
  std::weak_ptr<VexilAppDelegate> weak = weak_from_this();
  observers_.push_back(ns::NotificationCenter::defaultCenter().addObserver(
      kUserDatabaseFailedNotification, {}, [weak](const ns::Notification& notification) {
        auto self = weak.lock();
        if (!self) return;
        const bool refused = notification.userInfo["Refused"].boolValue();
        const ns::Value& reason = notification.userInfo["Reason"];
        const std::string cause = CauseOf(reason.asString() ? *reason.asString() : std::string());
        self->presentUserDatabaseAlert(
            "UserData.NotSaved.Title",
            ns::format(LocalizedString(refused ? "UserData.NotSaved.Unopened" : "UserData.NotSaved.WriteFailed"),
                       cause));
      }));
}

void VexilAppDelegate::reportUnopenedUserDatabase() {
  UDBHelper& helper = UDBHelper::sharedHelper();
  if (helper.isReadOnly()) {
    presentUserDatabaseAlert("UserData.NotOpened.Title",
                             ns::format(LocalizedString("UserData.NotOpened"), CauseOf(helper.openFailure())));
    return;
  }
  // The log's line alone would leave the user to find the gaps in their places.
  const size_t unread = helper.unreadSavedObjects();
  if (unread == 0) return;
  const std::string& kept = helper.damagedCopy();
  presentUserDatabaseAlert("UserData.Unread.Title",
                           kept.empty() ? ns::format(LocalizedString("UserData.Unread"), unread)
                                        : ns::format(LocalizedString("UserData.Unread.Repaired"), unread, kept));
}

void VexilAppDelegate::presentUserDatabaseAlert(const std::string& title, const std::string& message) {
  if (auto shown = userDatabaseAlert_.lock(); shown && (shown->presentingViewController() || shown->isBeingPresented()))
    return;
  auto alert = ui::AlertController::create(LocalizedString(title), message, ui::AlertControllerStyle::Alert);
  alert->addAction(ui::AlertAction::create(LocalizedString("Okay"), ui::AlertActionStyle::Cancel));
  userDatabaseAlert_ = alert;
  presentModalViewControllerAnimatedCompletion(alert, true, nullptr);
}
