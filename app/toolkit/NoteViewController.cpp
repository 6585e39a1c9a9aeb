/*
 * Shows a note in a text view that fills the screen and hands back the edited text as the screen
 * goes away. note_ holds the last accepted text: it fills the view on each appearance and is
 * compared with the view's text on each disappearance, which is when the action can run. The
 * keyboard observers are registered between those two points, and their handlers set and clear the
 * text's bottom inset.
 */
#include "app/toolkit/NoteViewController.h"

#include "app/base/Localization.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ui/Action.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

std::shared_ptr<NoteViewController> NoteViewController::create(std::string note, Action action) {
  return make<NoteViewController>(std::move(note), std::move(action));
}

// Covers a controller destroyed without a viewWillDisappear; after one, both tokens are already 0
// and nothing is left to remove.
NoteViewController::~NoteViewController() { stopObservingKeyboard(); }

void NoteViewController::loadView() {
  textView_ = ui::TextView::create(ui::Screen::mainScreen()->bounds());
  textView_->setFont(ui::Font::systemFontOfSize(ui::Font::labelFontSize()));
  textView_->setDataDetectorTypes(ui::DataDetectorTypeAll);
  textView_->setEditable(false);
  textView_->setTintColor(ovTintColorDark());
  // The note's lines start where every row's text does, not against the screen's edge.
  const double margin = ui::TableViewCell::defaultMargin();
  const ui::EdgeInsets inset = textView_->textContainerInset();
  textView_->setTextContainerInset({inset.top, margin, inset.bottom, margin});
  setView(textView_);
}

void NoteViewController::viewDidLoad() {
  OVViewController::viewDidLoad();
  setTitle(LocalizedString("NoteEditor.Title"));
  navigationItem()->setRightBarButtonItem(editButtonItem());
  view()->setBackgroundColor(ovViewControllerSingleLayerBackgroundColor());
}

void NoteViewController::viewWillAppear(bool animated) {
  OVViewController::viewWillAppear(animated);
  textView_->setText(note_);
  // A second appearance without a disappearance in between would otherwise overwrite the tokens
  // and leave the first pair of observers registered.
  stopObservingKeyboard();
  auto& center = ns::NotificationCenter::defaultCenter();
  showToken_ =
      center.addObserver(ui::KeyboardWillShowNotification, {}, ui::action(this, &NoteViewController::keyboardShow));
  hideToken_ =
      center.addObserver(ui::KeyboardWillHideNotification, {}, ui::action(this, &NoteViewController::keyboardHide));
  if (note_.empty()) setEditing(true, true);
}

void NoteViewController::viewDidAppear(bool animated) {
  OVViewController::viewDidAppear(animated);
  // Editing switched on before the view reached the window takes the keyboard now.
  if (isEditing() && !textView_->isFirstResponder()) textView_->becomeFirstResponder();
}

void NoteViewController::setEditing(bool editing, bool animated) {
  OVViewController::setEditing(editing, animated);
  // Asking for the view loads it when needed: textView_ is null until loadView has run.
  view();
  textView_->setEditable(editing);
  if (editing) textView_->becomeFirstResponder();
  textView_->setNeedsDisplay();
}

void NoteViewController::viewWillDisappear(bool animated) {
  OVViewController::viewWillDisappear(animated);
  const std::string text = textView_->text();
  if (text != note_) {
    // Stored before the call, so note() already returns the new text inside the action, and a
    // later disappearance with the same text reports nothing.
    note_ = text;
    if (action_) action_(note_);
  }
  stopObservingKeyboard();
}

void NoteViewController::stopObservingKeyboard() {
  auto& center = ns::NotificationCenter::defaultCenter();
  if (showToken_) center.removeObserver(showToken_);
  if (hideToken_) center.removeObserver(hideToken_);
  // Zero marks "not registered", so repeated calls do nothing.
  showToken_ = hideToken_ = 0;
}

void NoteViewController::keyboardShow(const ns::Notification& notification) {
  const ui::Rect begin = ui::Keyboard::frameFromUserInfo(notification.userInfo, ui::KeyboardFrameBeginUserInfoKey);
  const ui::EdgeInsets inset = textView_->contentInset();
  textView_->setContentInset({inset.top, 0, begin.size.height, 0});
}

void NoteViewController::keyboardHide(const ns::Notification&) {
  const ui::EdgeInsets inset = textView_->contentInset();
  textView_->setContentInset({inset.top, 0, 0, 0});
  textView_->setContentOffset(textView_->contentOffset());
}
