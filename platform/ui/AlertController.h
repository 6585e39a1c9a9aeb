// Alerts and action sheets: ordinary presented controllers (over full screen) with a
// title, a message and actions. Pressing an action dismisses the alert, then runs the
// action's handler once the dismissal is done. Tests find the topmost alert and press
// an action by title or index.
//
// An alert may carry text fields (a name to enter, say): each is made by the alert and
// set up by a configuration block; the actions' handlers read them through textFields().
// An action can be tied to a field so that it is enabled only while the field's text is
// valid; the first field takes the keyboard when the alert appears.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace ui {

class BarButtonItem;
class TextField;

enum class AlertActionStyle { Default = 0, Cancel = 1, Destructive = 2 };
enum class AlertControllerStyle { ActionSheet = 0, Alert = 1 };

class AlertAction {
 public:
  using Handler = std::function<void(AlertAction&)>;
  static std::shared_ptr<AlertAction> create(std::string title, AlertActionStyle style, Handler handler = {});
  const std::string& title() const { return title_; }
  AlertActionStyle style() const { return style_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

 private:
  friend class AlertController;
  AlertAction() = default;
  std::string title_;
  AlertActionStyle style_ = AlertActionStyle::Default;
  bool enabled_ = true;
  Handler handler_;
};

// Where an action sheet points on a tablet: a view and a rectangle in it, or a bar item.
struct PopoverAnchor {
  std::weak_ptr<View> sourceView;
  Rect sourceRect;
  std::weak_ptr<BarButtonItem> barButtonItem;
};

class AlertController : public ViewController {
 public:
  static std::shared_ptr<AlertController> create(std::string title, std::string message, AlertControllerStyle style);
  std::string className() const override { return "AlertController"; }

  const std::string& message() const { return message_; }
  void setMessage(std::string message) { message_ = std::move(message); }
  AlertControllerStyle preferredStyle() const { return style_; }
  const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
  // A second Cancel action is refused with a log line, as the platform refuses it.
  void addAction(std::shared_ptr<AlertAction> action);
  std::shared_ptr<AlertAction> preferredAction() const { return preferred_.lock(); }
  void setPreferredAction(const std::shared_ptr<AlertAction>& action) { preferred_ = action; }
  PopoverAnchor& popoverAnchor() { return anchor_; }

  // Adds a text field below the message, in order, and runs the block on it (placeholder,
  // text, keyboard, secure entry ...). Alerts only: an action sheet refuses it with a log
  // line, as the platform does.
  void addTextFieldWithConfigurationHandler(const std::function<void(TextField&)>& configuration = {});
  const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }
  // Keeps the action enabled exactly while isValid accepts the text of the field at
  // fieldIndex: decided now and again after every edit of the field.
  void enableActionWhileTextFieldValid(const std::shared_ptr<AlertAction>& action, size_t fieldIndex,
                                       std::function<bool(const std::string& text)> isValid);

  // What a tap on an action does; false when there is no such enabled action.
  bool pressActionWithTitle(const std::string& title);
  bool pressActionAtIndex(size_t index);

  void loadView() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  // Keys that no field of the alert takes stop at the alert: nothing behind it gets them.
  void pressesBegan(const std::vector<Press>&, const Event&) override {}
  void pressesEnded(const std::vector<Press>&, const Event&) override {}

 protected:
  AlertController() = default;
  friend class ViewController;

 private:
  bool press(const std::shared_ptr<AlertAction>& action);
  std::string message_;
  AlertControllerStyle style_ = AlertControllerStyle::Alert;
  std::vector<std::shared_ptr<AlertAction>> actions_;
  std::weak_ptr<AlertAction> preferred_;
  std::vector<std::shared_ptr<TextField>> textFields_;
  // What took the keys before the alert's field did, given them back when the alert goes.
  std::weak_ptr<View> keysViewBefore_;
  std::weak_ptr<ViewController> keysScreenBefore_;
  PopoverAnchor anchor_;
};

namespace testing {
// The alert on top of the key window's presentations, or null.
std::shared_ptr<AlertController> topmostAlert();
}  // namespace testing

}  // namespace ui
