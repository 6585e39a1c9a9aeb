/*
 * Runs the application's life cycle as a small state machine, and keeps the shared instance, the
 * URLs opened and the background tasks. Each step calls the delegate first and then posts the
 * matching notification, with the state changed before or after depending on what listeners should
 * see. The steps post shared_from_this(), so the application must be owned by a shared_ptr before
 * any of them runs. Once termination has begun, the other steps return early.
 */
#include "platform/ui/Application.h"

#include <mutex>
#include <string_view>
#include <utility>

#include "platform/dispatch/Queue.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/URL.h"

namespace ui {
namespace {

// Guards g_shared alone; the application's own members have no lock.
std::mutex g_mutex;
std::shared_ptr<Application> g_shared;

bool HasURLScheme(std::string_view url) {
  // The text before the first colon is checked: "tel:5" gives "tel", and a text with no colon is
  // refused.
  const size_t colon = url.find(':');
  return colon != std::string_view::npos && ns::isURLScheme(url.substr(0, colon));
}

}  // namespace

bool ApplicationDelegate::applicationDidFinishLaunchingWithOptions(Application&, const LaunchOptions&) { return true; }
void ApplicationDelegate::applicationWillResignActive(Application&) {}
void ApplicationDelegate::applicationDidEnterBackground(Application&) {}
void ApplicationDelegate::applicationWillEnterForeground(Application&) {}
void ApplicationDelegate::applicationDidBecomeActive(Application&) {}
void ApplicationDelegate::applicationWillTerminate(Application&) {}
void ApplicationDelegate::applicationDidReceiveMemoryWarning(Application&) {}
bool ApplicationDelegate::applicationOpenURLOptions(Application&, const std::string&, const OpenURLOptions&) {
  return false;
}
void ApplicationDelegate::applicationPerformActionForShortcutItemCompletionHandler(
    Application&, const ApplicationShortcutItem&, std::function<void(bool)> completion) {
  // Answers even though nothing was done, so a caller waiting for the completion is not left
  // hanging.
  if (completion) completion(false);
}

std::shared_ptr<Application> Application::sharedApplication() {
  std::lock_guard lock(g_mutex);
  return g_shared;
}

void Application::setSharedApplication(std::shared_ptr<Application> application) {
  // Declared before the lock, so it is destroyed after the unlock. A destructor that ran under the
  // lock and called sharedApplication() would deadlock on this non-recursive mutex.
  std::shared_ptr<Application> previous;  // released outside the lock
  std::lock_guard lock(g_mutex);
  previous = std::exchange(g_shared, std::move(application));
}

void Application::openURL(const std::string& url, const OpenURLOptions&, std::function<void(bool)> completion) {
  const bool opened = HasURLScheme(url);
  if (opened) {
    openedURLs_.push_back(url);
    ns::log("Opening URL %@", url);
  }
  // Queued for a refused URL too, so the caller gets its answer the same way in both cases.
  if (completion)
    dispatch::async(dispatch::mainQueue(), [completion = std::move(completion), opened] { completion(opened); });
}

void Application::finishLaunching(const LaunchOptions& options) {
  // The delegate is held for the call: a callback may replace it.
  state_ = ApplicationState::Inactive;
  if (auto delegate = delegate_) delegate->applicationDidFinishLaunchingWithOptions(*this, options);
  // The delegate may have called terminate() while launching; the application then stays inactive
  // and is not announced as active.
  if (terminating_) return;
  state_ = ApplicationState::Active;
  if (auto delegate = delegate_) delegate->applicationDidBecomeActive(*this);
  ns::NotificationCenter::defaultCenter().post(ApplicationDidBecomeActiveNotification, shared_from_this());
}

BackgroundTaskIdentifier Application::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
  // Numbers start at 1 and only grow, so the map's key order is also the order in which tasks
  // began.
  const BackgroundTaskIdentifier identifier = nextBackgroundTask_++;
  backgroundTasks_.emplace(identifier, std::move(handler));
  return identifier;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) { backgroundTasks_.erase(identifier); }

void Application::expireBackgroundTasks() {
  // Handlers may end or begin tasks, which would upset a loop over the map itself. With tasks 1, 2
  // and 3, if handler 1 also ends 2, the lookup misses 2 and goes on to 3. A task begun by a
  // handler waits for the next expiry.
  std::vector<BackgroundTaskIdentifier> identifiers;
  for (const auto& [identifier, handler] : backgroundTasks_) identifiers.push_back(identifier);
  for (BackgroundTaskIdentifier identifier : identifiers) {
    auto it = backgroundTasks_.find(identifier);
    if (it == backgroundTasks_.end()) continue;  // an earlier handler ended it
    // A copy, because a handler that ends its own task erases the stored function while it is
    // still running.
    std::function<void()> handler = it->second;
    if (handler) handler();
  }
}

void Application::enterBackground() {
  if (terminating_ || state_ == ApplicationState::Background) return;
  // An application that is already inactive skips the resign step and goes straight to the
  // background.
  if (state_ == ApplicationState::Active) {
    if (auto delegate = delegate_) delegate->applicationWillResignActive(*this);
    ns::NotificationCenter::defaultCenter().post(ApplicationWillResignActiveNotification, shared_from_this());
    // Set after the delegate and observers have heard, so they still read Active during the resign
    // step.
    state_ = ApplicationState::Inactive;
  }
  state_ = ApplicationState::Background;
  if (auto delegate = delegate_) delegate->applicationDidEnterBackground(*this);
  ns::NotificationCenter::defaultCenter().post(ApplicationDidEnterBackgroundNotification, shared_from_this());
}

void Application::enterForeground() {
  if (terminating_ || state_ != ApplicationState::Background) return;
  if (auto delegate = delegate_) delegate->applicationWillEnterForeground(*this);
  ns::NotificationCenter::defaultCenter().post(ApplicationWillEnterForegroundNotification, shared_from_this());
  // Until here the state reads Background, so listeners to the will-enter step can tell that the
  // return is not complete.
  state_ = ApplicationState::Active;
  if (auto delegate = delegate_) delegate->applicationDidBecomeActive(*this);
  ns::NotificationCenter::defaultCenter().post(ApplicationDidBecomeActiveNotification, shared_from_this());
}

void Application::receiveMemoryWarning() {
  if (terminating_) return;
  if (auto delegate = delegate_) delegate->applicationDidReceiveMemoryWarning(*this);
  ns::NotificationCenter::defaultCenter().post(ApplicationDidReceiveMemoryWarningNotification, shared_from_this());
}

void Application::terminate() {
  if (terminating_) return;
  // Set before the delegate is called, so a terminate() from inside the callback returns at once.
  terminating_ = true;
  if (auto delegate = delegate_) delegate->applicationWillTerminate(*this);
  ns::NotificationCenter::defaultCenter().post(ApplicationWillTerminateNotification, shared_from_this());
  ns::RunLoop::main().stop();
}

}  // namespace ui
