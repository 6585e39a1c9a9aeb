/*
 * Draws user-object graphs as text and checks that holders and held objects agree about each
 * other. HeldObjects gathers an object's outgoing links into one flat list, and CheckLinks
 * compares that list with the objects' parents() in both directions. Dump reads the typed lists
 * itself, because it has to keep segments apart from control points and waypoints.
 */
#include "ObjectGraph.h"

#include <algorithm>
#include <set>

#include "app/UDB/UserObjectTree.h"
#include "app/UDB/UserPath.h"

namespace udbtest {

namespace {

std::string Label(const UserObject* object) { return object->name.empty() ? "?" : object->name; }

template <class List>
void Append(std::vector<const UserObject*>* out, const List& list) {
  for (const auto& entry : list) out->push_back(entry.get());
}

}  // namespace

std::vector<const UserObject*> HeldObjects(const UserObject* object) {
  std::vector<const UserObject*> held;
  if (IsGroupLikeKind(object->kind)) Append(&held, static_cast<const UserGroup*>(object)->children());
  if (IsPathKind(object->kind)) {
    Append(&held, static_cast<const UserPath*>(object)->segments());
    if (object->kind == UK_ROUTE) Append(&held, static_cast<const UserRoute*>(object)->controlPoints());
    if (object->kind == UK_TRACK) Append(&held, static_cast<const UserTrack*>(object)->waypoints());
  }
  return held;
}

std::string Dump(const UserObject* object) {
  std::string text = Label(object);
  if (IsGroupLikeKind(object->kind)) {
    text += "{";
    const auto& children = static_cast<const UserGroup*>(object)->children();
    // The recursion does not remember visited objects: a cycle would never end, and an object held
    // twice is printed twice.
    for (size_t i = 0; i < children.size(); ++i) text += (i ? " " : "") + Dump(children[i].get());
    text += "}";
  } else if (IsPathKind(object->kind)) {
    text += "{";
    const auto& segments = static_cast<const UserPath*>(object)->segments();
    for (size_t i = 0; i < segments.size(); ++i) text += (i ? " " : "") + Dump(segments[i].get());
    // Written even when both lists are empty, so a bare route named x gives "x{ |}".
    text += " |";
    const auto& pins = object->kind == UK_ROUTE ? static_cast<const UserRoute*>(object)->controlPoints()
                                                : static_cast<const UserTrack*>(object)->waypoints();
    for (const auto& pin : pins) text += " " + Dump(pin.get());
    text += "}";
  }
  return text;
}

std::string CheckLinks(const UserObject* root) {
  std::set<const UserObject*> seen;
  std::string problem;
  VisitUserObjects(root, [&](const UserObject* object) {
    // An object reached through several parents is checked once, and after a mismatch the
    // remaining objects are passed over, which keeps the first message.
    if (!problem.empty() || !seen.insert(object).second) return false;
    std::vector<const UserObject*> held = HeldObjects(object);
    for (const UserObject* child : held) {
      // Counts matter, not mere presence: a pin held twice that lists this parent once gives 2
      // against 1.
      auto holds = std::count(held.begin(), held.end(), child);
      auto links = std::count(child->parents().begin(), child->parents().end(), object);
      if (holds != links) {
        problem = Label(object) + " holds " + Label(child) + " " + std::to_string(holds) + "x, linked " +
                  std::to_string(links) + "x";
        return false;
      }
    }
    // This direction finds a stale parent entry, held 0x, which looking at held objects alone
    // cannot show.
    for (const UserObject* parent : object->parents()) {
      std::vector<const UserObject*> siblings = HeldObjects(parent);
      auto holds = std::count(siblings.begin(), siblings.end(), object);
      auto links = std::count(object->parents().begin(), object->parents().end(), parent);
      if (holds != links) {
        problem = Label(object) + " lists parent " + Label(parent) + " " + std::to_string(links) + "x, held " +
                  std::to_string(holds) + "x";
        return false;
      }
    }
    return true;
  });
  return problem;
}

}  // namespace udbtest
