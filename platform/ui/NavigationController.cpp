#include "platform/ui/NavigationController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/dispatch/Queue.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

constexpr double kBarHeight = 44;
// Bar button items: the room between the outermost item and the bar's edge, between
// neighbouring items, and between the items and the title.
constexpr double kBarItemMargin = 16;
constexpr double kBarItemSpacing = 8;
constexpr double kBarTitleGap = 8;
constexpr double kBarItemFontSize = 17;
constexpr double kBarTitleFontSize = 17;
// A title too wide for the room between the items shrinks this far before it is cut.
constexpr double kBarTitleMinimumScale = 0.8;
// The back button: it starts nearer the edge than the items, its chevron standing in the
// room left of its text.
constexpr double kBackButtonMargin = 8;
constexpr double kBackChevronRoom = 20;
constexpr char kBackFallbackTitle[] = "Back";
// The share of the bar's width that a title too long for it holds against the back title.
constexpr double kLongTitleShare = 1.0 / 3.0;

// What a system item shows: the platform's English word, or a sign.
const char* SystemItemTitle(BarButtonSystemItem item) {
  switch (item) {
    case BarButtonSystemItem::Done:
      return "Done";
    case BarButtonSystemItem::Cancel:
      return "Cancel";
    case BarButtonSystemItem::Edit:
      return "Edit";
    case BarButtonSystemItem::Save:
      return "Save";
    case BarButtonSystemItem::Add:
      return "+";
    case BarButtonSystemItem::Compose:
      return "Compose";
    case BarButtonSystemItem::Reply:
      return "Reply";
    case BarButtonSystemItem::Action:
      return "Share";
    case BarButtonSystemItem::Organize:
      return "Organize";
    case BarButtonSystemItem::Bookmarks:
      return "Bookmarks";
    case BarButtonSystemItem::Search:
      return "Search";
    case BarButtonSystemItem::Refresh:
      return "Refresh";
    case BarButtonSystemItem::Stop:
      return "Stop";
    case BarButtonSystemItem::Camera:
      return "Camera";
    case BarButtonSystemItem::Trash:
      return "Delete";
    case BarButtonSystemItem::Play:
      return "Play";
    case BarButtonSystemItem::Pause:
      return "Pause";
    case BarButtonSystemItem::Rewind:
      return "Rewind";
    case BarButtonSystemItem::FastForward:
      return "Forward";
    case BarButtonSystemItem::Undo:
      return "Undo";
    case BarButtonSystemItem::Redo:
      return "Redo";
    case BarButtonSystemItem::FlexibleSpace:
    case BarButtonSystemItem::FixedSpace:
      break;
  }
  return "";
}

bool IsSpace(const BarButtonItem& item) {
  return item.hasSystemItem() && (item.systemItem() == BarButtonSystemItem::FlexibleSpace ||
                                  item.systemItem() == BarButtonSystemItem::FixedSpace);
}

using ItemViews = std::vector<std::pair<std::shared_ptr<BarButtonItem>, std::shared_ptr<View>>>;

// The button that stands for a titled, image or system item and presses it; the back
// button draws a chevron before its text.
class BarItemButton : public Button {
 public:
  static std::shared_ptr<BarItemButton> create(const std::shared_ptr<BarButtonItem>& item,
                                               const Appearance::Looks& looks, const BarLook& barLook, bool back) {
    auto button = make<BarItemButton>();
    button->back_ = back;
    if (back) button->setContentEdgeInsets({0, kBackChevronRoom, 0, 0});
    std::weak_ptr<BarButtonItem> weak = item;
    button->addTarget(button.get(), ControlEventTouchUpInside, [weak](Control&) {
      if (auto pressed = weak.lock()) pressed->press();
    });
    if (auto tint = looks.barButtonItem.tintColor ? looks.barButtonItem.tintColor : barLook.tintColor)
      button->setTintColor(tint);
    for (uint32_t state : {ControlStateNormal, ControlStateHighlighted, ControlStateDisabled}) {
      if (auto color = AppearanceTitleAttributes(looks.barButtonItem, state).color) button->setTitleColor(color, state);
    }
    button->font_ = AppearanceTitleAttributes(looks.barButtonItem, ControlStateNormal).font;
    return button;
  }

