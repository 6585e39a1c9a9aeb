// View controllers: appearance order through navigation, presentation styles, custom
// transitions with an interactive drag dismissal, alerts, tabs and splits.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/DeviceRotation.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/Transition.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace ui {
namespace {

using Log = std::vector<std::string>;

class Screen : public ViewController {
 public:
  static std::shared_ptr<Screen> create(std::string name, Log* log) {
    auto screen = make<Screen>();
    screen->name_ = std::move(name);
    screen->log_ = log;
    return screen;
  }
  void viewDidLoad() override { log_->push_back(name_ + " load"); }
  void viewWillAppear(bool) override { log_->push_back(name_ + " willAppear"); }
  void viewDidAppear(bool) override { log_->push_back(name_ + " didAppear"); }
  void viewWillDisappear(bool) override { log_->push_back(name_ + " willDisappear"); }
  void viewDidDisappear(bool) override { log_->push_back(name_ + " didDisappear"); }
  void didMoveToParentViewController(ViewController* parent) override {
    ViewController::didMoveToParentViewController(parent);
    log_->push_back(name_ + (parent ? " didMoveToParent" : " didMoveToNoParent"));
  }

 private:
  friend class ViewController;
  std::string name_;
  Log* log_ = nullptr;
};

Log Take(Log& log) { return std::exchange(log, {}); }

// A phone's window showing root.
std::shared_ptr<Window> ShowOnPhone(std::shared_ptr<ViewController> root) {
  auto window = Window::create(RectMake(0, 0, 390, 844));
  window->setRootViewController(std::move(root));
  window->makeKeyAndVisible();
  return window;
}

TEST(NavigationControllerTest, PushPopAndPopToRootCallInOrderAndFreeTheScreens) {
  Log log;
  auto a = Screen::create("A", &log);
  auto nav = NavigationController::create(a);
  auto window = ShowOnPhone(nav);
  testsupport::runUntilIdle();
  EXPECT_EQ(Take(log), (Log{"A load", "A willAppear", "A didMoveToParent", "A didAppear"}));

  auto b = Screen::create("B", &log);
  nav->pushViewController(b, true);
  EXPECT_EQ(Take(log), (Log{"A willDisappear", "B load", "B willAppear"}));
  testsupport::runUntilIdle();
  EXPECT_EQ(Take(log), (Log{"A didDisappear", "B didAppear", "B didMoveToParent"}));
  EXPECT_EQ(b->navigationController(), nav.get());
  EXPECT_EQ(nav->navigationBar()->items().size(), 2u);

  auto c = Screen::create("C", &log);
  c->setTitle("Third");
  nav->pushViewController(c, false);
  testsupport::runUntilIdle();
  Take(log);
  EXPECT_EQ(nav->navigationBar()->titleText(), "Third");
  EXPECT_EQ(nav->topViewController(), c);
  EXPECT_TRUE(c->view()->isDescendantOfView(window.get()));
  EXPECT_FALSE(b->view()->isDescendantOfView(window.get()));

  // What the popped screen owns must go with it.
  std::weak_ptr<ViewController> weakC = c;
  std::weak_ptr<View> weakView = c->view();
  auto pan = PanGestureRecognizer::create();
  std::weak_ptr<GestureRecognizer> weakPan = pan;
  c->view()->addGestureRecognizer(std::move(pan));
  c.reset();

  EXPECT_EQ(nav->popViewController(true).get(), weakC.lock().get());
  EXPECT_EQ(Take(log), (Log{"C willDisappear", "B willAppear"}));
  testsupport::runUntilIdle();
  EXPECT_EQ(Take(log), (Log{"C didDisappear", "B didAppear", "C didMoveToNoParent"}));
  EXPECT_TRUE(weakC.expired());
  EXPECT_TRUE(weakView.expired());
  EXPECT_TRUE(weakPan.expired());

  auto d = Screen::create("D", &log);
  nav->pushViewController(d, false);
  testsupport::runUntilIdle();
  Take(log);
  auto popped = nav->popToRootViewController(false);
  ASSERT_EQ(popped.size(), 2u);
  EXPECT_EQ(popped[0], b);
  EXPECT_EQ(popped[1], d);
  EXPECT_EQ(Take(log), (Log{"D willDisappear", "A willAppear"}));
  testsupport::runUntilIdle();
  EXPECT_EQ(Take(log), (Log{"D didDisappear", "A didAppear", "B didMoveToNoParent", "D didMoveToNoParent"}));
  EXPECT_EQ(nav->popViewController(false), nullptr);  // the root stays
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST(NavigationControllerTest, AnEdgeSwipePopsAndAMidScreenDragDoesNot) {
  testsupport::VirtualClock clock;
  Log log;
  auto nav = NavigationController::create(Screen::create("A", &log));
  auto window = ShowOnPhone(nav);
  nav->pushViewController(Screen::create("B", &log), false);
  testsupport::runUntilIdle();
  testsupport::TouchDriver touch(window);
  touch.drag({150, 400}, {380, 400});
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  touch.drag({5, 400}, {100, 400});  // not past half the width
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  touch.drag({5, 400}, {300, 400});
  testsupport::runUntilIdle();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// The views a bar shows for its items, in the order laid out.
std::vector<std::shared_ptr<View>> ItemViews(const View& bar) {
  for (const auto& subview : bar.subviews()) {
    if (subview->className() == "BarItemsLayer") return subview->subviews();
  }
  return {};
}

// The button showing an item's text among a bar's item views, or null.
std::shared_ptr<Button> ItemButton(const std::vector<std::shared_ptr<View>>& views, const std::string& text) {
  for (const auto& view : views) {
    auto button = std::dynamic_pointer_cast<Button>(view);
    if (button && button->currentTitle() == text) return button;
  }
  return nullptr;
}

Point CenterInWindow(const View& view) {
  const Rect r = view.bounds();
  return view.convertPointToView({r.midX(), r.midY()}, nullptr);
}

TEST(NavigationControllerTest, TheBarShowsTheTopScreensItemsAtItsSidesAndATapPressesThem) {
  Log log;
  auto a = Screen::create("A", &log);
  a->setTitle("First");
  int cancelled = 0, viewed = 0;
  a->navigationItem()->setLeftBarButtonItem(
      BarButtonItem::createWithSystemItem(BarButtonSystemItem::Cancel, [&](BarButtonItem&) { ++cancelled; }));
  auto view = BarButtonItem::createWithTitle("View", BarButtonItemStyle::Plain, [&](BarButtonItem&) { ++viewed; });
  auto custom = View::create(RectMake(0, 0, 30, 20));
  a->navigationItem()->setRightBarButtonItems({view, BarButtonItem::createWithCustomView(custom)});
  auto nav = NavigationController::create(a);
  auto window = ShowOnPhone(nav);
  testing::settle();
  testsupport::runUntilIdle();

  auto bar = nav->navigationBar();
  const std::vector<std::shared_ptr<View>> views = ItemViews(*bar);
  ASSERT_EQ(views.size(), 3u);
  auto cancel = ItemButton(views, "Cancel");
  auto viewButton = ItemButton(views, "View");
  ASSERT_TRUE(cancel);
  ASSERT_TRUE(viewButton);
  EXPECT_EQ(views[2], custom);
  for (const auto& shown : views) EXPECT_TRUE(shown->isDescendantOfView(bar.get()));
  // The left item at the left edge, the right ones from the right edge inwards (the
  // first outermost), all in the middle of the bar below the status bar.
  const double middle = bar->bounds().height() - 22;
  EXPECT_DOUBLE_EQ(cancel->frame().minX(), 16);
  EXPECT_DOUBLE_EQ(viewButton->frame().maxX(), 390 - 16);
  EXPECT_DOUBLE_EQ(custom->frame().maxX(), viewButton->frame().minX() - 8);
  for (const auto& shown : views) EXPECT_DOUBLE_EQ(shown->frame().midY(), middle);

  testsupport::TouchDriver touch(window);
  touch.tap(CenterInWindow(*cancel));
  touch.tap(CenterInWindow(*viewButton));
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(viewed, 1);
  // A disabled item shows greyed and does nothing; a renamed one shows its new text.
  view->setEnabled(false);
  view->setTitle("Show");
  testing::settle();
  ASSERT_EQ(ItemButton(ItemViews(*bar), "Show"), viewButton);
  EXPECT_FALSE(viewButton->isEnabled());
  touch.tap(CenterInWindow(*viewButton));
  EXPECT_EQ(viewed, 1);

  // A screen pushed over it brings its own items and the back button; the first screen's
  // items leave the bar.
  auto b = Screen::create("B", &log);
  int added = 0;
  b->navigationItem()->setRightBarButtonItem(
      BarButtonItem::createWithSystemItem(BarButtonSystemItem::Add, [&](BarButtonItem&) { ++added; }));
  nav->pushViewController(b, false);
  testing::settle();
  testsupport::runUntilIdle();
  ASSERT_EQ(ItemViews(*bar).size(), 2u);
  EXPECT_TRUE(ItemButton(ItemViews(*bar), "First"));
  EXPECT_FALSE(cancel->superview());
  EXPECT_FALSE(custom->superview());
  auto add = ItemButton(ItemViews(*bar), "+");
  ASSERT_TRUE(add);
  touch.tap(CenterInWindow(*add));
  EXPECT_EQ(added, 1);
}

// What the back button of a pushed screen shows, from what the screen below and the
// pushed one say; an empty text means no back button.
TEST(NavigationControllerTest, APushedScreenShowsABackButtonThatPops) {
  struct Case {
    const char* what;
    std::string belowTitle;
    std::string belowBackItem;  // the title of the screen below's back item, if any
    bool hides;                 // the pushed screen hides the back button
    bool leftItem;              // the pushed screen has a left item
    std::string shown;
  };
  const std::string tooLong = "A list title far longer than the room beside the bar's title";
  const std::vector<Case> cases = {
      {"the title below", "Favorites", "", false, false, "Favorites"},
      {"the back item's title", "Favorites", "Close", false, false, "Close"},
      {"no title below", "", "", false, false, "Back"},
      {"too long a title", tooLong, "", false, false, "Back"},
      {"too long a back item", "Favorites", tooLong, false, false, "Back"},
      {"hidden", "Favorites", "", true, false, ""},
      {"a left item instead", "Favorites", "", false, true, ""},
  };
  // Outlives every case's screens, whose last callbacks come after their case.
  Log log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = Screen::create("A", &log);
    a->setTitle(c.belowTitle);
    int backPressed = 0;
    if (!c.belowBackItem.empty())
      a->navigationItem()->setBackBarButtonItem(BarButtonItem::createWithTitle(
          c.belowBackItem, BarButtonItemStyle::Plain, [&](BarButtonItem&) { ++backPressed; }));
    auto b = Screen::create("B", &log);
    b->setTitle("Place detail");
    b->navigationItem()->setHidesBackButton(c.hides);
    if (c.leftItem)
      b->navigationItem()->setLeftBarButtonItem(
          BarButtonItem::createWithSystemItem(BarButtonSystemItem::Cancel, [](BarButtonItem&) {}));
    auto nav = NavigationController::create(a);
    auto window = ShowOnPhone(nav);
    testing::settle();
    auto bar = nav->navigationBar();
    EXPECT_TRUE(ItemViews(*bar).empty()) << "the root has no back button";
    nav->pushViewController(b, false);
    testing::settle();
    testsupport::runUntilIdle();

    const std::vector<std::shared_ptr<View>> views = ItemViews(*bar);
    if (c.shown.empty()) {
      EXPECT_EQ(views.size(), c.leftItem ? 1u : 0u);
      if (c.leftItem) {
        EXPECT_TRUE(ItemButton(views, "Cancel"));
      }
      testsupport::runUntilIdle();
      continue;
    }
    ASSERT_EQ(views.size(), 1u);
    auto back = ItemButton(views, c.shown);
    ASSERT_TRUE(back) << "shows " << std::dynamic_pointer_cast<Button>(views[0])->currentTitle();
    // At the left edge, in the middle of the bar, clear of the title in the middle.
    EXPECT_DOUBLE_EQ(back->frame().minX(), 8);
    EXPECT_DOUBLE_EQ(back->frame().midY(), bar->bounds().height() - 22);
    auto title = Label::create();
    title->setFont(Font::boldSystemFontOfSize(17));
    title->setText("Place detail");
    EXPECT_LT(back->frame().maxX(), (390 - title->sizeThatFits({1000, 44}).width) / 2);
    testsupport::TouchDriver(window).tap(CenterInWindow(*back));
    testsupport::runUntilIdle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_EQ(backPressed, 0) << "the back item's own action is not the back button's";
    testing::settle();
    EXPECT_TRUE(ItemViews(*bar).empty());
  }
  testsupport::runUntilIdle();
}

// Escape leaves the screen on top as its own way out does: its search's Cancel, its
// bar's Cancel, back in its stack, the item at the left of a presented stack's root (the
// application's way back to the map), else the presented screen closes; with nothing
// presented over the root, nothing happens.
TEST(NavigationControllerTest, EscapeLeavesTheScreenOnTopByItsOwnWayOut) {
  enum class Expect { Nothing, SearchCancelled, CancelPressed, Popped, LeftPressed, Dismissed };
  struct Case {
    const char* what;
    bool presented;     // the stack is presented over the root screen
    bool pushed;        // a second screen is on the stack
    bool cancelItem;    // the top screen's bar has a Cancel item
    bool leftItem;      // the top screen's bar has a titled item at its left
    bool searching;     // a search bar on the top screen shows its Cancel
    Expect expect;
  };
  const Case cases[] = {
      {"the root alone", false, false, false, false, false, Expect::Nothing},
      {"a stack at the root, its root on top", false, false, false, true, false, Expect::Nothing},
      {"a pushed screen", false, true, false, false, false, Expect::Popped},
      {"a pushed screen with Cancel", true, true, true, false, false, Expect::CancelPressed},
      {"a search showing Cancel", true, true, true, false, true, Expect::SearchCancelled},
      {"a presented stack's root with its way back", true, false, false, true, false, Expect::LeftPressed},
      {"a presented pushed screen", true, true, false, true, false, Expect::Popped},
      {"a presented screen of no items", true, false, false, false, false, Expect::Dismissed},
  };
  struct Cancelling : SearchBarDelegate {
    int cancelled = 0;
    void searchBarCancelButtonClicked(SearchBar*) override { ++cancelled; }
  };
  Log log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int cancelPressed = 0, leftPressed = 0;
    auto a = Screen::create("A", &log);
    auto b = Screen::create("B", &log);
    auto top = c.pushed ? b : a;
    if (c.cancelItem)
      top->navigationItem()->setRightBarButtonItem(
          BarButtonItem::createWithSystemItem(BarButtonSystemItem::Cancel, [&](BarButtonItem&) { ++cancelPressed; }));
    if (c.leftItem)
      top->navigationItem()->setLeftBarButtonItem(
          BarButtonItem::createWithTitle("Map", BarButtonItemStyle::Plain, [&](BarButtonItem&) { ++leftPressed; }));
    auto search = std::make_shared<Cancelling>();
    if (c.searching) {
      auto bar = SearchBar::create(RectMake(0, 100, 390, 56));
      bar->setShowsCancelButton(true);
      bar->setDelegate(search);
      top->view()->addSubview(bar);
    }
    auto nav = NavigationController::create(a);
    auto map = Screen::create("Map", &log);
    auto window = ShowOnPhone(c.presented ? std::shared_ptr<ViewController>(map) : nav);
    if (c.presented) {
      map->presentViewController(nav, false);
      testsupport::runUntilIdle();
    }
    if (c.pushed) nav->pushViewController(b, false);
    testing::settle();
    testsupport::runUntilIdle();
    Event escape;
    escape.type = Event::Type::Presses;
    escape.phase = Event::Phase::Began;
    escape.presses = {Press{"Escape"}};
    window->sendEvent(escape);
    escape.phase = Event::Phase::Ended;
    window->sendEvent(escape);
    testsupport::runUntilIdle();

    EXPECT_EQ(search->cancelled, c.expect == Expect::SearchCancelled ? 1 : 0);
    EXPECT_EQ(cancelPressed, c.expect == Expect::CancelPressed ? 1 : 0);
    EXPECT_EQ(leftPressed, c.expect == Expect::LeftPressed ? 1 : 0);
    const size_t stacked = c.pushed && c.expect != Expect::Popped ? 2 : 1;
    EXPECT_EQ(nav->viewControllers().size(), stacked);
    if (c.presented) {
      EXPECT_EQ(map->presentedViewController() == nullptr, c.expect == Expect::Dismissed);
    }
  }
  testsupport::runUntilIdle();
}

// A list that hides its back button while editing, as the favourites do: the bar follows
// when the edit button changes with it.
TEST(NavigationControllerTest, EditingWithTheBackButtonHiddenTakesItOffTheBarUntilDone) {
  Log log;
  auto a = Screen::create("A", &log);
  a->setTitle("Favorites");
  auto b = Screen::create("B", &log);
  b->navigationItem()->setRightBarButtonItem(b->editButtonItem());
  auto nav = NavigationController::create(a);
  auto window = ShowOnPhone(nav);
  nav->pushViewController(b, false);
  testing::settle();
  auto bar = nav->navigationBar();
  ASSERT_TRUE(ItemButton(ItemViews(*bar), "Favorites"));
  b->setEditing(true, true);
  b->navigationItem()->setHidesBackButton(true, true);
  testing::settle();
  EXPECT_FALSE(ItemButton(ItemViews(*bar), "Favorites"));
  EXPECT_TRUE(ItemButton(ItemViews(*bar), "Done"));
  b->setEditing(false, true);
  b->navigationItem()->setHidesBackButton(false, true);
  testing::settle();
  EXPECT_TRUE(ItemButton(ItemViews(*bar), "Favorites"));
  EXPECT_TRUE(ItemButton(ItemViews(*bar), "Edit"));
  // Hiding the back button, or naming another back item, is seen on its own too.
  b->navigationItem()->setHidesBackButton(true);
  testing::settle();
  EXPECT_FALSE(ItemButton(ItemViews(*bar), "Favorites"));
  b->navigationItem()->setHidesBackButton(false);
  a->navigationItem()->setBackBarButtonItem(
      BarButtonItem::createWithTitle("Saved", BarButtonItemStyle::Plain, nullptr));
  testing::settle();
  EXPECT_TRUE(ItemButton(ItemViews(*bar), "Saved"));
  testsupport::runUntilIdle();
}

TEST(NavigationControllerTest, TheToolbarSharesItsFreeWidthAmongFlexibleSpaces) {
  Log log;
  auto a = Screen::create("A", &log);
  auto nav = NavigationController::create(a);
  auto window = ShowOnPhone(nav);
  nav->setToolbarHidden(false);
  int deleted = 0;
  auto flexible = [] { return BarButtonItem::createWithSystemItem(BarButtonSystemItem::FlexibleSpace, nullptr); };
  a->setToolbarItems(
      {flexible(), BarButtonItem::createWithSystemItem(BarButtonSystemItem::Trash, [&](BarButtonItem&) { ++deleted; }),
       flexible()});
  testing::settle();
  testsupport::runUntilIdle();
  auto toolbar = nav->toolbar();
  ASSERT_EQ(ItemViews(*toolbar).size(), 1u);
  auto trash = ItemButton(ItemViews(*toolbar), "Delete");
  ASSERT_TRUE(trash);
  EXPECT_DOUBLE_EQ(trash->frame().midX(), 195);
  testsupport::TouchDriver(window).tap(CenterInWindow(*trash));
  EXPECT_EQ(deleted, 1);
}

// The label a navigation bar shows its title in.
std::shared_ptr<Label> TitleLabel(const NavigationBar& bar) {
  for (const auto& subview : bar.subviews()) {
    if (auto label = std::dynamic_pointer_cast<Label>(subview)) return label;
  }
  return nullptr;
}

// What a bar shows of its items, changed after the bar has shown them, reaches the bar at
// the next layout pass: the bar is told, it is not found by laying out again and again.
TEST(NavigationControllerTest, AnItemChangedWhileItsBarShowsItReachesTheBar) {
  struct Case {
    const char* what;
    std::function<void(ViewController& below, ViewController& top)> change;
    std::string title;  // the bar's title label
    std::string back;   // the back button's text
    bool titleView;     // the top item's title view stands in the bar
  };
  auto titleView = View::create(RectMake(0, 0, 120, 30));
  const std::vector<Case> cases = {
      {"the top screen's title", [](ViewController&, ViewController& top) { top.setTitle("Larvotto → Casino"); },
       "Larvotto → Casino", "Routes", false},
      {"the top item's title alone",
       [](ViewController&, ViewController& top) { top.navigationItem()->setTitle("Larvotto → Casino"); },
       "Larvotto → Casino", "Routes", false},
      {"the title of the screen below", [](ViewController& below, ViewController&) { below.setTitle("Saved"); },
       "Port → Larvotto", "Saved", false},
      {"a title view", [&](ViewController&, ViewController& top) { top.navigationItem()->setTitleView(titleView); },
       "Port → Larvotto", "Routes", true},
  };
  Log log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = Screen::create("A", &log);
    a->setTitle("Routes");
    auto b = Screen::create("B", &log);
    b->setTitle("Port → Larvotto");
    auto nav = NavigationController::create(a);
    auto window = ShowOnPhone(nav);
    nav->pushViewController(b, false);
    testing::settle();
    testsupport::runUntilIdle();
    testing::settle();
    auto bar = nav->navigationBar();
    ASSERT_EQ(TitleLabel(*bar)->text(), "Port → Larvotto");
    ASSERT_FALSE(bar->needsLayout()) << "at rest before the change";

    c.change(*a, *b);
    testing::settle();
    EXPECT_EQ(bar->titleText(), c.title);
    EXPECT_EQ(TitleLabel(*bar)->text(), c.title);
    EXPECT_TRUE(ItemButton(ItemViews(*bar), c.back));
    EXPECT_EQ(titleView->superview() == bar, c.titleView);
    EXPECT_EQ(TitleLabel(*bar)->isHidden(), c.titleView);
    if (c.titleView) titleView->removeFromSuperview();
    testsupport::runUntilIdle();
  }
}

