/*
 * Walks a user-object tree depth first in resumable slices, keeping its place in a stack of frames
 * instead of recursion. enter pushes a frame for an object that holds lists, load copies one of
 * those lists into it, and step takes entries from the top frame until its budget is spent. The
 * constructor only stores the root; the first step with a budget visits it.
 */
#include "app/UDB/UserObjectWalk.h"

#include "app/UDB/UserPath.h"

namespace {

size_t WalkListCount(const UserObject* object) {
  if (IsGroupLikeKind(object->kind)) return 1;
  if (IsPathKind(object->kind)) return 2;
  return 0;
}

}  // namespace

UserObjectWalk::UserObjectWalk(UserObject* root) : root_(root) {}

void UserObjectWalk::load(Frame& frame) {
  frame.items.clear();
  frame.index = 0;
  const UserObject* object = frame.object.get();
  if (IsGroupLikeKind(object->kind)) {
    const auto& children = static_cast<const UserGroup*>(object)->children();
    frame.items.assign(children.begin(), children.end());
    return;
  }
  const auto* path = static_cast<const UserPath*>(object);
  if (frame.list == 0) {
    for (const auto& segment : path->segments()) frame.items.emplace_back(segment.get());
    return;
  }
  const auto& pins = object->kind == UK_ROUTE ? static_cast<const UserRoute*>(object)->controlPoints()
                                              : static_cast<const UserTrack*>(object)->waypoints();
  for (const auto& pin : pins) frame.items.emplace_back(pin.get());
}

void UserObjectWalk::enter(UserObject* object) {
  if (!WalkListCount(object)) return;
  Frame& frame = stack_.emplace_back();
  frame.object = RefPtr<UserObject>(object);
  load(frame);
}

bool UserObjectWalk::step(size_t count, const std::function<void(UserObject*)>& visitor) {
  size_t left = count;
  if (root_ && left > 0) {
    // Moving the root out first leaves done to depend on the stack alone; the local reference
    // holds the root through the visitor and enter.
    RefPtr<UserObject> root = std::move(root_);
    root_ = nullptr;
    ++visitedCount_;
    --left;
    visitor(root.get());
    enter(root.get());
  }
  while (left > 0 && !stack_.empty()) {
    Frame& frame = stack_.back();
    if (frame.index >= frame.items.size()) {
      // A path's frame serves twice: when list 0, the segments, is spent, list 1, the pins, is
      // loaded into it. A group has one list and is popped.
      if (++frame.list < WalkListCount(frame.object.get())) {
        load(frame);
      } else {
        stack_.pop_back();
      }
      continue;
    }
    RefPtr<UserObject> next = frame.items[frame.index++];
    // Objects linked more than once are met once, as in VisitUserObjects.
    if (next->parents().size() != 1 && !seen_.insert(next.get()).second) continue;
    ++visitedCount_;
    --left;
    visitor(next.get());
    enter(next.get());  // may move the stack: frame is not used after this
  }
  return !done();
}