  // Takes the item's present text (or the one given), image, style and state; only what
  // changed is set, so that a bar at rest asks for no drawing.
  void show(const BarButtonItem& item, const std::string* text = nullptr) {
    const bool bold = item.style() == BarButtonItemStyle::Done ||
                      (item.hasSystemItem() && item.systemItem() == BarButtonSystemItem::Done);
    if (!fontSet_ || bold != bold_) {
      fontSet_ = true;
      bold_ = bold;
      titleLabel()->setFont(fontFor(bold));
    }
    const std::string title = text ? *text
                              : item.image()
                                  ? std::string()
                                  : (item.hasSystemItem() ? SystemItemTitle(item.systemItem()) : item.title());
    if (titleForState(ControlStateNormal) != title) setTitle(title, ControlStateNormal);
    if (imageForState(ControlStateNormal) != item.image()) setImage(item.image(), ControlStateNormal);
    if (isEnabled() != item.isEnabled()) setEnabled(item.isEnabled());
    const Size fits = sizeThatFits({std::numeric_limits<double>::max(), kBarHeight});
    const Size size{item.width() > 0 ? item.width() : fits.width, fits.height};
    if (frame().size.width != size.width || frame().size.height != size.height)
      setFrame(RectMake(frame().minX(), frame().minY(), size.width, size.height));
  }

  // How wide the button stands showing that text in its present font.
  double widthShowing(const std::string& text) const {
    const std::shared_ptr<Label> measure = Label::create();
    measure->setFont(fontFor(false));
    measure->setText(text);
    return std::ceil(measure->sizeThatFits({std::numeric_limits<double>::max(), kBarHeight}).width +
                     contentEdgeInsets().left + contentEdgeInsets().right);
  }

  void drawRect(GraphicsContext& context, Rect dirty) override {
    Button::drawRect(context, dirty);
    if (!back_) return;
    // In the text's colour, so that it dims with the text when pressed or disabled.
    const Rect b = bounds();
    const double tip = 4, width = 8, height = 8;
    context.setStrokeColor(*titleLabel()->textColor());
    context.setLineWidth(2.5);
    context.setLineCap(LineCap::Round);
    context.setLineJoin(LineJoin::Round);
    context.beginPath();
    context.moveToPoint({tip + width, b.midY() - height});
    context.addLineToPoint({tip, b.midY()});
    context.addLineToPoint({tip + width, b.midY() + height});
    context.strokePath();
  }

 protected:
  BarItemButton() : Button(ButtonType::System) {}
  friend class View;

 private:
  std::shared_ptr<const Font> fontFor(bool bold) const {
    if (font_) return font_;
    return bold ? Font::boldSystemFontOfSize(kBarItemFontSize) : Font::systemFontOfSize(kBarItemFontSize);
  }

  bool back_ = false;
  std::shared_ptr<const Font> font_;
  bool fontSet_ = false;
  bool bold_ = false;
};

// The view of an item, sized to fit: its custom view, or its button (the one it had
// before, when there is one).
std::shared_ptr<View> ItemView(const std::shared_ptr<BarButtonItem>& item, const ItemViews& before,
                               const Appearance::Looks& looks, const BarLook& barLook, bool back = false) {
  if (auto custom = item->customView()) {
    if (custom->frame().width() <= 0 || custom->frame().height() <= 0) {
      const Size fits = custom->sizeThatFits({std::numeric_limits<double>::max(), kBarHeight});
      custom->setFrame(RectMake(custom->frame().minX(), custom->frame().minY(), fits.width, fits.height));
    }
    return custom;
  }
  std::shared_ptr<BarItemButton> button;
  for (const auto& [shown, view] : before) {
    if (shown == item) button = std::dynamic_pointer_cast<BarItemButton>(view);
  }
  if (!button) button = BarItemButton::create(item, looks, barLook, back);
  button->show(*item);
  return button;
}

void SetFrameIfChanged(View& view, Rect frame) {
  const Rect now = view.frame();
  if (now.minX() != frame.minX() || now.minY() != frame.minY() || now.width() != frame.width() ||
      now.height() != frame.height())
    view.setFrame(frame);
}

