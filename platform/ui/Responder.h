// The responder chain: objects that can take events and actions. A view's next responder
// is its superview (or the window's next responder for a window), so presses and
// action questions that a view leaves unanswered travel up the tree.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ui {

class Touch;
class Window;

// A key press from a hardware keyboard: the key's text ("a", "+", " ") or one of the
// names "UpArrow", "DownArrow", "LeftArrow", "RightArrow", "Return", "Escape".
struct Press {
  std::string key;
};

// What a window sends down the chain: key presses, or touches (each touch carries its
// own phase; `touches` holds every touch of the event).
struct Event {
  enum class Type { Presses, Touches };
  Type type = Type::Presses;
  enum class Phase { Began, Ended };
  Phase phase = Phase::Began;
  std::vector<Press> presses;
  std::vector<std::shared_ptr<Touch>> touches{};
  double timestamp = 0;
};

class Responder {
 public:
  virtual ~Responder() = default;

  virtual Responder* nextResponder() const { return nullptr; }

  virtual bool canBecomeFirstResponder() const { return false; }
  // Asks the responder's window to make it the first responder; false when it cannot
  // become one or is in no window.
  virtual bool becomeFirstResponder();
  virtual bool canResignFirstResponder() const { return true; }
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;

  // Unhandled presses go to the next responder.
  virtual void pressesBegan(const std::vector<Press>& presses, const Event& event);
  virtual void pressesEnded(const std::vector<Press>& presses, const Event& event);

  // Touches the view got from the window; unhandled ones go to the next responder.
  virtual void touchesBegan(const std::vector<Touch*>& touches, const Event& event);
  virtual void touchesMoved(const std::vector<Touch*>& touches, const Event& event);
  virtual void touchesEnded(const std::vector<Touch*>& touches, const Event& event);
  virtual void touchesCancelled(const std::vector<Touch*>& touches, const Event& event);

  // Whether the responder performs the named action; by default its next responder decides.
  virtual bool canPerformAction(const std::string& action, const void* sender) const;

  // The class's name without the platform prefix ("View", "Label", "Window").
  virtual std::string className() const { return "Responder"; }

 protected:
  // The window a first responder belongs to; views answer theirs.
  virtual Window* responderWindow() const { return nullptr; }
};

}  // namespace ui