// Every view in the tree, depth first.
void EachView(const std::shared_ptr<View>& view, const std::function<void(View&)>& visit) {
  visit(*view);
  for (const auto& subview : view->subviews()) EachView(subview, visit);
}

// Bars at rest, with their titles, items, back button and toolbar, are laid out in one
// pass: nothing in the window asks for a layout or a drawing again until something changes.
TEST(NavigationControllerTest, IdleBarsAskForNoLayoutAfterOnePass) {
  Log log;
  auto a = Screen::create("A", &log);
  a->setTitle("Favorites");
  auto b = Screen::create("B", &log);
  b->setTitle("Port → Larvotto");
  b->navigationItem()->setRightBarButtonItem(b->editButtonItem());
  b->setToolbarItems({BarButtonItem::createWithSystemItem(BarButtonSystemItem::FlexibleSpace, nullptr),
                      BarButtonItem::createWithSystemItem(BarButtonSystemItem::Trash, [](BarButtonItem&) {})});
  auto nav = NavigationController::create(a);
  auto window = ShowOnPhone(nav);
  nav->setToolbarHidden(false);
  nav->pushViewController(b, false);
  testing::settle();
  testsupport::runUntilIdle();
  testing::settle();
  ASSERT_TRUE(ItemButton(ItemViews(*nav->navigationBar()), "Favorites"));
  ASSERT_TRUE(ItemButton(ItemViews(*nav->toolbar()), "Delete"));

  // What the compositor does after drawing; then a pass with nothing changed.
  EachView(window, [](View& view) { view.clearNeedsDisplay(); });
  testing::settle();
  EachView(window, [](View& view) {
    EXPECT_FALSE(view.needsLayout()) << view.className();
    EXPECT_FALSE(view.needsDisplay()) << view.className();
  });
  // The same items set again change nothing either.
  b->setTitle("Port → Larvotto");
  b->editButtonItem()->setTitle("Edit");
  b->editButtonItem()->setEnabled(true);
  testing::settle();
  EachView(window, [](View& view) {
    EXPECT_FALSE(view.needsLayout()) << view.className();
    EXPECT_FALSE(view.needsDisplay()) << view.className();
  });
  testsupport::runUntilIdle();
}

