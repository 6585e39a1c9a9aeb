// The screen another screen pushes to let the user pick objects on the main map. It has
// no map of its own: its view is transparent, and while it is shown it carries the
// borrowed map view's gesture recognisers, so that touches on it drive the real map
// underneath. Each press of the accept button reports the current choice to the
// delegate; leaving without any choice reports a cancel.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/toolkit/OVViewController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"

class MapChooserDelegate {
 public:
  virtual ~MapChooserDelegate() = default;
  // The user accepted the object the map shows as active.
  virtual void mapChooserChoseObject() = 0;
  // The user is done after at least one choice.
  virtual void mapChooserFinished() = 0;
  // The chooser went away without any choice.
  virtual void mapChooserCancelled() = 0;
};

class MapChooserViewController : public OVViewController {
 public:
  static std::shared_ptr<MapChooserViewController> create();
  std::string className() const override { return "MapChooserViewController"; }

  // A clear view that takes touches.
  void loadView() override;
  // The title, and the accept button, disabled until the map shows an object.
  void viewDidLoad() override;
  // Takes the map view's recognisers, dresses the navigation bar over the map and clears
  // the stack's background so that the map shows.
  void viewWillAppear(bool animated) override;
  // Gives the recognisers back, reports a cancel when nothing was chosen and restores
  // the bar and the stack's background.
  void viewWillDisappear(bool animated) override;

  // Reports a choice; the first one adds the "Done" button.
  void chooseObject();
  void back();
  void setAcceptButtonVisible(bool visible);

  const std::shared_ptr<ui::View>& mapView() const { return mapView_; }
  void setMapView(std::shared_ptr<ui::View> mapView) { mapView_ = std::move(mapView); }
  std::shared_ptr<MapChooserDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MapChooserDelegate> delegate) { delegate_ = std::move(delegate); }
  bool hasAdded() const { return hasAdded_; }

 protected:
  MapChooserViewController() = default;
  friend class ui::ViewController;

 private:
  // The navigation controller it was shown in, kept to put its bar back.
  std::weak_ptr<ui::NavigationController> navController_;
  // The stack's background while the chooser has it cleared.
  std::shared_ptr<const ui::Color> stackBackground_;
  bool stackBackgroundTaken_ = false;
  bool hasAdded_ = false;
  std::shared_ptr<ui::View> mapView_;
  std::weak_ptr<MapChooserDelegate> delegate_;
};
