#include "app/UDB/UserObjectTree.h"

#include <atomic>
#include <unordered_set>
#include <vector>

#include "app/UDB/UserPath.h"

namespace {

// How many lists an object hands on to the walk, and the object at a position of one.
size_t ListCount(const UserObject* object) {
  if (IsGroupLikeKind(object->kind)) return 1;
  if (IsPathKind(object->kind)) return 2;
  return 0;
}

const UserObject* ListEntry(const UserObject* object, size_t list, size_t index) {
  if (IsGroupLikeKind(object->kind)) {
    const auto& children = static_cast<const UserGroup*>(object)->children();
    return index < children.size() ? children[index].get() : nullptr;
  }
  const auto* path = static_cast<const UserPath*>(object);
  if (list == 0) return index < path->segments().size() ? path->segments()[index].get() : nullptr;
  const auto& pins = object->kind == UK_ROUTE ? static_cast<const UserRoute*>(object)->controlPoints()
                                              : static_cast<const UserTrack*>(object)->waypoints();
  return index < pins.size() ? pins[index].get() : nullptr;
}

std::atomic<uint64_t> visitCount{0};

struct Frame {
  const UserObject* object;
  size_t list;
  size_t index;
};

void Walk(const UserObject* root, const std::function<bool(const UserObject*)>& visitor) {
  if (!root) return;
  visitCount.fetch_add(1, std::memory_order_relaxed);
  if (!visitor(root) || !ListCount(root)) return;
  // Groups may share children: without this set, K layers of two groups that each hold
  // both groups of the next layer would take 2^K visits. Only an object linked other
  // than once can be met twice (one in one list is met when that list is, and each list
  // is walked once), so the usual tree adds nothing to it.
  std::unordered_set<const UserObject*> visited;
  std::vector<Frame> stack{{root, 0, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const UserObject* next = ListEntry(frame.object, frame.list, frame.index);
    if (!next) {
      // Lists are read afresh at every step, so a visitor that edits them is safe.
      if (++frame.list < ListCount(frame.object)) {
        frame.index = 0;
      } else {
        stack.pop_back();
      }
      continue;
    }
    ++frame.index;
    if (next->parents().size() != 1 && !visited.insert(next).second) continue;
    visitCount.fetch_add(1, std::memory_order_relaxed);
    if (visitor(next) && ListCount(next)) stack.push_back({next, 0, 0});
  }
}

}  // namespace

void VisitUserObjects(UserObject* root, const std::function<bool(UserObject*)>& visitor) {
  // The walk only reads the lists; the objects it hands out are the caller's to change.
  Walk(root, [&](const UserObject* object) { return visitor(const_cast<UserObject*>(object)); });
}

void VisitUserObjects(const UserObject* root, const std::function<bool(const UserObject*)>& visitor) {
  Walk(root, visitor);
}

uint64_t UserObjectVisitCount() { return visitCount.load(std::memory_order_relaxed); }

UserObject* FindUserObject(UserObject* root, const UUID& uuid) {
  UserObject* found = nullptr;
  VisitUserObjects(root, [&](UserObject* object) {
    if (object->uuid != uuid) return true;
    found = object;
    return false;
  });
  return found;
}

UserGroup* FindOrCreateChildGroup(UserGroup* parent, const UUID& uuid, const char* name) {
  if (!parent) return nullptr;
  for (const RefPtr<UserObject>& child : parent->children()) {
    if (child->uuid != uuid) continue;
    if (IsGroupLikeKind(child->kind)) return static_cast<UserGroup*>(child.get());
    break;
  }
  auto* group = new UserGroup;
  group->uuid = uuid;
  group->setName(name);
  parent->AddChild(group);
  return group;
}
