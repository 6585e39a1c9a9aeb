// The user's own objects: the common base of every kind, and groups.
//
// Objects form a directed graph without cycles. A group holds a counted reference on
// each of its children; every child keeps plain back pointers to all of its parents, so
// one object can sit in several groups at once. Only the list edits below link objects,
// and each keeps the two directions in step: an object is in a group's child list
// exactly as often as the group is in its parent list. A link that would make an object
// its own ancestor is refused, so walking the graph always ends.
//
// Objects are counted with a plain int (base::RefCounted): a new object starts at 0 and
// is deleted when the last reference goes. Nothing here is guarded; an object graph
// belongs to one thread at a time (the application's is the main thread's).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Geometry.h"
#include "base/RefCounted.h"
#include "base/UUID.h"

#include <llvm/ADT/SmallVector.h>

enum UserObjectKind : int32_t {
  UK_GROUP = 0,
  UK_DEST = 1,
  UK_LISTING = 2,
  UK_PIN = 3,
  UK_ROUTE_SEG = 4,
  UK_TRACK_SEG = 5,
  UK_ROUTE = 6,
  UK_TRACK = 7,
  UK_ROUTE_INST = 8,
  UK_PDB_PLACE = 9,
};
// The measuring tool's kind has no name of its own.
inline constexpr UserObjectKind kMeasureToolKind = UserObjectKind(10);

// The name log lines give a kind: "UK_GROUP" ... "UK_PDB_PLACE"; "<invalid>" for any
// other value, the measuring tool's included.
const char* UserObjectKindName(int32_t kind);

// Groups and the two segment kinds: the objects with a child list.
inline bool IsGroupLikeKind(int32_t kind) { return kind == UK_GROUP || kind == UK_ROUTE_SEG || kind == UK_TRACK_SEG; }
// Routes and tracks.
inline bool IsPathKind(int32_t kind) { return kind == UK_ROUTE || kind == UK_TRACK; }
// An object with a parent of one of these kinds is part of that route or track rather
// than a member in its own right.
inline bool IsDependentKind(int32_t kind) { return kind >= UK_ROUTE_SEG && kind <= UK_TRACK; }

// Widens *box to take in other, by plain minimum and maximum of the corners as for boxes
// everywhere in the model: an empty box (Bounds2Ci::Empty()) has no effect.
void UniteBounds(Bounds2Ci* box, const Bounds2Ci& other);

class UserObject : public base::RefCounted<UserObject, int> {
 public:
  UserObject(const UserObject&) = delete;
  ~UserObject() override;

  // Copies the identity and the content (uuid, times, extraText, name, notes, color,
  // images, location, placeId, hidden, elevation). The kind, the counts, the parent
  // list and placePath stay as they were.
  UserObject& operator=(const UserObject& other);

  // For objects the user will keep: a new random uuid when asked, and created and
  // modified set to now. Returns the object.
  UserObject* InitIdentity(bool newUuid);

  // Null empties the field.
  void setName(const char* text);
  void setNotes(const char* text);
  // Appends a photo asset identifier.
  void AddImage(const std::string& identifier);

  // The back links. The list edits of groups, paths and segments call these; code that
  // links by hand must keep both directions in step itself.
  void AddParent(UserObject* parent);
  // Removes the first occurrence; nothing when absent.
  void RemoveParent(UserObject* parent);
  // Every object whose child or segment list holds this one, in the order they were
  // linked; one entry per link.
  const std::vector<UserObject*>& parents() const { return parents_; }

  // Replaces placePath by the ids; placeId becomes the last of them, 0 for none.
  void SetAssociatedPDBPath(const uint32_t* ids, size_t count);

  // Whether the object keeps bulk data (geometry, instructions, samples) apart from its
  // record, and whether that data is in memory.
  virtual bool HasAux() const { return false; }
  virtual bool IsAuxLoaded() const { return false; }
  virtual void UnloadAux() {}
  virtual Vec2Ci Location() const { return location; }
  // An empty box has its minimum above its maximum (Bounds2Ci::Empty()).
  virtual Bounds2Ci Bounds() const;
  // In world units; NaN where the object has no position to measure to.
  virtual double DistanceTo(Vec2Ci point) const;
  // Same kind and same uuid, unless a kind says otherwise.
  virtual bool IsEquivalent(const UserObject* other) const;

