// The application object and its delegate, as the launcher (platform/launcher) creates
// them. The device drives the life cycle through finishLaunching(), enterBackground(),
// enterForeground() and terminate(); the delegate hears about each step.
//
// State changes, in the order the phone makes them:
//   launch:      (inactive) didFinishLaunchingWithOptions, active, didBecomeActive
//   background:  willResignActive, inactive, background, didEnterBackground
//   foreground:  willEnterForeground, active, didBecomeActive
//   terminate:   willTerminate, then the main run loop stops
//
// Thread safety: main thread only, except sharedApplication(), which any thread may
// call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Application;

// Neither dictionary is read by the application yet; both stay empty for now.
using LaunchOptions = std::map<std::string, std::string>;
using OpenURLOptions = std::map<std::string, std::string>;

// A home-screen quick action.
class ApplicationShortcutItem {
 public:
  explicit ApplicationShortcutItem(std::string type, std::string localizedTitle = {})
      : type_(std::move(type)), localizedTitle_(std::move(localizedTitle)) {}
  const std::string& type() const { return type_; }
  const std::string& localizedTitle() const { return localizedTitle_; }

 private:
  std::string type_;
  std::string localizedTitle_;
};

// Every callback is optional; the defaults do nothing (and take no URL or action).
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;

  virtual bool applicationDidFinishLaunchingWithOptions(Application& application, const LaunchOptions& options);
  virtual void applicationWillResignActive(Application& application);
  virtual void applicationDidEnterBackground(Application& application);
  virtual void applicationWillEnterForeground(Application& application);
  virtual void applicationDidBecomeActive(Application& application);
  virtual void applicationWillTerminate(Application& application);
  virtual void applicationDidReceiveMemoryWarning(Application& application);
  virtual bool applicationOpenURLOptions(Application& application, const std::string& url,
                                         const OpenURLOptions& options);
  virtual void applicationPerformActionForShortcutItemCompletionHandler(Application& application,
                                                                        const ApplicationShortcutItem& item,
                                                                        std::function<void(bool)> completion);
};

enum class ApplicationState { Active, Inactive, Background };

// Names a stretch of work that asked to keep running after the application left the
// foreground; 0 is never handed out.
using BackgroundTaskIdentifier = uint64_t;
inline constexpr BackgroundTaskIdentifier BackgroundTaskInvalid = 0;

// Posted on the default notification centre, object the application, right after the
// delegate heard the same step.
inline constexpr char ApplicationWillResignActiveNotification[] = "UIApplicationWillResignActiveNotification";
inline constexpr char ApplicationDidEnterBackgroundNotification[] = "UIApplicationDidEnterBackgroundNotification";
inline constexpr char ApplicationWillEnterForegroundNotification[] = "UIApplicationWillEnterForegroundNotification";
inline constexpr char ApplicationWillTerminateNotification[] = "UIApplicationWillTerminateNotification";
inline constexpr char ApplicationDidBecomeActiveNotification[] = "UIApplicationDidBecomeActiveNotification";
inline constexpr char ApplicationDidReceiveMemoryWarningNotification[] =
    "UIApplicationDidReceiveMemoryWarningNotification";

class Application : public std::enable_shared_from_this<Application> {
 public:
  Application() = default;
  virtual ~Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The application of the running launcher; null outside ui::ApplicationMain unless a
  // test installed one with setSharedApplication.
  static std::shared_ptr<Application> sharedApplication();
  static void setSharedApplication(std::shared_ptr<Application> application);

  std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

  ApplicationState applicationState() const { return state_; }

  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }
  // While ignoring, the windows drop touches (a loading box blocks the screen this way).
  // Calls nest: each begin needs its end.
  void beginIgnoringInteractionEvents() { ++ignoringInteraction_; }
  void endIgnoringInteractionEvents() {
    if (ignoringInteraction_ > 0) --ignoringInteraction_;
  }
  bool isIgnoringInteractionEvents() const { return ignoringInteraction_ > 0; }
  int64_t applicationIconBadgeNumber() const { return badgeNumber_; }
  void setApplicationIconBadgeNumber(int64_t number) { badgeNumber_ = number; }

  // Hands url to the device to open. This headless device has nothing to open it with:
  // it keeps the URL, in order, for openedURLs() and writes "Opening URL <url>" to the
  // platform log. A text without a URL scheme ("scheme:...") is not opened. The
  // completion, when given, hears on the main queue whether the URL was opened.
  void openURL(const std::string& url, const OpenURLOptions& options = {},
               std::function<void(bool)> completion = nullptr);
  const std::vector<std::string>& openedURLs() const { return openedURLs_; }
  // Whether the device has something that opens the URL's scheme: this one answers for
  // the schemes of setOpenableSchemes (compared without case), by default "http",
  // "https", "mailto" and "tel".
  bool canOpenURL(const std::string& url) const;
  void setOpenableSchemes(std::vector<std::string> schemes) { openableSchemes_ = std::move(schemes); }

  // Background work. begin returns a new identifier (never BackgroundTaskInvalid) and
  // keeps the expiration handler until endBackgroundTask; ending an unknown identifier
  // does nothing. expireBackgroundTasks is the device running out of background time:
  // it calls the handlers of the tasks not yet ended, oldest first; each handler is
  // expected to end its task.
  BackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
  void endBackgroundTask(BackgroundTaskIdentifier identifier);
  size_t backgroundTaskCount() const { return backgroundTasks_.size(); }
  void expireBackgroundTasks();

  // What the device does to the application.
  void finishLaunching(const LaunchOptions& options);
  void enterBackground();
  void enterForeground();
  // The device runs short of memory: the delegate hears it, then the notification goes out.
  void receiveMemoryWarning();
  // Tells the delegate and stops the main run loop; later calls do nothing.
  void terminate();
  bool isTerminating() const { return terminating_; }

 private:
  std::shared_ptr<ApplicationDelegate> delegate_;
  ApplicationState state_ = ApplicationState::Inactive;
  bool terminating_ = false;
  bool idleTimerDisabled_ = false;
  int ignoringInteraction_ = 0;
  int64_t badgeNumber_ = 0;
  std::vector<std::string> openedURLs_;
  std::vector<std::string> openableSchemes_{"http", "https", "mailto", "tel"};
  BackgroundTaskIdentifier nextBackgroundTask_ = 1;
  std::map<BackgroundTaskIdentifier, std::function<void()>> backgroundTasks_;
};

}  // namespace ui
