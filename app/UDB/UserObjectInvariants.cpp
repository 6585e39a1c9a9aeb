#include "app/UDB/UserObjectInvariants.h"

#ifndef NDEBUG

#include <algorithm>
#include <cassert>
#include <cstddef>

#include "app/UDB/UserObject.h"
#include "app/UDB/UserPath.h"

namespace {

template <typename List>
size_t Occurrences(const List& list, const UserObject* object) {
  return size_t(std::count_if(list.begin(), list.end(), [object](const auto& held) { return held.get() == object; }));
}

// A child list up to this long is also counted through, and the group's own count of the
// child held to it; a longer one answers from that count alone, as a scan of every edit
// made the loading of a home of 200,000 pins cost their number squared.
constexpr size_t kListsCountedThrough = 64;

}  // namespace

void AssertLinksInStep(const UserObject* parent, const UserObject* child) {
  size_t held = 0;
  if (const auto* group = dynamic_cast<const UserGroup*>(parent)) {
    const size_t counted = group->ChildOccurrences(child);
    if (group->children().size() <= kListsCountedThrough) {
      [[maybe_unused]] const size_t listed = Occurrences(group->children(), child);
      assert(counted == listed && "a group's count of a child is out of step with its child list");
    }
    held += counted;
  }
  if (const auto* path = dynamic_cast<const UserPath*>(parent)) held += Occurrences(path->segments(), child);
  if (const auto* route = dynamic_cast<const UserRoute*>(parent)) held += Occurrences(route->controlPoints(), child);
  if (const auto* track = dynamic_cast<const UserTrack*>(parent)) held += Occurrences(track->waypoints(), child);
  const auto& parents = child->parents();
  [[maybe_unused]] const size_t linked = size_t(std::count(parents.begin(), parents.end(), parent));
  assert(held == linked && "a user object's child and parent links are out of step");
}

#endif
