// The coordinate entry screen: a latitude and a longitude dialled on two picker wheels,
// in degrees, minutes and seconds (page 0) or in degrees and hundredths of minutes (page
// 1), starting at the map centre each time it appears. A position may also be typed into
// the text field in any notation the search reads; the wheels follow it. Go makes one pin
// of the coordinate kind at the position, named with the displayed text: the recents
// keep it and the selector delegate is handed the same pin. A typed text that names no
// position is said instead. The page lives in the "CoordEntryPage" setting, shared by
// every coordinate screen.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/UDB/UserObjectSelector.h"
#include "app/toolkit/OVViewController.h"
#include "base/Geometry.h"
#include "platform/ui/Control.h"

class UserPin;
namespace ui {
class Button;
class Label;
class TextField;
}  // namespace ui

class CoordinatesViewController : public OVViewController,
                                  public ui::PickerViewDataSource,
                                  public ui::PickerViewDelegate,
                                  public UserObjectSelector {
 public:
  enum ValueType : int { kLatitude = 0, kLongitude = 1 };

  static std::shared_ptr<CoordinatesViewController> create();
  std::string className() const override { return "CoordinatesViewController"; }

  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void configureLayout(ui::Size size);

  // 0 or 1: a stored value other than 1 is page 0.
  static int32_t entryPage();
  void reloadPage();
  void reloadNextPageTitle();
  void formatButtonClicked();
  void updatePicker(ui::PickerView& picker, ValueType type);
  void updateDisplayField();
  // Reads the field's text as the search does: a position moves the wheels to it.
  void displayFieldChanged();
  // The pin it made; null when the typed text names no position (which is said).
  RefPtr<UserPin> goButtonPressed();

  // x longitude, y latitude in degrees.
  Vec2Cd location() const { return location_; }
  void setLocation(Vec2Cd location) { location_ = location; }

  int64_t numberOfComponentsInPickerView(ui::PickerView* picker) override;
  int64_t numberOfRowsInComponent(ui::PickerView* picker, int64_t component) override;
  std::string titleForRow(ui::PickerView* picker, int64_t row, int64_t component) override;
  void didSelectRow(ui::PickerView* picker, int64_t row, int64_t component) override;

  void setUserObjectSelectorDelegate(std::shared_ptr<UserObjectSelectorDelegate> delegate) override {
    selectorDelegate_ = std::move(delegate);
  }
  const std::shared_ptr<UserObjectSelectorDelegate>& userObjectSelectorDelegate() const { return selectorDelegate_; }

  const std::shared_ptr<ui::PickerView>& latPickerView() const { return latPickerView_; }
  const std::shared_ptr<ui::PickerView>& longPickerView() const { return longPickerView_; }
  const std::shared_ptr<ui::TextField>& coordsDisplayField() const { return coordsDisplayField_; }
  const std::shared_ptr<ui::Button>& goButton() const { return goButton_; }

 protected:
  CoordinatesViewController() = default;
  friend class ui::ViewController;
  void initialize() override;

 private:
  Vec2Cd location_{0, 0};
  // The field holds typed text that no notation reads as a position.
  bool fieldNamesNoPosition_ = false;
  std::shared_ptr<ui::Button> goButton_;
  std::shared_ptr<ui::TextField> coordsDisplayField_;
  std::shared_ptr<ui::PickerView> latPickerView_, longPickerView_;
  std::shared_ptr<ui::Label> latLabel_, longLabel_;
  std::shared_ptr<ui::BarButtonItem> formatButton_;
  std::shared_ptr<UserObjectSelectorDelegate> selectorDelegate_;
};
