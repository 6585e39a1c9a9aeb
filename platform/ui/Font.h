// A font of the user interface: a face and a point size. The system font is DejaVu Sans,
// the face that text measurement loads; its bold weight is DejaVu Sans Bold. Metrics are
// the face's own (hhea ascender, descender and line gap), in points.
//
// Thread safety: immutable after creation; any thread may read a font.
#pragma once

#include <memory>
#include <string>

namespace ui {

class Font {
 public:
  static std::shared_ptr<const Font> systemFontOfSize(double pointSize);
  static std::shared_ptr<const Font> boldSystemFontOfSize(double pointSize);

  // The face's PostScript name: "DejaVuSans" or "DejaVuSans-Bold".
  const std::string& fontName() const { return fontName_; }
  // "DejaVu Sans" for both weights.
  std::string familyName() const { return "DejaVu Sans"; }
  double pointSize() const { return pointSize_; }
  bool isBold() const { return bold_; }

  // The platform's standard sizes: 17, 12 and 17 points.
  static double systemFontSize() { return 17; }
  static double smallSystemFontSize() { return 12; }
  static double labelFontSize() { return 17; }

  double ascender() const;
  // Negative: below the baseline.
  double descender() const;
  double leading() const;
  // ascender − descender + leading; DejaVu Sans at 14 points gives 16.297.
  double lineHeight() const;
  double capHeight() const;
  double xHeight() const;

  // The same face at another size.
  std::shared_ptr<const Font> fontWithSize(double pointSize) const;

  bool operator==(const Font& other) const { return fontName_ == other.fontName_ && pointSize_ == other.pointSize_; }

  Font(bool bold, double pointSize);

 private:
  bool bold_;
  std::string fontName_;
  double pointSize_;
};

}  // namespace ui
