/*
 * Builds and edits the graph of user objects. InsertChild and RemoveChildAt are the single-child
 * edits that the other add and remove calls reach; each changes the child list, then the derived
 * counts and group slots, then the child's parent list, and last tells the subclass hook. Clear,
 * assignment and destruction empty the list as a whole and reset the derived data through
 * ForgetChildren. childGroups and childrenOfKind read the slots and counts in place of the list,
 * so an edit that skips them makes those answers wrong.
 */
#include "app/UDB/UserObject.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "app/UDB/UserObjectInvariants.h"
#include "platform/ns/ReferenceTime.h"

namespace {

// Indexed by the kind's value, so the order must follow UserObjectKind: 3 gives "UK_PIN". Kind 10
// lies past the ten entries and gets the fallback text.
const char* const kKindNames[] = {
    "UK_GROUP",     "UK_DEST",  "UK_LISTING", "UK_PIN",        "UK_ROUTE_SEG",
    "UK_TRACK_SEG", "UK_ROUTE", "UK_TRACK",   "UK_ROUTE_INST", "UK_PDB_PLACE",
};

// Squared, so that a search for the nearest of many takes one square root.
double SquaredDistance(Vec2Ci a, Vec2Ci b) {
  // Converted before subtracting, since the integer difference of two far-apart coordinates could
  // overflow.
  double dx = double(a.x) - double(b.x);
  double dy = double(a.y) - double(b.y);
  return dx * dx + dy * dy;
}

}  // namespace

void UniteBounds(Bounds2Ci* box, const Bounds2Ci& other) {
  box->b[0].x = std::min(box->b[0].x, other.b[0].x);
  box->b[0].y = std::min(box->b[0].y, other.b[0].y);
  box->b[1].x = std::max(box->b[1].x, other.b[1].x);
  box->b[1].y = std::max(box->b[1].y, other.b[1].y);
}

const char* UserObjectKindName(int32_t kind) {
  if (kind < 0 || kind >= int32_t(std::size(kKindNames))) return "<invalid>";
  return kKindNames[kind];
}

UserObject::UserObject(UserObjectKind kind) : kind(kind) {}

UserObject::~UserObject() = default;

UserObject& UserObject::operator=(const UserObject& other) {
  if (this == &other) return *this;
  uuid = other.uuid;
  created = other.created;
  modified = other.modified;
  extraText = other.extraText;
  name = other.name;
  notes = other.notes;
  color = other.color;
  images = other.images;
  location = other.location;
  placeId = other.placeId;
  hidden = other.hidden;
  elevation = other.elevation;
  return *this;
}

UserObject* UserObject::InitIdentity(bool newUuid) {
  if (newUuid) uuid = UUID::Generate();
  created = modified = CurrentReferenceTime();
  return this;
}

void UserObject::setName(const char* text) { name = text ? text : ""; }

void UserObject::setNotes(const char* text) { notes = text ? text : ""; }

void UserObject::AddImage(const std::string& identifier) { images.push_back(identifier); }

void UserObject::AddParent(UserObject* parent) { parents_.push_back(parent); }

void UserObject::RemoveParent(UserObject* parent) {
  auto it = std::find(parents_.begin(), parents_.end(), parent);
  if (it != parents_.end()) parents_.erase(it);
}

void UserObject::SetAssociatedPDBPath(const uint32_t* ids, size_t count) {
  placePath.assign(ids, ids + count);
  placeId = count ? int32_t(ids[count - 1]) : 0;
}

Bounds2Ci UserObject::Bounds() const {
  Vec2Ci at = Location();
  return {{at, at}};
}

double UserObject::DistanceTo(Vec2Ci point) const { return std::sqrt(SquaredDistance(point, Location())); }

bool UserObject::IsEquivalent(const UserObject* other) const {
  return other && other->kind == kind && other->uuid == uuid;
}

