// A full-screen text view for reading and editing an object's note. While reading, links,
// telephone numbers and addresses in the text are live; the edit button switches to
// editing, and an empty note opens in editing. When the screen goes away with a changed
// text, the action hears the new text; an unchanged one calls nothing.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/toolkit/OVViewController.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/TextView.h"

class NoteViewController : public OVViewController {
 public:
  using Action = std::function<void(const std::string& note)>;
  static std::shared_ptr<NoteViewController> create(std::string note, Action action);
  ~NoteViewController() override;
  std::string className() const override { return "NoteViewController"; }

  const std::string& note() const { return note_; }
  std::shared_ptr<ui::TextView> textView() const { return textView_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void setEditing(bool editing, bool animated) override;

  void keyboardShow(const ns::Notification& notification);
  void keyboardHide(const ns::Notification& notification);

 protected:
  NoteViewController(std::string note, Action action) : note_(std::move(note)), action_(std::move(action)) {}
  friend class ui::ViewController;

 private:
  void stopObservingKeyboard();
  std::string note_;
  Action action_;
  std::shared_ptr<ui::TextView> textView_;
  ns::NotificationCenter::Token showToken_ = 0;
  ns::NotificationCenter::Token hideToken_ = 0;
};
