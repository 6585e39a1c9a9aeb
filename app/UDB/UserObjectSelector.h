// How a screen that lets the user pick user objects (a result list, a chooser, a detail
// screen) hands them to whoever opened it. The opener sets the screen's selector delegate
// (held strongly) before showing it; every answer is optional and does nothing by default.
// Screens that can be set up as a chooser (mode, filter, starting selection) also adopt
// UserObjectSelector.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "app/UDB/UserObject.h"
#include "base/RefCounted.h"

namespace ui {
class ViewController;
}

// Selection states of a chooser's answer.
enum : int {
  kObjectSelectionSelected = 0,
  kObjectSelectionMixed = 1,
  kObjectSelectionNotSelected = 2,
};

// Selector modes and the object-type filter that shows groups only.
enum : int {
  kObjectSelectorModeSingle = 1,
  kObjectSelectorModeMultiple = 2,
  kObjectTypeFilterGroups = 0,
};

class UserObjectSelectorDelegate {
 public:
  // Pairs of object and selection state, in the chooser's order.
  using Selection = std::vector<std::pair<RefPtr<UserObject>, int>>;
  virtual ~UserObjectSelectorDelegate() = default;
  // Whether the delegate answers viewControllerDidSelectSingleObject; screens that offer
  // a pick only to a delegate that takes it ask first.
  virtual bool respondsToDidSelectSingleObject() const { return false; }
  virtual void viewControllerDidSelectSingleObject(ui::ViewController* /*screen*/, RefPtr<UserObject> /*object*/) {}
  virtual void viewControllerDidSelectObject(ui::ViewController* /*screen*/, RefPtr<UserObject> /*object*/) {}
  virtual void viewControllerDidFinishObjectSelecton(ui::ViewController* /*screen*/) {}
  virtual void viewControllerDidSelectMultipleObjects(ui::ViewController* /*screen*/, const Selection& /*selection*/) {}
};

class UserObjectSelector {
 public:
  virtual ~UserObjectSelector() = default;
  virtual void setUserObjectSelectorDelegate(std::shared_ptr<UserObjectSelectorDelegate> delegate) = 0;
  virtual void setSelectorMode(int /*mode*/) {}
  virtual void setObjectTypeFilter(int /*filter*/) {}
  // Adds the object to the chooser's starting selection with the state.
  virtual void appendSelection(UserObject* /*object*/, int /*state*/) {}
};