// A list of numbered rows.
class RowsScreen : public TableViewController {
 public:
  static std::shared_ptr<RowsScreen> create() { return make<RowsScreen>(); }
  int64_t numberOfRowsInSection(TableView*, int64_t) override { return 30; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView*, IndexPath path) override {
    auto cell = TableViewCell::create(TableViewCellStyle::Default, "row");
    cell->textLabel()->setText(std::to_string(path.row));
    return cell;
  }

 private:
  friend class ViewController;
};

TEST(NavigationControllerTest, AListBehindASeeThroughBarShowsItsFirstRowBelowTheBar) {
  auto list = RowsScreen::create();
  auto nav = NavigationController::create(list);
  auto window = Window::create(RectMake(0, 0, 1024, 768));
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  auto bar = nav->navigationBar();
  bar->setTranslucent(false);
  auto table = list->tableView();
  testing::settle();
  // Measured after the layout, which also places the bar.
  auto firstRowTop = [&] {
    testing::settle();
    auto cell = table->cellForRowAtIndexPath({0, 0});
    return cell ? cell->convertRectToView(cell->bounds(), nullptr).minY() : -1.0;
  };
  // Opaque: the list is laid out below the bar.
  EXPECT_DOUBLE_EQ(firstRowTop(), bar->frame().maxY());
  EXPECT_DOUBLE_EQ(table->frame().minY(), bar->frame().maxY());
  // See-through: the list lies behind the bar, its first row still below it, and the
  // whole list can be scrolled back to there.
  bar->setTranslucent(true);
  nav->view()->setNeedsLayout();
  EXPECT_DOUBLE_EQ(firstRowTop(), bar->frame().maxY());
  EXPECT_DOUBLE_EQ(table->frame().minY(), 0);
  EXPECT_DOUBLE_EQ(table->adjustedContentInset().top, bar->frame().maxY());
  table->setContentOffset({0, 200});
  table->setContentOffset({0, table->minimumContentOffset().y});
  EXPECT_DOUBLE_EQ(firstRowTop(), bar->frame().maxY());
  // Opaque again: nothing covers the list, its top row is at its top.
  bar->setTranslucent(false);
  nav->view()->setNeedsLayout();
  EXPECT_DOUBLE_EQ(firstRowTop(), bar->frame().maxY());
  EXPECT_DOUBLE_EQ(table->adjustedContentInset().top, 0);
}

