#include "app/search/screens/UserObjectResultsManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPin.h"
#include "app/base/NameTransliteration.h"
#include "app/objects/UserObjectDescription.h"
#include "app/search/PDBHelper.h"
#include "app/search/PDBPlace.h"
#include "app/search/SearchWordList.h"
#include "app/settings/AppServices.h"
#include "base/UTFConversion.h"
#include "platform/dispatch/Queue.h"

namespace {

bool MatchesText(SearchWordList& words, const std::u16string& text) {
  return words.MatchesAll(text.c_str(), text.size());
}

// The user's transliteration applies to the object's own texts before matching.
bool MatchesTransliterated(SearchWordList& words, std::string_view text) {
  return MatchesText(words, base::Utf8ToUtf16(TransliterateName(text)));
}

// The group's groups in child order, the candidates of a list that admits nothing else.
std::vector<RefPtr<UserObject>> GroupsAmong(const UserGroup& group) {
  std::vector<RefPtr<UserObject>> groups;
  for (UserGroup* child : group.childGroups()) groups.emplace_back(child);
  return groups;
}

}  // namespace

UserObjectResultsManager::~UserObjectResultsManager() { ReleaseObjects(); }

bool UserObjectResultsManager::collectResultObject(UserObject* object) {
  if (!object) return false;
  TextBuffer name;
  DescribeUserObject(object, &name, nullptr, kDescribeNameFromContent);
  std::u16string unicode = base::Utf8ToUtf16(View(name));
  Vec2Ci at = object->Location();
  result_t result;
  result.x = at.x;
  result.y = at.y;
  result.name = allocateName(unicode.c_str(), unicode.size());
  result.payload.object = object;
  if (!collectResult(&result)) return false;
  object->AddRef();
  texts_->add(object);
  return true;
}

void UserObjectResultsManager::MatchTexts::add(const UserObject* object) {
  auto push = [this](std::string_view text) {
    if (text.empty()) return;
    std::string transliterated = TransliterateName(text);
    if (transliterated.empty()) return;
    bytes.append(transliterated);
    bytes.push_back('\0');
  };
  // The texts ObjectMatchesWords tries, in its order.
  push(object->name);
  push(object->notes);
  if (object->kind == UK_LISTING || object->name.empty()) {
    TextBuffer name, info;
    DescribeUserObject(object, &name, nullptr, 0);
    push(View(name));
    if (object->kind == UK_LISTING) {
      DescribeUserObject(object, nullptr, &info, 0);
      push(View(info));
      push(static_cast<const UserListing*>(object)->address);
    }
  }
  if (object->kind == UK_PIN) push(static_cast<const UserPin*>(object)->address);
  ends.push_back(bytes.size());
  PDBPlaceRef place = PDBHelper::sharedHelper()->pdbAssociatedWithObjectCache(object);
  places.push_back(place.ref);
  if (place.ref && place.world && std::find(worlds.begin(), worlds.end(), place.world) == worlds.end()) {
    worlds.push_back(place.world);
  }
}

bool UserObjectResultsManager::MatchTexts::matches(size_t index, SearchWordList& words) const {
  size_t at = index == 0 ? 0 : ends[index - 1];
  while (at < ends[index]) {
    const std::string_view text(bytes.data() + at);
    if (MatchesText(words, base::Utf8ToUtf16(text))) return true;
    at += text.size() + 1;
  }
  return MatchPlaceNames(words, places[index], false);
}

void UserObjectResultsManager::ReleaseObjects() {
  for (result_t& result : _allResults) {
    if (result.payload.object) result.payload.object->Release();
    result.payload.object = nullptr;
  }
}

void UserObjectResultsManager::clearResults() {
  // Work on the queue may still read the texts it was given; a new collection copies anew.
  texts_ = std::make_shared<MatchTexts>();
  if (queueSorts_ > 0) {
    // The queue still sorts pointers into these results: they go when it is done.
    retired_.push_back(std::make_shared<CollectedStore>(takeCollectedStore()));
    return;
  }
  ReleaseObjects();
  ResultsManager::clearResults();
}

void UserObjectResultsManager::collectResults() {
  std::vector<RefPtr<UserObject>> candidates = collectionCandidates();
  for (const RefPtr<UserObject>& candidate : candidates) {
    if (takesCandidate(candidate.get())) collectResultObject(candidate.get());
  }
}

void UserObjectResultsManager::reloadData() {
  // The shown list empties with the results it points at, in this turn.
  if (hasDisplayResults()) changeDisplayResults(nullptr);
  incrementActive();
  auto self = std::static_pointer_cast<UserObjectResultsManager>(shared_from_this());
  cancelCollectionWithCompletion([self] {
    self->discardResults();
    // A copy, so that the walk survives the group changing between slices.
    auto candidates = std::make_shared<std::vector<RefPtr<UserObject>>>(self->collectionCandidates());
    // Never more results than candidates: the list is not moved while it fills, so a set
    // made meanwhile keeps pointing at its results.
    self->_allResults.reserve(candidates->size());
    self->collecting_ = true;
    self->incrementActive();
    self->collectSlice(std::move(candidates), 0, ++self->collection_);
    self->decrementActive();
  });
}

