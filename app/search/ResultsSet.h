// One search result, the sort orders, and the display set of a results manager: the
// results that passed filtering in display order, with optional sections (titles and
// start indices) and a section index (the short titles of the index bar).
//
// Names sort with one locale-aware collator (numeric: "2" before "10") and fall into
// letter sections by one alphabetic index, both made once per process for the first
// preferred localization with the English labels added. Distances fall into the fixed
// distance classes of the user's unit (DistanceBucketTable), dates into relative-day
// sections.
//
// The payload of a result belongs to its manager; the orders that look into it read it
// as follows: groups first, ByDate and ByLocation as a UserObject, BySize as a PDBPlace.
//
// Thread safety: a set is filled and sorted by one thread (its manager's work queue) and
// then handed over whole; the shared collator and index are only read after creation.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Geometry.h"

struct PDBPlace;
class UserObject;

// 24 bytes: the world-grid position (0, 0 for sources without one), the NUL-terminated
// UTF-16 name the search words are matched against, and the manager's payload.
struct result_t {
  uint32_t x = 0;
  uint32_t y = 0;
  const char16_t* name = nullptr;
  union {
    void* pointer;
    UserObject* object;
    const PDBPlace* place;
    uint64_t value = 0;
  } payload;
};
static_assert(sizeof(result_t) == 24);

enum SortOrder : int32_t {
  ByName = 0,
  ByDistance = 1,
  ByLocation = 2,
  ByDate = 3,
  NoSort = 4,
  ContactSort = 5,
  BySize = 6,
};

// The localization key of an order's title in the sort bar ("SortOrder.ByName" ...).
const char* SortOrderTitleKey(SortOrder order);

class ResultsSet {
 public:
  ResultsSet();

  // Sorts by the set's order and, with sectioning on, builds its sections; keeps them
  // only when the set holds at least the order's minimum count. Returns early while
  // *stop is non-zero (the set is then partial and is discarded by its manager).
  void SortAndSection(const std::atomic<int32_t>* stop);
  void Sort(SortOrder order, Vec2Ci reference);
  void BuildSections(SortOrder order, Vec2Ci reference, const std::atomic<int32_t>* stop);

  // The key a contact is filed under in ContactSort (given and family name in the
  // platform's contact sort order); installed by the contacts source. Without one the
  // result's name is the key.
  using ContactKeyFunction = std::function<std::string(const result_t* result)>;
  static void SetContactKeyFunction(ContactKeyFunction function);
  // Whether the locale's alphabetic index could be made (letter sections need it).
  static bool HasAlphabeticIndex();

  bool groupPreSort = false;
  bool sectioning = false;
  SortOrder order = ByName;
  Vec2Ci reference{0, 0};
  std::string unitKey;
  std::vector<const result_t*> results;
  std::vector<size_t> indexMap;
  std::vector<size_t> sectionStarts;
  std::vector<std::string> sectionTitles;
  std::vector<std::string> indexTitles;
  // What the manager's payloads index, as it stood when the set was filtered, for
  // sources whose payloads point into stores that the next collection replaces.
  std::shared_ptr<const void> payloadStores;

 private:
  void ClearSections();
  // Sorts the leading groups to the front; returns how many lead.
  size_t PreSortGroups();
  void SortTail(size_t from, SortOrder order, Vec2Ci reference);
  bool BuildLetterSections(size_t groups, SortOrder order, const std::atomic<int32_t>* stop);
  void BuildDistanceSections(size_t groups);
  void BuildDateSections(size_t groups, bool groupsSection);
};
