// A walk of a user-object tree in the order of VisitUserObjects that can stop after some
// objects and go on later, so that a big tree is walked in slices between other work of
// the thread that owns it.
//
// Each list is copied when the walk enters it and the objects are held until the walk
// leaves them: lists changed between two slices neither end the walk nor make it skip
// an object that was there when its list was entered. Objects added later are not met.
// Main thread only, like the tree.
#pragma once

#include <cstddef>
#include <functional>
#include <unordered_set>
#include <vector>

#include "app/UDB/UserObject.h"

class UserObjectWalk {
 public:
  explicit UserObjectWalk(UserObject* root);
  // Visits up to `count` further objects; false once every object has been visited.
  bool step(size_t count, const std::function<void(UserObject*)>& visitor);
  bool done() const { return !root_ && stack_.empty(); }
  // Objects visited so far.
  size_t visited() const { return visitedCount_; }

 private:
  struct Frame {
    RefPtr<UserObject> object;
    size_t list = 0;
    std::vector<RefPtr<UserObject>> items;
    size_t index = 0;
  };
  void enter(UserObject* object);
  void load(Frame& frame);

  RefPtr<UserObject> root_;
  std::vector<Frame> stack_;
  std::unordered_set<const UserObject*> seen_;
  size_t visitedCount_ = 0;
};
