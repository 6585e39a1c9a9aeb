/*
 * Joins a text field, a cancel button and optional bookmark and scope controls into a search bar,
 * and ties that bar to a controller with an active state. Field events reach the bar's delegate
 * through FieldDelegate; changes of text or scope also go to the controller's update(), which
 * calls the results updater. Starting to edit activates the controller and cancelling deactivates
 * it. The bar's link back to the controller is a raw pointer, set in the controller's initialize()
 * and cleared in its destructor.
 */
#include "platform/ui/SearchController.h"

#include "platform/dispatch/Queue.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"

namespace ui {

namespace {
constexpr double kFieldHeight = 36;
constexpr double kBarHeight = 56;
constexpr double kScopeBarHeight = 44;
constexpr double kMargin = 8;
constexpr double kCancelWidth = 70;
}  // namespace

// Forwards the field's questions to the bar's delegate, under the bar's name.
class SearchBar::FieldDelegate : public TextFieldDelegate {
 public:
  explicit FieldDelegate(SearchBar* bar) : bar_(bar) {}
  // Without a delegate the answer is yes, as for the other questions below.
  bool textFieldShouldBeginEditing(TextField*) override {
    auto d = bar_->delegate();
    return !d || d->searchBarShouldBeginEditing(bar_);
  }
  void textFieldDidBeginEditing(TextField*) override {
    // The controller goes active before the delegate hears of the editing, so the cancel button is
    // already showing by then. Focusing the field again during an active search changes nothing,
    // as setActive() ignores a repeated value.
    if (bar_->controller_) bar_->controller_->setActive(true);
    if (auto d = bar_->delegate()) d->searchBarTextDidBeginEditing(bar_);
  }
  bool textFieldShouldEndEditing(TextField*) override {
    auto d = bar_->delegate();
    return !d || d->searchBarShouldEndEditing(bar_);
  }
  void textFieldDidEndEditing(TextField*) override {
    if (auto d = bar_->delegate()) d->searchBarTextDidEndEditing(bar_);
  }
  bool textFieldShouldChangeCharactersInRange(TextField*, ns::Range range, const std::string& text) override {
    auto d = bar_->delegate();
    return !d || d->searchBarShouldChangeTextInRange(bar_, range, text);
  }
  bool textFieldShouldReturn(TextField*) override {
    if (auto d = bar_->delegate()) d->searchBarSearchButtonClicked(bar_);
    return true;
  }