TEST(PresentationTest, ThePresenterHearsAppearanceOnlyForFullScreenStyles) {
  struct Case {
    ModalPresentationStyle style;
    bool presenterCalled;
  };
  for (const Case& c :
       {Case{ModalPresentationStyle::FullScreen, true}, Case{ModalPresentationStyle::CurrentContext, true},
        Case{ModalPresentationStyle::Custom, false}, Case{ModalPresentationStyle::OverFullScreen, false},
        Case{ModalPresentationStyle::PageSheet, false}, Case{ModalPresentationStyle::FormSheet, false}}) {
    SCOPED_TRACE(static_cast<int>(c.style));
    Log log;
    auto root = Screen::create("R", &log);
    auto window = ShowOnPhone(root);
    testsupport::runUntilIdle();
    Take(log);
    auto modal = Screen::create("M", &log);
    modal->setModalPresentationStyle(c.style);
    bool done = false;
    root->presentViewController(modal, true, [&] { done = true; });
    EXPECT_FALSE(done);
    EXPECT_TRUE(modal->isBeingPresented());
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root);
    testsupport::runUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_FALSE(modal->isBeingPresented());
    Log expected = c.presenterCalled ? Log{"M load", "R willDisappear", "M willAppear", "M didAppear", "R didDisappear"}
                                     : Log{"M load", "M willAppear", "M didAppear"};
    EXPECT_EQ(Take(log), expected);

    done = false;
    modal->dismissViewController(true, [&] { done = true; });
    EXPECT_TRUE(modal->isBeingDismissed());
    testsupport::runUntilIdle();
    EXPECT_TRUE(done);
    expected = c.presenterCalled ? Log{"M willDisappear", "R willAppear", "M didDisappear", "R didAppear"}
                                 : Log{"M willDisappear", "M didDisappear"};
    EXPECT_EQ(Take(log), expected);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(modal->presentingViewController(), nullptr);
    EXPECT_FALSE(modal->view()->window());
  }
}

