/*
 * Turns a source's raw results into the list a table shows, and answers the table's questions
 * about it. A reload empties the store, collects, filters and sorts; a new search text only
 * filters and sorts what is already collected. Both run as one block on the work queue and hop to
 * the main thread to read settings or install the finished set. The set holds pointers into the
 * collected vector, whose names point into the arena, so the set is replaced first whenever the
 * store goes. Counters raised on the main thread tell running blocks that newer work waits behind
 * them.
 */
#include "app/search/ResultsManager.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "app/UDB/UserObject.h"
#include "app/base/DAVived.h"
#include "app/base/Localization.h"
#include "app/base/String+ICU.h"
#include "app/base/String+NSStringExtras.h"
#include "app/search/SearchWordList.h"
#include "base/Logging.h"
#include "base/WorldCoordinates.h"
#include "platform/dispatch/Queue.h"
#include "platform/ui/TableView.h"

// The table draws this title as its index's magnifying glass.
static_assert(std::string_view(kTableViewIndexSearch) == ui::TableViewIndexSearch);

// Hands out the next free units of the last slab, or starts a new slab when count does not fit,
// leaving the old tail unused: with 32760 of 32768 units used, a request for 10 opens a slab.
// Names handed out earlier stay put when slabs_ grows, because each slab owns its units through a
// pointer.
char16_t* NameArena::Allocate(size_t count) {
  if (slabs_.empty() || used_ + count > slabs_.back().size) {
    // A name larger than a slab gets a slab of its own size.
    size_t size = std::max(kSlabBytes / sizeof(char16_t), count);
    slabs_.push_back({std::make_unique<char16_t[]>(size), size});
    used_ = 0;
  }
  char16_t* at = slabs_.back().units.get() + used_;
  used_ += count;
  return at;
}

// Keeps at most one slab of the standard size for the next collection. If the first slab was made
// for an oversized name, all are freed, so one long name does not hold its memory on.
void NameArena::Reset() {
  if (!slabs_.empty() && slabs_.front().size != kSlabBytes / sizeof(char16_t)) slabs_.clear();
  if (slabs_.size() > 1) slabs_.resize(1);
  used_ = 0;
}

ResultsManager::ResultsManager(const std::string& className)
    : displaySet_(std::make_unique<ResultsSet>()),
      searchQueue_(dispatch::createSerialQueue("com.quenvale.search." + className)) {}

// In a destructor the call reaches this class's own clearResults, even when a subclass overrides
// it; a subclass with more to release does so in its own destructor.
ResultsManager::~ResultsManager() { clearResults(); }

SortOrder ResultsManager::sortOrder() const {
  if (sortOrderSet_) return sortOrder_;
  std::vector<SortOrder> options = sortOptions();
  return options.empty() ? ByName : options.front();
}

// An order the source does not offer is ignored and the earlier choice stays.
void ResultsManager::setSortOrder(SortOrder order) {
  std::vector<SortOrder> options = sortOptions();
  if (std::find(options.begin(), options.end(), order) == options.end()) return;
  sortOrder_ = order;
  sortOrderSet_ = true;
}

// Also derives _mpc, the metres on the ground per grid cell at the centre's latitude. Mercator
// stretches lengths away from the equator, hence the cosine: at 60 degrees a cell covers half of
// what it does at the equator. Until this is called _mpc is 0, and so is the distance of every
// result.
void ResultsManager::setMapCenter(Vec2Cd center) {
  mapCenter_ = center;
  double x = double(uint32_t(center.x)) * kMetersPerWorldUnit - kMercatorHalfWorld;
  double y = double(uint32_t(center.y)) * kMetersPerWorldUnit - kMercatorHalfWorld;
  _mpc = MercatorMetersCosLatitude(x, y) * kMercatorWorldWidth / kWorldSize;
}

void ResultsManager::setSearchText(const std::optional<std::string>& text) {
  searchText_ = text;
  preparedSearchString_ = prepareSearchText(text);
}

Bounds2Cd ResultsManager::currentSearchBounds() const {
  // Read once, since the radius is atomic and could change between two reads; 0 means no radius is
  // set.
  double r = searchRadius_;
  if (r == 0) return searchBounds_;
  return {{{mapCenter_.x - r, mapCenter_.y - r}, {mapCenter_.x + r, mapCenter_.y + r}}};
}

