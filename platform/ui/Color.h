// A colour of the user interface: red, green, blue and alpha, or a grey level and alpha,
// each component 0..1, or an image repeated as a pattern. Colours are immutable and shared: the platform hands them out as
// std::shared_ptr, and a palette that returns the same object twice means the same
// colour object, not just equal components.
//
// Thread safety: immutable after creation; any thread may read a colour.
#pragma once

#include <memory>
#include <string>

namespace ui {

class Image;

class Color {
 public:
  enum class Space { RGB, White, Pattern };

  // Components are clamped to 0..1.
  static std::shared_ptr<const Color> colorWithRedGreenBlueAlpha(double red, double green, double blue, double alpha);
  static std::shared_ptr<const Color> colorWithWhiteAlpha(double white, double alpha);
  // Fills with the image repeated from the origin of the view (or context) it paints.
  static std::shared_ptr<const Color> colorWithPatternImage(std::shared_ptr<const Image> image);

  // The platform's named colours, each one object for the process.
  static std::shared_ptr<const Color> blackColor();  // white 0
  static std::shared_ptr<const Color> grayColor();   // white 0.5
  static std::shared_ptr<const Color> whiteColor();  // white 1
  static std::shared_ptr<const Color> clearColor();  // white 0, alpha 0

  // The same colour with another alpha.
  std::shared_ptr<const Color> colorWithAlphaComponent(double alpha) const;

  Space space() const { return space_; }
  // The components in RGB; a grey gives its level on all three channels. A pattern has
  // none: false, with zeros written.
  bool getRedGreenBlueAlpha(double* red, double* green, double* blue, double* alpha) const;
  // True with the level for a grey; false for an RGB colour (nothing written).
  bool getWhiteAlpha(double* white, double* alpha) const;
  double alpha() const { return alpha_; }
  // The image of a pattern colour; null for the others.
  const std::shared_ptr<const Image>& patternImage() const { return pattern_; }

  // Same space and same components; patterns of the same image.
  bool operator==(const Color& other) const;
  // "UIExtendedSRGBColorSpace 1 0.5 0 1" or "UIExtendedGrayColorSpace 0.8 1", as the
  // platform describes colours.
  std::string description() const;

  Color(Space space, double c0, double c1, double c2, double alpha);
  explicit Color(std::shared_ptr<const Image> pattern);

 private:
  Space space_;
  double c_[3];  // red, green, blue; or the grey level in c_[0]
  double alpha_;
  std::shared_ptr<const Image> pattern_;
};

}  // namespace ui