// A form sheet on a tablet is a sheet in the middle of the window over the dimmed screen,
// which keeps that screen's touches from it; its bar leaves no room for a status bar it
// is not under. It stays in the middle when the device turns, and the dimming goes with
// it. On a phone it fills the window.
TEST(PresentationTest, AFormSheetOnATabletIsACentredSheetOverTheDimmedScreen) {
  for (bool tablet : {false, true}) {
    SCOPED_TRACE(tablet ? "tablet" : "phone");
    const DeviceOptions saved = DeviceOptions::current();
    DeviceOptions::setCurrent(DeviceOptions::forIdiom(tablet ? UserInterfaceIdiom::Tablet : UserInterfaceIdiom::Phone));
    testsupport::VirtualClock clock;
    Log log;
    auto root = Screen::create("R", &log);
    int rootTaps = 0;
    root->view()->addGestureRecognizer(TapGestureRecognizer::create(nullptr, [&rootTaps](GestureRecognizer& r) {
      if (r.state() == GestureRecognizerState::Ended) ++rootTaps;
    }));
    auto window = Window::create();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    testsupport::TouchDriver touch(window);
    auto sheet = NavigationController::create(Screen::create("S", &log));
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    root->presentViewController(sheet, true);
    testsupport::runUntilIdle();
    testing::settle();

    const Rect bounds = window->bounds();
    if (tablet) {
      EXPECT_EQ(sheet->view()->frame(), RectMake(140, 280, 540, 620));
      EXPECT_EQ(sheet->navigationBar()->frame(), RectMake(0, 0, 540, 44));
      // The screen behind is dimmed, and a tap on it goes nowhere.
      ASSERT_EQ(window->subviews().size(), 3u);
      EXPECT_EQ(window->subviews()[1]->frame(), bounds);
      ASSERT_TRUE(window->subviews()[1]->backgroundColor());
      EXPECT_GT(window->subviews()[1]->backgroundColor()->alpha(), 0);
      touch.tap({60, 600});
      testsupport::runUntilIdle();
      EXPECT_EQ(rootTaps, 0);
      EXPECT_EQ(root->presentedViewController(), sheet);
      // Turned, it is still in the middle, and the dimming still covers the window.
      rotateScreen();
      testing::settle();
      EXPECT_EQ(sheet->view()->frame(), RectMake(320, 100, 540, 620));
      EXPECT_EQ(window->subviews()[1]->frame(), window->bounds());
      rotateScreen();
      testing::settle();
      EXPECT_EQ(sheet->view()->frame(), RectMake(140, 280, 540, 620));
    } else {
      EXPECT_EQ(sheet->view()->frame(), bounds);
      EXPECT_EQ(sheet->navigationBar()->frame().height(), Window::statusBarHeight() + 44);
      EXPECT_EQ(window->subviews().size(), 2u);
    }
    sheet->dismissViewController(true);
    testsupport::runUntilIdle();
    EXPECT_EQ(window->subviews().size(), 1u);
    touch.tap({60, 600});
    testsupport::runUntilIdle();
    EXPECT_EQ(rootTaps, 1);
    DeviceOptions::setCurrent(saved);
  }
}

