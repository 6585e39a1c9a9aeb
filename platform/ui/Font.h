// A font of the user interface: a face and a point size. The system font is DejaVu Sans,
// the face that text measurement loads with FreeType; its bold weight is DejaVu Sans Bold.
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