bool UserObject::WouldMakeCycle(const UserObject* parent, const UserObject* child) {
  if (parent == child) return true;
  // Child must not be an ancestor of parent, that is parent not a descendant of child.
  // Both searches answer that alone; taking a step of each in turn ends with the smaller
  // one, so that linking a pin or a fresh group costs nothing and deep or wide trees do
  // not make building them quadratic. Objects reached again are skipped.
  std::vector<const UserObject*> down;
  child->AppendHeldObjects(&down);
  // A child that holds nothing (a pin) is done here, as a large import's many are.
  if (down.empty()) return false;
  std::vector<const UserObject*> up(parent->parents_.begin(), parent->parents_.end());
  std::unordered_set<const UserObject*> seenUp, seenDown;
  // With A holding B, linking A under B starts with down = {B}: the first step meets the parent B
  // and refuses. Either list running dry proves there is no path, since that search has then seen
  // everything it could reach.
  for (;;) {
    if (down.empty()) return false;
    const UserObject* below = down.back();
    down.pop_back();
    if (below == parent) return true;
    if (seenDown.insert(below).second) below->AppendHeldObjects(&down);

    if (up.empty()) return false;
    const UserObject* above = up.back();
    up.pop_back();
    if (above == child) return true;
    if (seenUp.insert(above).second) up.insert(up.end(), above->parents_.begin(), above->parents_.end());
  }
}

UserGroup::~UserGroup() {
  // Releasing a child may release its whole subtree. Groups that go with this one hand
  // their children over to this loop first, so that a deep tree is taken apart
  // iteratively rather than by one nested destructor per level.
  std::vector<RefPtr<UserObject>> pending;
  pending.swap(children_);
  ForgetChildren();
  // The references in pending keep the children alive while their back pointers to this group go;
  // one left behind would dangle.
  for (const RefPtr<UserObject>& child : pending) child->RemoveParent(this);
  while (!pending.empty()) {
    RefPtr<UserObject> child = std::move(pending.back());
    pending.pop_back();
    // A count of 1 is the local reference alone, so the group dies at the end of this pass and can
    // be emptied now. A group held elsewhere keeps its children. One listed twice is passed over
    // at count 2 and taken apart at its second turn.
    auto* group = child->RefCount() == 1 ? dynamic_cast<UserGroup*>(child.get()) : nullptr;
    if (group && !group->children_.empty()) {
      std::vector<RefPtr<UserObject>> grandchildren;
      grandchildren.swap(group->children_);
      group->ForgetChildren();
      for (RefPtr<UserObject>& grandchild : grandchildren) {
        grandchild->RemoveParent(group);
        pending.push_back(std::move(grandchild));
      }
      group->ChildrenCleared();
    }
  }
}

UserGroup& UserGroup::operator=(const UserGroup& other) {
  if (this == &other) return *this;
  // The other group may live only through our own children (a child or a descendant of
  // one); keep them until its children have been taken over.
  std::vector<RefPtr<UserObject>> previous = children_;
  // Named with its class, so that an override of Clear is not run here; the ChildrenCleared hook
  // still is.
  UserGroup::Clear();
  UserObject::operator=(other);
  for (const RefPtr<UserObject>& child : other.children_) AddChild(child.get());
  return *this;
}

bool UserGroup::AddChild(UserObject* child) { return InsertChild(children_.size(), child); }

bool UserGroup::InsertChild(size_t index, UserObject* child) {
  if (!child || index > children_.size() || WouldMakeCycle(this, child)) return false;
  children_.insert(children_.begin() + ptrdiff_t(index), RefPtr<UserObject>(child));
  CountChild(child, true);
  NoteInserted(index, child);
  child->AddParent(this);
  AssertLinksInStep(this, child);
  // The hook runs last, when the list, the counts and both links agree, so an override may read
  // them.
  ChildInserted(index);
  return true;
}

void UserGroup::RemoveChild(UserObject* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) RemoveChildAt(size_t(it - children_.begin()));
}

void UserGroup::RemoveChildAt(size_t index) {
  if (index >= children_.size()) return;
  AssertLinksInStep(this, children_[index].get());
  // Moved out of the list first, so that the child outlives the unlinking below even if this was
  // its last reference; it is released on return.
  RefPtr<UserObject> child = std::move(children_[index]);
  children_.erase(children_.begin() + ptrdiff_t(index));
  CountChild(child.get(), false);
  NoteRemoved(index, child.get());
  child->RemoveParent(this);
  AssertLinksInStep(this, child.get());
  ChildRemoved(index);
}

void UserGroup::Clear() {
  std::vector<RefPtr<UserObject>> removed;
  removed.swap(children_);
  ForgetChildren();
  for (const RefPtr<UserObject>& child : removed) child->RemoveParent(this);
  // A second loop, because a child listed twice still has one parent link after its first
  // RemoveParent, and the check would find 1 against a count of 0.
  for (const RefPtr<UserObject>& child : removed) AssertLinksInStep(this, child.get());
  ChildrenCleared();
}