// Trims, lower-cases, strips accents, then cuts the text at word boundaries. "São B" gives "sao"
// alone, closed by two NULs, because a longer word pushes the single letter out; "B" by itself
// gives "b". No words gives an empty string, which filterResults takes as no word limit.
std::string ResultsManager::prepareSearchText(const std::optional<std::string>& text) {
  if (!text || text->empty()) return {};
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(*text);
  int32_t start = 0, end = unicode.length();
  while (start < end && u_isUWhiteSpace(unicode.char32At(start))) start = unicode.moveIndex32(start, 1);
  while (end > start && u_isUWhiteSpace(unicode.char32At(unicode.moveIndex32(end, -1)))) {
    end = unicode.moveIndex32(end, -1);
  }
  unicode = icu::UnicodeString(unicode, start, end - start);
  unicode.toLower();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  // Decomposing splits an accented letter into its base and a combining mark, which the loop below
  // can then leave out. Without the normalizer, precomposed letters keep their accents.
  if (U_SUCCESS(status)) unicode = nfkd->normalize(unicode, status);
  icu::UnicodeString plain;
  for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
    UChar32 c = unicode.char32At(i);
    int8_t type = u_charType(c);
    if (type != U_NON_SPACING_MARK && type != U_ENCLOSING_MARK) plain.append(c);
  }

  // Marks count as letters because the spacing ones, such as many Indic vowel signs, survive the
  // stripping above and belong to their word.
  auto isLetter = [](UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0; };
  std::string words, shortWords;
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaker(
      icu::BreakIterator::createWordInstance(icu::Locale::getDefault(), status));
  if (U_FAILURE(status) || !breaker) return {};
  breaker->setText(plain);
  for (int32_t from = breaker->first(), to = breaker->next(); to != icu::BreakIterator::DONE;
       from = to, to = breaker->next()) {
    // Segments with this status are the spaces and punctuation between words.
    if (breaker->getRuleStatus() == UBRK_WORD_NONE) continue;
    icu::UnicodeString word(plain, from, to - from);
    int32_t a = 0, b = word.length();
    while (a < b && !isLetter(word.char32At(a))) a = word.moveIndex32(a, 1);
    while (b > a && !isLetter(word.char32At(word.moveIndex32(b, -1)))) b = word.moveIndex32(b, -1);
    std::string utf8 = stringWithUnicodeString(word);
    // The length is in UTF-16 units after non-letters are cut from both ends: "3rd" becomes "rd",
    // 2 units, and counts as a longer word.
    std::string& list = b - a > 1 ? words : shortWords;
    list.append(utf8);
    list.push_back('\0');
  }
  if (words.empty()) words = std::move(shortWords);
  if (!words.empty()) words.push_back('\0');
  return words;
}

std::shared_ptr<dispatch::Queue> ResultsManager::workQueue() const {
  return backgroundAllowed() ? searchQueue_ : dispatch::mainQueue();
}

// The thread test comes first because a synchronous hop to the main queue from the main thread
// would deadlock. The block has finished on return, so callers may capture locals by reference.
void ResultsManager::RunOnMain(const std::function<void()>& block) {
  if (dispatch::isMainThread()) {
    block();
  } else {
    dispatch::sync(dispatch::mainQueue(), block);
  }
}

// Activity nests, and the delegate hears only of the steps from 0 to 1 and back to 0. A reload
// counts 1, its collectData 2, then 1 and 0: two calls to the delegate, not four.
void ResultsManager::incrementActive() {
  RunOnMain([this] {
    if (isActive_.fetch_add(1) + 1 != 1) return;
    if (auto d = delegate()) d->activeStateChanged(this);
  });
}

void ResultsManager::decrementActive() {
  RunOnMain([this] {
    if (isActive_.fetch_sub(1) - 1 != 0) return;
    if (auto d = delegate()) d->activeStateChanged(this);
  });
}

// The manager must be owned by a shared_ptr; the queued block keeps it alive. Two quick searches
// raise the counter to 2: the first block lowers it to 1, so its filtering is discarded, and the
// second lowers it to 0 and may finish.
void ResultsManager::cancelSearchWithCompletion(Completion completion) {
  _searchCanceling.fetch_add(1);
  superseded_->store(1);
  // A fresh flag for the new work; whoever holds the old one sees it raised for good.
  superseded_ = std::make_shared<std::atomic<int32_t>>(0);
  auto self = shared_from_this();
  dispatch::async(workQueue(), [self, completion = std::move(completion)] {
    self->_searchCanceling.fetch_sub(1);
    if (completion) completion();
  });
}

