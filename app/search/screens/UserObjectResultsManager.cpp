#include "app/search/screens/UserObjectResultsManager.h"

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
  return true;
}

void UserObjectResultsManager::ReleaseObjects() {
  for (result_t& result : _allResults) {
    if (result.payload.object) result.payload.object->Release();
    result.payload.object = nullptr;
  }
}

void UserObjectResultsManager::clearResults() {
  ReleaseObjects();
  ResultsManager::clearResults();
}

void UserObjectResultsManager::filterResults(std::unique_ptr<ResultsSet> set) {
  if (preparedSearchString().empty()) {
    ResultsManager::filterResults(std::move(set));
    return;
  }
  filterResultsStartingIndex(std::shared_ptr<ResultsSet>(std::move(set)), 0);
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
      auto whole = std::make_unique<ResultsSet>(std::move(*set));
      self->filterResultsFinished(std::move(whole));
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

void FavoritesResultsManager::collectResults() {
  if (UserGroup* group = currentGroup()) addItemsToResults(group);
}

void FavoritesResultsManager::addItemsToResults(UserGroup* group) {
  if (!group) return;
  UserGroup* favorites = UDBHelper::isSharedHelperLoaded() ? UDBHelper::sharedHelper().favorites() : nullptr;
  // A copy, so that the walk survives the results filter touching the group.
  std::vector<RefPtr<UserObject>> children = group->children();
  for (const RefPtr<UserObject>& child : children) {
    bool take;
    if (child->kind == filterObjType_) {
      take = true;
    } else if (filterObjType_ == -1) {
      take = child->kind != UK_GROUP || allowGroups_;
    } else if (filterObjType_ == UK_GROUP) {
      take = group != favorites;
    } else {
      take = false;
    }
    if (take) collectResultObject(child.get());
  }
}

GroupsResultsManager::GroupsResultsManager() : UserObjectResultsManager("GroupsResultsManager") {
  setDoSectioning(false);
}

void GroupsResultsManager::collectResults() {
  if (!UDBHelper::isSharedHelperLoaded()) return;
  UserGroup* favorites = UDBHelper::sharedHelper().favorites();
  if (!favorites) return;
  std::vector<RefPtr<UserObject>> children = favorites->children();
  for (const RefPtr<UserObject>& child : children) {
    if (child->kind == UK_GROUP) collectResultObject(child.get());
  }
}

void RecentsResultsManager::collectResults() {
  if (!UDBHelper::isSharedHelperLoaded()) return;
  UserGroup* recents = UDBHelper::sharedHelper().recents();
  if (!recents) return;
  std::vector<RefPtr<UserObject>> children = recents->children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) collectResultObject(it->get());
}