void UserObjectResultsManager::collectSlice(std::shared_ptr<std::vector<RefPtr<UserObject>>> candidates, size_t index,
                                            uint64_t collection) {
  // A newer collection or clearing queued behind this slice replaces what it made. One that
  // began already has results of its own, reserved for its candidates, not these.
  if (collection != collection_) {
    decrementActive();
    return;
  }
  if (_collectionCanceling.load() != 0) {
    collecting_ = false;
    decrementActive();
    return;
  }
  const size_t end = std::min(candidates->size(), index + kCollectSliceSize);
  for (size_t i = index; i < end; ++i) {
    UserObject* candidate = (*candidates)[i].get();
    if (takesCandidate(candidate)) collectResultObject(candidate);
  }
  // A long list shows what its first slice found while the rest is gathered.
  if (index == 0 && end < candidates->size()) showFirstSlice();
  if (end < candidates->size()) {
    auto self = std::static_pointer_cast<UserObjectResultsManager>(shared_from_this());
    dispatch::async(dispatch::mainQueue(), [self, candidates = std::move(candidates), end, collection]() mutable {
      self->collectSlice(std::move(candidates), end, collection);
    });
    return;
  }
  candidates.reset();
  collecting_ = false;
  auto set = std::make_unique<ResultsSet>();
  configureResultsSet(*set);
  filterResults(std::move(set));
  decrementActive();
}

void UserObjectResultsManager::showFirstSlice() {
  // Typed words are matched on the queue once everything is gathered: rows they may not
  // match are not shown meanwhile.
  if (_searchCanceling.load() != 0 || !preparedSearchString().empty() || _allResults.empty()) return;
  DistanceFilter drop = distanceFilterBlock();
  auto set = std::make_unique<ResultsSet>();
  configureResultsSet(*set);
  // The collected list is reserved for every candidate: these pointers stay valid while
  // the rest is gathered behind them.
  for (const result_t& result : _allResults) {
    if (!drop(result.x, result.y)) set->results.push_back(&result);
  }
  if (set->results.empty()) return;
  set->SortAndSection(nullptr);
  changeDisplayResults(std::move(set));
}

void UserObjectResultsManager::filterResults(std::unique_ptr<ResultsSet> set) {
  // A search asked for while the list fills waits for it: the collection filters by the
  // words standing when it is done.
  if (collecting_) return;
  if (!preparedSearchString().empty()) {
    matchOnQueue(std::move(set));
    return;
  }
  DistanceFilter drop = distanceFilterBlock();
  set->results.reserve(_allResults.size());
  for (const result_t& result : _allResults) {
    if (!drop(result.x, result.y)) set->results.push_back(&result);
  }
  finishSet(std::move(set));
}

void UserObjectResultsManager::finishSet(std::unique_ptr<ResultsSet> set) {
  if (_searchCanceling.load() != 0) return;
  // The order chosen while the set was being made counts.
  configureResultsSet(*set);
  if (set->results.size() < kQueueSortMinimum) {
    filterResultsFinished(std::move(set));
    return;
  }
  sortOnQueue(std::move(set));
}

void UserObjectResultsManager::sortOnQueue(std::unique_ptr<ResultsSet> set) {
  std::shared_ptr<std::atomic<int32_t>> stop = supersededFlag();
  std::shared_ptr<ResultsSet> shared(std::move(set));
  auto self = std::static_pointer_cast<UserObjectResultsManager>(shared_from_this());
  ++queueSorts_;
  incrementActive();
  dispatch::async(searchQueue(), [self, shared, stop]() mutable {
    if (stop->load() == 0) shared->SortAndSection(stop.get());
    // The manager's last reference must not be let go here, off the main thread.
    dispatch::async(dispatch::mainQueue(), [self = std::move(self), shared = std::move(shared), stop] {
      if (stop->load() == 0) self->changeDisplayResults(std::make_unique<ResultsSet>(std::move(*shared)));
      self->queueSortDone();
    });
  });
}

void UserObjectResultsManager::queueSortDone() {
  if (--queueSorts_ == 0) {
    for (const std::shared_ptr<CollectedStore>& store : retired_) {
      for (result_t& result : store->results) {
        if (result.payload.object) result.payload.object->Release();
        result.payload.object = nullptr;
      }
    }
    retired_.clear();
    if (resortWanted_) {
      resortWanted_ = false;
      refreshDisplayResults();
    }
  }
  decrementActive();
}