// How wide the bar's title (or the top item's title view) stands when it has room.
double TitleWidth(const NavigationBar& bar) {
  std::shared_ptr<NavigationItem> top = bar.topItem();
  if (std::shared_ptr<View> titleView = top ? top->titleView() : nullptr) return titleView->frame().width();
  const std::string text = bar.titleText();
  if (text.empty()) return 0;
  const std::shared_ptr<Label> measure = Label::create();
  measure->setFont(Font::boldSystemFontOfSize(kBarTitleFontSize));
  measure->setText(text);
  return measure->sizeThatFits({std::numeric_limits<double>::max(), kBarHeight}).width;
}

// The back button's press: the navigation controller the bar belongs to pops; a bar of
// its own drops its top item.
void GoBack(NavigationBar& bar) {
  if (!bar.backItem()) return;
  for (Responder* next = bar.nextResponder(); next; next = next->nextResponder()) {
    auto* navigation = dynamic_cast<NavigationController*>(next);
    if (navigation && navigation->navigationBar().get() == &bar) {
      navigation->popViewController(true);
      return;
    }
  }
  std::vector<std::shared_ptr<NavigationItem>> items = bar.items();
  items.pop_back();
  bar.setItems(std::move(items), true);
}

// The layer over a bar that holds the views of its items; it lays them out again when
// its bar does and when an item says it changed (BarItemsChanged). Touches that hit none
// of the items go through to the bar.
class BarItemsLayer : public View {
 public:
  static std::shared_ptr<BarItemsLayer> create() {
    auto layer = make<BarItemsLayer>();
    Layers().push_back(layer);
    return layer;
  }
  // Every layer alive, to be told of changed items.
  static std::vector<std::weak_ptr<BarItemsLayer>>& Layers() {
    static std::vector<std::weak_ptr<BarItemsLayer>> layers;
    return layers;
  }
  std::string className() const override { return "BarItemsLayer"; }
  std::shared_ptr<View> hitTest(Point point, const Event* event) override {
    std::shared_ptr<View> hit = View::hitTest(point, event);
    return hit.get() == this ? nullptr : hit;
  }
  void layoutSubviews() override;
  // The view shown for the item, null when this layer does not show it.
  std::shared_ptr<View> viewForItem(const BarButtonItem& item) const {
    for (const auto& [shown, view] : shown_) {
      if (shown.get() == &item) return view;
    }
    return nullptr;
  }

  // How far the items of a navigation bar reach in from the left and from the right edge.
  struct Reach {
    double left = 0;
    double right = 0;
    bool operator==(const Reach&) const = default;
  };
  // The items of a navigation bar: the left ones from the left edge, the right ones from
  // the right edge inwards, in the middle of the bar's lowest bar height.
  Reach layOutNavigationItems(NavigationBar& bar);
  // The items of a toolbar in a row from the left edge; flexible spaces share what the
  // other items leave of the width. The items stand in the top bar height; below that
  // is the safe area.
  void layOutToolbarItems(Toolbar& toolbar);

 protected:
  BarItemsLayer() = default;
  friend class View;
  void initialize() override {
    View::initialize();
    setOpaque(false);
  }

 private:
  // Puts the views of the items into the layer, removing those of items no longer shown.
  void show(ItemViews next);
  // The back button's view for the item below the top one, at the left edge; its text is
  // that item's back title, or "Back" when that one would run into the bar's title, or
  // none (the chevron alone) when even that would.
  std::shared_ptr<View> backButton(NavigationBar& bar, const NavigationItem& below, const Appearance::Looks& looks);

  // Each shown item with its view; a view kept from one layout to the next stays the same
  // view, so that a button being touched keeps its touch.
  ItemViews shown_;
  Reach reach_;
  // The item the back button presses; it asks the bar to go back.
  std::shared_ptr<BarButtonItem> back_;
};

// The bar's items layer, on top of the bar over its whole bounds.
std::shared_ptr<BarItemsLayer> ItemsLayer(View& bar) {
  std::shared_ptr<BarItemsLayer> layer;
  for (const auto& subview : bar.subviews()) {
    if (auto found = std::dynamic_pointer_cast<BarItemsLayer>(subview)) layer = found;
  }
  if (!layer) layer = BarItemsLayer::create();
  if (bar.subviews().empty() || layer != bar.subviews().back()) bar.addSubview(layer);
  SetFrameIfChanged(*layer, bar.bounds());
  return layer;
}

