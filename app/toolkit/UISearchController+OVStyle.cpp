/*
 * Styles the controller's search bar and then, except on tablets, lays a bar-coloured strip along
 * the top of its view.
 */
#include "app/toolkit/UISearchController+OVStyle.h"

#include "app/base/DeviceIdiom.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UISearchBar+OVStyle.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

void makeOVStyle(ui::SearchController& controller) {
  if (auto bar = controller.searchBar()) makeOVStyle(*bar);
  if (IsPadDevice()) return;
  auto statusBar = ui::View::create(
      ui::RectMake(0, 0, ui::Screen::mainScreen()->bounds().width(), ui::Window::statusBarHeight()));
  statusBar->setBackgroundColor(ovBarBackgroundColor());
  // The strip starts at the main screen's width and follows the view when that is resized.
  statusBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  controller.view()->addSubview(statusBar);
}