void UserObjectResultsManager::refreshDisplayResults() {
  if (queueSorts_ > 0) {
    // The set the queue sorts is shown in the order it was asked for, then sorted again.
    resortWanted_ = true;
    return;
  }
  if (getDisplayResultsCount() < kQueueSortMinimum) {
    ResultsManager::refreshDisplayResults();
    return;
  }
  // The rows stay as they are until the new order is there.
  cancelSearchWithCompletion(nullptr);
  auto set = std::make_unique<ResultsSet>();
  set->results = getDisplayResults();
  configureResultsSet(*set);
  sortOnQueue(std::move(set));
}

void UserObjectResultsManager::matchOnQueue(std::unique_ptr<ResultsSet> set) {
  if (texts_->ends.size() != _allResults.size()) {
    // Results collected without their texts are matched against the objects themselves.
    filterResultsStartingIndex(std::shared_ptr<ResultsSet>(std::move(set)), 0);
    return;
  }
  if (_searchCanceling.load() != 0) return;
  configureResultsSet(*set);
  std::shared_ptr<std::atomic<int32_t>> stop = supersededFlag();
  std::shared_ptr<ResultsSet> shared(std::move(set));
  auto self = std::static_pointer_cast<UserObjectResultsManager>(shared_from_this());
  std::shared_ptr<const MatchTexts> texts = texts_;
  const result_t* results = _allResults.data();
  const size_t count = _allResults.size();
  ++queueSorts_;
  incrementActive();
  dispatch::async(searchQueue(), [self, shared, stop, texts, results, count, words = preparedSearchString(),
                                  drop = distanceFilterBlock()]() mutable {
    SearchWordList list(words.c_str());
    // Typing again raises the flag: the walk stops at its next result.
    for (size_t i = 0; i < count && stop->load() == 0; ++i) {
      if (drop(results[i].x, results[i].y)) continue;
      if (texts->matches(i, list)) shared->results.push_back(&results[i]);
    }
    if (stop->load() == 0) shared->SortAndSection(stop.get());
    // What the main thread owns is let go there, with the manager.
    dispatch::async(dispatch::mainQueue(),
                    [self = std::move(self), shared = std::move(shared), stop, texts = std::move(texts)] {
                      if (stop->load() == 0) self->changeDisplayResults(std::make_unique<ResultsSet>(std::move(*shared)));
                      self->queueSortDone();
                    });
  });
}

void UserObjectResultsManager::filterResultsStartingIndex(std::shared_ptr<ResultsSet> set, size_t index) {
  auto self = std::static_pointer_cast<UserObjectResultsManager>(shared_from_this());
  dispatch::async(dispatch::mainQueue(), [self, set = std::move(set), index]() mutable {
    SearchWordList words(self->preparedSearchString().c_str());
    DistanceFilter drop = self->distanceFilterBlock();
    size_t count = self->_allResults.size();
    size_t end = std::min(count, index + kFilterSliceSize);
    // A cancelled search stops before touching results a newer collection may have
    // replaced.
    for (size_t i = index; i < end && self->_searchCanceling.load() == 0; ++i) {
      const result_t& result = self->_allResults[i];
      if (drop(result.x, result.y)) continue;
      if (ObjectMatchesWords(result.payload.object, words)) set->results.push_back(&result);
    }
    if (end >= count || self->_searchCanceling.load() != 0) {
      self->finishSet(std::make_unique<ResultsSet>(std::move(*set)));
    } else {
      self->filterResultsStartingIndex(std::move(set), end);
    }
  });
}

bool UserObjectResultsManager::MatchPlaceNames(SearchWordList& words, const PDBPlace* place, bool namesOnly) {
  if (!place) return false;
  auto matches = [&](const PDBPlace* p) { return p && p->name && MatchesText(words, base::Utf8ToUtf16(p->name)); };
  if (matches(place)) return true;
  if (namesOnly) return false;
  const PDBPlace* parent = place->parent;
  if (matches(parent)) return true;
  return parent && matches(parent->parent);
}

bool UserObjectResultsManager::ObjectMatchesWords(const UserObject* object, SearchWordList& words) {
  if (!object) return false;
  if (MatchesTransliterated(words, object->name)) return true;
  if (MatchesTransliterated(words, object->notes)) return true;
  if (object->kind == UK_LISTING || object->name.empty()) {
    TextBuffer name, info;
    DescribeUserObject(object, &name, nullptr, 0);
    if (MatchesTransliterated(words, View(name))) return true;
    if (object->kind == UK_LISTING) {
      DescribeUserObject(object, nullptr, &info, 0);
      if (MatchesTransliterated(words, View(info))) return true;
      const auto* listing = static_cast<const UserListing*>(object);
      if (!listing->address.empty() && MatchesTransliterated(words, listing->address)) return true;
    }
  }
  if (object->kind == UK_PIN) {
    const auto* pin = static_cast<const UserPin*>(object);
    if (!pin->address.empty() && MatchesTransliterated(words, pin->address)) return true;
  }
  PDBPlaceRef place = PDBHelper::sharedHelper()->pdbAssociatedWithObjectCache(object);
  return MatchPlaceNames(words, place.ref, false);
}

