// The full-screen photo viewer: one page per photo, paged sideways, opening on a chosen
// photo. Only the pages in view hold their pictures. It is a dismissible screen, so a
// downward drag closes it as well as its close button; the drag recogniser lets taps and
// pinches through to the pages.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/toolkit/DismissibleViewController.h"
#include "app/toolkit/QVImageViewerCell.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"

class QVImageViewer : public DismissibleViewController, public ui::ScrollViewDelegate {
 public:
  static std::shared_ptr<QVImageViewer> create();
  std::string className() const override { return "QVImageViewer"; }

  // Both are set before the viewer is presented.
  const std::vector<std::shared_ptr<photos::Asset>>& imageAssets() const { return imageAssets_; }
  void setImageAssets(std::vector<std::shared_ptr<photos::Asset>> assets) { imageAssets_ = std::move(assets); }
  uint64_t initialIndex() const { return initialIndex_; }
  void setInitialIndex(uint64_t index) { initialIndex_ = index; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  bool prefersStatusBarHidden() const override { return true; }
  void viewWillTransitionToSize(ui::Size size) override;

  // The page nearest to the scroll position.
  uint64_t currentCellIndex() const;
  void doOrientationChangeWithCurrentCellIndex(uint64_t index);
  void closeButtonPressed();

  void scrollViewDidScroll(ui::ScrollView* scrollView) override;

  std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_; }
  const std::vector<std::shared_ptr<QVImageViewerCell>>& imageCells() const { return imageCells_; }
  std::shared_ptr<ui::Button> closeButton() const { return closeButton_; }
  bool isRotating() const { return isRotating_; }

 protected:
  QVImageViewer() = default;
  friend class ui::ViewController;

 private:
  std::vector<std::shared_ptr<photos::Asset>> imageAssets_;
  uint64_t initialIndex_ = 0;
  std::shared_ptr<ui::ScrollView> scrollView_;
  std::vector<std::shared_ptr<QVImageViewerCell>> imageCells_;
  std::shared_ptr<ui::Button> closeButton_;
  bool isRotating_ = false;
};