// Raises the collection counter besides the search counter, but only for a source that works in
// the background. Both are lowered before the completion runs, so what the completion collects is
// stopped only by a still newer request.
void ResultsManager::cancelCollectionWithCompletion(Completion completion) {
  if (!backgroundAllowed()) {
    cancelSearchWithCompletion(std::move(completion));
    return;
  }
  _collectionCanceling.fetch_add(1);
  auto self = shared_from_this();
  cancelSearchWithCompletion([self, completion = std::move(completion)] {
    self->_collectionCanceling.fetch_sub(1);
    if (completion) completion();
  });
}

void ResultsManager::collectData() {
  incrementActive();
  collectResults();
  decrementActive();
}

void ResultsManager::reloadData() {
  // The shown list empties with the results it points at, in this turn.
  if (hasDisplayResults()) changeDisplayResults(nullptr);
  // Raised before the block is queued, so the manager counts as active while waiting too. The
  // block lowers it at its end even when cancelled, since filterResults then just returns early.
  incrementActive();
  auto self = shared_from_this();
  cancelCollectionWithCompletion([self] {
    RunOnMain([&] { self->discardResults(); });
    self->collectData();
    auto set = std::make_unique<ResultsSet>();
    RunOnMain([&] { self->configureResultsSet(*set); });
    self->filterResults(std::move(set));
    self->decrementActive();
  });
}

void ResultsManager::performSearch(const std::optional<std::string>& text) {
  incrementActive();
  // Rows shown under other words would answer a tap with something the new words may not
  // match, so the list shows none (it is searching) until the new set is there. Without
  // words the list only widens: what it shows meanwhile still belongs in it.
  const std::string words = prepareSearchText(text);
  // Prepared words are compared, not raw text: typing a space after "Rome" gives the same words
  // and leaves the rows in place.
  if (!words.empty() && words != preparedSearchString_ && hasDisplayResults()) changeDisplayResults(nullptr);
  auto self = shared_from_this();
  cancelSearchWithCompletion([self, text] {
    auto set = std::make_unique<ResultsSet>();
    RunOnMain([&] {
      // Set here rather than at the call, because an earlier block may still be filtering with the
      // old words; during this hop the work queue stands still.
      self->setSearchText(text);
      self->configureResultsSet(*set);
    });
    self->filterResults(std::move(set));
    self->decrementActive();
  });
}

// The completion runs on the main thread, after the text is gone. The shown set is left as it is.
void ResultsManager::endSearchWithCompletion(Completion completion) {
  auto self = shared_from_this();
  cancelCollectionWithCompletion([self, completion = std::move(completion)] {
    RunOnMain([&] {
      self->setSearchText(std::nullopt);
      if (completion) completion();
    });
  });
}

// The collected results stay, so a later performSearch can filter them without collecting again.
// The delegate is told even if nothing was shown.
void ResultsManager::clearDisplayResults() {
  auto self = shared_from_this();
  cancelSearchWithCompletion([self] {
    RunOnMain([&] {
      self->setSearchText(std::nullopt);
      self->changeDisplayResults(std::make_unique<ResultsSet>());
    });
  });
}

// Works at once on the caller's thread, without filtering again, so the same results are
// reordered. displaySet_ is null while the set passes through changeDisplayResults, which puts it
// back before telling the delegate.
void ResultsManager::refreshDisplayResults() {
  configureResultsSet(*displaySet_);
  displaySet_->SortAndSection(nullptr);
  changeDisplayResults(std::move(displaySet_));
}

void ResultsManager::clearData() {
  auto self = shared_from_this();
  cancelCollectionWithCompletion([self] { RunOnMain([&] { self->discardResults(); }); });
}

void ResultsManager::discardResults() {
  // A set installed since (a search's, finished just before it was cancelled) goes too,
  // and the list is told in the same turn: until it reloads it would count the rows of
  // the set just dropped and ask for results that no longer exist.
  const bool shown = hasDisplayResults();
  clearResults();
  if (shown) changeDisplayResults(nullptr);
}

// Moving the vector and the slabs leaves their contents at the same addresses, so the name
// pointers inside the results stay valid in the returned store. The delegate is not told that the
// display set is now empty; that is left to the caller.
ResultsManager::CollectedStore ResultsManager::takeCollectedStore() {
  displaySet_ = std::make_unique<ResultsSet>();
  CollectedStore store{std::move(_allResults), std::move(resultsHunk_)};
  _allResults = {};
  resultsHunk_ = NameArena();
  return store;
}

// The display set goes first, as it points into the two stores emptied after it. The delegate is
// not told here; discardResults does that.
void ResultsManager::clearResults() {
  displaySet_ = std::make_unique<ResultsSet>();
  _allResults.clear();
  resultsHunk_.Reset();
}