TEST(PresentationTest, PresentingTwiceIsRefusedAndDismissingTheBaseTakesTheChain) {
  Log log;
  auto root = Screen::create("R", &log);
  auto window = ShowOnPhone(root);
  auto first = Screen::create("1", &log), second = Screen::create("2", &log), third = Screen::create("3", &log);
  root->presentViewController(first, false);
  root->presentViewController(second, false);  // refused: root already presents
  EXPECT_EQ(root->presentedViewController(), first);
  first->presentViewController(third, false);
  testsupport::runUntilIdle();
  EXPECT_EQ(root->topmostPresentedViewController(), third);
  root->dismissViewController(false);
  testsupport::runUntilIdle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(first->presentedViewController(), nullptr);
  EXPECT_FALSE(third->view()->window());
  EXPECT_FALSE(first->view()->window());
}

// A screen closed by dragging it down, as the application's dismissible screens are:
// the drag starts the dismissal past 80 points, and the closing fraction is the distance
// beyond that over the rest of the window's height.
class DragScreen : public ViewController,
                   public ViewControllerTransitioningDelegate,
                   public ViewControllerAnimatedTransitioning {
 public:
  static std::shared_ptr<DragScreen> create() {
    auto screen = make<DragScreen>();
    screen->setModalPresentationStyle(ModalPresentationStyle::Custom);
    return screen;
  }
  void initialize() override {
    setTransitioningDelegate(std::dynamic_pointer_cast<ViewControllerTransitioningDelegate>(shared_from_this()));
  }
  void viewDidLoad() override {
    pan = PanGestureRecognizer::create(
        this, [this](GestureRecognizer& r) { dragged(static_cast<PanGestureRecognizer&>(r)); });
    pan->setMaximumNumberOfTouches(1);
    view()->addGestureRecognizer(pan);
  }
  void dragged(PanGestureRecognizer& recognizer) {
    const double d = recognizer.translationInView(view().get()).y;
    const double height = view()->window() ? view()->window()->bounds().height() : view()->bounds().height();
    const double fraction = (d - 80) / (height - 80);
    switch (recognizer.state()) {
      case GestureRecognizerState::Began:
      case GestureRecognizerState::Changed:
        if (d > 80 && !transition) {
          transition = PercentDrivenInteractiveTransition::create();
          presentingViewController()->dismissViewController(true);
          return;
        }
        if (transition) transition->updateInteractiveTransition(fraction);
        break;
      case GestureRecognizerState::Ended:
        if (transition) {
          if (fraction > 0.5) {
            transition->finishInteractiveTransition();
          } else {
            transition->cancelInteractiveTransition();
          }
        }
        transition.reset();
        break;
      default:
        if (transition) transition->cancelInteractiveTransition();
        transition.reset();
        break;
    }
  }
  std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForPresentedController(
      ViewController*, ViewController*, ViewController*) override {
    return std::dynamic_pointer_cast<ViewControllerAnimatedTransitioning>(shared_from_this());
  }
  std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForDismissedController(
      ViewController*) override {
    return std::dynamic_pointer_cast<ViewControllerAnimatedTransitioning>(shared_from_this());
  }
  std::shared_ptr<ViewControllerInteractiveTransitioning> interactionControllerForDismissal(
      ViewControllerAnimatedTransitioning*) override {
    return transition;
  }
  double transitionDuration(const TransitionContext*) const override { return 0.3; }
  void animateTransition(std::shared_ptr<TransitionContext> context) override {
    ++animations;
    auto to = context->viewControllerForKey(TransitionContextKey::To);
    auto container = context->containerView();
    if (to.get() == this) {
      // Presenting: the view pops in at its final frame.
      view()->setFrame(context->finalFrameForViewController(this));
      container->addSubview(view());
    }
    View::animate(
        0.3,
        [this, to] {
          if (to.get() != this) view()->setCenter({view()->center().x, view()->center().y + 880});
        },
        [context](bool) { context->completeTransition(!context->transitionWasCancelled()); });
  }

  std::shared_ptr<PanGestureRecognizer> pan;
  std::shared_ptr<PercentDrivenInteractiveTransition> transition;
  int animations = 0;

 private:
  friend class ViewController;
};

