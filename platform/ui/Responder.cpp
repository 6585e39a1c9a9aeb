/*
 * Keeps track of which responder holds a window's focus and hands unanswered events along the
 * chain. Taking focus goes through the window's firstResponder_, and the present holder has to
 * resign first. Events and action questions climb through nextResponder() until an override keeps
 * them or the chain ends.
 */
#include "platform/ui/Responder.h"

#include "platform/ui/EscapeKey.h"
#include "platform/ui/Window.h"

namespace ui {

bool Responder::becomeFirstResponder() {
  if (!canBecomeFirstResponder()) return false;
  Window* window = responderWindow();
  if (!window) return false;
  // Without this early return, a repeated call would ask this same responder to resign.
  if (window->firstResponder_ == this) return true;
  // A refusal leaves the old holder in place, since the pointer is written only after it has
  // agreed.
  if (Responder* current = window->firstResponder_; current && !current->resignFirstResponder()) return false;
  window->firstResponder_ = this;
  return true;
}

bool Responder::resignFirstResponder() {
  if (!canResignFirstResponder()) return false;
  Window* window = responderWindow();
  // A responder that is not first still returns true, but leaves another holder's focus alone.
  if (window && window->firstResponder_ == this) window->firstResponder_ = nullptr;
  return true;
}

bool Responder::isFirstResponder() const {
  Window* window = responderWindow();
  return window && window->firstResponder_ == this;
}

void Responder::pressesBegan(const std::vector<Press>& presses, const Event& event) {
  if (Responder* next = nextResponder()) {
    next->pressesBegan(presses, event);
    return;
  }
  // The end of the chain, no responder having taken the key: Escape leaves the screen on top.
  if (auto* window = dynamic_cast<Window*>(this); window && IsEscape(presses)) LeaveTopScreen(*window);
}

void Responder::touchesBegan(const std::vector<Touch*>& touches, const Event& event) {
  if (Responder* next = nextResponder()) next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const std::vector<Touch*>& touches, const Event& event) {
  if (Responder* next = nextResponder()) next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const std::vector<Touch*>& touches, const Event& event) {
  if (Responder* next = nextResponder()) next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const std::vector<Touch*>& touches, const Event& event) {
  if (Responder* next = nextResponder()) next->touchesCancelled(touches, event);
}

void Responder::pressesEnded(const std::vector<Press>& presses, const Event& event) {
  if (Responder* next = nextResponder()) next->pressesEnded(presses, event);
}

// With no next responder the answer is false, so an action needs an override somewhere along the
// chain to claim it.
bool Responder::canPerformAction(const std::string& action, const void* sender) const {
  Responder* next = nextResponder();
  return next && next->canPerformAction(action, sender);
}

}  // namespace ui
