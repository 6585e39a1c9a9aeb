// The objects a zip import collects in the group named after the zip. The database may
// keep an object it already held in place of an incoming copy with the same uuid (the
// merge modes of archives); the collecting group takes the object the database kept, so
// that one uuid never stands for two live objects.
#pragma once

#include <vector>

#include "app/UDB/UserObject.h"

// For each member of the finalized import group, in order: Favorites' direct member with
// the same uuid when there is one, the incoming member otherwise.
std::vector<RefPtr<UserObject>> ImportedObjectsKept(UserGroup* favorites, const UserGroup* imported);

// Appends ImportedObjectsKept to the collecting group.
void CollectImportedObjects(UserGroup* collecting, UserGroup* favorites, const UserGroup* imported);