TEST(PresentationTest, CustomModalClosesByARealDragAndCancels) {
  testsupport::VirtualClock clock;
  Log log;
  auto root = Screen::create("R", &log);
  auto window = Window::create(RectMake(0, 0, 390, 880));
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto modal = DragScreen::create();
  root->presentViewController(modal, true);
  testsupport::runUntilIdle();
  EXPECT_EQ(modal->animations, 1);
  EXPECT_TRUE(modal->view()->isDescendantOfView(window.get()));
  Take(log);
  testsupport::TouchDriver touch(window);

  // 60 points: the pan runs, but no dismissal starts.
  touch.drag({200, 100}, {200, 160}, 6, 0.3);
  EXPECT_EQ(root->presentedViewController(), modal);
  EXPECT_FALSE(modal->isBeingDismissed());

  // 480 of 880 points: half closed, and still open while the finger is down.
  touch.drag({200, 100}, {200, 580}, 12, 0.6, /*lift=*/false);
  ASSERT_TRUE(modal->transition);
  EXPECT_TRUE(modal->isBeingDismissed());
  EXPECT_DOUBLE_EQ(modal->transition->percentComplete(), 0.5);
  touch.upAll();  // not past half: cancelled
  testsupport::runUntilIdle();
  EXPECT_EQ(root->presentedViewController(), modal);
  EXPECT_FALSE(modal->isBeingDismissed());
  EXPECT_TRUE(modal->view()->isDescendantOfView(window.get()));
  EXPECT_EQ(Take(log), Log{});  // custom style: the presenter hears nothing

  // Far enough: the animator runs and the screen goes.
  std::weak_ptr<DragScreen> weak = modal;
  touch.drag({200, 100}, {200, 800}, 10, 0.5);
  testsupport::runUntilIdle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(modal->animations, 2);
  modal.reset();
  EXPECT_TRUE(weak.expired());
}

// A dismissal's completion runs on a later turn of the main queue: until it has, the
// presenter says that what comes next is still on its way, though nothing is presented.
TEST(PresentationTest, APresenterIsFinishingADismissalUntilItsCompletionHasRun) {
  auto root = ViewController::create();
  auto window = ShowOnPhone(root);
  auto modal = ViewController::create();
  root->presentViewController(modal, false);
  testsupport::runUntilIdle();
  EXPECT_FALSE(root->isFinishingDismissal());
  bool finishingInCompletion = true;
  root->dismissViewController(false, [&] { finishingInCompletion = root->isFinishingDismissal(); });
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_TRUE(root->isFinishingDismissal());
  testsupport::runUntilIdle();
  EXPECT_FALSE(root->isFinishingDismissal());
  EXPECT_FALSE(finishingInCompletion);
}

TEST(AlertControllerTest, PressingAnActionDismissesThenRunsTheHandler) {
  auto root = ViewController::create();
  auto window = ShowOnPhone(root);
  Log log;
  auto alert = AlertController::create("Delete?", "This cannot be undone.", AlertControllerStyle::Alert);
  alert->addAction(
      AlertAction::create("Cancel", AlertActionStyle::Cancel, [&](AlertAction&) { log.push_back("cancel"); }));
  alert->addAction(AlertAction::create("Cancel 2", AlertActionStyle::Cancel));  // refused
  auto remove = AlertAction::create("Delete", AlertActionStyle::Destructive, [&](AlertAction&) {
    log.push_back(testing::topmostAlert() ? "still shown" : "delete");
  });
  alert->addAction(remove);
  EXPECT_EQ(alert->actions().size(), 2u);
  root->presentViewController(alert, true);
  testsupport::runUntilIdle();
  EXPECT_EQ(testing::topmostAlert(), alert);
  remove->setEnabled(false);
  EXPECT_FALSE(alert->pressActionWithTitle("Delete"));
  EXPECT_FALSE(alert->pressActionWithTitle("Nothing"));
  remove->setEnabled(true);
  EXPECT_TRUE(alert->pressActionWithTitle("Delete"));
  EXPECT_TRUE(log.empty());
  testsupport::runUntilIdle();
  EXPECT_EQ(log, Log{"delete"});
  EXPECT_EQ(testing::topmostAlert(), nullptr);
}

TEST(TabBarControllerTest, SelectionMovesAppearanceAndAsksTheDelegateOnTaps) {
  Log log;
  auto one = Screen::create("1", &log), two = Screen::create("2", &log);
  auto tabs = TabBarController::create();
  tabs->setViewControllers({one, two});
  auto window = ShowOnPhone(tabs);
  testsupport::runUntilIdle();
  EXPECT_EQ(Take(log), (Log{"1 didMoveToParent", "2 didMoveToParent", "1 load", "1 willAppear", "1 didAppear"}));
  struct Refuse : TabBarControllerDelegate {
    bool shouldSelectViewController(TabBarController*, ViewController*) override { return false; }
  };
  auto refuse = std::make_shared<Refuse>();
  tabs->setDelegate(refuse);
  tabs->tapTab(1);
  EXPECT_EQ(tabs->selectedIndex(), 0u);
  tabs->setDelegate({});
  tabs->tapTab(1);
  EXPECT_EQ(Take(log), (Log{"1 willDisappear", "2 load", "2 willAppear"}));
  testsupport::runUntilIdle();
  EXPECT_EQ(Take(log), (Log{"1 didDisappear", "2 didAppear"}));
  EXPECT_EQ(two->tabBarController(), tabs.get());
}

