// Writes an object tree as the single database record of the version-1 store
// ("udb.udb"): every object below the root once, each in the list of its kind, in the
// version-1 layout with identifiers inside the records.
#pragma once

#include <ostream>

#include "app/UDB/UserObject.h"

namespace udb {

class UDBV1Writer {
 public:
  explicit UDBV1Writer(std::ostream& output) : output_(output) {}

  // The objects below the root, ordered by kind and then by uuid bytes. Version 1 keeps a
  // route's control points as the ends of its segments: they are set for the write and
  // put back afterwards, and a route of one point travels as one segment starting
  // there. A route with segments but fewer than two points is left out with a warning.
  // False when the record does not serialise to the stream.
  [[nodiscard]] bool write(UserGroup* root);

 private:
  std::ostream& output_;
};

}  // namespace udb