void BarItemsLayer::show(ItemViews next) {
  for (const auto& [item, view] : shown_) {
    const bool kept =
        std::any_of(next.begin(), next.end(), [&old = view](const auto& entry) { return entry.second == old; });
    if (!kept && view->superview().get() == this) view->removeFromSuperview();
  }
  for (const auto& [item, view] : next) {
    if (view->superview().get() != this) addSubview(view);
  }
  shown_ = std::move(next);
}

std::shared_ptr<View> BarItemsLayer::backButton(NavigationBar& bar, const NavigationItem& below,
                                                const Appearance::Looks& looks) {
  if (!back_) {
    std::weak_ptr<View> weakBar = bar.weak_from_this();
    back_ = BarButtonItem::createWithTitle(kBackFallbackTitle, BarButtonItemStyle::Plain, [weakBar](BarButtonItem&) {
      if (auto pressed = std::static_pointer_cast<NavigationBar>(weakBar.lock())) GoBack(*pressed);
    });
  }
  std::shared_ptr<BarItemButton> button;
  for (const auto& [shown, view] : shown_) {
    if (shown == back_) button = std::dynamic_pointer_cast<BarItemButton>(view);
  }
  if (!button) button = BarItemButton::create(back_, looks, looks.navigationBar, true);
  std::string title = below.title();
  if (auto item = below.backBarButtonItem(); item && !item->title().empty()) title = item->title();
  // The bar's title keeps its full width in the middle; a back title that would reach into
  // it gives way to the short word, and that to the chevron alone. A title too wide to read
  // whole even beside the chevron alone, at its smallest scale, is cut whatever the back
  // button shows: it claims no more than the middle third, so that the back button beside
  // it keeps its word.
  const double width = bar.bounds().width();
  const double natural = TitleWidth(bar);
  const double wholeRoom = width - 2 * (kBackChevronRoom + kBarTitleGap + kBackButtonMargin);
  const double claimed =
      natural * kBarTitleMinimumScale > wholeRoom ? std::min(natural, width * kLongTitleShare) : natural;
  const double room = (width - claimed) / 2 - kBarTitleGap - kBackButtonMargin;
  if (title.empty() || button->widthShowing(title) > room) title = kBackFallbackTitle;
  if (button->widthShowing(title) > room) title.clear();
  button->show(*back_, &title);
  return button;
}

BarItemsLayer::Reach BarItemsLayer::layOutNavigationItems(NavigationBar& bar) {
  const Appearance::Looks& looks = Appearance::shared().forView(bar);
  const Rect b = bar.bounds();
  const double middle = b.height() - kBarHeight / 2;
  ItemViews next;
  double left = kBarItemMargin;
  double right = b.width() - kBarItemMargin;
  if (std::shared_ptr<NavigationItem> top = bar.topItem()) {
    std::shared_ptr<NavigationItem> below = bar.backItem();
    if (below && top->leftBarButtonItems().empty() && !top->hidesBackButton()) {
      std::shared_ptr<View> view = backButton(bar, *below, looks);
      const Size size = view->frame().size;
      SetFrameIfChanged(*view, RectMake(kBackButtonMargin, middle - size.height / 2, size.width, size.height));
      left = kBackButtonMargin + size.width + kBarItemSpacing;
      next.emplace_back(back_, std::move(view));
    }
    for (const auto& item : top->leftBarButtonItems()) {
      if (IsSpace(*item)) {
        left += item->width();
        continue;
      }
      std::shared_ptr<View> view = ItemView(item, shown_, looks, looks.navigationBar);
      const Size size = view->frame().size;
      SetFrameIfChanged(*view, RectMake(left, middle - size.height / 2, size.width, size.height));
      left += size.width + kBarItemSpacing;
      next.emplace_back(item, std::move(view));
    }
    for (const auto& item : top->rightBarButtonItems()) {
      if (IsSpace(*item)) {
        right -= item->width();
        continue;
      }
      std::shared_ptr<View> view = ItemView(item, shown_, looks, looks.navigationBar);
      const Size size = view->frame().size;
      SetFrameIfChanged(*view, RectMake(right - size.width, middle - size.height / 2, size.width, size.height));
      right -= size.width + kBarItemSpacing;
      next.emplace_back(item, std::move(view));
    }
  }
  show(std::move(next));
  reach_ = {std::max(0.0, left - kBarItemSpacing), std::max(0.0, b.width() - right - kBarItemSpacing)};
  return reach_;
}

