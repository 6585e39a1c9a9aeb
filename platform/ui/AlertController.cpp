/*
 * Builds a modal alert from a title, a message, text fields and actions, and runs the chosen
 * action's handler as the alert is dismissed. Callers add fields and actions first, since
 * loadView() lays out one row for each that exists at that moment. Taps and the two pressAction
 * methods all end in press(), which refuses disabled actions. When there are text fields, the
 * alert takes the keyboard focus on appearing and hands it back on disappearing.
 */
#include "platform/ui/AlertController.h"

#include <utility>

#include "platform/ns/Log.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

constexpr double kTextFieldHeight = 30;

}  // namespace

std::shared_ptr<AlertAction> AlertAction::create(std::string title, AlertActionStyle style, Handler handler) {
  // The constructor is not public, so std::make_shared could not call it.
  std::shared_ptr<AlertAction> action(new AlertAction());
  action->title_ = std::move(title);
  action->style_ = style;
  action->handler_ = std::move(handler);
  return action;
}

std::shared_ptr<AlertController> AlertController::create(std::string title, std::string message,
                                                         AlertControllerStyle style) {
  auto alert = make<AlertController>();
  alert->setTitle(std::move(title));
  alert->message_ = std::move(message);
  alert->style_ = style;
  alert->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
  return alert;
}

// Actions keep the order in which they are added, which is both their row order and the index for
// pressActionAtIndex(). A null action is ignored, and a second Cancel action is logged and
// dropped, leaving the first in place.
void AlertController::addAction(std::shared_ptr<AlertAction> action) {
  if (!action) return;
  if (action->style() == AlertActionStyle::Cancel) {
    for (const auto& a : actions_) {
      if (a->style() == AlertActionStyle::Cancel) {
        ns::log("AlertController can only have one action with a style of Cancel");
        return;
      }
    }
  }
  actions_.push_back(std::move(action));
}

void AlertController::addTextFieldWithConfigurationHandler(const std::function<void(TextField&)>& configuration) {
  if (style_ != AlertControllerStyle::Alert) {
    ns::log("Text fields can only be added to an alert controller of style Alert");
    return;
  }
  auto field = TextField::create();
  field->setBorderStyle(TextBorderStyle::RoundedRect);
  textFields_.push_back(field);
  // The field is already in the list here, so the configuration can refer to it by its index.
  if (configuration) configuration(*field);
}

void AlertController::enableActionWhileTextFieldValid(const std::shared_ptr<AlertAction>& action, size_t fieldIndex,
                                                      std::function<bool(const std::string& text)> isValid) {
  if (!action || fieldIndex >= textFields_.size() || !isValid) return;
  const std::shared_ptr<TextField>& field = textFields_[fieldIndex];
  // Sets the state for the text already in the field, so the action is right before the first
  // edit. This must come before isValid is moved into the block below.
  action->setEnabled(isValid(field->text()));
  // The field belongs to the alert, which holds the action: neither is kept alive by
  // the other's blocks.
  std::weak_ptr<AlertAction> weakAction = action;
  field->addTarget(action.get(), ControlEventEditingChanged,
                   [weakAction, isValid = std::move(isValid)](Control& control) {
                     auto tied = weakAction.lock();
                     if (auto* edited = dynamic_cast<TextField*>(&control); tied && edited)
                       tied->setEnabled(isValid(edited->text()));
                   });
}

void AlertController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  if (textFields_.empty()) return;
  // A name asked for over the map must not leave the map deaf to keys once it is given.
  if (Window* window = view()->window()) {
    // Read before the text field takes the focus, which would replace the answer. The responder is
    // either a view or a view controller, and is held weakly so that the alert does not keep it
    // alive.
    Responder* before = window->firstResponder();
    if (auto* view = dynamic_cast<View*>(before))
      keysViewBefore_ = view->weak_from_this();
    else if (auto* screen = dynamic_cast<ViewController*>(before))
      keysScreenBefore_ = screen->weak_from_this();
  }
  textFields_.front()->becomeFirstResponder();
}

void AlertController::viewDidDisappear(bool animated) {
  ViewController::viewDidDisappear(animated);
  // Taking the pointer out also clears it, so a later disappearance cannot restore an outdated
  // responder. One that has been destroyed meanwhile is skipped.
  if (auto view = std::exchange(keysViewBefore_, {}).lock())
    view->becomeFirstResponder();
  else if (auto screen = std::exchange(keysScreenBefore_, {}).lock())
    screen->becomeFirstResponder();
}