 private:
  SearchBar* bar_;  // owns this
};

std::shared_ptr<SearchBar> SearchBar::create(Rect frame) {
  auto view = make<SearchBar>();
  view->setFrame(frame);
  return view;
}

namespace {

std::shared_ptr<const Color> PlainBarColor() { return Color::colorWithWhiteAlpha(0.97, 1); }

}  // namespace

void SearchBar::setBarTintColor(std::shared_ptr<const Color> color) {
  barTint_ = std::move(color);
  // A null tint brings back the plain bar colour.
  setBackgroundColor(barTint_ ? barTint_ : PlainBarColor());
}

void SearchBar::initialize() {
  View::initialize();
  setBackgroundColor(PlainBarColor());
  field_ = TextField::create();
  field_->setBorderStyle(TextBorderStyle::RoundedRect);
  field_->setReturnKeyType(ReturnKeyType::Search);
  field_->setKeyboardType(KeyboardType::WebSearch);
  field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
  field_->setPlaceholder("Search");
  fieldDelegate_ = std::make_shared<FieldDelegate>(this);
  field_->setDelegate(fieldDelegate_);
  SearchBar* self = this;
  field_->addTarget(this, ControlEventEditingChanged, [self](Control&) { self->textChanged(); });
  addSubview(field_);
  cancel_ = Button::create(ButtonType::System);
  cancel_->setTitle("Cancel", ControlStateNormal);
  cancel_->setHidden(true);
  cancel_->addTarget(this, ControlEventTouchUpInside, [self](Control&) { self->cancel(); });
  addSubview(cancel_);
}

void SearchBar::makeBookmarkButton() {
  // Either the image or the visibility may be set first, so both setters call this and the button
  // is made only once. An image set while the button is hidden is there when it appears.
  if (bookmark_) return;
  bookmark_ = Button::create(ButtonType::Custom);
  bookmark_->setFrame(RectMake(0, 0, kFieldHeight, kFieldHeight));
  SearchBar* self = this;
  bookmark_->addTarget(this, ControlEventTouchUpInside, [self](Control&) {
    if (auto d = self->delegate()) d->searchBarBookmarkButtonClicked(self);
  });
}

void SearchBar::setShowsBookmarkButton(bool shows) {
  if (shows == showsBookmark_) return;
  showsBookmark_ = shows;
  makeBookmarkButton();
  field_->setRightView(shows ? bookmark_ : nullptr);
}

void SearchBar::setBookmarkButtonImage(std::shared_ptr<Image> image) {
  makeBookmarkButton();
  bookmark_->setImage(std::move(image), ControlStateNormal);
}

std::string SearchBar::text() const { return field_->text(); }

void SearchBar::setText(const std::string& text) {
  // Stops a delegate that writes the same text back from its change callback from setting off
  // another round of callbacks.
  if (text == field_->text()) return;
  field_->setText(text);
  textChanged();
}

std::string SearchBar::placeholder() const { return field_->placeholder(); }

void SearchBar::setPlaceholder(const std::string& placeholder) { field_->setPlaceholder(placeholder); }

void SearchBar::setShowsCancelButton(bool shows, bool) {
  showsCancel_ = shows;
  cancel_->setHidden(!shows);
  // The field's width depends on whether the cancel button shows, so it has to be laid out again.
  setNeedsLayout();
}

void SearchBar::setScopeButtonTitles(std::vector<std::string> titles) {
  scopeTitles_ = std::move(titles);
  // The control is rebuilt for each new list, so the old one must leave the view tree first. An
  // empty list leaves no scope bar at all.
  if (scopeBar_) scopeBar_->removeFromSuperview();
  scopeBar_ = nullptr;
  if (!scopeTitles_.empty()) {
    scopeBar_ = SegmentedControl::create(scopeTitles_);
    // A remembered index beyond the new list selects the first segment: index 2 with two titles
    // shows segment 0.
    scopeBar_->setSelectedSegmentIndex(selectedScope_ < static_cast<int64_t>(scopeTitles_.size()) ? selectedScope_ : 0);
    scopeBar_->setHidden(!showsScopeBar_);
    SearchBar* self = this;
    scopeBar_->addTarget(this, ControlEventValueChanged, [self](Control& control) {
      // Stored first, so the delegate and the results updater both read the new scope.
      self->selectedScope_ = static_cast<SegmentedControl&>(control).selectedSegmentIndex();
      if (auto d = self->delegate()) d->searchBarSelectedScopeButtonIndexDidChange(self, self->selectedScope_);
      if (self->controller_) self->controller_->update();
    });
    addSubview(scopeBar_);
  }
  setNeedsLayout();
}

void SearchBar::setShowsScopeBar(bool shows) {
  showsScopeBar_ = shows;
  if (scopeBar_) scopeBar_->setHidden(!shows);
  setNeedsLayout();
}

void SearchBar::setSelectedScopeButtonIndex(int64_t index) {
  // Remembered even while there is no scope bar, so an index set before the titles is used once
  // they arrive.
  selectedScope_ = index;
  if (scopeBar_) scopeBar_->setSelectedSegmentIndex(index);
}

void SearchBar::textChanged() {
  // Holds the bar alive in case the delegate drops the last other reference. controller_ is read
  // only after that callback, so a controller destroyed during it is seen as null.
  auto keep = shared_from_this();
  if (auto d = delegate()) d->searchBarTextDidChange(this, field_->text());
  if (controller_) controller_->update();
}

// Focus belongs to the inner field, so these calls pass to it and the bar itself does not enter
// the window's firstResponder_.
bool SearchBar::becomeFirstResponder() { return field_->becomeFirstResponder(); }

bool SearchBar::resignFirstResponder() { return field_->resignFirstResponder(); }

bool SearchBar::isFirstResponderOrEditing() const { return field_->isFirstResponder(); }

void SearchBar::cancel() {
  auto keep = shared_from_this();
  // The delegate is told while the text is still in the field; deactivating the controller then
  // clears it.
  if (auto d = delegate()) d->searchBarCancelButtonClicked(this);
  if (controller_) controller_->setActive(false);
}

Size SearchBar::sizeThatFits(Size size) const {
  // The height offered is ignored: the bar wants 56 points, or 100 when a scope bar exists and is
  // shown.
  return {size.width, kBarHeight + (showsScopeBar_ && scopeBar_ ? kScopeBarHeight : 0)};
}

void SearchBar::drawRect(GraphicsContext& context, Rect) {
  DrawBarBackgroundImage(Appearance::shared().forView(*this).searchBar, *this, context);
}

void SearchBar::layoutSubviews() {
  View::layoutSubviews();
  Rect b = bounds();
  // Space is handed out from the right edge inwards. At a width of 320 with the cancel button,
  // right starts at 312, the button begins at 242, and right drops to 234, leaving the field 226
  // wide from x = 8. Without the button the field is 304 wide.
  double right = b.size.width - kMargin;
  if (showsCancel_) {
    cancel_->setFrame(RectMake(right - kCancelWidth, (kBarHeight - kFieldHeight) / 2, kCancelWidth, kFieldHeight));
    right -= kCancelWidth + kMargin;
  }
  // A bar too narrow for its margins gets a field of zero width rather than a negative one.
  field_->setFrame(RectMake(kMargin, (kBarHeight - kFieldHeight) / 2, std::max(0.0, right - kMargin), kFieldHeight));
  // The control is 8 points shorter than its row, which leaves a gap beneath it.
  if (scopeBar_) scopeBar_->setFrame(RectMake(kMargin, kBarHeight, b.size.width - 2 * kMargin, kScopeBarHeight - 8));
}

// ---- controller

std::shared_ptr<SearchController> SearchController::create(std::shared_ptr<ViewController> resultsController) {
  return make<SearchController>(std::move(resultsController));
}

void SearchController::initialize() {
  ViewController::initialize();
  searchBar_ = SearchBar::create(RectMake(0, 0, 320, kBarHeight));
  // This link lets editing, text changes and cancelling in the bar reach the controller; a bar
  // without a controller reports to its delegate alone.
  searchBar_->controller_ = this;
}

SearchController::~SearchController() {
  // The bar may outlive its controller in someone's view tree.
  if (searchBar_) searchBar_->controller_ = nullptr;
}

void SearchController::update() {
  if (auto updater = searchResultsUpdater()) updater->updateSearchResultsForSearchController(this);
}

void SearchController::setActive(bool active) {
  if (active == active_) return;
  // The callbacks below may release the controller, so this reference keeps it until the call
  // returns. The queued blocks take the weak one and do not prolong its life.
  auto keep = std::static_pointer_cast<SearchController>(shared_from_this());
  std::weak_ptr<SearchController> weak = keep;
  // Set before any callback, so a nested call with the same value returns at once and the updater
  // sees the new state.
  active_ = active;
  if (active) {
    if (auto d = delegate()) d->willPresentSearchController(this);
    searchBar_->setShowsCancelButton(true);
    update();
    dispatch::async(dispatch::mainQueue(), [weak] {
      // The state is checked again when the block runs: a search opened and closed before then
      // gets no didPresent call.
      if (auto self = weak.lock(); self && self->active_) {
        if (auto d = self->delegate()) d->didPresentSearchController(self.get());
      }
    });
  } else {
    if (auto d = delegate()) d->willDismissSearchController(this);
    searchBar_->setShowsCancelButton(false);
    // Written to the field directly, because SearchBar::setText() would run update() here as well
    // as at the end. The willDismiss callback above still finds the old text, while the final
    // update() comes after the clearing.
    searchBar_->field_->setText("");
    if (searchBar_->field_->isFirstResponder()) searchBar_->field_->resignFirstResponder();
    update();
    dispatch::async(dispatch::mainQueue(), [weak] {
      if (auto self = weak.lock(); self && !self->active_) {
        if (auto d = self->delegate()) d->didDismissSearchController(self.get());
      }
    });
  }
}

}  // namespace ui
