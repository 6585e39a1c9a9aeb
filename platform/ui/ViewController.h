// The controller of a view: made by T::create(), it loads its view on first request
// (loadView, then viewDidLoad) and hears when the view appears and disappears. This is
// the part a window's root needs; containment and presentation build on it.
//
// Ownership: the controller holds its view; the view knows its controller by a raw
// pointer that the controller clears when it goes.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
 public:
  static std::shared_ptr<ViewController> create();
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  std::string className() const override { return "ViewController"; }

  // Loads the view when it is not loaded yet.
  std::shared_ptr<View> view();
  std::shared_ptr<View> viewIfLoaded() const { return view_; }
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view);

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }

  // Makes the view; by default a plain view of the screen's size.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated);
  virtual void viewDidAppear(bool animated);
  virtual void viewWillDisappear(bool animated);
  virtual void viewDidDisappear(bool animated);

  // The view's superview, as the platform's chain goes.
  Responder* nextResponder() const override;

 protected:
  ViewController() = default;
  virtual void initialize() {}

  template <class T, class... Args>
  static std::shared_ptr<T> make(Args&&... args) {
    std::shared_ptr<T> controller(new T(std::forward<Args>(args)...));
    controller->initialize();
    return controller;
  }

 private:
  std::shared_ptr<View> view_;
  std::string title_;
};

}  // namespace ui
