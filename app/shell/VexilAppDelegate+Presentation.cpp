/*
 * Puts modal screens, questions, messages and a loading box over whatever the window shows. The
 * message helpers build an alert and hand it to the same entry as other modal screens, which
 * appends to waitingScreens_; presentWaitingScreens then walks from the window's root to the
 * topmost screen and presents in order, or schedules another look while an alert or a departing
 * screen blocks the way. Root swaps and the loading box bypass that queue and act on the window
 * directly. Delayed blocks and button actions that use the component first lock a weak pointer to
 * alive_, so they do nothing once it is gone. The queue and the loading state have no lock and
 * belong to the main thread.
 */
#include "app/shell/VexilAppDelegate+Presentation.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "app/base/DeviceIdiom.h"
#include "app/base/ExternalURL.h"
#include "app/base/Localization.h"
#include "app/base/URL+GetParams.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/DismissibleNavigationController.h"
#include "base/Logging.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/ReferenceTime.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Color.h"
#include "platform/ui/Window.h"

// POSIX leaves this declaration to the program; it hands the child process the application's own
// environment.
extern char** environ;

namespace {

// While an alert is up, a new presentation tries again after this long.
constexpr double kAlertRetrySeconds = 0.1;
// A message waits in steps of this long while a pin is dragged.
constexpr double kDragRetrySeconds = 1.0;
// A loading box that is not immediate shows after this long.
constexpr double kLoadingBoxDelaySeconds = 0.2;
constexpr double kLoadingBoxSide = 80;
constexpr double kLoadingBoxCornerRadius = 20;
constexpr double kLoadingBoxAlpha = 0.85;
// The cross-dissolve of a root swap.
constexpr double kRootTransitionSeconds = 0.4;
// The maps network error is not shown in the first seconds of monitoring, while the
// monitors still settle.
constexpr double kMapsNetworkErrorGraceSeconds = 3;

// An action sheet is an AlertController too, so it blocks later screens just as an alert does;
// null gives false.
bool IsAlert(const ui::ViewController* screen) { return dynamic_cast<const ui::AlertController*>(screen) != nullptr; }

std::optional<std::string> LocalizedTitle(const std::optional<std::string>& title) {
  if (!title) return std::nullopt;
  return LocalizedString(*title);
}

}  // namespace

