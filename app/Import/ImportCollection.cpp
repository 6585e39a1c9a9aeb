#include "app/Import/ImportCollection.h"

std::vector<RefPtr<UserObject>> ImportedObjectsKept(UserGroup* favorites, const UserGroup* imported) {
  std::vector<RefPtr<UserObject>> kept;
  if (!imported) return kept;
  for (const RefPtr<UserObject>& member : imported->children()) {
    RefPtr<UserObject> object = member;
    if (favorites) {
      for (const RefPtr<UserObject>& stored : favorites->children()) {
        if (stored->uuid == member->uuid) {
          object = stored;
          break;
        }
      }
    }
    kept.push_back(object);
  }
  return kept;
}

void CollectImportedObjects(UserGroup* collecting, UserGroup* favorites, const UserGroup* imported) {
  if (!collecting) return;
  for (const RefPtr<UserObject>& object : ImportedObjectsKept(favorites, imported)) collecting->AddChild(object.get());
}