Bounds2Ci UserGroup::Bounds() const {
  Bounds2Ci box = Bounds2Ci::Empty();
  for (const RefPtr<UserObject>& child : children_) UniteBounds(&box, child->Bounds());
  return box;
}

double UserGroup::DistanceTo(Vec2Ci point) const {
  if (children_.empty()) return std::numeric_limits<double>::quiet_NaN();
  double nearest = std::numeric_limits<double>::max();
  for (const RefPtr<UserObject>& child : children_) {
    // A nested group counts by its own Location, not by its nearest member. Squares order as
    // distances do: offsets (3, 4) and (6, 8) give 25 and 100, and the one root gives 5.
    nearest = std::min(nearest, SquaredDistance(point, child->Location()));
  }
  return std::sqrt(nearest);
}

void UserGroup::AppendHeldObjects(std::vector<const UserObject*>* out) const {
  for (const RefPtr<UserObject>& child : children_) out->push_back(child.get());
}

#ifndef NDEBUG
void UserGroup::CountChild(const UserObject* child, bool added) {
  if (added) {
    ++childCounts_[child];
  } else if (auto it = childCounts_.find(child); it != childCounts_.end() && --it->second == 0) {
    // Dropped at 0, so that the map holds no pointers to objects that left the list.
    childCounts_.erase(it);
  }
}

size_t UserGroup::ChildOccurrences(const UserObject* child) const {
  const auto it = childCounts_.find(child);
  return it == childCounts_.end() ? 0 : it->second;
}
#else
void UserGroup::CountChild(const UserObject*, bool) {}
#endif

void UserGroup::ReverseChildren() {
  std::reverse(children_.begin(), children_.end());
  std::reverse(groupSlots_.begin(), groupSlots_.end());
  // Reversing the slots first keeps them ascending, as the binary searches need. With 5 children
  // and groups at 1 and 2, the slots read 2, 1 and become 2, 3.
  for (GroupSlot& slot : groupSlots_) slot.at = children_.size() - 1 - slot.at;
}

std::vector<UserGroup*> UserGroup::childGroups() const {
  std::vector<UserGroup*> groups;
  groups.reserve(groupSlots_.size());
  for (const GroupSlot& slot : groupSlots_) groups.push_back(slot.group);
  return groups;
}

size_t UserGroup::childrenOfKind(int32_t kind) const {
  return kind >= 0 && size_t(kind) < kCountedKinds ? kindCounts_[size_t(kind)] : 0;
}

void UserGroup::NoteInserted(size_t index, UserObject* child) {
  if (child->kind >= 0 && size_t(child->kind) < kCountedKinds) ++kindCounts_[size_t(child->kind)];
  // An append, what loads and imports do, moves no slot.
  auto place = groupSlots_.end();
  if (!groupSlots_.empty() && groupSlots_.back().at >= index) {
    place = std::lower_bound(groupSlots_.begin(), groupSlots_.end(), index,
                             [](const GroupSlot& slot, size_t at) { return slot.at < at; });
    // Slots at or after index move up one, for the child already stands in the list. With slots 2
    // and 5, a group inserted at 2 makes them 3 and 6 and takes slot 2 before them.
    for (auto it = place; it != groupSlots_.end(); ++it) ++it->at;
  }
  if (child->kind == UK_GROUP) groupSlots_.insert(place, GroupSlot{index, static_cast<UserGroup*>(child)});
}

void UserGroup::NoteRemoved(size_t index, const UserObject* child) {
  if (child->kind >= 0 && size_t(child->kind) < kCountedKinds) --kindCounts_[size_t(child->kind)];
  if (groupSlots_.empty() || groupSlots_.back().at < index) return;
  auto place = std::lower_bound(groupSlots_.begin(), groupSlots_.end(), index,
                                [](const GroupSlot& slot, size_t at) { return slot.at < at; });
  // With slots 2 and 5, removing the group at 2 erases its slot and 5 becomes 4; removing a pin at
  // 3 erases none, and 5 still becomes 4.
  if (place != groupSlots_.end() && place->at == index) place = groupSlots_.erase(place);
  for (auto it = place; it != groupSlots_.end(); ++it) --it->at;
}

// Goes with a children_ already swapped out whole; left out, the slots would keep pointers to
// groups that may be gone.
void UserGroup::ForgetChildren() {
  childCounts_.clear();
  groupSlots_.clear();
  kindCounts_.fill(0);
}
