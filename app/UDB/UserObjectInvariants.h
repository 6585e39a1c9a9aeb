// Checks of the object graph's invariants that must never fail, run in debug and test
// builds after every edit of a link list (and before a removal, which would otherwise
// hide a link already lost) and compiled out of release builds.
#pragma once

class UserObject;

#ifdef NDEBUG
inline void AssertLinksInStep(const UserObject*, const UserObject*) {}
#else
// The child is in the parent's child, segment and pin lists together exactly as often as
// the parent is in the child's parent list.
void AssertLinksInStep(const UserObject* parent, const UserObject* child);
#endif