void ResultsManager::configureResultsSet(ResultsSet& set) {
  set.sectioning = doSectioning_;
  set.order = sortOrder();
  set.unitKey = uomSortKey_.value_or("");
  set.reference = {uint32_t(mapCenter_.x), uint32_t(mapCenter_.y)};
}

// False means the filter dropped the result. Only the name's pointer is copied, so the text must
// live as long as the collected list, as names from allocateName do. Adding may move earlier
// results in memory, which is why filterResults takes their addresses only after collecting.
bool ResultsManager::collectResult(const result_t* result) {
  if (resultsFilter_ && resultsFilter_(*result)) return false;
  _allResults.push_back(*result);
  return true;
}

const char16_t* ResultsManager::allocateName(const char16_t* text, size_t length) {
  if (!text) return nullptr;
  char16_t* name = resultsHunk_.Allocate(length + 1);
  std::memcpy(name, text, length * sizeof(char16_t));
  name[length] = 0;
  return name;
}

// The converted text is temporary, so its units are copied into the arena before it goes.
const char16_t* ResultsManager::allocateNameUTF8(const char* text) {
  if (!text) return nullptr;
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  return allocateName(unicode.getBuffer(), size_t(unicode.length()));
}

// The filter holds copies of the values, so later changes of centre or bounds do not reach a pass
// under way. With centre (1000, 1000) and radius 50, cell (1030, 1040) has the squared distance
// 900 + 1600 = 2500 and is kept; (1031, 1040) has 2561 and is dropped.
ResultsManager::DistanceFilter ResultsManager::distanceFilterBlock() const {
  double r = searchRadius_;
  if (r != 0) {
    double cx = double(uint32_t(mapCenter_.x)), cy = double(uint32_t(mapCenter_.y));
    return [cx, cy, r](uint32_t x, uint32_t y) {
      double dx = double(x) - cx, dy = double(y) - cy;
      return dx * dx + dy * dy > r * r;
    };
  }
  Bounds2Ci cells = GridCellsInside(searchBounds_);
  // The empty box, which is the initial searchBounds_, sets no limit: nothing is dropped.
  if (cells.b[1].x < cells.b[0].x) return [](uint32_t, uint32_t) { return false; };
  return [cells](uint32_t x, uint32_t y) { return !cells.Contains({x, y}); };
}

// A cell's centre lies at its number plus 0.5. Bounds of 10.2 and 13.4 give ceil(9.7) = 10 and
// floor(12.9) = 12, so cells 10 to 12. Clamping comes before the cast, as converting a double
// outside the range of uint32_t is undefined.
Bounds2Ci ResultsManager::GridCellsInside(const Bounds2Cd& box) {
  auto cell = [](double v) { return uint32_t(std::clamp(v, 0.0, 4294967295.0)); };
  return {{{cell(std::ceil(box.b[0].x - 0.5)), cell(std::ceil(box.b[0].y - 0.5))},
           {cell(std::floor(box.b[1].x - 0.5)), cell(std::floor(box.b[1].y - 0.5))}}};
}

void ResultsManager::filterResults(std::unique_ptr<ResultsSet> set) {
  DistanceFilter drop = distanceFilterBlock();
  if (preparedSearchString_.empty()) {
    for (const result_t& r : _allResults) {
      if (!drop(r.x, r.y)) set->results.push_back(&r);
    }
  } else {
    SearchWordList words(preparedSearchString_.c_str());
    for (const result_t& r : _allResults) {
      // Leaving early makes a partial set, but it is not shown: the counter is lowered by a block
      // queued behind this one, so filterResultsFinished still finds it raised.
      if (_searchCanceling.load() != 0) break;
      if (drop(r.x, r.y)) continue;
      const char16_t* name = r.name ? r.name : u"";
      if (words.MatchesAll(name, std::char_traits<char16_t>::length(name))) set->results.push_back(&r);
    }
  }
  filterResultsFinished(std::move(set));
}

void ResultsManager::filterResultsFinished(std::unique_ptr<ResultsSet> set) {
  if (_searchCanceling.load() != 0) return;
  set->SortAndSection(&_searchCanceling);
  // Tested again because the sort is given the counter too and may have been cut short.
  if (_searchCanceling.load() != 0) return;
  RunOnMain([&] { changeDisplayResults(std::move(set)); });
}

void ResultsManager::changeDisplayResults(std::unique_ptr<ResultsSet> set) {
  LOG(INFO) << "ResultsManager displayResultsChanged";
  // A null set becomes an empty one, since the accessors use displaySet_ without testing it.
  displaySet_ = set ? std::move(set) : std::make_unique<ResultsSet>();
  if (auto d = delegate()) d->displayResultsChanged(this);
}

