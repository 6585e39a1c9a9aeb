/*
 * Subclasses the pan recogniser to trace its touch handling on standard output. Each touch
 * callback prints its own name, then one line per touch through printTouches, and after that hands
 * the touches to ui::PanGestureRecognizer, so panning still works. The two prevention questions
 * are printed and answered with true. The class keeps no state of its own.
 */
#include "app/shell/UIDebugGestureRecognizer.h"

#include <cstdio>

#include "platform/ui/View.h"

namespace {

// The format must hold exactly one %s, since method is the single argument. Flushing at once keeps
// the line from sitting in the buffer if the process stops right after it.
void PrintCall(const char* format, const char* method) {
  std::printf(format, method);
  std::fflush(stdout);
}

constexpr char kCallFormat[] = "++++++++++%s\n";
// One plus sign fewer than in kCallFormat, so a cancelled touch sequence can be told from an ended
// one.
constexpr char kCancelFormat[] = "+++++++++%s\n";
constexpr char kEndLine[] = "+++++++++++++++++++++++++++++++++++++++++\n";

}  // namespace

std::shared_ptr<UIDebugGestureRecognizer> UIDebugGestureRecognizer::create(const void* target, Action action) {
  return make<UIDebugGestureRecognizer>(target, std::move(action));
}

bool UIDebugGestureRecognizer::canPreventGestureRecognizer(const ui::GestureRecognizer&) const {
  PrintCall(kCallFormat, "-[UIDebugGestureRecognizer canPreventGestureRecognizer:]");
  return true;
}

bool UIDebugGestureRecognizer::canBePreventedByGestureRecognizer(const ui::GestureRecognizer&) const {
  PrintCall(kCallFormat, "-[UIDebugGestureRecognizer canBePreventedByGestureRecognizer:]");
  return true;
}

void UIDebugGestureRecognizer::touchesBegan(const std::vector<ui::Touch*>& touches) {
  PrintCall(kCallFormat, "-[UIDebugGestureRecognizer touchesBegan:withEvent:]");
  printTouches(touches);
  ui::PanGestureRecognizer::touchesBegan(touches);
}

void UIDebugGestureRecognizer::touchesMoved(const std::vector<ui::Touch*>& touches) {
  PrintCall(kCallFormat, "-[UIDebugGestureRecognizer touchesMoved:withEvent:]");
  printTouches(touches);
  ui::PanGestureRecognizer::touchesMoved(touches);
}

void UIDebugGestureRecognizer::touchesEnded(const std::vector<ui::Touch*>& touches) {
  PrintCall(kCallFormat, "-[UIDebugGestureRecognizer touchesEnded:withEvent:]");
  printTouches(touches);
  ui::PanGestureRecognizer::touchesEnded(touches);
  // The double rule comes after the base class has handled the end, so it closes the trace of the
  // whole sequence.
  std::printf("%s%s", kEndLine, kEndLine);
  std::fflush(stdout);
}

void UIDebugGestureRecognizer::touchesCancelled(const std::vector<ui::Touch*>& touches) {
  PrintCall(kCancelFormat, "-[UIDebugGestureRecognizer touchesCancelled:withEvent:]");
  printTouches(touches);
  ui::PanGestureRecognizer::touchesCancelled(touches);
}

void UIDebugGestureRecognizer::reset() { ui::PanGestureRecognizer::reset(); }

void UIDebugGestureRecognizer::printTouches(const std::vector<ui::Touch*>& touches) const {
  // Taken once, so that all touches of a call are measured in the same view, which stays alive for
  // the loop.
  std::shared_ptr<ui::View> in = view();
  for (size_t i = 0; i < touches.size(); ++i) {
    const ui::Point now = touches[i]->locationInView(in.get());
    const ui::Point before = touches[i]->previousLocationInView(in.get());
    std::printf(
        "@@@@ TOUCHES: touches[%lu]: phase=%ld, locationInView={.x=%f, .y=%f}, "
        "previousLocationInView={.x=%f, .y=%f}\n",
        static_cast<unsigned long>(i), static_cast<long>(touches[i]->phase()), now.x, now.y, before.x, before.y);
  }
  std::fflush(stdout);
}
