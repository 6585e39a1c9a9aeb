// Test helpers over user-object graphs: a short text picture of a tree for readable
// assertions, and a check that every link is recorded in both directions.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/UDB/UserObject.h"

// Readable failure messages for points and boxes.
inline void PrintTo(const Vec2Ci& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Bounds2Ci& box, std::ostream* out) {
  PrintTo(box.b[0], out);
  *out << "-";
  PrintTo(box.b[1], out);
}

namespace udbtest {

// "name" for a leaf; "name{a b}" for a group or segment with children a and b;
// "name{s1 s2 | p1 p2}" for a route or track with segments s1, s2 and control points or
// waypoints p1, p2. Unnamed objects show as "?".
std::string Dump(const UserObject* object);

// Every list an object holds, as (holder, held) pairs: children, segments, control
// points and waypoints.
std::vector<const UserObject*> HeldObjects(const UserObject* object);

// Empty when, for every object reachable from the root, each object it holds lists it
// as a parent exactly as often as it holds that object, and each of its parents holds it
// exactly as often as it lists that parent. Otherwise a description of the first
// mismatch.
std::string CheckLinks(const UserObject* root);

}  // namespace udbtest