// True means the opener was started, not that the link opened: its exit status is read and
// dropped. The program is looked up on PATH, and the local string copies exist because argv needs
// writable character pointers.
bool OpenURLWithXdgOpen(const std::string& url) {
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // The opener may take its time (it can start a browser): it is reaped off the main thread.
  std::thread([child] {
    int status = 0;
    // A signal can interrupt the wait, so EINTR tries again; any other failure ends the loop.
    // Without the wait the finished child would stay behind as a zombie.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

PresentationComponent::PresentationComponent(PresentationHost& host) : host_(host), opener_(OpenURLWithApplication) {}

PresentationComponent::~PresentationComponent() {
  *alive_ = false;
  // Ignoring interaction is application-wide, so a component destroyed while loading has to end
  // it, or the application would stay deaf to touches.
  if (ignoringInteraction_) {
    if (auto application = ui::Application::sharedApplication()) application->endIgnoringInteractionEvents();
  }
}

// ---- Screens

void PresentationComponent::presentModalViewControllerAnimatedCompletion(ViewControllerPtr screen, bool animated,
                                                                         Completion completion) {
  // A null screen is dropped and its completion does not run.
  if (!screen) return;
  // A screen asked for while others wait goes up after them: were each to try again on
  // its own, which one went up first once the way was free (a first launch's questions,
  // the screen of a file handed over with it) would be down to timing.
  waitingScreens_.push_back({std::move(screen), animated, std::move(completion)});
  // When a call made while presenting asks for another screen, that screen is only queued here;
  // the running loop finds it on its next check of the queue.
  if (!presentingWaiting_) presentWaitingScreens();
}

// Each round starts again at the window's root, so a screen put up by the round before counts as a
// possible presenter. With A on the root and B and C waiting, B goes up on A and C on B; if B is
// an alert, C stays queued until B is gone.
void PresentationComponent::presentWaitingScreens() {
  presentingWaiting_ = true;
  while (!waitingScreens_.empty()) {
    auto window = host_.window();
    ViewControllerPtr presenter = window ? window->rootViewController() : nullptr;
    // Without a window or root the screen is discarded with its completion unrun, and the loop
    // goes on, so the whole queue empties instead of being retried.
    if (!presenter) {
      // Nowhere to show it, now or later.
      waitingScreens_.pop_front();
      continue;
    }
    bool wait = false;
    while (ViewControllerPtr next = presenter->presentedViewController()) {
      // Never on top of an alert, and never over a screen on its way out (the platform
      // refuses it, and the screen or message would be lost): try again once it may be gone.
      if (IsAlert(next.get()) || next->isBeingDismissed()) {
        // The break leaves just the inner walk; the flag carries the decision to the outer loop,
        // where the blocked screen is still at the front of the queue.
        wait = true;
        break;
      }
      presenter = next;
    }
    if (wait) {
      // One pending look serves the whole queue, however many screens join it in the meantime.
      if (!waitingLookScheduled_) {
        waitingLookScheduled_ = true;
        std::weak_ptr<bool> alive = alive_;
        dispatch::after(kAlertRetrySeconds, dispatch::mainQueue(), [this, alive] {
          if (!alive.lock()) return;
          // Cleared before looking again, so that a way still blocked can schedule the next look;
          // the queue is thus checked every 0.1 s until it can move.
          waitingLookScheduled_ = false;
          if (!presentingWaiting_) presentWaitingScreens();
        });
      }
      break;
    }
    // The entry leaves the queue before the calls below, which may themselves ask for another
    // screen.
    WaitingScreen waiting = std::move(waitingScreens_.front());
    waitingScreens_.pop_front();
    host_.resignKeyboard();
    // This raw pointer is used again after presenting, so waiting.screen must be passed on as a
    // copy and not moved.
    auto* alert = dynamic_cast<ui::AlertController*>(waiting.screen.get());
    if (alert && IsPadDevice()) {
      ui::PopoverAnchor& anchor = alert->popoverAnchor();
      // The anchors are weak, so one whose view has gone counts as missing. The substitute is an
      // empty rectangle in the middle of the root view: bounds of 1024 by 768 give the point (512,
      // 384).
      if (!anchor.sourceView.lock() && !anchor.barButtonItem.lock()) {
        auto rootView = window->rootViewController()->view();
        const ui::Rect bounds = rootView->bounds();
        anchor.sourceView = rootView;
        anchor.sourceRect = {{bounds.size.width / 2, bounds.size.height / 2}, {0, 0}};
      }
    }
    presenter->presentViewController(waiting.screen, waiting.animated, std::move(waiting.completion));
    if (alert) alert->view()->layoutIfNeeded();
  }
  presentingWaiting_ = false;
}

void PresentationComponent::presentModalViewControllerAnimatedPresentationStyleCompletion(ViewControllerPtr screen,
                                                                                          bool animated,
                                                                                          int presentationStyle,
                                                                                          Completion completion) {
  // Phones ignore the requested style, and a request for full screen leaves the style the screen
  // already has.
  if (screen && IsPadDevice() && presentationStyle != static_cast<int>(ui::ModalPresentationStyle::FullScreen)) {
    screen->setModalPresentationStyle(static_cast<ui::ModalPresentationStyle>(presentationStyle));
  }
  presentModalViewControllerAnimatedCompletion(std::move(screen), animated, std::move(completion));
}

void PresentationComponent::dismissViewControllerAnimated(ViewControllerPtr screen, bool animated) {
  if (!screen) return;
  // A screen that is not presented skips the dismissal, but the map and its overlays are still
  // refreshed.
  if (auto presenter = screen->presentingViewController()) presenter->dismissViewController(animated);
  AppServices& app = sharedAppDelegate();
  app.mapViewSetNeedsDisplay();
  app.adjustOverlayFramesAnimated(true);
}

void PresentationComponent::presentRootViewController(ViewControllerPtr screen) {
  auto window = host_.window();
  if (!window || !screen) return;
  // The blocks hold the window and the new root by shared pointer, so both last until the
  // transition ends.
  ui::View::animate(
      kRootTransitionSeconds, [window, screen] { window->setRootViewController(screen); },
      [window](bool) { window->setNeedsDisplay(); });
}

void PresentationComponent::dismissRootViewControllerWithCompletion(Completion completion) {
  auto window = host_.window();
  auto map = host_.mapViewController();
  // Without a window or a map screen nothing happens and the completion is not called.
  if (!window || !map) return;
  ui::View::animate(
      kRootTransitionSeconds, [window, map] { window->setRootViewController(map); },
      [window, completion](bool) {
        // The completion runs before the redraw requests, so what it changes is part of the same
        // redraw.
        if (completion) completion();
        window->setNeedsDisplay();
        sharedAppDelegate().mapViewSetNeedsDisplay();
      });
}

void PresentationComponent::presentInfoViewControllerStack(const std::vector<ViewControllerPtr>& screens) {
  if (screens.empty()) return;
  host_.resignKeyboard();
  if (IsPadDevice()) {
    // The sidebar returns to its root first, so the detail screens do not pile up on those of an
    // earlier object.
    host_.popSidebarToRootAnimated(false);
    host_.presentViewControllersFromMenuAnimated(screens, false);
    host_.updateMapInsetsAnimated(true);
    return;
  }
  // Closed without animation: a modal screen still on its way out would hold the new stack back in
  // the waiting queue.
  sharedAppDelegate().closeModalViewControllerAnimated(false);
  std::weak_ptr<bool> alive = alive_;
  screens.front()->navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::createWithTitle(
      LocalizedString("Map"), ui::BarButtonItemStyle::Plain, [this, alive](ui::BarButtonItem&) {
        if (!alive.lock()) return;
        // Read when the button is tapped, so an action set after the stack went up still applies.
        if (closeModal_) {
          closeModal_();
        } else {
          sharedAppDelegate().closeModalViewController();
        }
      }));
  auto stack = DismissibleNavigationController::create();
  stack->setViewControllers(screens, false);
  presentModalViewControllerAnimatedCompletion(stack, true, nullptr);
}

// ---- The loading box

void PresentationComponent::presentLoadingIndicatorImmediate(bool immediate) {
  loadingPresentationCancelled_ = false;
  // Repeated requests begin ignoring interaction once, which lets a single dismissal balance them.
  if (!ignoringInteraction_) {
    if (auto application = ui::Application::sharedApplication()) {
      application->beginIgnoringInteractionEvents();
      ignoringInteraction_ = true;
    }
  }
  if (immediate) {
    showLoadingBox();
    return;
  }
  // A newer delayed request or a dismissal outdates this number. Request 1, a dismissal (2) and a
  // new request (3) within 0.2 s leave the first timer comparing 1 with 3, so the new box still
  // gets its full delay.
  const uint64_t request = ++loadingRequest_;
  std::weak_ptr<bool> alive = alive_;
  dispatch::after(kLoadingBoxDelaySeconds, dispatch::mainQueue(), [this, alive, request] {
    if (alive.lock() && request == loadingRequest_) showLoadingBox();
  });
}

void PresentationComponent::showLoadingBox() {
  // An immediate showing does not void an earlier timer; that timer ends here because the box
  // already exists.
  if (loadingPresentationCancelled_ || loadingBox_) return;
  auto window = host_.window();
  if (!window) return;
  // The origin is the centre less half the side: a centre of (160, 240) puts the 80-wide box at
  // (120, 200).
  const ui::Point center = window->center();
  auto box = ui::View::create(
      {{center.x - kLoadingBoxSide / 2, center.y - kLoadingBoxSide / 2}, {kLoadingBoxSide, kLoadingBoxSide}});
  box->setBackgroundColor(ui::Color::colorWithWhiteAlpha(0, kLoadingBoxAlpha));
  box->layer().setCornerRadius(kLoadingBoxCornerRadius);
  auto spinner = ui::ActivityIndicatorView::create(ui::ActivityIndicatorViewStyle::WhiteLarge);
  spinner->setCenter({kLoadingBoxSide / 2, kLoadingBoxSide / 2});
  box->addSubview(spinner);
  // The box hangs on the window and not on a screen's view, so dismissLoadingIndicator has to
  // remove it explicitly.
  window->addSubview(box);
  spinner->startAnimating();
  loadingBox_ = box;
  loadingActivityView_ = spinner;
}

// May be called with nothing shown or before the delay has passed, since each step checks its own
// state.
void PresentationComponent::dismissLoadingIndicator() {
  loadingPresentationCancelled_ = true;
  ++loadingRequest_;  // a scheduled showing is void
  if (ignoringInteraction_) {
    if (auto application = ui::Application::sharedApplication()) application->endIgnoringInteractionEvents();
    ignoringInteraction_ = false;
  }
  if (loadingActivityView_) loadingActivityView_->stopAnimating();
  if (loadingBox_) loadingBox_->removeFromSuperview();
  loadingActivityView_ = nullptr;
  loadingBox_ = nullptr;
}

std::shared_ptr<ui::View> PresentationComponent::loadingBox() const { return loadingBox_; }

// ---- Messages

std::shared_ptr<ui::AlertController>
PresentationComponent::presentLocalizedMessageWithTitleCancelButtonOtherButtonOtherOtherButtonHandler(
    const std::string& message, const std::optional<std::string>& title, const std::string& cancelButton,
    const std::string& otherButton, const std::string& otherOtherButton, ButtonHandler handler) {
  auto alert = ui::AlertController::create(LocalizedTitle(title).value_or(""), LocalizedString(message),
                                           ui::AlertControllerStyle::Alert);
  // The index belongs to the button's role, not its position: with the first other button left
  // empty, the remaining two still report 2 and 0. Each action keeps its own copy of the handler,
  // which outlives this call.
  auto add = [&](const std::string& button, ui::AlertActionStyle style, int64_t index) {
    if (button.empty()) return;
    alert->addAction(ui::AlertAction::create(LocalizedString(button), style, [handler, index](ui::AlertAction&) {
      if (handler) handler(index);
    }));
  };
  add(otherButton, ui::AlertActionStyle::Default, 1);
  add(otherOtherButton, ui::AlertActionStyle::Default, 2);
  add(cancelButton, ui::AlertActionStyle::Cancel, 0);
  // The alert may still be waiting in the queue when it is returned, so a caller cannot take it to
  // be on screen.
  presentModalViewControllerAnimatedCompletion(alert, true, nullptr);
  return alert;
}

std::shared_ptr<ui::AlertController>
PresentationComponent::presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(
    const std::string& message, const std::optional<std::string>& title, const std::string& cancelButton,
    const std::string& otherButton, ButtonHandler handler) {
  return presentLocalizedMessageWithTitleCancelButtonOtherButtonOtherOtherButtonHandler(
      message, title, cancelButton, otherButton, "", std::move(handler));
}

void PresentationComponent::presentLocalizedMessageWithTitleCancelButtonOtherButton(
    const std::string& message, const std::optional<std::string>& title, const std::string& cancelButton,
    const std::string& otherButton) {
  presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(message, title, cancelButton, otherButton, nullptr);
}

void PresentationComponent::presentLocalizedMessageWithTitle(const std::string& message,
                                                             const std::optional<std::string>& title) {
  std::weak_ptr<bool> alive = alive_;
  // Copies both texts, since the caller's strings may be gone by then, and restarts the whole
  // method so that the drag check is repeated on the main thread.
  auto again = [this, alive, message, title] {
    if (alive.lock()) presentLocalizedMessageWithTitle(message, title);
  };
  if (!dispatch::isMainThread()) {
    dispatch::async(dispatch::mainQueue(), again);
    return;
  }
  // The drag is polled, not observed: a message arriving at the start of a 2.5 s drag is checked
  // at about 0, 1, 2 and 3 s and appears at the last.
  if (host_.pinDragInProgress()) {
    dispatch::after(kDragRetrySeconds, dispatch::mainQueue(), again);
    return;
  }
  presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(message, title, "Okay", "", nullptr);
}

void PresentationComponent::presentLocalizedMessage(const std::string& message) {
  presentLocalizedMessageWithTitle(message, std::nullopt);
}

void PresentationComponent::presentLocalizedWarningMessage(const std::string& message) {
  presentLocalizedMessageWithTitle(message, "Warning");
}

void PresentationComponent::presentLocalizedErrorMessage(const std::string& message) {
  presentLocalizedMessageWithTitle(message, "Error");
  // The log outlives the alert and travels further: an address quoted in it goes without
  // its user part and query.
  LOG(INFO) << "ErrorMessage: " << WithoutAddressSecrets(message);
}

void PresentationComponent::presentLocalizedHintMessage(const std::string& hint) {
  auto settings = SettingsManager::sharedManager();
  if (settings->hintDisplayed(hint)) return;
  // Marked before it is presented, so a second request for the same hint is dropped even while the
  // first still waits to go up.
  settings->setHintDisplayed(hint);
  presentLocalizedMessageWithTitle(hint, "Hint.Title");
}

bool PresentationComponent::presentLocalizedNetworkErrorMessageIfNeeded(const std::optional<std::string>& prompt) {
  if (sharedAppDelegate().hasNetworkConnection()) return false;
  // True tells the caller that the network is missing and a warning was requested, not that the
  // user has seen it.
  presentLocalizedWarningMessage(prompt.value_or("Downloads.NetworkErrorPrompt"));
  return true;
}

bool PresentationComponent::presentLocalizedDefaultNetworkErrorMessageIfNeeded() {
  return presentLocalizedNetworkErrorMessageIfNeeded(std::nullopt);
}

void PresentationComponent::presentLocalizedMapsNetworkErrorMessage() {
  if (!host_.appInitFinished() || host_.fgUserFlagged()) return;
  // Exactly 3 s is still too early: with monitoring started at 100, a call at 103 is dropped and
  // one at 103.1 goes on. A dropped call leaves the flag unset, so a later one can still show the
  // error.
  if (!(CurrentReferenceTime() - host_.lastReachabilityStart() > kMapsNetworkErrorGraceSeconds)) return;
  host_.setFgUserFlagged(true);
  presentLocalizedErrorMessage("Downloads.MapsNetworkErrorPrompt");
}

void PresentationComponent::launchExternalURL(const std::string& url) {
  auto application = ui::Application::sharedApplication();
  // A link the device cannot open ends here without a message.
  if (!application || !application->canOpenURL(url)) return;
  // Every scheme is asked about: a mail, telephone or other application's link leaves
  // the application just as a web page does.
  auto sheet = ui::AlertController::create(LocalizedString("ExternalLink.OpenPrompt"), "",
                                           ui::AlertControllerStyle::ActionSheet);
  std::weak_ptr<bool> alive = alive_;
  sheet->addAction(ui::AlertAction::create(LocalizedString("ExternalLink.OpenButton"), ui::AlertActionStyle::Default,
                                           [this, alive, url](ui::AlertAction&) {
                                             // The opener is looked up at the tap, so one set
                                             // while the sheet is up is used; an empty one opens
                                             // nothing.
                                             if (alive.lock() && opener_) opener_(url);
                                           }));
  sheet->addAction(ui::AlertAction::create(LocalizedString("ExternalLink.CancelButton"), ui::AlertActionStyle::Cancel));
  // The sheet sets no anchor, so on tablets presentWaitingScreens places it at the middle of the
  // root view.
  presentModalViewControllerAnimatedCompletion(sheet, true, nullptr);
}
