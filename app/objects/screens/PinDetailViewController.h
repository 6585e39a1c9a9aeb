// The detail screen of a pin. Beside the standard rows it lets the user choose the pin's
// marker: one of the standard marker pictures, a text badge of one to three characters
// or a single emoji, drawn in the pin's colour, and the colour from a grid of swatches.
// Every change is written at once and the map redrawn. Pins of routes, tracks and the
// measuring tool get a reduced screen; track markers have none (see screenForPin).
//
// The marker pictures come from the map screen's drawing, installed with
// setIconImageMaker; without it the strip shows empty slots.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UserPin.h"
#include "app/objects/screens/PhotoDetailViewController.h"
#include "app/toolkit/ImagePicker.h"
#include "app/toolkit/SwatchColorPicker.h"
#include "base/Color.h"
#include "platform/ui/Control.h"

namespace ui {
class AlertController;
}

class PinDetailViewController : public PhotoDetailViewController, public ImagePickerDelegate {
 public:
  static constexpr const char* kIconSection = "_icon-section";
  static constexpr const char* kIconTabs = "_icon-tabs";
  static constexpr const char* kIconSymbol = "_icon-symbol";
  static constexpr const char* kIconColor = "_icon-color";
  // The icon kinds of the chooser's tabs.
  enum : int32_t { kIconStandard = 0, kIconText = 1, kIconEmoji = 2 };
  static constexpr size_t kStandardIconCount = 10;
  static constexpr size_t kRecentSlots = 9;
  // The last slot of the text and emoji strips creates a new icon.
  static constexpr size_t kAddSlot = kRecentSlots;
  static constexpr const char* kDefaultColor = "#666666";

  static std::shared_ptr<PinDetailViewController> create();
  std::string className() const override { return "PinDetailViewController"; }
  // A screen for the pin, or null for a track marker, which has none.
  static std::shared_ptr<DetailViewController> screenForPin(UserObject* object);

  // Draws an icon name in a colour as the map shows it.
  using IconImageMaker = std::function<std::shared_ptr<ui::Image>(const std::string& icon, const Color& color)>;
  static void setIconImageMaker(IconImageMaker maker);
  static bool hasIconImageMaker();

  // The twelve marker names; the chooser offers the first kStandardIconCount.
  static const std::vector<std::string>& pinMarkerNames();
  // The icon a pin of the type shows while its icon name is empty.
  static std::string defaultIconForPinType(int32_t pinType);
  // What the prompts accept: one to three UTF-16 units without emoji; exactly one emoji.
  static bool isValidIconText(const std::string& text);
  static bool isValidIconEmoji(const std::string& text);

  UserObject* object() const override { return pin_; }
  UserPin* pin() const { return pin_; }
  int32_t iconType() const { return iconType_; }

  bool showsNotes() const override;
  bool showsGroups() const override;
  bool showsHidden() const override;
  bool showsImages() const override;
  bool showsImagesAddable() const override { return showsImages(); }
  bool showsIconChooser() const;
  void updateButtonsCell(OVButtonsTableViewCell& cell) override;
  std::shared_ptr<QVTableViewModel> createModel() override;

  // ---- The icon chooser.
  void reloadIconPicker();
  void iconTabChanged(ui::SegmentedControl& control);
  void imagePickerPickedImage(ImagePicker& picker, const std::shared_ptr<ui::Image>& image) override;
  void colorChanged(SwatchColorPicker& picker);
  void showIconTextPrompt();
  void showIconEmojiPrompt();
  std::shared_ptr<ui::SegmentedControl> iconTabs() const { return iconTabs_; }
  std::shared_ptr<ImagePicker> iconPicker() const { return iconPicker_; }
  std::shared_ptr<SwatchColorPicker> colorPicker() const { return colorPicker_; }

  // ---- Table.
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  std::string titleForHeaderInSection(ui::TableView* tableView, int64_t section) override;
  double heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

 protected:
  PinDetailViewController() = default;
  friend class ui::ViewController;
  void setObjectInternal(UserObject* object) override;

 private:
  std::string currentIcon() const;
  Color currentColor() const;
  // The recent list of the shown kind, oldest first.
  std::vector<std::string> recentIcons() const;
  // Sets the icon name, writes the pin and redraws its pictures.
  void applyIcon(const std::string& icon);
  void showIconPrompt(bool emoji);
  std::shared_ptr<ui::TableViewCell> iconCell(ui::TableView* tableView, const std::string& row);

  UserPin* pin_ = nullptr;
  int32_t iconType_ = kIconStandard;
  std::shared_ptr<ui::SegmentedControl> iconTabs_;
  std::shared_ptr<ImagePicker> iconPicker_;
  std::shared_ptr<SwatchColorPicker> colorPicker_;
};
