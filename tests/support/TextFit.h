// Whether a text on screen reads whole, measured against the frames the layout gave its
// labels rather than judged by eye in a picture.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Label;
class View;
}  // namespace ui

namespace testsupport {

// The labels under root, root among them, that show exactly the text and are on screen:
// neither they nor an ancestor hidden or fully transparent.
std::vector<std::shared_ptr<ui::Label>> LabelsShowing(ui::View& root, const std::string& text);

// At least one label under root shows the text, and in every one of them it reads whole:
// laid out in the label's bounds (shrunk as the label allows) no line is truncated, left
// out or wider than the bounds, and the label's frame lies inside the bounds of every
// ancestor that clips, and of the window.
::testing::AssertionResult TextReadsWhole(ui::View& root, const std::string& text);

}  // namespace testsupport
