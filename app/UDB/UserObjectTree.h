// Walking and searching trees of user objects.
#pragma once

#include <cstdint>
#include <functional>

#include "app/UDB/UserObject.h"

// Depth first from the object: the visitor is called on it and, while it answers true,
// the walk goes on into what the object holds: the children of groups and segments; the
// segments of routes and tracks, then a route's control points or a track's own
// waypoints. An answer of false skips that object's descendants only. An object reached
// through several parents is visited once, through the first of them. The walk keeps no stack of
// its own on the call stack, so the depth of a tree does not matter; the visitor may
// change lists but must not free objects that are still to be walked.
void VisitUserObjects(UserObject* root, const std::function<bool(UserObject*)>& visitor);
void VisitUserObjects(const UserObject* root, const std::function<bool(const UserObject*)>& visitor);

// How many objects the walks of this process have visited so far: the work a merge or a
// search did, for tests and diagnostics.
uint64_t UserObjectVisitCount();

// The object with the uuid in the tree, not looking below a match; when several carry
// it, the one visited last. Null when none does.
UserObject* FindUserObject(UserObject* root, const UUID& uuid);

class UserGroup;

// The first direct child of the parent with the uuid when it is a group or a segment;
// otherwise (also when a child of another kind has the uuid) a new empty group with the
// uuid and the name (none for null), appended to the parent. Null for a null parent.
UserGroup* FindOrCreateChildGroup(UserGroup* parent, const UUID& uuid, const char* name);
