/*
 * Lends the borrowed map's gesture recognisers and a see-through navigation stack to the chooser
 * while it is on screen. Appearing saves the stack's background and disappearing puts it back, so
 * the two calls work as a pair around one saved colour and one flag. A choice passes from the
 * accept button to the delegate, and whether one was made decides if leaving counts as a cancel.
 */
#include "app/mapscreen/MapChooserViewController.h"

#include <vector>

#include "app/base/Localization.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ui/GestureRecognizer.h"

namespace {

// Moves every recogniser of one view to the other.
void MoveGestureRecognizers(ui::View& from, ui::View& to) {
  // A copy, because the loop changes the view's own list while it walks it.
  const std::vector<std::shared_ptr<ui::GestureRecognizer>> recognizers = from.gestureRecognizers();
  for (const auto& recognizer : recognizers) {
    from.removeGestureRecognizer(recognizer.get());
    to.addGestureRecognizer(recognizer);
  }
}

}  // namespace

std::shared_ptr<MapChooserViewController> MapChooserViewController::create() {
  return make<MapChooserViewController>();
}

void MapChooserViewController::loadView() {
  auto view = ui::View::create();
  view->setBackgroundColor(ui::Color::clearColor());
  view->setUserInteractionEnabled(true);
  setView(view);
}

void MapChooserViewController::viewDidLoad() {
  OVViewController::viewDidLoad();
  setTitle(LocalizedString("MapView.ChooserTitle"));
  auto accept = ui::BarButtonItem::createWithSystemItem(
      ui::BarButtonSystemItem::Add, [weak = weak_from_this()](ui::BarButtonItem&) {
        // The button belongs to this screen's navigation item, so a strong capture would keep the
        // screen alive through its own button.
        if (auto self = std::static_pointer_cast<MapChooserViewController>(weak.lock())) self->chooseObject();
      });
  accept->setEnabled(false);
  navigationItem()->setRightBarButtonItem(accept);
}

void MapChooserViewController::viewWillAppear(bool animated) {
  OVViewController::viewWillAppear(animated);
  if (mapView_) MoveGestureRecognizers(*mapView_, *view());
  ui::NavigationController* nav = navigationController();
  if (!nav) return;
  // Kept weakly for viewWillDisappear, when the screen may already be off the stack and
  // navigationController() empty.
  navController_ = std::static_pointer_cast<ui::NavigationController>(nav->shared_from_this());
  // The stack's own view lies between this clear view and the map: it must not paint
  // over the map either.
  if (!stackBackgroundTaken_) {
    // Saved once per showing: a second appearance without a disappearance between them would save
    // the clear colour instead.
    stackBackground_ = nav->view()->backgroundColor();
    stackBackgroundTaken_ = true;
  }
  nav->view()->setBackgroundColor(ui::Color::clearColor());
  auto bar = nav->navigationBar();
  bar->setTranslucent(true);
  bar->setBackgroundColor(ovOverlayBackgroundColor());
}

void MapChooserViewController::viewWillDisappear(bool animated) {
  OVViewController::viewWillDisappear(animated);
  if (mapView_) MoveGestureRecognizers(*view(), *mapView_);
  if (!hasAdded_) {
    if (auto chooserDelegate = delegate()) chooserDelegate->mapChooserCancelled();
  }
  if (auto nav = navController_.lock()) {
    if (stackBackgroundTaken_) nav->view()->setBackgroundColor(stackBackground_);
    stackBackgroundTaken_ = false;
    stackBackground_.reset();
    auto bar = nav->navigationBar();
    // The bar gets fixed values back, not saved ones as the background does.
    bar->setTranslucent(false);
    bar->setBackgroundColor(ovBarBackgroundColor());
  }
}

void MapChooserViewController::chooseObject() {
  if (auto chooserDelegate = delegate()) chooserDelegate->mapChooserChoseObject();
  if (hasAdded_) return;
  hasAdded_ = true;
  navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::createWithTitle(
      LocalizedString("Done"), ui::BarButtonItemStyle::Done, [weak = weak_from_this()](ui::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<MapChooserViewController>(weak.lock())) self->back();
      }));
}

void MapChooserViewController::back() {
  if (auto chooserDelegate = delegate()) chooserDelegate->mapChooserFinished();
}

void MapChooserViewController::setAcceptButtonVisible(bool visible) {
  // The button stays in place and is only greyed out; before viewDidLoad has made it, the call
  // does nothing.
  if (auto accept = navigationItem()->rightBarButtonItem()) accept->setEnabled(visible);
}
