// The product's text field, its search bar and search controller looks, and resigning
// the view that takes typing.
#include <gtest/gtest.h>

#include "app/toolkit/OVTextField.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UISearchBar+Extras.h"
#include "app/toolkit/UISearchBar+OVStyle.h"
#include "app/toolkit/UISearchController+OVStyle.h"
#include "app/toolkit/UIView+Extras.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace {

TEST(OVTextFieldTest, LookAndInsetText) {
  auto field = OVTextField::create(ui::RectMake(0, 0, 200, 30));
  EXPECT_EQ(field->borderStyle(), ui::TextBorderStyle::None);
  EXPECT_EQ(*field->backgroundColor(), *ui::Color::whiteColor());
  EXPECT_EQ(field->layer().cornerRadius(), 7);
  EXPECT_TRUE(field->layer().masksToBounds());
  // Compares pointers, not values: the border must hold the very object that grayColor() returns.
  // The background and font checks dereference and so compare by value.
  EXPECT_EQ(field->layer().borderColor(), ui::Color::grayColor());
  EXPECT_EQ(field->layer().borderWidth(), 1);
  EXPECT_EQ(*field->font(), *ui::Font::boldSystemFontOfSize(15));

  // 10 points in on the left, 30 on the right, full height.
  const ui::Rect inset = ui::RectMake(10, 0, 160, 30);
  // The width is 200 - 10 - 30 = 160, so the right edge lies at 170. The same inset must hold for
  // shown text, text being edited and the placeholder, or the text would jump when editing starts.
  EXPECT_EQ(field->textRectForBounds(field->bounds()), inset);
  EXPECT_EQ(field->editingRectForBounds(field->bounds()), inset);
  EXPECT_EQ(field->placeholderRectForBounds(field->bounds()), inset);
  field->setText("Lisbon");
  // The label's frame is only read after layout, since setting the text need not place it at once.
  field->layoutIfNeeded();
  EXPECT_EQ(field->textLabel()->frame().minX(), 10);
  // An upper bound is enough here: the label may be narrower than the text area but must not run
  // into the 30 points on the right.
  EXPECT_LE(field->textLabel()->frame().maxX(), 170);
}

// A view that can be the first responder but takes no typing.
class Focusable : public ui::View {
 public:
  static std::shared_ptr<Focusable> create() { return make<Focusable>(); }
  // Lets becomeFirstResponder() succeed, so the test can tell a view that merely has focus from
  // one that takes typing.
  bool canBecomeFirstResponder() const override { return true; }

 protected:
  Focusable() = default;
  // The constructor is protected, so the inherited make() needs this friendship to build the
  // object.
  friend class ui::View;
};

TEST(ViewExtrasTest, FindAndResignFirstKeyResponderOnlyForTypingViews) {
  auto window = ui::Window::create(ui::RectMake(0, 0, 320, 480));
  window->makeKeyAndVisible();
  auto container = ui::View::create(ui::RectMake(0, 0, 320, 480));
  window->addSubview(container);
  auto field = OVTextField::create(ui::RectMake(0, 0, 100, 30));
  auto text = ui::TextView::create(ui::RectMake(0, 40, 100, 60));
  auto search = ui::SearchBar::create(ui::RectMake(0, 100, 320, 56));
  auto focusable = Focusable::create();
  for (const auto& view : std::vector<std::shared_ptr<ui::View>>{field, text, search, focusable}) {
    container->addSubview(view);
  }
  EXPECT_FALSE(findAndResignFirstKeyResponder(*container));  // nobody

  ASSERT_TRUE(focusable->becomeFirstResponder());
  // The focused view is inside the container but takes no typing, so the call must report false
  // and, as the next line checks, leave the focus alone.
  EXPECT_FALSE(findAndResignFirstKeyResponder(*container));
  EXPECT_TRUE(focusable->isFirstResponder());

  // The first pass starts with the focusable view still holding first responder, so the text field
  // also has to take it over from another view. Later passes start with nobody holding it.
  for (const auto& typing : std::vector<std::shared_ptr<ui::View>>{field, text, search}) {
    ASSERT_TRUE(typing->becomeFirstResponder()) << typing->className();
    EXPECT_TRUE(findAndResignFirstKeyResponder(*container)) << typing->className();
    // A true result alone would not prove that anything resigned, so the container is searched
    // again and must have no first responder left.
    EXPECT_FALSE(findFirstResponder(*container)) << typing->className();
  }
}

