#include "platform/ui/Label.h"

#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"

namespace ui {

namespace {

double RoundUpToPixel(double value) {
  const double scale = Screen::mainScreen()->scale();
  // A hair over a pixel boundary from rounding error stays on it.
  return std::ceil(value * scale - 1e-6) / scale;
}

}  // namespace

Label::Label() : font_(Font::systemFontOfSize(Font::labelFontSize())), textColor_(Color::blackColor()) {
  setUserInteractionEnabled(false);
  setOpaque(false);
}

std::shared_ptr<Label> Label::create(Rect frame) {
  auto label = make<Label>();
  label->setFrame(frame);
  return label;
}

void Label::changed() {
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void Label::setText(const std::string& text) { setAttributedText(AttributedString(text)); }

void Label::setAttributedText(const AttributedString& text) {
  // Views that set their labels each time they lay out or update (bars, readouts of the
  // map and the GPS) set the same text again and again: that asks for nothing, neither a
  // drawing nor a layout of the label's superview, which would lay itself out again at
  // every pass of the run loop.
  if (text == text_) return;
  text_ = text;
  changed();
}

void Label::setFont(std::shared_ptr<const Font> font) {
  font_ = font ? std::move(font) : Font::systemFontOfSize(Font::labelFontSize());
  changed();
}

void Label::setTextColor(std::shared_ptr<const Color> color) {
  textColor_ = color ? std::move(color) : Color::blackColor();
  setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  setNeedsDisplay();
}

void Label::setNumberOfLines(int64_t lines) {
  numberOfLines_ = std::max<int64_t>(lines, 0);
  changed();
}

void Label::setLineBreakMode(LineBreakMode mode) {
  lineBreakMode_ = mode;
  changed();
}

void Label::setWrapsOnlyAtSpaces(bool only) {
  wrapsOnlyAtSpaces_ = only;
  changed();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
  adjustsFontSize_ = adjusts;
  setNeedsDisplay();
}

void Label::setMinimumScaleFactor(double factor) {
  minimumScaleFactor_ = std::clamp(factor, 0.0, 1.0);
  setNeedsDisplay();
}

void Label::setPreferredMaxLayoutWidth(double width) {
  preferredMaxLayoutWidth_ = std::max(width, 0.0);
  changed();
}

void Label::setEnabled(bool enabled) {
  enabled_ = enabled;
  setNeedsDisplay();
}

TextStyle Label::style(int lines, double fontScale) const {
  TextStyle style;
  style.font = fontScale == 1 ? font_ : font_->fontWithSize(font_->pointSize() * fontScale);
  // A disabled label dims its text, as the platform's does.
  style.color = enabled_ ? textColor_ : textColor_->colorWithAlphaComponent(textColor_->alpha() * 0.5);
  style.alignment = alignment_;
  style.lineBreakMode = lineBreakMode_;
  style.wrapsOnlyAtSpaces = wrapsOnlyAtSpaces_;
  style.maximumNumberOfLines = lines;
  return style;
}

AttributedString Label::scaledText(double fontScale) const {
  if (fontScale == 1) return text_;
  AttributedString out;
  for (const auto& run : text_.runs()) {
    TextAttributes attributes = run.attributes;
    if (attributes.font) attributes.font = attributes.font->fontWithSize(attributes.font->pointSize() * fontScale);
    out.appendString(run.text, attributes);
  }
  return out;
}

Size Label::sizeThatFits(Size size) const {
  if (text_.empty()) return {0, 0};
  const double width = numberOfLines_ != 1 && size.width > 0 ? size.width : std::numeric_limits<double>::infinity();
  const Size fitted = TextLayout(text_, style(static_cast<int>(numberOfLines_)), width).size();
  return {RoundUpToPixel(fitted.width), RoundUpToPixel(fitted.height)};
}

Size Label::intrinsicContentSize() const {
  const double width = numberOfLines_ != 1 && preferredMaxLayoutWidth_ > 0 ? preferredMaxLayoutWidth_ : 0;
  return sizeThatFits({width, 0});
}

TextLayout Label::layoutForBounds(Point* origin) const {
  const Rect b = bounds();
  const int lines = static_cast<int>(numberOfLines_);
  double fontScale = 1;
  if (adjustsFontSize_ && numberOfLines_ == 1 && minimumScaleFactor_ > 0 && b.size.width > 0) {
    const double natural = TextLayout(text_, style(1), std::numeric_limits<double>::infinity()).size().width;
    // Widths scale with the font exactly, since advances are unhinted.
    if (natural > b.size.width) fontScale = std::max(minimumScaleFactor_, b.size.width / natural);
  }
  const AttributedString text = scaledText(fontScale);
  TextLayout layout(text, style(lines, fontScale), b.size.width);
  if (layout.lines().size() > 1 && layout.size().height > b.size.height + 1e-6) {
    // Only the lines that fit the height show; the last of them is truncated.
    int fitting = 0;
    for (const auto& line : layout.lines()) {
      if (line.y + line.height > b.size.height + 1e-6) break;
      ++fitting;
    }
    layout = TextLayout(text, style(std::max(fitting, 1), fontScale), b.size.width);
  }
  if (origin) *origin = {b.origin.x, b.origin.y + (b.size.height - layout.size().height) / 2};
  return layout;
}

void Label::drawRect(GraphicsContext& context, Rect) {
  if (text_.empty()) return;
  Point origin;
  const TextLayout layout = layoutForBounds(&origin);
  layout.draw(context, origin);
}

}  // namespace ui
