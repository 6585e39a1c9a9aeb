/*
 * Builds immutable colours, reads their components, compares them and writes them as text. The
 * factories end in one of two constructors: the component one clamps its input, so readers and the
 * comparison need no range checks, and the pattern one stores an image beside zeroed components. A
 * grey keeps its level in all three channels, which lets the RGB reader serve it without a case of
 * its own.
 */
#include "platform/ui/Color.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ui {
namespace {

// NaN is caught first because std::clamp hands it back unchanged, and a NaN component would make a
// colour unequal to itself.
double Clamp(double c) { return std::isnan(c) ? 0 : std::clamp(c, 0.0, 1.0); }

// Shortest round-trip text, the same in every process locale.
void AppendComponent(std::string& out, double c) {
  // The shortest round-trip form of a double takes at most 24 characters, so 32 always suffice and
  // the error code of to_chars needs no check.
  char buffer[32];
  out += ' ';
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, c).ptr);
}

}  // namespace

Color::Color(Space space, double c0, double c1, double c2, double alpha)
    : space_(space), c_{Clamp(c0), Clamp(c1), Clamp(c2)}, alpha_(Clamp(alpha)) {
  // Only c0 counts for a grey; whatever came in as c1 and c2 is overwritten.
  if (space_ == Space::White) c_[1] = c_[2] = c_[0];
}

Color::Color(std::shared_ptr<const Image> pattern)
    : space_(Space::Pattern), c_{0, 0, 0}, alpha_(1), pattern_(std::move(pattern)) {}

std::shared_ptr<const Color> Color::colorWithPatternImage(std::shared_ptr<const Image> image) {
  return std::make_shared<const Color>(std::move(image));
}

std::shared_ptr<const Color> Color::colorWithRedGreenBlueAlpha(double red, double green, double blue, double alpha) {
  return std::make_shared<const Color>(Space::RGB, red, green, blue, alpha);
}

std::shared_ptr<const Color> Color::colorWithWhiteAlpha(double white, double alpha) {
  return std::make_shared<const Color>(Space::White, white, white, white, alpha);
}

std::shared_ptr<const Color> Color::blackColor() {
  // A function-local static is initialised once, even when threads race for the first call, so
  // callers may compare the returned pointers.
  static const std::shared_ptr<const Color> color = colorWithWhiteAlpha(0, 1);
  return color;
}

std::shared_ptr<const Color> Color::grayColor() {
  static const std::shared_ptr<const Color> color = colorWithWhiteAlpha(0.5, 1);
  return color;
}

std::shared_ptr<const Color> Color::whiteColor() {
  static const std::shared_ptr<const Color> color = colorWithWhiteAlpha(1, 1);
  return color;
}

std::shared_ptr<const Color> Color::clearColor() {
  static const std::shared_ptr<const Color> color = colorWithWhiteAlpha(0, 0);
  return color;
}

std::shared_ptr<const Color> Color::colorWithAlphaComponent(double alpha) const {
  return std::make_shared<const Color>(space_, c_[0], c_[1], c_[2], alpha);
}

bool Color::getRedGreenBlueAlpha(double* red, double* green, double* blue, double* alpha) const {
  const bool components = space_ != Space::Pattern;
  if (red) *red = c_[0];
  if (green) *green = c_[1];
  if (blue) *blue = c_[2];
  // A pattern holds alpha_ 1, so zero has to be written explicitly here.
  if (alpha) *alpha = components ? alpha_ : 0;
  return components;
}

bool Color::getWhiteAlpha(double* white, double* alpha) const {
  if (space_ != Space::White) return false;
  if (white) *white = c_[0];
  if (alpha) *alpha = alpha_;
  return true;
}

bool Color::operator==(const Color& other) const {
  if (space_ == Space::Pattern || other.space_ == Space::Pattern) {
    // Images are compared by pointer: two separately loaded copies of one picture make unequal
    // colours.
    return space_ == other.space_ && pattern_ == other.pattern_;
  }
  return space_ == other.space_ && c_[0] == other.c_[0] && c_[1] == other.c_[1] && c_[2] == other.c_[2] &&
         alpha_ == other.alpha_;
}

std::string Color::description() const {
  if (space_ == Space::Pattern) return "UIPatternColor";
  std::string text = space_ == Space::White ? "UIExtendedGrayColorSpace" : "UIExtendedSRGBColorSpace";
  AppendComponent(text, c_[0]);
  if (space_ == Space::RGB) {
    AppendComponent(text, c_[1]);
    AppendComponent(text, c_[2]);
  }
  AppendComponent(text, alpha_);
  return text;
}

}  // namespace ui
