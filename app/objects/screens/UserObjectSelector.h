// How screens that let the user choose user objects (the favourites browser) talk to the
// screen that asked: the chooser is set up through UserObjectSelector and answers through
// UserObjectSelectorDelegate.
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
  using Selection = std::vector<std::pair<RefPtr<UserObject>, int>>;
  virtual ~UserObjectSelectorDelegate() = default;
  // Whether the delegate answers viewControllerDidSelectSingleObject.
  virtual bool respondsToDidSelectSingleObject() const { return false; }
  virtual void viewControllerDidSelectSingleObject(ui::ViewController* /*screen*/, UserObject* /*object*/) {}
  // Pairs of object and selection state, in the chooser's order.
  virtual void viewControllerDidSelectMultipleObjects(ui::ViewController* /*screen*/, const Selection& /*selection*/) {}
};

class UserObjectSelector {
 public:
  virtual ~UserObjectSelector() = default;
  virtual void setSelectorMode(int mode) = 0;
  virtual void setObjectTypeFilter(int filter) = 0;
  virtual void setUserObjectSelectorDelegate(std::weak_ptr<UserObjectSelectorDelegate> delegate) = 0;
  // Adds the object to the chooser's starting selection with the state.
  virtual void appendSelection(UserObject* object, int state) = 0;
};
