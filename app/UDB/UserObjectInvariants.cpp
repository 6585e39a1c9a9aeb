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

}  // namespace

void AssertLinksInStep(const UserObject* parent, const UserObject* child) {
  size_t held = 0;
  if (const auto* group = dynamic_cast<const UserGroup*>(parent)) held += Occurrences(group->children(), child);
  if (const auto* path = dynamic_cast<const UserPath*>(parent)) held += Occurrences(path->segments(), child);
  if (const auto* route = dynamic_cast<const UserRoute*>(parent)) held += Occurrences(route->controlPoints(), child);
  if (const auto* track = dynamic_cast<const UserTrack*>(parent)) held += Occurrences(track->waypoints(), child);
  const auto& parents = child->parents();
  [[maybe_unused]] const size_t linked = size_t(std::count(parents.begin(), parents.end(), parent));
  assert(held == linked && "a user object's child and parent links are out of step");
}

#endif