void BarItemsLayer::layOutToolbarItems(Toolbar& toolbar) {
  const Appearance::Looks& looks = Appearance::shared().forView(toolbar);
  ItemViews next;
  double used = 0;
  size_t flexible = 0;
  for (const auto& item : toolbar.items()) {
    if (IsSpace(*item)) {
      if (item->systemItem() == BarButtonSystemItem::FlexibleSpace)
        ++flexible;
      else
        used += item->width();
      continue;
    }
    next.emplace_back(item, ItemView(item, shown_, looks, looks.toolbar));
    used += next.back().second->frame().width();
  }
  if (next.size() > 1) used += kBarItemSpacing * static_cast<double>(next.size() - 1);
  const double free = std::max(0.0, toolbar.bounds().width() - 2 * kBarItemMargin - used);
  const double flexibleWidth = flexible ? free / static_cast<double>(flexible) : 0;
  double x = kBarItemMargin;
  size_t index = 0;
  for (const auto& item : toolbar.items()) {
    if (IsSpace(*item)) {
      x += item->systemItem() == BarButtonSystemItem::FlexibleSpace ? flexibleWidth : item->width();
      continue;
    }
    if (index > 0) x += kBarItemSpacing;
    View& view = *next[index++].second;
    const Size size = view.frame().size;
    SetFrameIfChanged(view, RectMake(x, (kBarHeight - size.height) / 2, size.width, size.height));
    x += size.width;
  }
  show(std::move(next));
}

void BarItemsLayer::layoutSubviews() {
  std::shared_ptr<View> bar = superview();
  if (auto navigation = std::dynamic_pointer_cast<NavigationBar>(bar)) {
    const Reach before = reach_;
    // The title makes room for items that grew.
    if (!(layOutNavigationItems(*navigation) == before)) navigation->setNeedsLayout();
  } else if (auto toolbar = std::dynamic_pointer_cast<Toolbar>(bar)) {
    layOutToolbarItems(*toolbar);
  }
}

}  // namespace

void BarItemsChanged() {
  auto& layers = BarItemsLayer::Layers();
  std::erase_if(layers, [](const std::weak_ptr<BarItemsLayer>& layer) { return layer.expired(); });
  for (const auto& weak : layers) weak.lock()->setNeedsLayout();
}

std::shared_ptr<View> BarItemView(const BarButtonItem& item) {
  for (const auto& weak : BarItemsLayer::Layers()) {
    auto layer = weak.lock();
    if (!layer || !layer->window()) continue;
    if (auto view = layer->viewForItem(item); view && view->window()) return view;
  }
  return nullptr;
}

// ---- bars

void NavigationItem::setTitle(std::string title) {
  if (title == title_) return;
  title_ = std::move(title);
  changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view) {
  if (view == titleView_) return;
  titleView_ = std::move(view);
  changed();
}

void ShowingBars::add(View& bar) {
  std::erase_if(bars_, [](const std::weak_ptr<View>& shown) { return shown.expired(); });
  const bool there = std::any_of(bars_.begin(), bars_.end(),
                                 [&](const std::weak_ptr<View>& shown) { return shown.lock().get() == &bar; });
  if (!there) bars_.push_back(bar.weak_from_this());
}

void ShowingBars::remove(const View& bar) {
  std::erase_if(bars_, [&](const std::weak_ptr<View>& shown) {
    auto locked = shown.lock();
    return !locked || locked.get() == &bar;
  });
}

void ShowingBars::setNeedsLayout() {
  std::erase_if(bars_, [](const std::weak_ptr<View>& shown) { return shown.expired(); });
  for (const auto& bar : bars_) bar.lock()->setNeedsLayout();
}

std::shared_ptr<NavigationBar> NavigationBar::create(Rect frame) {
  auto bar = make<NavigationBar>();
  bar->setFrame(frame);
  return bar;
}

bool NavigationBar::isTranslucent() const {
  if (translucent_) return *translucent_;
  const BarLook& look = Appearance::shared().forView(*this).navigationBar;
  return look.translucent.value_or(!look.opaqueBackground);
}

