// One page of the photo viewer: a photo in a zooming scroll view. The page loads its
// photo only while it is visible and lets it go when it scrolls away. A double tap zooms
// in by 1.5 about the tap, a two-finger tap zooms out by as much, and a single tap puts
// the photo back to fit the page; pinching zooms between fitting and full resolution.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

class QVImageViewerCell : public ui::View, public ui::ScrollViewDelegate {
 public:
  static constexpr double kZoomStep = 1.5;

  static std::shared_ptr<QVImageViewerCell> create(ui::Rect frame);
  ~QVImageViewerCell() override;
  std::string className() const override { return "QVImageViewerCell"; }

  const std::shared_ptr<photos::Asset>& imageAsset() const { return imageAsset_; }
  void setImageAsset(std::shared_ptr<photos::Asset> asset) { imageAsset_ = std::move(asset); }
  bool isVisible() const { return isVisible_; }
  // Visible: requests the photo; invisible: drops it and resets the zoom.
  void setVisible(bool visible);

  std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_; }
  std::shared_ptr<ui::ImageView> imageView() const { return imageView_; }

  // Zoom 1, the range from fitting up to the photo's full resolution, the photo fitted.
  void resetFrame();
  ui::Rect defaultScaleImageRect() const;

  std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView* scrollView) override;
  void scrollViewDidZoom(ui::ScrollView* scrollView) override;

  void addMultipleGesture();
  void didSingleTap(ui::GestureRecognizer& recognizer);
  void didDoubleTap(ui::GestureRecognizer& recognizer);
  void didTwoFingerTap(ui::GestureRecognizer& recognizer);

 protected:
  explicit QVImageViewerCell(ui::Rect frame) : initialFrame_(frame) {}
  friend class ui::View;
  void initialize() override;

 private:
  void cancelRequest();
  ui::Rect initialFrame_;
  std::shared_ptr<ui::ScrollView> scrollView_;
  std::shared_ptr<ui::ImageView> imageView_;
  std::shared_ptr<photos::Asset> imageAsset_;
  bool isVisible_ = false;
  std::shared_ptr<photos::ImageManager> manager_;
  photos::ImageRequestID request_ = 0;
};
