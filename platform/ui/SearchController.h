// The search bar (a text field with an optional cancel button and scope buttons) and the
// search controller that owns one, becomes active while it is edited and tells its results
// updater about every change of the search text.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace ui {

class Button;
class Image;
class SearchBar;
class SearchController;
class SegmentedControl;

enum class SearchBarStyle { Default = 0, Prominent = 1, Minimal = 2 };
enum class BarStyle { Default = 0, Black = 1 };

class SearchBarDelegate {
 public:
  virtual ~SearchBarDelegate() = default;
  virtual bool searchBarShouldBeginEditing(SearchBar*) { return true; }
  virtual void searchBarTextDidBeginEditing(SearchBar*) {}
  virtual bool searchBarShouldEndEditing(SearchBar*) { return true; }
  virtual void searchBarTextDidEndEditing(SearchBar*) {}
  virtual void searchBarTextDidChange(SearchBar*, const std::string& /*text*/) {}
  virtual bool searchBarShouldChangeTextInRange(SearchBar*, ns::Range, const std::string& /*replacement*/) {
    return true;
  }
  virtual void searchBarSearchButtonClicked(SearchBar*) {}
  virtual void searchBarCancelButtonClicked(SearchBar*) {}
  virtual void searchBarBookmarkButtonClicked(SearchBar*) {}
  virtual void searchBarSelectedScopeButtonIndexDidChange(SearchBar*, int64_t /*selectedScope*/) {}
};

class SearchBar : public View {
 public:
  static std::shared_ptr<SearchBar> create(Rect frame = {});
  std::string className() const override { return "SearchBar"; }

  std::string text() const;
  // Programmatic: tells the delegate's textDidChange, as the platform does.
  void setText(const std::string& text);
  std::string placeholder() const;
  void setPlaceholder(const std::string& placeholder);
  std::string prompt() const { return prompt_; }
  void setPrompt(const std::string& prompt) { prompt_ = prompt; }
  SearchBarStyle searchBarStyle() const { return style_; }
  void setSearchBarStyle(SearchBarStyle style) { style_ = style; }
  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle style) { barStyle_ = style; }
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool translucent) { translucent_ = translucent; }
  // The bar's background; none draws the plain look.
  std::shared_ptr<const Color> barTintColor() const { return barTint_; }
  void setBarTintColor(std::shared_ptr<const Color> color);
  bool showsCancelButton() const { return showsCancel_; }
  void setShowsCancelButton(bool shows, bool animated = false);
  std::vector<std::string> scopeButtonTitles() const { return scopeTitles_; }
  void setScopeButtonTitles(std::vector<std::string> titles);
  bool showsScopeBar() const { return showsScopeBar_; }
  void setShowsScopeBar(bool shows);
  int64_t selectedScopeButtonIndex() const { return selectedScope_; }
  void setSelectedScopeButtonIndex(int64_t index);

  // The button at the right end of the field.
  bool showsBookmarkButton() const { return showsBookmark_; }
  void setShowsBookmarkButton(bool shows);
  void setBookmarkButtonImage(std::shared_ptr<Image> image);
  std::shared_ptr<Button> bookmarkButton() const { return bookmark_; }

  std::shared_ptr<TextField> searchTextField() const { return field_; }
  std::shared_ptr<Button> cancelButton() const { return cancel_; }
  std::shared_ptr<SegmentedControl> scopeBar() const { return scopeBar_; }

  std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SearchBarDelegate> delegate) { delegate_ = std::move(delegate); }

  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool isFirstResponderOrEditing() const;
  // The cancel button's action.
  void cancel();

  Size sizeThatFits(Size size) const override;
  void layoutSubviews() override;
  void drawRect(GraphicsContext& context, Rect dirty) override;

 protected:
  SearchBar() = default;
  friend class View;
  void initialize() override;

 private:
  friend class SearchController;
  class FieldDelegate;
  void textChanged();
  void makeBookmarkButton();
  std::shared_ptr<TextField> field_;
  std::shared_ptr<Button> cancel_;
  std::shared_ptr<Button> bookmark_;
  bool showsBookmark_ = false;
  std::shared_ptr<SegmentedControl> scopeBar_;
  std::shared_ptr<FieldDelegate> fieldDelegate_;
  std::weak_ptr<SearchBarDelegate> delegate_;
  // The controller that owns this bar, told before the delegate.
  SearchController* controller_ = nullptr;
  std::string prompt_;
  SearchBarStyle style_ = SearchBarStyle::Default;
  BarStyle barStyle_ = BarStyle::Default;
  bool translucent_ = true;
  std::shared_ptr<const Color> barTint_;
  bool showsCancel_ = false;
  bool showsScopeBar_ = false;
  std::vector<std::string> scopeTitles_;
  int64_t selectedScope_ = 0;
};

class SearchResultsUpdating {
 public:
  virtual ~SearchResultsUpdating() = default;
  virtual void updateSearchResultsForSearchController(SearchController*) = 0;
};

class SearchControllerDelegate {
 public:
  virtual ~SearchControllerDelegate() = default;
  virtual void willPresentSearchController(SearchController*) {}
  virtual void didPresentSearchController(SearchController*) {}
  virtual void willDismissSearchController(SearchController*) {}
  virtual void didDismissSearchController(SearchController*) {}
};

class SearchController : public ViewController {
 public:
  // The results controller may be null: results then show in the searching controller.
  static std::shared_ptr<SearchController> create(std::shared_ptr<ViewController> resultsController);
  std::string className() const override { return "SearchController"; }
  ~SearchController() override;

  std::shared_ptr<SearchBar> searchBar() const { return searchBar_; }
  std::shared_ptr<ViewController> searchResultsController() const { return results_; }
  std::shared_ptr<SearchResultsUpdating> searchResultsUpdater() const { return updater_.lock(); }
  void setSearchResultsUpdater(std::weak_ptr<SearchResultsUpdating> updater) { updater_ = std::move(updater); }
  std::shared_ptr<SearchControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SearchControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  bool isActive() const { return active_; }
  // Becoming active tells the delegate (will-present now, did-present on the next turn)
  // and asks the updater; ending clears the search text, resigns the bar and asks it
  // again. The results controller's view is placed by the screen that shows results.
  void setActive(bool active);
  bool obscuresBackgroundDuringPresentation() const { return obscures_; }
  void setObscuresBackgroundDuringPresentation(bool obscures) { obscures_ = obscures; }
  bool hidesNavigationBarDuringPresentation() const { return hidesNavigationBar_; }
  void setHidesNavigationBarDuringPresentation(bool hides) { hidesNavigationBar_ = hides; }

 protected:
  explicit SearchController(std::shared_ptr<ViewController> results) : results_(std::move(results)) {}
  friend class ViewController;
  void initialize() override;

 private:
  friend class SearchBar;
  void update();
  std::shared_ptr<ViewController> results_;
  std::shared_ptr<SearchBar> searchBar_;
  std::weak_ptr<SearchResultsUpdating> updater_;
  std::weak_ptr<SearchControllerDelegate> delegate_;
  bool active_ = false;
  bool obscures_ = true;
  bool hidesNavigationBar_ = true;
};

}  // namespace ui