void NavigationBar::initialize() {
  View::initialize();
  setBackgroundColor(Color::colorWithWhiteAlpha(0.97, 1));
  title_ = Label::create();
  title_->setFont(Font::boldSystemFontOfSize(kBarTitleFontSize));
  title_->setTextAlignment(TextAlignment::Center);
  title_->setAdjustsFontSizeToFitWidth(true);
  title_->setMinimumScaleFactor(kBarTitleMinimumScale);
  addSubview(title_);
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool) {
  // The stack hands its items over each time it lays out; the same items change nothing.
  if (items == items_) return;
  ShowingBars::handOver(*this, items_, items);
  items_ = std::move(items);
  title_->setText(titleText());
  setNeedsLayout();
  setNeedsDisplay();
}

std::shared_ptr<NavigationItem> NavigationBar::backItem() const {
  return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

void NavigationBar::setBarTintColor(std::shared_ptr<const Color> color) {
  barTintColor_ = color;
  if (color) setBackgroundColor(std::move(color));
}

std::string NavigationBar::titleText() const { return items_.empty() ? std::string() : items_.back()->title(); }

void NavigationBar::drawRect(GraphicsContext& context, Rect) {
  DrawBarBackgroundImage(Appearance::shared().forView(*this).navigationBar, *this, context);
}

void Toolbar::drawRect(GraphicsContext& context, Rect) {
  DrawBarBackgroundImage(Appearance::shared().forView(*this).toolbar, *this, context);
}

void NavigationBar::layoutSubviews() {
  title_->setText(titleText());
  const Appearance::Looks& looks = Appearance::shared().forView(*this);
  if (auto color = looks.navigationBar.titleColor) title_->setTextColor(color);
  const Rect b = bounds();
  const auto reach = ItemsLayer(*this)->layOutNavigationItems(*this);

  // The title keeps the middle half of the bar unless the items reach into it; then it
  // narrows, still centred, to clear the wider side. A title wider than that takes the
  // room between the items, as near the middle as they let it stand.
  const double inset = std::max(b.width() / 4, std::max(reach.left, reach.right) + kBarTitleGap);
  double titleX = inset;
  double titleWidth = std::max(0.0, b.width() - 2 * inset);
  const double natural = TitleWidth(*this);
  if (natural > titleWidth) {
    const double from = reach.left + kBarTitleGap;
    const double to = b.width() - reach.right - kBarTitleGap;
    titleWidth = std::max(0.0, std::min(natural, to - from));
    titleX = std::clamp((b.width() - titleWidth) / 2, from, std::max(from, to - titleWidth));
  }
  title_->setFrame(RectMake(titleX, b.height() - kBarHeight, titleWidth, kBarHeight));
  // The top item's title view, when it has one, stands in the middle instead of the title.
  std::shared_ptr<View> titleView = items_.empty() ? nullptr : items_.back()->titleView();
  if (shownTitleView_ && shownTitleView_ != titleView) shownTitleView_->removeFromSuperview();
  shownTitleView_ = titleView;
  title_->setHidden(titleView != nullptr);
  if (titleView) {
    if (titleView->superview().get() != this) addSubview(titleView);
    const Size size = titleView->frame().size;
    titleView->setFrame(
        RectMake((b.width() - size.width) / 2, b.height() - (kBarHeight + size.height) / 2, size.width, size.height));
  }
}

std::shared_ptr<Toolbar> Toolbar::create(Rect frame) {
  auto bar = make<Toolbar>();
  bar->setFrame(frame);
  bar->setBackgroundColor(Color::colorWithWhiteAlpha(0.97, 1));
  return bar;
}

// ---- the controller

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root) {
  auto nav = make<NavigationController>();
  if (root) nav->setViewControllers({std::move(root)}, false);
  return nav;
}

void NavigationController::loadView() {
  auto view = View::create(Screen::mainScreen()->bounds());
  view->setBackgroundColor(Color::whiteColor());
  setView(view);
  view->addSubview(navigationBar());
  if (!toolbarHidden_) view->addSubview(toolbar());
  if (auto top = topViewController()) {
    auto topView = top->view();
    topView->setFrame(contentFrame());
    topView->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    view->insertSubviewAtIndex(topView, 0);
  }
  interactivePopGestureRecognizer();
  updateBars();
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
  if (!bar_) bar_ = NavigationBar::create();
  return bar_;
}

std::shared_ptr<Toolbar> NavigationController::toolbar() {
  if (!toolbar_) toolbar_ = Toolbar::create();
  return toolbar_;
}