  // Outstanding loads of the bulk data; counted by the database facade.
  int32_t auxLoadCount = 0;
  const UserObjectKind kind;
  UUID uuid;            // all zero: a transient object without identity
  double created = 0;   // seconds since 2001-01-01 00:00 UTC
  double modified = 0;  // the same; what merges and sync compare
  std::string extraText;
  std::string name;
  std::string notes;
  std::string color;  // "#" and six lower-case hexadecimal digits, or empty
  std::vector<std::string> images;
  Vec2Ci location{0, 0};
  int32_t placeId = -1;  // -1: the place has not been looked up
  llvm::SmallVector<uint32_t, 4> placePath;
  bool hidden = false;
  double elevation = std::numeric_limits<double>::quiet_NaN();  // metres

 protected:
  explicit UserObject(UserObjectKind kind);

  // Whether making child a child (or segment) of parent would make parent its own
  // ancestor: child is parent itself or one of parent's ancestors.
  static bool WouldMakeCycle(const UserObject* parent, const UserObject* child);
  // Appends the objects this one holds that may in turn hold others (what a cycle
  // could run through).
  virtual void AppendHeldObjects(std::vector<const UserObject*>* /*out*/) const {}

 private:
  std::vector<UserObject*> parents_;
};

class UserGroup : public UserObject {
 public:
  UserGroup() : UserGroup(UK_GROUP) {}
  ~UserGroup() override;

  // Clears this group's children, copies the object part and then takes over the
  // other group's children, each with its own reference and parent link. Assigning a
  // group to itself changes nothing; children of the other group that would make this
  // group its own ancestor are left out.
  UserGroup& operator=(const UserGroup& other);

  // Appends the child with a reference and a parent link. No duplicate check: callers
  // test membership first. False, changing nothing, for null and for a child that is
  // this group or one of its ancestors.
  bool AddChild(UserObject* child);
  // The same at an index from 0 to the child count; false past the end.
  bool InsertChild(size_t index, UserObject* child);
  // Removes the first occurrence: the parent link goes and the reference is dropped
  // (deleting the child when it was the last). Nothing when it is not a child.
  void RemoveChild(UserObject* child);
  // The same by index; nothing at or past the end.
  void RemoveChildAt(size_t index);
  // Removes every child.
  virtual void Clear();

  const std::vector<RefPtr<UserObject>>& children() const { return children_; }
#ifndef NDEBUG
  // How often the child is in the child list, for the checks of the links (debug and
  // test builds only): a count kept beside the list, so that checking an edit costs the
  // same in a group of 200,000 as in one of ten.
  size_t ChildOccurrences(const UserObject* child) const;
#endif
  // The children of the group kind in child order (one listed twice, twice), and how
  // many children are of a kind: what a screen that lists or counts a group's groups
  // asks, at the cost of those few, not of the members beside them (the favourites may
  // hold a million pins).
  std::vector<UserGroup*> childGroups() const;
  size_t childrenOfKind(int32_t kind) const;

  // The union of the children's bounds; the empty box without children.
  Bounds2Ci Bounds() const override;
  // The distance to the nearest child's Location; NaN without children.
  double DistanceTo(Vec2Ci point) const override;

 protected:
  explicit UserGroup(UserObjectKind kind) : UserObject(kind) {}

  // Told after every change of the child list, so that a kind with a list parallel to
  // its children keeps it in step.
  virtual void ChildInserted(size_t /*index*/) {}
  virtual void ChildRemoved(size_t /*index*/) {}
  virtual void ChildrenCleared() {}

  void AppendHeldObjects(std::vector<const UserObject*>* out) const override;

  // Puts the children in reverse order; the links stay as they are.
  void ReverseChildren();

 private:
  // Where a child of the group kind stands among the children.
  struct GroupSlot {
    size_t at;
    UserGroup* group;
  };
  // Every list edit keeps these in step; a slot's place shifts with the edits before it,
  // so an edit costs the group's groups, which an append (a load, an import) does not.
  void NoteInserted(size_t index, UserObject* child);
  void NoteRemoved(size_t index, const UserObject* child);
  void ForgetChildren();

  std::vector<RefPtr<UserObject>> children_;
  // Debug and test builds: how often each object is in children_, changed with it.
  // Present in every build, so that the class is laid out alike whatever the build.
  std::unordered_map<const UserObject*, size_t> childCounts_;
  void CountChild(const UserObject* child, bool added);
  std::vector<GroupSlot> groupSlots_;
  static constexpr size_t kCountedKinds = 11;
  std::array<size_t, kCountedKinds> kindCounts_{};
};
