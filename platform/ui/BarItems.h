// The items bars show: a button item (title, image, system item or custom view, with a
// target-action), the navigation item a controller gives its navigation bar, and a tab
// bar item.
//
// Thread safety: main thread only.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Image;
class View;

enum class BarButtonSystemItem {
  Done = 0,
  Cancel = 1,
  Edit = 2,
  Save = 3,
  Add = 4,
  FlexibleSpace = 5,
  FixedSpace = 6,
  Compose = 7,
  Reply = 8,
  Action = 9,
  Organize = 10,
  Bookmarks = 11,
  Search = 12,
  Refresh = 13,
  Stop = 14,
  Camera = 15,
  Trash = 16,
  Play = 17,
  Pause = 18,
  Rewind = 19,
  FastForward = 20,
  Undo = 21,
  Redo = 22,
};

enum class BarButtonItemStyle { Plain = 0, Done = 2 };

// Tells the bars on screen that an item changed what it shows, so they lay their items out
// again at the next layout pass. Main thread only.
void BarItemsChanged();

class BarButtonItem;
// The view a bar in a window shows for the item: its custom view, or the button the bar
// made for it; null when no bar in a window shows it. Main thread only.
std::shared_ptr<View> BarItemView(const BarButtonItem& item);

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
 public:
  using Action = std::function<void(BarButtonItem&)>;
  static std::shared_ptr<BarButtonItem> createWithTitle(std::string title, BarButtonItemStyle style, Action action);
  static std::shared_ptr<BarButtonItem> createWithImage(std::shared_ptr<Image> image, BarButtonItemStyle style,
                                                        Action action);
  static std::shared_ptr<BarButtonItem> createWithSystemItem(BarButtonSystemItem item, Action action);
  static std::shared_ptr<BarButtonItem> createWithCustomView(std::shared_ptr<View> view);

  // The setters tell the bars only of a change: an item set to what it shows asks for
  // no layout.
  const std::string& title() const { return title_; }
  void setTitle(std::string title) {
    if (title == title_) return;
    title_ = std::move(title);
    BarItemsChanged();
  }
  std::shared_ptr<Image> image() const { return image_; }
  void setImage(std::shared_ptr<Image> image) {
    if (image == image_) return;
    image_ = std::move(image);
    BarItemsChanged();
  }
  BarButtonItemStyle style() const { return style_; }
  void setStyle(BarButtonItemStyle style) {
    if (style == style_) return;
    style_ = style;
    BarItemsChanged();
  }
  bool hasSystemItem() const { return hasSystemItem_; }
  BarButtonSystemItem systemItem() const { return systemItem_; }
  std::shared_ptr<View> customView() const { return customView_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    BarItemsChanged();
  }
  int64_t tag() const { return tag_; }
  void setTag(int64_t tag) { tag_ = tag; }
  double width() const { return width_; }
  void setWidth(double width) {
    if (width == width_) return;
    width_ = width;
    BarItemsChanged();
  }
  void setAction(Action action) { action_ = std::move(action); }
  // What a tap on the item does: the action, when enabled.
  void press();

 private:
  BarButtonItem() = default;
  std::string title_;
  std::shared_ptr<Image> image_;
  BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
  bool hasSystemItem_ = false;
  BarButtonSystemItem systemItem_ = BarButtonSystemItem::Done;
  std::shared_ptr<View> customView_;
  bool enabled_ = true;
  int64_t tag_ = 0;
  double width_ = 0;
  Action action_;
};

// The bars that show an item, as weak references: an item tells them when what they show
// of it changes, and each lays itself out again once at the next layout pass.
class ShowingBars {
 public:
  // Adding a bar already there keeps it once.
  void add(View& bar);
  void remove(const View& bar);
  void setNeedsLayout();

  // The bar now shows `shown` in place of `before`: the items that left forget it, the
  // others know it.
  template <class Item>
  static void handOver(View& bar, const std::vector<std::shared_ptr<Item>>& before,
                       const std::vector<std::shared_ptr<Item>>& shown) {
    for (const auto& item : before) {
      if (std::find(shown.begin(), shown.end(), item) == shown.end()) item->bars_.remove(bar);
    }
    for (const auto& item : shown) item->bars_.add(bar);
  }

 private:
  std::vector<std::weak_ptr<View>> bars_;
};

// What a navigation bar shows for a screen. The bars showing the item are told when what
// they show of it changes, and lay themselves out again once at the next layout pass.
class NavigationItem {
 public:
  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  // Kept for the screen; our bars show no prompt.
  const std::string& prompt() const { return prompt_; }
  void setPrompt(std::string prompt) { prompt_ = std::move(prompt); }
  std::shared_ptr<View> titleView() const { return titleView_; }
  void setTitleView(std::shared_ptr<View> view);
  std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
  const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return left_; }
  void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool = false) {
    left_ = std::move(items);
    changed();
  }
  std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
  const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return right_; }
  void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool = false) {
    right_ = std::move(items);
    changed();
  }
  // The item the next screen's back button shows for this one; null means this title.
  std::shared_ptr<BarButtonItem> backBarButtonItem() const { return back_; }
  void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    back_ = std::move(item);
    changed();
  }
  bool hidesBackButton() const { return hidesBackButton_; }
  void setHidesBackButton(bool hides, bool = false) {
    hidesBackButton_ = hides;
    changed();
  }

 private:
  friend class ShowingBars;
  void changed() { bars_.setNeedsLayout(); }

  std::string title_;
  std::string prompt_;
  std::shared_ptr<View> titleView_;
  std::vector<std::shared_ptr<BarButtonItem>> left_, right_;
  std::shared_ptr<BarButtonItem> back_;
  bool hidesBackButton_ = false;
  // Kept by NavigationBar::setItems.
  ShowingBars bars_;
};

// What a tab bar shows for a screen. The bars showing the item are told when its title or
// images change, and lay themselves out again once at the next layout pass.
class TabBarItem {
 public:
  const std::string& title() const { return title_; }
  void setTitle(std::string title) {
    if (title == title_) return;
    title_ = std::move(title);
    changed();
  }
  std::shared_ptr<Image> image() const { return image_; }
  void setImage(std::shared_ptr<Image> image) {
    if (image == image_) return;
    image_ = std::move(image);
    changed();
  }
  // Shown instead of the image while the item is selected; null shows the image.
  std::shared_ptr<Image> selectedImage() const { return selectedImage_; }
  void setSelectedImage(std::shared_ptr<Image> image) {
    if (image == selectedImage_) return;
    selectedImage_ = std::move(image);
    changed();
  }
  int64_t tag() const { return tag_; }
  void setTag(int64_t tag) { tag_ = tag; }
  // Kept for the screen; our tab bar shows no badge.
  const std::string& badgeValue() const { return badge_; }
  void setBadgeValue(std::string badge) { badge_ = std::move(badge); }

 private:
  friend class ShowingBars;
  void changed() { bars_.setNeedsLayout(); }

  std::string title_;
  std::shared_ptr<Image> image_;
  std::shared_ptr<Image> selectedImage_;
  int64_t tag_ = 0;
  std::string badge_;
  // Kept by TabBar::setItems.
  ShowingBars bars_;
};

}  // namespace ui