std::shared_ptr<PanGestureRecognizer> NavigationController::interactivePopGestureRecognizer() {
  if (!popRecognizer_ && isViewLoaded()) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    popRecognizer_ = PanGestureRecognizer::create(this, [weak](GestureRecognizer&) {
      if (auto self = weak.lock()) static_cast<NavigationController*>(self.get())->backSwipe();
    });
    popRecognizer_->setMaximumNumberOfTouches(1);
    // Only a swipe to the right that starts at the left edge pops.
    popRecognizer_->setShouldBegin([weak](GestureRecognizer& recognizer) {
      auto self = std::static_pointer_cast<NavigationController>(weak.lock());
      return self && self->stack_.size() > 1 && recognizer.startLocationInView(self->viewIfLoaded().get()).x <= 20 &&
             static_cast<PanGestureRecognizer&>(recognizer).translationInView(nullptr).x > 0;
    });
    viewIfLoaded()->addGestureRecognizer(popRecognizer_);
  }
  return popRecognizer_;
}

void NavigationController::backSwipe() {
  if (popRecognizer_->state() != GestureRecognizerState::Ended) return;
  if (popRecognizer_->translationInView(nullptr).x > view()->bounds().width() / 2) popViewController(true);
}

Rect NavigationController::contentFrame() const {
  auto view = viewIfLoaded();
  if (!view) return Screen::mainScreen()->bounds();
  Rect frame = view->bounds();
  if (!barHidden_ && bar_ && !bar_->isTranslucent()) {
    const double top = bar_->frame().maxY();
    frame.origin.y += top;
    frame.size.height -= top;
  }
  return frame;
}

void NavigationController::viewWillLayoutSubviews() { updateBars(); }

void NavigationController::updateBars() {
  auto view = viewIfLoaded();
  if (!view) return;
  const Rect b = view->bounds();
  // The bars make room for the status bar and the home indicator only where the stack
  // lies under them: a sheet in the middle of a tablet's window has neither.
  double statusBar = 0, bottom = 0;
  if (Window* window = view->window()) {
    const Rect inWindow = view->convertRectToView(b, nullptr);
    const double indicator = window->windowSafeAreaInsets().bottom;
    statusBar = std::clamp(window->statusBarHeight() - inWindow.minY(), 0.0, window->statusBarHeight());
    bottom = std::clamp(inWindow.maxY() - (window->bounds().height() - indicator), 0.0, indicator);
  }
  bar_->setHidden(barHidden_);
  bar_->setFrame(RectMake(0, 0, b.width(), statusBar + kBarHeight));
  std::vector<std::shared_ptr<NavigationItem>> items;
  for (const auto& controller : stack_) items.push_back(controller->navigationItem());
  bar_->setItems(std::move(items));
  if (toolbar_) {
    toolbar_->setFrame(RectMake(0, b.height() - bottom - kBarHeight, b.width(), kBarHeight + bottom));
    toolbar_->setHidden(toolbarHidden_);
    if (auto top = topViewController()) toolbar_->setItems(top->toolbarItems());
    ItemsLayer(*toolbar_)->layOutToolbarItems(*toolbar_);
  }
  if (auto top = topViewController(); top && top->isViewLoaded()) {
    if (top->viewIfLoaded()->superview() == view) top->viewIfLoaded()->setFrame(contentFrame());
  }
  updateCoveredInsets();
}

void NavigationController::updateCoveredInsets() {
  // A see-through bar lies over the top screen's view: its safe area, and so a list's
  // adjusted inset, leaves the bar's room, and a list shown from its top stays at its top.
  const double covered = !barHidden_ && bar_ && bar_->isTranslucent() ? bar_->frame().maxY() : 0;
  auto top = topViewController();
  for (const auto& controller : stack_) {
    auto shown = controller->viewIfLoaded();
    if (!shown) continue;
    const EdgeInsets insets = controller == top && shown->superview() == viewIfLoaded() ? EdgeInsets{covered, 0, 0, 0}
                                                                                        : EdgeInsets{};
    if (shown->coveredInsets() == insets) continue;
    auto* scroll = dynamic_cast<ScrollView*>(shown.get());
    // Not scrolled into its content: at its top, or never moved from its origin.
    const bool atTop = scroll && scroll->contentOffset().y <= 0;
    shown->setCoveredInsets(insets);
    if (atTop && scroll->contentOffset().y != -scroll->adjustedContentInset().top) {
      scroll->setContentOffset({scroll->contentOffset().x, -scroll->adjustedContentInset().top});
    }
  }
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  barHidden_ = hidden;
  updateBars();
}

