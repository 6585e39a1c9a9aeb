/*
 * Finds the labels that show a text and checks each against its own layout and its surroundings.
 * LabelsShowing rules out a hidden branch above root and then searches below it; TextReadsWhole
 * passes each label found to Fault and fails with the first reason that comes back.
 */
#include "tests/support/TextFit.h"

#include <sstream>

#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

namespace testsupport {

namespace {

// Half a pixel at scale 3 of rounding between a frame and its text.
constexpr double kSlack = 0.17;

// Stops at a hidden or transparent view, which takes its whole subtree off the screen. Matches are
// added in depth-first order, a parent before its subviews.
void Collect(const std::shared_ptr<ui::View>& view, const std::string& text,
             std::vector<std::shared_ptr<ui::Label>>& found) {
  if (view->isHidden() || view->alpha() <= 0) return;
  if (auto label = std::dynamic_pointer_cast<ui::Label>(view); label && label->text() == text) found.push_back(label);
  for (const auto& subview : view->subviews()) Collect(subview, text, found);
}

std::string Describe(ui::Rect r) {
  std::ostringstream out;
  out << "(" << r.minX() << ", " << r.minY() << ", " << r.width() << " x " << r.height() << ")";
  return out.str();
}

// Why the label does not show its text whole; empty when it does.
std::string Fault(const ui::Label& label) {
  const ui::Rect bounds = label.bounds();
  const ui::TextLayout layout = label.layoutForBounds();
  // Asked first, since a truncated line may well fit the bounds and would pass the width check
  // below.
  if (layout.isTruncated()) return "truncated to \"" + (layout.lines().empty() ? "" : layout.lines().back().text) + "\"";
  for (const auto& line : layout.lines()) {
    if (line.width > bounds.width() + kSlack)
      return "a line " + std::to_string(line.width) + " wide in " + std::to_string(bounds.width());
  }
  if (layout.size().height > bounds.height() + kSlack)
    return std::to_string(layout.size().height) + " high in " + std::to_string(bounds.height());
  // A null target view converts to window coordinates, so the label and its ancestors can be
  // compared in one system.
  const ui::Rect inWindow = label.convertRectToView(bounds, nullptr);
  for (std::shared_ptr<ui::View> up = label.superview(); up; up = up->superview()) {
    // The topmost ancestor counts as the window and is checked even when it does not clip; other
    // ancestors matter only if they clip. With a right edge at 100, a label reaching 100.1 passes
    // and one reaching 100.2 fails.
    const bool window = !up->superview();
    if (!window && !up->clipsToBounds()) continue;
    const ui::Rect room = up->convertRectToView(up->bounds(), nullptr);
    if (inWindow.minX() < room.minX() - kSlack || inWindow.maxX() > room.maxX() + kSlack ||
        inWindow.minY() < room.minY() - kSlack || inWindow.maxY() > room.maxY() + kSlack)
      return "frame " + Describe(inWindow) + " leaves " + up->className() + " " + Describe(room);
  }
  return {};
}

}  // namespace

std::vector<std::shared_ptr<ui::Label>> LabelsShowing(ui::View& root, const std::string& text) {
  std::vector<std::shared_ptr<ui::Label>> found;
  // Collect only looks downwards, so the ancestors of root are checked here; one hidden ancestor
  // gives an empty result.
  for (ui::View* up = &root; up; up = up->superview().get()) {
    if (up->isHidden() || up->alpha() <= 0) return found;
  }
  Collect(root.shared_from_this(), text, found);
  return found;
}

::testing::AssertionResult TextReadsWhole(ui::View& root, const std::string& text) {
  const std::vector<std::shared_ptr<ui::Label>> labels = LabelsShowing(root, text);
  if (labels.empty()) return ::testing::AssertionFailure() << "no label on screen shows \"" << text << "\"";
  for (const auto& label : labels) {
    const std::string fault = Fault(*label);
    if (!fault.empty()) return ::testing::AssertionFailure() << "\"" << text << "\": " << fault;
  }
  return ::testing::AssertionSuccess() << "\"" << text << "\" reads whole";
}

}  // namespace testsupport
