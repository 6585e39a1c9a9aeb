// Everything the application puts in front of the user goes through here: modal screens
// land on the topmost screen and never on an alert that is up (they wait for it), the
// detail stack, swapping the window's root, the loading box, and the family of messages
// and questions. Titles, messages and buttons are localization keys; a key without a
// text shows as it is. Button indices: 0 the cancel button, 1 the other, 2 the second other.
//
// Links that leave the application are always asked about first; opening one is up to
// the opener (see OpenURLWithXdgOpen), which records it when the device has no desktop.
//
// The delegate owns one PresentationComponent and forwards to it; what it needs of the
// rest of the delegate comes through PresentationHost.
//
// Thread safety: main thread only, but for presentLocalizedMessageWithTitle, which moves
// itself to the main queue.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ActivityIndicatorView;
class AlertController;
class View;
class ViewController;
class Window;
}  // namespace ui

// Opens url with the desktop's opener: "xdg-open" with the URL as its one argument, no
// shell in between, so no character of the URL is ever read as a command. False when
// the opener cannot be started; it is not waited for.
bool OpenURLWithXdgOpen(const std::string& url);

// What presentation asks of the rest of the delegate.
class PresentationHost {
 public:
  virtual ~PresentationHost() = default;
  virtual bool appInitFinished() const = 0;
  virtual std::shared_ptr<ui::Window> window() const = 0;
  // The main map screen, the window's usual root.
  virtual std::shared_ptr<ui::ViewController> mapViewController() const = 0;
  virtual void resignKeyboard() = 0;
  // Whether the map screen is dragging a pin.
  virtual bool pinDragInProgress() const = 0;
  // The network side: whether the maps network error was shown since the network was
  // last back, and when reachability monitoring last started (seconds since the
  // reference date).
  virtual bool fgUserFlagged() const = 0;
  virtual void setFgUserFlagged(bool flagged) = 0;
  virtual double lastReachabilityStart() const = 0;
  // Tablets: the sidebar back to its root, screens pushed from the menu, the map insets.
  virtual void popSidebarToRootAnimated(bool animated) = 0;
  virtual void presentViewControllersFromMenuAnimated(const std::vector<std::shared_ptr<ui::ViewController>>& screens,
                                                      bool animated) = 0;
  virtual void updateMapInsetsAnimated(bool animated) = 0;
};

class PresentationComponent {
 public:
  using ViewControllerPtr = std::shared_ptr<ui::ViewController>;
  using Completion = std::function<void()>;
  using ButtonHandler = std::function<void(int64_t buttonIndex)>;
  using URLOpener = std::function<void(const std::string& url)>;

  explicit PresentationComponent(PresentationHost& host);
  ~PresentationComponent();
  PresentationComponent(const PresentationComponent&) = delete;
  PresentationComponent& operator=(const PresentationComponent&) = delete;

  // How an accepted external link is opened; by default the application object's
  // openURL, which a headless device records.
  void setURLOpener(URLOpener opener) { opener_ = std::move(opener); }

  // ---- Screens
  // Screens that have to wait (an alert is up, or a screen is on its way out) go up in the
  // order they were asked for, and a screen asked for later waits behind them.
  void presentModalViewControllerAnimatedCompletion(ViewControllerPtr screen, bool animated, Completion completion);
  // Whether screens asked for are still waiting to go up.
  bool screensWaiting() const { return !waitingScreens_.empty(); }
  // Tablets: a style other than full screen (0) becomes the screen's presentation style.
  void presentModalViewControllerAnimatedPresentationStyleCompletion(ViewControllerPtr screen, bool animated,
                                                                     int presentationStyle, Completion completion);
  void dismissViewControllerAnimated(ViewControllerPtr screen, bool animated);
  void presentRootViewController(ViewControllerPtr screen);
  void dismissRootViewControllerWithCompletion(Completion completion);
  void presentInfoViewControllerStack(const std::vector<ViewControllerPtr>& screens);
  // What the "Map" button of a phone's detail stack does.
  void setCloseModalAction(Completion action) { closeModal_ = std::move(action); }

  // ---- The loading box: blocks interaction from the request on, shows after 0.2 s
  // (or at once), and goes with the dismissal.
  void presentLoadingIndicatorImmediate(bool immediate);
  void dismissLoadingIndicator();
  // The box while it is shown, else null.
  std::shared_ptr<ui::View> loadingBox() const;

  // ---- Messages. Empty button texts are buttons not given.
  std::shared_ptr<ui::AlertController> presentLocalizedMessageWithTitleCancelButtonOtherButtonOtherOtherButtonHandler(
      const std::string& message, const std::optional<std::string>& title, const std::string& cancelButton,
      const std::string& otherButton, const std::string& otherOtherButton, ButtonHandler handler);
  std::shared_ptr<ui::AlertController> presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(
      const std::string& message, const std::optional<std::string>& title, const std::string& cancelButton,
      const std::string& otherButton, ButtonHandler handler);
  void presentLocalizedMessageWithTitleCancelButtonOtherButton(const std::string& message,
                                                               const std::optional<std::string>& title,
                                                               const std::string& cancelButton,
                                                               const std::string& otherButton);
  // Any thread; waits while a pin is dragged.
  void presentLocalizedMessageWithTitle(const std::string& message, const std::optional<std::string>& title);
  void presentLocalizedMessage(const std::string& message);
  void presentLocalizedWarningMessage(const std::string& message);
  void presentLocalizedErrorMessage(const std::string& message);
  // Once per key until the hints are reset.
  void presentLocalizedHintMessage(const std::string& hint);
  // Only without a network; whether it warned.
  bool presentLocalizedNetworkErrorMessageIfNeeded(const std::optional<std::string>& prompt);
  bool presentLocalizedDefaultNetworkErrorMessageIfNeeded();
  // Once per loss of the network, and not in the first seconds of monitoring.
  void presentLocalizedMapsNetworkErrorMessage();
  // Asks before leaving for any link the device can open.
  void launchExternalURL(const std::string& url);

 private:
  struct WaitingScreen {
    ViewControllerPtr screen;
    bool animated = false;
    Completion completion;
  };
  // Presents the waiting screens from the first on, as long as none has to wait.
  void presentWaitingScreens();
  void showLoadingBox();

  PresentationHost& host_;
  URLOpener opener_;
  Completion closeModal_;
  std::shared_ptr<ui::View> loadingBox_;
  std::shared_ptr<ui::ActivityIndicatorView> loadingActivityView_;
  bool loadingPresentationCancelled_ = false;
  bool ignoringInteraction_ = false;
  // Tells a scheduled showing of the box whether it is still the current request.
  uint64_t loadingRequest_ = 0;
  std::deque<WaitingScreen> waitingScreens_;
  // A later look at the waiting screens is scheduled (one, however many ask meanwhile);
  // they are being presented now.
  bool waitingLookScheduled_ = false;
  bool presentingWaiting_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
