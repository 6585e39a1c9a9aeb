// Finding views in a view tree, layer corners and borders, blur backgrounds.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/ui/Color.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/VisualEffectView.h"

// The nearest view of class T, starting with `view` itself and going up the superviews.
template <class T>
std::shared_ptr<T> superviewOfClass(ui::View& view) {
  for (auto current = view.shared_from_this(); current; current = current->superview()) {
    if (auto match = std::dynamic_pointer_cast<T>(current)) return match;
  }
  return nullptr;
}

// The first view of class T below `view` (not `view` itself): the direct subviews in order
// first, then the same search inside each of them in order.
template <class T>
std::shared_ptr<T> subviewOfClass(const ui::View& view) {
  for (const auto& subview : view.subviews()) {
    if (auto match = std::dynamic_pointer_cast<T>(subview)) return match;
  }
  for (const auto& subview : view.subviews()) {
    if (auto match = subviewOfClass<T>(*subview)) return match;
  }
  return nullptr;
}

template <class T>
std::shared_ptr<T> selfOrSubviewOfClass(ui::View& view) {
  if (auto self = std::dynamic_pointer_cast<T>(view.shared_from_this())) return self;
  return subviewOfClass<T>(view);
}

// subviewOfClass for an interface the view implements rather than a class it is.
template <class Interface>
std::shared_ptr<Interface> subviewConformingToProtocol(const ui::View& view) {
  return subviewOfClass<Interface>(view);
}

// Masks to the bounds exactly when the radius is above 0.
void roundCornerAndMask(ui::View& view, double radius);
void setBorderColorAndWidth(ui::View& view, std::shared_ptr<const ui::Color> color, double width);

// A blur view of the style that resizes with its superview.
std::shared_ptr<ui::VisualEffectView> blurViewWithStyle(ui::BlurEffectStyle style);
// Puts such a view behind every subview of `view`, over its bounds.
void blurBackgroundWithStyle(ui::View& view, ui::BlurEffectStyle style);

// `view` when it is the first responder, else the first one found depth first below it.
std::shared_ptr<ui::View> findFirstResponder(ui::View& view);
// Resigns that view; true when there was one.
bool findAndResignFirstResponder(ui::View& view);
// Resigns that view only when it takes typing (a text field, a text view or a search
// bar); true exactly when it resigned one.
bool findAndResignFirstKeyResponder(ui::View& view);

// Changes content in place with a slide: a snapshot of the current content covers the
// view and slides out while the view, holding whatever the caller puts in it right after
// this call, slides in. Direction false slides to the left (new content from the right),
// true to the right. A view outside any superview just changes.
void animatedSlideWithDurationDirection(ui::View& view, double duration, bool direction);

// Whether the controller's view is loaded and in a window; never loads the view.
bool inWindow(const ui::ViewController& controller);