bool AlertController::pressActionWithTitle(const std::string& title) {
  for (const auto& action : actions_) {
    // With duplicate titles the first match decides: if it is disabled the result is false, even
    // when a later one is enabled.
    if (action->title() == title) return press(action);
  }
  return false;
}

bool AlertController::pressActionAtIndex(size_t index) { return index < actions_.size() && press(actions_[index]); }

bool AlertController::press(const std::shared_ptr<AlertAction>& action) {
  if (!action->isEnabled()) return false;
  // The handler is passed as the dismissal's completion. The block owns the action, so the handler
  // can still run if the alert and its list of actions are gone by then.
  dismissViewController(true, [action] {
    if (action->handler_) action->handler_(*action);
  });
  return true;
}

void AlertController::loadView() {
  // A dimmed screen with a plain box: the title, the message, then one row per action.
  auto view = View::create(Screen::mainScreen()->bounds());
  view->setBackgroundColor(Color::colorWithWhiteAlpha(0, 0.2));
  const Rect b = view->bounds();
  const double width = 270;
  auto box = View::create();
  box->setBackgroundColor(Color::colorWithWhiteAlpha(0.97, 1));
  box->layer().setCornerRadius(13);
  box->setClipsToBounds(true);
  // The running top edge inside the box, and its height in the end. With a title 20 high, no
  // message, one field and two actions, the field sits at 48, the rows at 94 and 138, and the box
  // is 182 high.
  double y = 20;
  for (const auto& [text, font] :
       {std::pair{title(), Font::boldSystemFontOfSize(17)}, std::pair{message_, Font::systemFontOfSize(13)}}) {
    // An empty title or message takes no space at all.
    if (text.empty()) continue;
    auto label = Label::create(RectMake(16, y, width - 32, 0));
    label->setFont(font);
    label->setNumberOfLines(0);
    label->setTextAlignment(TextAlignment::Center);
    // Names a message quotes ("sync-user", a file's path) stay whole on their line.
    label->setWrapsOnlyAtSpaces(true);
    label->setText(text);
    // The label is measured only after its font, line count and text are set, because they decide
    // the height. The 10000 stands for unlimited height, so long text wraps within 238 points and
    // the box grows.
    Size size = label->sizeThatFits({width - 32, 10000});
    label->setFrame(RectMake(16, y, width - 32, size.height));
    box->addSubview(label);
    y += size.height + 4;
  }
  for (const auto& field : textFields_) {
    y += 4;
    field->setFrame(RectMake(16, y, width - 32, kTextFieldHeight));
    box->addSubview(field);
    y += kTextFieldHeight;
  }
  y += 16;
  for (const auto& action : actions_) {
    auto label = Label::create(RectMake(0, y, width, 44));
    label->setTextAlignment(TextAlignment::Center);
    label->setText(action->title());
    label->setFont(action->style() == AlertActionStyle::Cancel ? Font::boldSystemFontOfSize(17)
                                                               : Font::systemFontOfSize(17));
    label->setTextColor(action->style() == AlertActionStyle::Destructive
                            ? Color::colorWithRedGreenBlueAlpha(1, 0.23, 0.19, 1)
                            : Color::colorWithRedGreenBlueAlpha(0, 0.48, 1, action->isEnabled() ? 1 : 0.4));
    // The row is the action's button: a tap on it presses the action.
    label->setUserInteractionEnabled(true);
    // The alert owns the view, which holds the label and its recognizer, so a strong pointer in
    // the block would form a cycle and keep the alert alive.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    std::weak_ptr<AlertAction> weakAction = action;
    label->addGestureRecognizer(TapGestureRecognizer::create(this, [weakSelf, weakAction](GestureRecognizer&) {
      auto self = std::static_pointer_cast<AlertController>(weakSelf.lock());
      if (auto pressed = weakAction.lock(); self && pressed) self->press(pressed);
    }));
    box->addSubview(label);
    y += 44;
  }
  // The box can be placed only now that its height is known; its rows use the box's own
  // coordinates and do not move. On a screen 390 wide it starts at x = 60.
  box->setFrame(RectMake((b.width() - width) / 2, (b.height() - y) / 2, width, y));
  // With all four margins flexible, the box keeps its size and stays centred when the screen's
  // view is resized.
  box->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                           ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
  view->addSubview(box);
  setView(view);
}

namespace testing {

std::shared_ptr<AlertController> topmostAlert() {
  Window* window = Window::keyWindow();
  if (!window || !window->rootViewController()) return nullptr;
  // Null also when the topmost presented controller is something other than an alert, even if an
  // alert lies beneath it.
  return std::dynamic_pointer_cast<AlertController>(window->rootViewController()->topmostPresentedViewController());
}

}  // namespace testing

}  // namespace ui