// The bar's item views in order, each with its image view and title label.
struct ShownTab {
  std::shared_ptr<View> view;
  std::shared_ptr<ImageView> image;
  std::shared_ptr<Label> title;
};

ShownTab TabShown(TabBar& bar, size_t index) {
  ShownTab shown{bar.itemView(index), nullptr, nullptr};
  if (!shown.view) return shown;
  for (const auto& subview : shown.view->subviews()) {
    if (auto image = std::dynamic_pointer_cast<ImageView>(subview)) shown.image = image;
    if (auto title = std::dynamic_pointer_cast<Label>(subview)) shown.title = title;
  }
  return shown;
}

TEST(TabBarControllerTest, TheBarShowsItsItemsInEqualWidthsAndATapSelectsTheTab) {
  Appearance::shared().reset();
  const auto tint = Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1),
             other = Color::colorWithRedGreenBlueAlpha(0, 0, 1, 1);
  Appearance::shared().whenContainedIn().tabBar.tintColor = tint;
  Appearance::shared().whenContainedIn().tabBar.unselectedItemTintColor = other;
  const uint8_t pixel[4] = {0, 0, 0, 255};
  const std::shared_ptr<Image> plain = Image::imageWithRGBA(1, 1, pixel);
  const std::shared_ptr<Image> marked = Image::imageWithRGBA(1, 1, pixel);
  struct Case {
    size_t tabs;
    size_t tapped;
  };
  for (const Case& c : {Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{3, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.tabs << " tabs, tap " << c.tapped);
    Log log;
    std::vector<std::shared_ptr<ViewController>> screens;
    for (size_t i = 0; i < c.tabs; ++i) {
      auto screen = Screen::create(std::to_string(i), &log);
      screen->tabBarItem()->setTitle("Tab " + std::to_string(i));
      screen->tabBarItem()->setImage(plain);
      // Only the last one has an image of its own for when it is selected.
      if (i + 1 == c.tabs) screen->tabBarItem()->setSelectedImage(marked);
      screens.push_back(screen);
    }
    auto tabs = TabBarController::create();
    tabs->setViewControllers(screens);
    auto window = ShowOnPhone(tabs);
    testsupport::runUntilIdle();
    testing::settle();
    std::shared_ptr<TabBar> bar = tabs->tabBar();
    EXPECT_EQ(bar->itemView(c.tabs), nullptr);
    const double width = 390.0 / static_cast<double>(c.tabs);
    for (size_t i = 0; i < c.tabs; ++i) {
      const ShownTab shown = TabShown(*bar, i);
      ASSERT_TRUE(shown.view && shown.image && shown.title) << i;
      EXPECT_DOUBLE_EQ(shown.view->frame().minX(), width * static_cast<double>(i));
      EXPECT_DOUBLE_EQ(shown.view->frame().width(), width);
      EXPECT_EQ(shown.title->text(), "Tab " + std::to_string(i));
      EXPECT_LT(shown.image->frame().maxY(), shown.title->frame().minY()) << "the image stands above the title";
      EXPECT_TRUE(*shown.title->textColor() == *(i == 0 ? tint : other)) << i;
      EXPECT_EQ(shown.image->image(), i == 0 && c.tabs == 1 ? marked : plain) << i;
    }
    testsupport::TouchDriver(window).tap(CenterInWindow(*bar->itemView(c.tapped)));
    testsupport::runUntilIdle();
    testing::settle();
    EXPECT_EQ(tabs->selectedIndex(), c.tapped);
    EXPECT_EQ(tabs->selectedViewController(), screens[c.tapped]);
    for (size_t i = 0; i < c.tabs; ++i) {
      const ShownTab shown = TabShown(*bar, i);
      EXPECT_TRUE(*shown.title->textColor() == *(i == c.tapped ? tint : other)) << i;
      EXPECT_EQ(shown.image->image(), i == c.tapped && i + 1 == c.tabs ? marked : plain) << i;
    }
    // An item renamed or given another image while shown: the bar is told.
    screens[0]->tabBarItem()->setTitle("Renamed");
    screens[0]->tabBarItem()->setImage(marked);
    testing::settle();
    EXPECT_EQ(TabShown(*bar, 0).title->text(), "Renamed");
    EXPECT_EQ(TabShown(*bar, 0).image->image(), marked);
  }
  Appearance::shared().reset();
}

TEST(SplitViewControllerTest, CollapsesOnAPhoneAndShowsBothColumnsOnATablet) {
  Log log;
  for (bool tablet : {false, true}) {
    const DeviceOptions saved = DeviceOptions::current();
    DeviceOptions::setCurrent(DeviceOptions::forIdiom(tablet ? UserInterfaceIdiom::Tablet : UserInterfaceIdiom::Phone));
    auto primary = NavigationController::create(Screen::create("P", &log));
    auto secondary = Screen::create("S", &log);
    auto split = SplitViewController::create();
    split->setViewControllers({primary, secondary});
    split->view();
    EXPECT_EQ(split->isCollapsed(), !tablet);
    if (tablet) {
      EXPECT_EQ(split->viewControllers().size(), 2u);
      EXPECT_EQ(secondary->view()->frame().origin.x, 320.5);
    } else {
      // Pushed onto the primary's stack.
      EXPECT_EQ(split->viewControllers().size(), 1u);
      EXPECT_EQ(primary->topViewController(), secondary);
    }
    DeviceOptions::setCurrent(saved);
  }
}

}  // namespace
}  // namespace ui
