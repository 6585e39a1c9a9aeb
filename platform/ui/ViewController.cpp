#include "platform/ui/ViewController.h"

#include "platform/ui/Screen.h"

namespace ui {

std::shared_ptr<ViewController> ViewController::create() { return make<ViewController>(); }

ViewController::~ViewController() {
  if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
}

std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    loadView();
    if (!view_) setView(View::create(Screen::mainScreen()->bounds()));
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
  if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
  view_ = std::move(view);
  if (view_) view_->controller_ = this;
}

void ViewController::loadView() { setView(View::create(Screen::mainScreen()->bounds())); }

void ViewController::viewWillAppear(bool) {}
void ViewController::viewDidAppear(bool) {}
void ViewController::viewWillDisappear(bool) {}
void ViewController::viewDidDisappear(bool) {}

Responder* ViewController::nextResponder() const {
  if (!view_) return nullptr;
  if (auto superview = view_->superview()) return superview.get();
  return nullptr;
}

}  // namespace ui