void NavigationController::setToolbarHidden(bool hidden, bool) {
  toolbarHidden_ = hidden;
  if (auto view = viewIfLoaded(); view && !hidden && toolbar()->superview() != view) view->addSubview(toolbar_);
  updateBars();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
  auto top = topViewController();
  if (top && top->presentedViewController()) return top->topmostPresentedViewController();
  return top;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::childrenForAppearance() const {
  auto top = topViewController();
  if (top && top->isViewLoaded() && isViewLoaded() && top->viewIfLoaded()->isDescendantOfView(viewIfLoaded().get())) {
    return {top};
  }
  return {};
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
  if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
  auto from = topViewController();
  addChildViewController(controller);
  stack_.push_back(controller);
  show(from, {}, {controller}, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  if (stack_.size() < 2) return nullptr;
  auto popped = popToViewController(stack_[stack_.size() - 2].get(), animated);
  return popped.empty() ? nullptr : popped.front();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
  if (stack_.empty()) return {};
  return popToViewController(stack_.front().get(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* controller,
                                                                                       bool animated) {
  auto it = std::find_if(stack_.begin(), stack_.end(), [controller](const auto& c) { return c.get() == controller; });
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  auto from = topViewController();
  std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack_.end());
  stack_.erase(it + 1, stack_.end());
  for (const auto& gone : removed) gone->willMoveToParentViewController(nullptr);
  show(from, removed, {}, animated);
  return removed;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
  auto from = topViewController();
  std::vector<std::shared_ptr<ViewController>> removed, added;
  for (const auto& old : stack_) {
    if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) removed.push_back(old);
  }
  for (const auto& c : controllers) {
    if (std::find(stack_.begin(), stack_.end(), c) == stack_.end()) added.push_back(c);
  }
  for (const auto& gone : removed) gone->willMoveToParentViewController(nullptr);
  for (const auto& c : added) addChildViewController(c);
  stack_ = std::move(controllers);
  show(from, removed, added, animated);
}

void NavigationController::show(const std::shared_ptr<ViewController>& from,
                                const std::vector<std::shared_ptr<ViewController>>& removed,
                                const std::vector<std::shared_ptr<ViewController>>& added, bool animated) {
  auto to = topViewController();
  auto view = viewIfLoaded();
  const bool onScreen = isAppeared() && view;
  if (to && to != from) {
    if (auto d = delegate()) d->willShowViewController(this, to.get(), animated);
  }
  if (onScreen && from && from != to) from->beginAppearanceTransition(false, animated);
  if (view && to && to != from) {
    auto toView = to->view();
    toView->setFrame(contentFrame());
    toView->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    view->insertSubviewBelowSubview(toView, bar_.get());
  }
  if (onScreen && to && to != from) to->beginAppearanceTransition(true, animated);
  if (view && from && from != to) {
    if (auto fromView = from->viewIfLoaded(); fromView && fromView->superview() == view)
      fromView->removeFromSuperview();
  }
  updateBars();
  std::weak_ptr<NavigationController> weakSelf = std::static_pointer_cast<NavigationController>(shared_from_this());
  std::shared_ptr<ViewController> keepFrom = (from != to) ? from : nullptr;
  std::shared_ptr<ViewController> keepTo = (from != to) ? to : nullptr;
  // The removed screens stay alive until the did-callbacks have gone out.
  dispatch::async(dispatch::mainQueue(), [weakSelf, keepFrom, keepTo, removed, added, animated, onScreen] {
    auto self = weakSelf.lock();
    if (onScreen && keepFrom) keepFrom->endAppearanceTransition();
    if (onScreen && keepTo) keepTo->endAppearanceTransition();
    for (const auto& c : added) {
      if (self && c->parentViewController().get() == self.get()) c->didMoveToParentViewController(self.get());
    }
    for (const auto& c : removed) {
      if (c->parentViewController().get() == self.get()) c->removeFromParentViewController();
    }
    if (self && keepTo) {
      if (auto d = self->delegate()) d->didShowViewController(self.get(), keepTo.get(), animated);
    }
  });
}

}  // namespace ui
