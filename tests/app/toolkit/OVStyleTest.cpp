/*
 * Checks the styling helpers, which change a button, segmented control, label or progress view in
 * place, by applying them and reading the properties back. Palette colours are compared as shared
 * objects and fonts by value. Two behaviours go beyond looks: a button keeps a single action block
 * however often one is set, and an accessory button must stay silent when there is no table row to
 * report.
 */
#include <gtest/gtest.h>

#include "app/toolkit/UIButton+OVStyle.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UILabel+OVStyle.h"
#include "app/toolkit/UISegmentedControl+OVStyle.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace {

TEST(OVStyleTest, ButtonLooksAndGrownSizes) {
  auto plain = ovButton();
  EXPECT_EQ(plain->buttonType(), ui::ButtonType::Custom);
  EXPECT_EQ(plain->backgroundColor(), ovBarBackgroundColor());
  EXPECT_EQ(plain->titleColorForState(ui::ControlStateNormal), ui::Color::whiteColor());
  EXPECT_EQ(plain->layer().cornerRadius(), 7);
  EXPECT_TRUE(plain->layer().masksToBounds());
  EXPECT_EQ(*plain->titleLabel()->font(), *ui::Font::boldSystemFontOfSize(15));
  EXPECT_DOUBLE_EQ(plain->titleLabel()->minimumScaleFactor(), 0.8);

  auto titled = ovButtonWithTitle("Go");
  // A reference button with the same style and title, fitted to its content, so that no text width
  // has to be written into the test.
  auto fitted = ui::Button::create(ui::ButtonType::Custom);
  makeOVStyle(*fitted);
  fitted->setTitle("Go", ui::ControlStateNormal);
  fitted->sizeToFit();
  // The titled button is the fitted size plus 24 across and 10 down: a fitted size of 30 by 20
  // would become 54 by 30.
  EXPECT_DOUBLE_EQ(titled->bounds().size.width, fitted->bounds().size.width + 24);
  EXPECT_DOUBLE_EQ(titled->bounds().size.height, fitted->bounds().size.height + 10);

  auto setup = ui::Button::create(ui::ButtonType::Custom);
  makeOVStyleSetup(*setup);
  EXPECT_EQ(setup->titleColorForState(ui::ControlStateHighlighted), ovTintColorDarkBlue());
  EXPECT_EQ(setup->backgroundColor(), ovTintColorOffwhite());

  // Half of the spacing, 5, moves the image left and the title right. The left and right insets
  // are opposite, so each part shifts without being squeezed. The content gets that half plus the
  // padding on both sides, 5 + 3 = 8, to make room for the shift.
  setImageTitleSpacingPadding(*setup, 10, 3);
  EXPECT_DOUBLE_EQ(setup->imageEdgeInsets().left, -5);
  EXPECT_DOUBLE_EQ(setup->imageEdgeInsets().right, 5);
  EXPECT_DOUBLE_EQ(setup->titleEdgeInsets().left, 5);
  EXPECT_DOUBLE_EQ(setup->titleEdgeInsets().right, -5);
  EXPECT_DOUBLE_EQ(setup->contentEdgeInsets().left, 8);
  EXPECT_DOUBLE_EQ(setup->contentEdgeInsets().right, 8);
}

TEST(OVStyleTest, SetActionKeepsOnlyTheLastBlockRegisteredOnce) {
  auto button = ovButton();
  int first = 0, second = 0;
  ui::Button& chained = setAction(*button, [&] { ++first; });
  // The helper returns the button it was given, not a copy, so calls can be chained.
  EXPECT_EQ(&chained, button.get());
  setAction(*button, [&] { ++second; });
  // Setting a block again must reuse the existing registration. With two registrations, one tap
  // would run the action twice and the two taps below would count four.
  EXPECT_EQ(button->numberOfRegistrations(), 1u);
  button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 2);
}

// Records the paths it is told about; an empty list therefore means that the delegate was never
// called.
class AccessoryDelegate : public ui::TableViewDelegate {
 public:
  void accessoryButtonTappedForRowWithIndexPath(ui::TableView*, ui::IndexPath path) override { tapped.push_back(path); }
  std::vector<ui::IndexPath> tapped;
};

TEST(OVStyleTest, AccessoryButtonOutsideATableDoesNothing) {
  auto button = buttonCellAccessoryWithImage(nullptr);
  EXPECT_EQ(button->backgroundColor(), ui::Color::clearColor());
  // A plain view as parent: the button has an ancestor to look through, but no table among them.
  auto holder = ui::View::create(ui::Rect{{0, 0}, {100, 100}});
  holder->addSubview(button);
  button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);  // no crash, nothing to tell

  // In a table but over no row.
  auto table = ui::TableView::create(ui::Rect{{0, 0}, {320, 400}}, ui::TableViewStyle::Plain);
  auto delegate = std::make_shared<AccessoryDelegate>();
  table->setDelegate(delegate);
  table->addSubview(button);
  // The table was given no data source and so has no rows. The button lies inside its 400 point
  // height, so only the missing row can keep the delegate from being told.
  button->setFrame(ui::Rect{{10, 300}, {20, 20}});
  button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_TRUE(delegate->tapped.empty());
}

TEST(OVStyleTest, SegmentLabelAndProgressStyles) {
  auto segments = ui::SegmentedControl::create({"A", "B"});
  makeOVDarkStyle(*segments);
  EXPECT_EQ(segments->backgroundColor(), ovTintColorOffwhite());
  EXPECT_EQ(segments->selectedSegmentTintColor(), ovTintColorDarker());
  EXPECT_EQ(segments->titleTextAttributesForState(ui::ControlStateNormal).color, ovTintColorDarkBlueLighter());
  EXPECT_EQ(segments->titleTextAttributesForState(ui::ControlStateSelected).color, ui::Color::whiteColor());
  // Applied on top of the dark style, so it has to replace what that style set: the selected title
  // turns from white to the lighter dark blue.
  makeOVTableTabsStyle(*segments);
  EXPECT_EQ(segments->backgroundColor(), ovTintColorDark());
  EXPECT_EQ(segments->titleTextAttributesForState(ui::ControlStateSelected).color, ovTintColorDarkBlueLighter());

  auto label = ui::Label::create();
  makeOVHeaderStyle(*label);
  EXPECT_EQ(*label->font(), *ui::Font::boldSystemFontOfSize(16));
  EXPECT_EQ(label->textColor(), ovBarBackgroundColor());
  setDarkUnitText(*label, "12.5 km");
  // Styling the unit must leave the characters of the text as they were.
  EXPECT_EQ(label->text(), "12.5 km");

  auto progress = ui::ProgressView::create();
  // The same name as the button helper; the argument's type picks the overload.
  makeOVStyle(*progress);
  EXPECT_EQ(progress->progressTintColor(), ovTintColor());
  EXPECT_DOUBLE_EQ(progress->trackTintColor()->alpha(), 0.9);
}

}  // namespace
