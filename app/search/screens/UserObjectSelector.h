// How a list screen hands the user objects it picks to whoever opened it. The opener
// sets the screen's selector delegate (held strongly) before showing it; every operation
// is optional and does nothing by default.
//
// Thread safety: main thread only.
#pragma once

#include <vector>

#include "app/UDB/UserObject.h"
#include "base/RefCounted.h"

namespace ui {
class ViewController;
}

class UserObjectSelectorDelegate {
 public:
  virtual ~UserObjectSelectorDelegate() = default;
  virtual void viewControllerDidSelectSingleObject(ui::ViewController*, RefPtr<UserObject>) {}
  virtual void viewControllerDidSelectObject(ui::ViewController*, RefPtr<UserObject>) {}
  virtual void viewControllerDidFinishObjectSelecton(ui::ViewController*) {}
  virtual void viewControllerDidSelectMultipleObjects(ui::ViewController*, const std::vector<RefPtr<UserObject>>&) {}
};