TEST(SearchStyleTest, BarLooksAndEnabling) {
  // The device options are global. They are saved here and put back after the loop, so other tests
  // in the same process do not run as a tablet.
  const auto saved = ui::DeviceOptions::current();
  for (auto idiom : {ui::UserInterfaceIdiom::Phone, ui::UserInterfaceIdiom::Tablet}) {
    ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(idiom));
    // The colours are rebuilt after every device switch, and once more after the restore, so that
    // none made for the other idiom is carried over. The bar is created only afterwards.
    ovColorsRebuildForTesting();
    auto bar = ui::SearchBar::create(ui::RectMake(0, 0, 320, 56));
    makeOVStyle(*bar);
    EXPECT_EQ(bar->isTranslucent(), idiom == ui::UserInterfaceIdiom::Tablet);
    EXPECT_EQ(bar->barStyle(), ui::BarStyle::Default);
    EXPECT_EQ(bar->autoresizingMask(), ui::ViewAutoresizingFlexibleWidth);
    // The two tint checks compare pointers, so the bar must use the shared colour objects rather
    // than equal copies.
    EXPECT_EQ(bar->tintColor(), ovTintColorDark());
    EXPECT_EQ(bar->barTintColor(), ovBarBackgroundColor());
    EXPECT_EQ(bar->layer().borderWidth(), 1);
    // The border is a blend of the bar background with white at 0.89 alpha. It is compared by
    // value because the expected colour is worked out separately here.
    EXPECT_EQ(*bar->layer().borderColor(),
              *blendWithColor(*ovBarBackgroundColor(), *ui::Color::colorWithWhiteAlpha(1, 0.89)));
    auto field = bar->searchTextField();
    EXPECT_EQ(field->returnKeyType(), ui::ReturnKeyType::Done);
    EXPECT_EQ(field->traits().autocorrectionType, ui::TextAutocorrectionType::No);
    EXPECT_EQ(*field->backgroundColor(), *ui::Color::whiteColor());
  }
  ui::DeviceOptions::setCurrent(saved);
  ovColorsRebuildForTesting();

  auto outlined = ui::SearchBar::create(ui::RectMake(0, 0, 320, 56));
  // The outline look is tested after the restore, on the saved device options, and on a bar that
  // has not had the other style applied.
  makeOVStyleOutline(*outlined);
  auto field = outlined->searchTextField();
  EXPECT_EQ(field->layer().borderColor(), ovTintColor());
  EXPECT_EQ(field->layer().borderWidth(), 1.5);
  EXPECT_EQ(field->layer().cornerRadius(), 7);
  EXPECT_TRUE(field->layer().masksToBounds());

  // The field and the cancel button have separate switches, so both are turned off before either
  // is checked.
  setSearchBarEnabled(*outlined, false);
  setSearchBarCancelEnabled(*outlined, false);
  EXPECT_FALSE(field->isEnabled());
  EXPECT_FALSE(outlined->cancelButton()->isEnabled());
  setSearchBarEnabled(*outlined, true);
  EXPECT_TRUE(field->isEnabled());
}

TEST(SearchStyleTest, ControllerColoursTheStatusBarOnPhonesOnly) {
  const auto saved = ui::DeviceOptions::current();
  for (auto idiom : {ui::UserInterfaceIdiom::Phone, ui::UserInterfaceIdiom::Tablet}) {
    ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(idiom));
    ovColorsRebuildForTesting();
    auto controller = ui::SearchController::create(nullptr);
    // Counted before styling because the controller's view may already have subviews; only the
    // difference matters below.
    const size_t before = controller->view()->subviews().size();
    makeOVStyle(*controller);
    EXPECT_EQ(controller->searchBar()->barTintColor(), ovBarBackgroundColor());
    const auto& subviews = controller->view()->subviews();
    // On a tablet the style adds no view, so there is no strip to inspect and the pass ends here.
    if (idiom == ui::UserInterfaceIdiom::Tablet) {
      EXPECT_EQ(subviews.size(), before);
      continue;
    }
    // Stops the test if nothing was added, because back() would otherwise return some other view
    // or fail on an empty list.
    ASSERT_EQ(subviews.size(), before + 1);
    const auto& statusBar = subviews.back();
    // The added strip starts at the top left corner and is 390 × 47. Its flexible width lets it
    // follow the controller's view when that changes size.
    EXPECT_EQ(statusBar->frame(), ui::RectMake(0, 0, 390, 47));
    EXPECT_EQ(statusBar->backgroundColor(), ovBarBackgroundColor());
    EXPECT_EQ(statusBar->autoresizingMask(), ui::ViewAutoresizingFlexibleWidth);
  }
  // The options go back first and the colours are rebuilt second; the other way round they would
  // be rebuilt for the tablet of the last pass.
  ui::DeviceOptions::setCurrent(saved);
  ovColorsRebuildForTesting();
}

}  // namespace
