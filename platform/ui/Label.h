// A view that shows text: plain or attributed, in its font and colour, aligned, over a
// number of lines (0 for any) with the line-break mode for its last line. Text is
// centred vertically in the bounds; lines that do not fit the bounds' height are left
// out and the last shown line is truncated. A one-line label may shrink its font down to
// minimumScaleFactor to fit its width.
//
// Sizes from sizeThatFits() and intrinsicContentSize() are the text's exact size rounded
// up to whole pixels of the screen.
//
// Thread safety: main thread only.
#pragma once

#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

namespace ui {

class Label : public View {
 public:
  static std::shared_ptr<Label> create(Rect frame = {});
  std::string className() const override { return "Label"; }

  // Setting the text it shows (the same string in the same attributes) again changes
  // nothing: the label asks for no drawing and no layout.
  std::string text() const { return text_.string(); }
  void setText(const std::string& text);
  const AttributedString& attributedText() const { return text_; }
  void setAttributedText(const AttributedString& text);
  std::shared_ptr<const Font> font() const { return font_; }
  void setFont(std::shared_ptr<const Font> font);
  std::shared_ptr<const Color> textColor() const { return textColor_; }
  void setTextColor(std::shared_ptr<const Color> color);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment);
  int64_t numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int64_t lines);
  LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(LineBreakMode mode);
  // Wrapped lines end only after white space (TextStyle::wrapsOnlyAtSpaces).
  bool wrapsOnlyAtSpaces() const { return wrapsOnlyAtSpaces_; }
  void setWrapsOnlyAtSpaces(bool only);
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
  void setAdjustsFontSizeToFitWidth(bool adjusts);
  double minimumScaleFactor() const { return minimumScaleFactor_; }
  void setMinimumScaleFactor(double factor);
  // Where a shadow would fall; our labels draw no shadow, so only the value is kept.
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size offset) { shadowOffset_ = offset; }
  double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
  void setPreferredMaxLayoutWidth(double width);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);

  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override;
  bool heightDependsOnWidth() const override { return numberOfLines_ != 1 && preferredMaxLayoutWidth_ <= 0; }
  double firstBaselineOffsetFromTop() const override { return font_->ascender(); }
  double lastBaselineOffsetFromBottom() const override { return -font_->descender(); }
  void drawRect(GraphicsContext& context, Rect dirty) override;

  // The layout drawRect() draws in the current bounds (after shrinking and dropping lines
  // that do not fit), and where its top left goes.
  TextLayout layoutForBounds(Point* origin = nullptr) const;

 protected:
  Label();

 private:
  friend class View;
  TextStyle style(int lines, double fontScale = 1) const;
  AttributedString scaledText(double fontScale) const;
  void changed();

  AttributedString text_;
  std::shared_ptr<const Font> font_;
  std::shared_ptr<const Color> textColor_;
  TextAlignment alignment_ = TextAlignment::Natural;
  int64_t numberOfLines_ = 1;
  LineBreakMode lineBreakMode_ = LineBreakMode::ByTruncatingTail;
  bool wrapsOnlyAtSpaces_ = false;
  bool adjustsFontSize_ = false;
  double minimumScaleFactor_ = 0;
  double preferredMaxLayoutWidth_ = 0;
  Size shadowOffset_{0, -1};
  bool enabled_ = true;
};

}  // namespace ui
