// Lays text out in lines and draws it. HarfBuzz shapes, ICU breaks lines (UAX 14) and
// orders bidirectional text (UAX 9), cairo draws the glyphs. Faces are opened by fixed
// path, never through fontconfig: DejaVu Sans (or Sans Bold) first, then the Noto Sans
// face of a character's script, then Noto Sans, then Noto Sans CJK, then Noto Color
// Emoji, so the same text measures the same on every Debian 12 machine. Pictographs
// shown as emoji by default (or followed by U+FE0F) take the colour emoji face first. Hinting is off: widths are the fonts'
// unhinted advances.
//
// A line is as high as the tallest face on it: hhea ascender − descender + line gap.
// Text wraps at ICU's line-break opportunities, but for those after a narrow space (thin,
// hair, six-per-em, punctuation), which join a number to its unit: there, as after a hyphen
// in a word, a line ends only when nothing else fits. A word wider than the line breaks
// between characters. With a line limit, the last line takes the rest of the text and a
// truncating mode ends (or begins, or splits) it with "…" where it is too wide.
//
// Thread safety: a layout is a value; fonts are shared under a lock, so layouts may be
// made on any thread.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Geometry.h"

namespace ui {

class GraphicsContext;

enum class TextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };

enum class LineBreakMode {
  ByWordWrapping = 0,
  ByCharWrapping = 1,
  ByClipping = 2,
  ByTruncatingHead = 3,
  ByTruncatingTail = 4,
  ByTruncatingMiddle = 5,
};

// How boundingRectWithSize measures.
enum StringDrawingOptions : unsigned {
  // Without it the text is one line, whatever the width.
  StringDrawingUsesLineFragmentOrigin = 1 << 0,
  StringDrawingTruncatesLastVisibleLine = 1 << 5,
};

struct TextStyle {
  // What runs without their own font or colour use.
  std::shared_ptr<const Font> font;
  std::shared_ptr<const Color> color;
  TextAlignment alignment = TextAlignment::Natural;
  LineBreakMode lineBreakMode = LineBreakMode::ByWordWrapping;
  // Word wrapping only after white space, never after a hyphen or a slash, so that a
  // name such as "Monte-Carlo" stays whole; a word wider than the line still breaks.
  bool wrapsOnlyAtSpaces = false;
  // 0 for no limit.
  int maximumNumberOfLines = 0;
};

class TextLayout {
 public:
  struct Glyph {
    unsigned id = 0;
    double x = 0;  // from the line's left edge, in points
    double y = 0;  // from the baseline, downward
  };
  struct GlyphRun {
    std::string facePath;
    int faceIndex = 0;
    double pointSize = 0;
    std::shared_ptr<const Color> color;
    bool rightToLeft = false;
    std::vector<Glyph> glyphs;
  };
  struct Line {
    std::string text;          // UTF-8, with "…" where truncated
    bool rightToLeft = false;  // the paragraph's direction
    double width = 0;          // without trailing white space
    double ascent = 0;
    double descent = 0;
    double height = 0;
    double y = 0;                // top of the line in the layout
    double x = 0;                // left edge after alignment in the layout's width
    std::vector<GlyphRun> runs;  // left to right
  };

  // Lays text out in width points (infinity for no wrapping).
  TextLayout(const AttributedString& text, const TextStyle& style,
             double width = std::numeric_limits<double>::infinity());

  const std::vector<Line>& lines() const { return lines_; }
  // The widest line and the sum of the line heights, exact.
  Size size() const { return size_; }
  bool isTruncated() const { return truncated_; }

  // Draws the lines with their top left at origin.
  void draw(GraphicsContext& context, Point origin) const;

 private:
  std::vector<Line> lines_;
  Size size_;
  bool truncated_ = false;
};

// The platform's string measurement: one line (no wrapping) in the font.
Size sizeWithAttributes(const std::string& text, const TextAttributes& attributes);
// The text laid out in size.width (size.height limits nothing), from the origin 0, 0.
Rect boundingRectWithSize(const std::string& text, Size size, unsigned options, const TextAttributes& attributes);
Rect boundingRectWithSize(const AttributedString& text, Size size, unsigned options);
// Draws into the current context (GetCurrentContext()): one line from point (its top
// left), or wrapped in rect's width from its top left; nothing without a context.
void drawAtPointWithAttributes(const std::string& text, Point point, const TextAttributes& attributes);
void drawInRectWithAttributes(const std::string& text, Rect rect, const TextAttributes& attributes);
void drawAtPoint(const AttributedString& text, Point point);
void drawInRect(const AttributedString& text, Rect rect);

}  // namespace ui
