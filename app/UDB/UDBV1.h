// The version-1 user database: a folder with one file "udb.udb" holding every object
// record, and one file "<UUID>.auxdb" per route or track with the bulk data of its
// segments. The data migration reads it; the user-data archive writes and reads it.
//
// Every file access holds the store's lock, so loads, saves and bulk-data access of one
// store never overlap; the object tree itself is not guarded.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/UDB/UserObject.h"

class UDBV1 {
 public:
  static std::shared_ptr<UDBV1> userdbWithPath(const std::string& folder);
  // Makes the empty root "<root>" and loads the folder (a folder without a database
  // gives an empty root).
  explicit UDBV1(const std::string& folder);
  UDBV1(const UDBV1&) = delete;
  UDBV1& operator=(const UDBV1&) = delete;

  std::string userdbPath() const;
  // The upper-case uuid text and ".auxdb", in the folder.
  std::string auxdbPathForObject(const UserObject* object) const;

  // Replaces the tree below the root with the folder's objects: routes come back with
  // their control points rebuilt from the segment ends, bulk data absent.
  bool load();
  // False when the last load met a database file that it could not read or parse: the
  // empty tree then stands for data that is still on storage, not for an empty store. A
  // folder without a database file is readable.
  bool readable() const { return readable_; }
  // Replaces "udb.udb" as a whole through "udb.udb~": the old file stays until the new
  // one is complete on storage.
  [[nodiscard]] bool save();
  // Routes and tracks only: unloads the bulk data, then applies every segment's record
  // from the object's aux file; false when any segment has none that applies.
  bool loadAux(UserObject* object);
  // Routes and tracks only: the bulk data of every segment, replacing the aux file
  // through a temporary file like save.
  [[nodiscard]] bool saveAux(UserObject* object);
  [[nodiscard]] bool deleteAux(UserObject* object);

  RefPtr<UserGroup> root() const { return root_; }
  void setRoot(UserGroup* root) { root_ = root; }
  const std::string& path() const { return path_; }
  void setPath(const std::string& path) { path_ = path; }
  std::mutex& lock() { return lock_; }

  // Test hook: the rename that puts a finished file in place (rename(2) by default).
  static std::function<int(const char* from, const char* to)>& renameForTesting();

 private:
  [[nodiscard]] bool WriteReplacing(const std::string& path, const std::string& bytes);

  RefPtr<UserGroup> root_;
  std::string path_;
  std::mutex lock_;
  bool readable_ = true;
};
