// Shared by the overlay tests: rectangles written out for readable failures, and golden
// comparison with the images in golden/ here.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "tests/support/GoldenImage.h"

namespace overlay_testing {

inline std::string Str(ui::Rect r) {
  char text[96];
  std::snprintf(text, sizeof text, "(%g, %g, %g, %g)", r.origin.x, r.origin.y, r.size.width, r.size.height);
  return text;
}

inline std::string Str(const std::optional<ui::Rect>& r) { return r ? Str(*r) : "none"; }

inline std::string Str(ui::Point p) {
  char text[64];
  std::snprintf(text, sizeof text, "(%g, %g)", p.x, p.y);
  return text;
}

// A label's text without the hair spaces that number-and-unit styling puts between a
// number and its unit.
inline std::string Shown(const ui::Label& label) {
  std::string text = label.text();
  for (size_t at; (at = text.find("\u200A")) != std::string::npos;) text.erase(at, 3);
  return text;
}

inline ::testing::AssertionResult MatchesGolden(const ui::Image& image, const std::string& name) {
  testsupport::RgbaImage rgba(image.pixelWidth(), image.pixelHeight());
  rgba.pixels = image.rgbaPixels();
  return testsupport::MatchesGolden(rgba, std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + name + ".png");
}

}  // namespace overlay_testing