size_t ResultsManager::numberOfSections() const {
  if (!displaySet_->sectionTitles.empty()) return displaySet_->sectionTitles.size();
  return displaySet_->results.empty() ? 0 : 1;
}

// The last start serves as the end of the last section: starts of 0, 3 and 5 mean sections of 3
// and 2 rows, and 0 for a section beyond. With fewer than two starts the whole list is one
// section.
size_t ResultsManager::numberOfResultsInSection(size_t section) const {
  const std::vector<size_t>& starts = displaySet_->sectionStarts;
  if (starts.size() < 2) return displaySet_->results.size();
  if (section + 1 >= starts.size()) return 0;
  return starts[section + 1] - starts[section];
}

// With starts of 0, 3 and 5, section 1 row 1 is index 4. The row is checked against the whole list
// only, so callers keep it below numberOfResultsInSection. Null when the position lies outside.
const result_t* ResultsManager::resultForIndexPath(size_t section, size_t row) const {
  const std::vector<size_t>& starts = displaySet_->sectionStarts;
  size_t index = row;
  if (!starts.empty()) {
    if (section >= starts.size()) return nullptr;
    index += starts[section];
  }
  return index < displaySet_->results.size() ? displaySet_->results[index] : nullptr;
}

std::optional<std::string> ResultsManager::titleForHeaderInSection(size_t section) const {
  if (section >= displaySet_->sectionTitles.size()) return std::nullopt;
  return displaySet_->sectionTitles[section];
}

std::optional<std::vector<std::string>> ResultsManager::sectionIndexTitles() const {
  if (displaySet_->indexTitles.size() < 2) return std::nullopt;
  std::vector<std::string> titles{kTableViewIndexSearch};
  titles.insert(titles.end(), displaySet_->indexTitles.begin(), displaySet_->indexTitles.end());
  return titles;
}

// Without a map, index and section numbers coincide; an index past the map's end goes to the last
// mapped section.
size_t ResultsManager::sectionOffsetForIndex(size_t index) const {
  const std::vector<size_t>& map = displaySet_->indexMap;
  if (map.empty()) return index;
  return index < map.size() ? map[index] : map.back();
}

std::optional<std::string> ResultsManager::titleForResult(const result_t* result) const {
  if (!result || !result->name) return std::nullopt;
  return stringWithUCharString(result->name);
}

std::optional<std::string> ResultsManager::locationStringForResult(const result_t*) const { return std::nullopt; }

std::optional<std::string> ResultsManager::descriptionForResult(const result_t*) const { return std::nullopt; }

RefPtr<UserObject> ResultsManager::userObjectForResult(const result_t*) const { return {}; }

std::shared_ptr<ui::Image> ResultsManager::imageForResult(const result_t*) const { return nullptr; }

// Measured from the centre of the result's cell, with the scale at the map centre: 3 cells across
// and 4 down make 5 times _mpc. The infinity for no result makes the text methods leave the
// distance out.
double ResultsManager::distanceForResult(const result_t* result) const {
  if (!result) return std::numeric_limits<double>::infinity();
  double dx = mapCenter_.x - (result->x + 0.5);
  double dy = mapCenter_.y - (result->y + 0.5);
  return _mpc * std::sqrt(dx * dx + dy * dy);
}

std::optional<std::string> ResultsManager::distanceStringForResult(const result_t* result) const {
  double distance = distanceForResult(result);
  if (!std::isfinite(distance)) return std::nullopt;
  return stringWithArgString(LocalizedString("Search.Local.DistanceAway"), "%@",
                             DAVived::stringForDistanceRoundInt(distance, true));
}

std::optional<std::string> ResultsManager::distanceAndLocationStringForResult(const result_t* result) const {
  std::optional<std::string> location = locationStringForResult(result);
  double distance = distanceForResult(result);
  std::optional<std::string> distancePart;
  // Beyond 1000 km the distance is left out and only the location, if there is one, remains.
  if (std::isfinite(distance) && distance <= 1000000) {
    distancePart = "↑\u2009" + DAVived::stringForDistanceRoundInt(distance, true);
  }
  if (location && distancePart) return *location + " (" + *distancePart + ")";
  return location ? location : distancePart;
}

// The base userObjectForResult gives nothing, so a source opens a screen only by overriding that
// method or this one.
std::optional<ResultInfoScreen> ResultsManager::infoViewControllerForResult(const result_t* result) const {
  RefPtr<UserObject> object = userObjectForResult(result);
  if (!object) return std::nullopt;
  return ResultInfoScreen{"", {}, {}, object, {}};
}
