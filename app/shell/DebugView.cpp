/*
 * Keeps a list of messages and rebuilds the label's whole text from it at each new message. The
 * label shrinks its font to fit the width, from 18 points down to 9.
 */
#include "app/shell/DebugView.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace {

constexpr double kHeight = 20;
constexpr double kFontSize = 18;
constexpr double kMinimumScale = 0.5;
constexpr char kSeparator[] = "  ";

}  // namespace

std::shared_ptr<DebugView> DebugView::create(ui::Rect frame) {
  auto view = make<DebugView>();
  view->setFrame(frame);
  return view;
}

void DebugView::initialize() {
  ui::View::initialize();
  label_ = ui::Label::create(bounds());
  label_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  label_->setTextColor(ui::Color::whiteColor());
  label_->setFont(ui::Font::boldSystemFontOfSize(kFontSize));
  label_->setAdjustsFontSizeToFitWidth(true);
  label_->setMinimumScaleFactor(kMinimumScale);
  addSubview(label_);
}

ui::Size DebugView::intrinsicContentSize() const { return {ui::ViewNoIntrinsicMetric, kHeight}; }

void DebugView::showMessageForIndex(const std::string& message, uint64_t index) {
  // Indexes may come in any order and leave gaps: index 2 on an empty list makes three slots, and
  // the text is then four spaces followed by the message.
  if (messages_.size() <= index) messages_.resize(index + 1);
  messages_[index] = message;
  std::string text;
  for (size_t i = 0; i < messages_.size(); ++i) text += (i ? kSeparator : "") + messages_[i];
  label_->setText(text);
}

void DebugView::clearMessages() { messages_.clear(); }