std::optional<std::string> UserObjectResultsManager::locationStringForResult(const result_t* result) const {
  if (!result || !result->payload.object) return std::nullopt;
  PDBPlaceRef place = PDBHelper::sharedHelper()->pdbAssociatedWithObjectCache(result->payload.object);
  if (!place.ref || !place.ref->name) return std::nullopt;
  return std::string(place.ref->name);
}

std::optional<std::string> UserObjectResultsManager::descriptionForResult(const result_t* result) const {
  if (!result || !result->payload.object) return std::nullopt;
  TextBuffer info;
  DescribeUserObject(result->payload.object, nullptr, &info, kDescribeNameFromContent);
  if (info.empty()) return std::nullopt;
  return std::string(View(info));
}

double UserObjectResultsManager::distanceForResult(const result_t* result) const {
  if (!result || !result->payload.object) return std::numeric_limits<double>::quiet_NaN();
  Vec2Ci center{uint32_t(mapCenter().x), uint32_t(mapCenter().y)};
  return result->payload.object->DistanceTo(center) * _mpc;
}

std::shared_ptr<ui::Image> UserObjectResultsManager::imageForResult(const result_t* result) const {
  if (!result) return nullptr;
  return sharedAppDelegate().imageForObject(result->payload.object);
}

RefPtr<UserObject> UserObjectResultsManager::userObjectForResult(const result_t* result) const {
  if (!result) return {};
  return RefPtr<UserObject>(result->payload.object);
}

std::vector<SortOrder> FavoritesResultsManager::sortOptions() const {
  if (filterObjType_ == UK_ROUTE || filterObjType_ == UK_TRACK) return {ByName, ByDate, NoSort};
  return {ByName, ByDistance, ByDate, NoSort};
}

void FavoritesResultsManager::configureResultsSet(ResultsSet& set) {
  UserObjectResultsManager::configureResultsSet(set);
  set.groupPreSort = doGroupPresort_;
}

std::vector<RefPtr<UserObject>> FavoritesResultsManager::collectionCandidates() const {
  UserGroup* group = currentGroup();
  if (!group) return {};
  // The favourites admit only their groups to a chooser of groups (admits), and only they
  // are gathered: the members beside them may be a million.
  if (filterObjType_ == UK_GROUP && UDBHelper::isSharedHelperLoaded() && group == UDBHelper::sharedHelper().favorites())
    return GroupsAmong(*group);
  return group->children();
}

bool FavoritesResultsManager::takesCandidate(const UserObject* object) const { return admits(currentGroup(), object); }

bool FavoritesResultsManager::admits(const UserGroup* group, const UserObject* child) const {
  if (!group || !child) return false;
  if (child->kind == filterObjType_) return true;
  if (filterObjType_ == -1) return child->kind != UK_GROUP || allowGroups_;
  if (filterObjType_ == UK_GROUP) {
    const UserGroup* favorites = UDBHelper::isSharedHelperLoaded() ? UDBHelper::sharedHelper().favorites() : nullptr;
    return group != favorites;
  }
  return false;
}

void FavoritesResultsManager::addItemsToResults(UserGroup* group) {
  if (!group) return;
  // A copy, so that the walk survives the results filter touching the group.
  std::vector<RefPtr<UserObject>> children = group->children();
  for (const RefPtr<UserObject>& child : children) {
    if (admits(group, child.get())) collectResultObject(child.get());
  }
}

GroupsResultsManager::GroupsResultsManager() : UserObjectResultsManager("GroupsResultsManager") {
  setDoSectioning(false);
}

std::vector<RefPtr<UserObject>> GroupsResultsManager::collectionCandidates() const {
  if (!UDBHelper::isSharedHelperLoaded()) return {};
  UserGroup* favorites = UDBHelper::sharedHelper().favorites();
  return favorites ? GroupsAmong(*favorites) : std::vector<RefPtr<UserObject>>{};
}

bool GroupsResultsManager::takesCandidate(const UserObject* object) const { return object && object->kind == UK_GROUP; }

std::vector<RefPtr<UserObject>> RecentsResultsManager::collectionCandidates() const {
  if (!UDBHelper::isSharedHelperLoaded()) return {};
  UserGroup* recents = UDBHelper::sharedHelper().recents();
  if (!recents) return {};
  const std::vector<RefPtr<UserObject>>& children = recents->children();
  return std::vector<RefPtr<UserObject>>(children.rbegin(), children.rend());
}
