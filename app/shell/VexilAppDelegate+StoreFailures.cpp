// What the user is told when the user database fails them: once at launch when it could
// not be opened or lost saved objects to damage, and on each change that did not reach
// it (a refused save, a full disk).
// One such alert at a time: while one is up, the next failure adds nothing the user
// could act on.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "app/UDB/UDBHelper.h"
#include "app/base/ByteCountFormatter.h"
#include "app/base/Localization.h"
#include "app/datasets/DataManager.h"
#include "app/shell/VexilAppDelegate.h"
#include "base/Logging.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Format.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/AlertController.h"

namespace {

// The cause at the end of the store's words: "IO error: <file>: No space left on device".
std::string CauseOf(const std::string& reason) {
  const size_t at = reason.rfind(": ");
  return at == std::string::npos ? reason : reason.substr(at + 2);
}

bool CauseIs(const std::string& cause, int error) { return cause == std::generic_category().message(error); }

// A folder that cannot be written (a home on a read-only disk, a folder of another user):
// neither freeing space nor quitting another program helps.
bool FolderNotWritable(const std::string& cause) { return CauseIs(cause, EROFS) || CauseIs(cause, EACCES); }

// The folder the store lives in, which is the one the user can make writable.
std::string StoreParentFolder() { return std::filesystem::path(DataManager::udbFolder()).parent_path().string(); }

// Why a save was refused because the store is not open, and what mends it.
std::string RefusalMessage(const std::string& cause, uint64_t needed) {
  if (CauseIs(cause, ENOSPC) && needed > 0)
    return ns::format(LocalizedString("UserData.NotSaved.UnopenedNoRoom"), ByteCountFileStyleString(needed));
  if (FolderNotWritable(cause))
    return ns::format(LocalizedString("UserData.NotSaved.NotWritable"), StoreParentFolder(), cause);
  if (CauseIs(cause, EAGAIN) || CauseIs(cause, EWOULDBLOCK))
    return ns::format(LocalizedString("UserData.NotSaved.Held"), cause);
  return ns::format(LocalizedString("UserData.NotSaved.Unopened"), cause);
}

}  // namespace

void VexilAppDelegate::observeUserDatabaseFailures() {
  std::weak_ptr<VexilAppDelegate> weak = weak_from_this();
  observers_.push_back(ns::NotificationCenter::defaultCenter().addObserver(
      kUserDatabaseFailedNotification, {}, [weak](const ns::Notification& notification) {
        auto self = weak.lock();
        if (!self) return;
        // A save of what is not saved on its own: what to save instead.
        if (const std::string* unsavable = notification.userInfo["Unsavable"].asString()) {
          self->presentUserDatabaseAlert("UserData.NotSaved.Title", LocalizedString("UserData.NotSaved." + *unsavable));
          return;
        }
        const bool refused = notification.userInfo["Refused"].boolValue();
        const ns::Value& reason = notification.userInfo["Reason"];
        const std::string cause = CauseOf(reason.asString() ? *reason.asString() : std::string());
        const uint64_t needed =
            static_cast<uint64_t>(std::max<int64_t>(0, notification.userInfo["Needed"].integerValue()));
        std::string message;
        if (refused)
          message = RefusalMessage(cause, needed);
        else if (needed > 0)
          message = ns::format(LocalizedString("UserData.NotSaved.NoRoom"), ByteCountFileStyleString(needed));
        else if (FolderNotWritable(cause))
          message = ns::format(LocalizedString("UserData.NotSaved.WriteNotWritable"), StoreParentFolder(), cause);
        else
          message = ns::format(LocalizedString("UserData.NotSaved.WriteFailed"), cause);
        self->presentUserDatabaseAlert("UserData.NotSaved.Title", message);
      }));
}

void VexilAppDelegate::reportUnopenedUserDatabase() {
  UDBHelper& helper = UDBHelper::sharedHelper();
  if (helper.isReadOnly()) {
    const std::string cause = CauseOf(helper.openFailure());
    std::string message;
    if (const uint64_t needed = helper.roomNeededToOpen(); needed > 0)
      message = ns::format(LocalizedString("UserData.NotOpened.NoRoom"), ByteCountFileStyleString(needed));
    else if (FolderNotWritable(cause))
      message = ns::format(LocalizedString("UserData.NotOpened.NotWritable"), StoreParentFolder(), cause);
    else
      message = ns::format(LocalizedString("UserData.NotOpened"), cause);
    presentUserDatabaseAlert("UserData.NotOpened.Title", message);
    return;
  }
  // The log's line alone would leave the user to find the gaps in their places.
  const size_t unread = helper.unreadSavedObjects();
  const bool uncounted = helper.unreadSavedObjectsUncounted();
  if (unread == 0 && !uncounted) return;
  const std::string& kept = helper.damagedCopy();
  // The copy by its own name and the folder it is in: a path alone reads as a machine's.
  const std::filesystem::path copy(kept);
  std::string message;
  if (uncounted)
    message = kept.empty() ? LocalizedString("UserData.Unread.Uncounted")
                           : ns::format(LocalizedString("UserData.Unread.Uncounted.Repaired"), copy.filename().string(),
                                        copy.parent_path().string());
  else
    message = kept.empty() ? ns::format(LocalizedString("UserData.Unread"), unread)
                           : ns::format(LocalizedString("UserData.Unread.Repaired"), unread, copy.filename().string(),
                                        copy.parent_path().string());
  presentUserDatabaseAlert("UserData.Unread.Title", message);
}

void VexilAppDelegate::presentUserDatabaseAlert(const std::string& title, const std::string& message) {
  // Presented once the turn that failed is over: a screen that ends with the failure (an
  // import's) would otherwise take the alert away with it.
  std::weak_ptr<VexilAppDelegate> weak = weak_from_this();
  dispatch::async(dispatch::mainQueue(), [weak, title, message] {
    auto self = weak.lock();
    if (!self) return;
    if (auto shown = self->userDatabaseAlert_.lock();
        shown && (shown->presentingViewController() || shown->isBeingPresented()))
      return;
    // In the log too: a report of the failure then says what the user was told.
    LOG(WARNING) << "User database alert: " << LocalizedString(title) << ": " << message;
    auto alert = ui::AlertController::create(LocalizedString(title), message, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::create(LocalizedString("Okay"), ui::AlertActionStyle::Cancel));
    self->userDatabaseAlert_ = alert;
    self->presentModalViewControllerAnimatedCompletion(alert, true, nullptr);
  });
}
