/*
 * Puts filtered result pointers into display order and, with sectioning on, cuts them into titled
 * sections with short titles for an index bar. SortAndSection clears the old sections, then either
 * just sorts or goes through BuildSections, which moves groups to the front and passes the rest to
 * the letter, distance or date builder. The builders record section starts as positions in the
 * same results vector, so it must not be reordered afterwards. The collator and letter index are
 * shared by the whole process and made once; the contact key function is shared behind a mutex.
 */
#include "app/search/ResultsSet.h"

#include <unicode/alphaindex.h>
#include <unicode/calendar.h>
#include <unicode/coll.h>
#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "app/UDB/UserObject.h"
#include "app/base/Localization.h"
#include "app/base/String+ICU.h"
#include "app/search/PDBHelper.h"
#include "app/search/PDBPlace.h"
#include "app/settings/SettingsManager.h"
#include "base/DistanceBuckets.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Locale.h"

namespace {

// Creation dates count seconds from the start of 2001, while ICU counts from 1970. The gap is
// 11323 days (31 years with 8 leap days) of 86400 seconds.
constexpr double kSecondsFrom1970To2001 = 978307200;

// Both members are filled together or stay null together, so a non-null index implies a collator.
// Code that uses them tests for null and falls back.
struct SharedCollation {
  std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> index;
  std::unique_ptr<icu::Collator> collator;
};

std::once_flag gCollationOnce;
SharedCollation* gCollation = nullptr;

std::mutex gContactKeyMutex;
ResultsSet::ContactKeyFunction gContactKey;

icu::Locale InterfaceLocale() {
  std::vector<std::string> localizations = ns::Bundle::mainBundle()->preferredLocalizations();
  return icu::Locale(localizations.empty() ? "en" : localizations.front().c_str());
}

void MakeCollation() {
  // The holder is published before anything can fail, so a failure shows as null members.
  // HasAlphabeticIndex and BuildLetterSections rely on this and dereference gCollation without a
  // test.
  gCollation = new SharedCollation;
  icu::Locale locale = InterfaceLocale();
  UErrorCode status = U_ZERO_ERROR;
  icu::AlphabeticIndex index(locale, status);
  // Adds A to Z beside the locale's own letters, so Latin names also get sections under, say, a
  // Russian interface. ICU calls do nothing once status holds a failure, so one check covers both
  // steps.
  index.addLabels(icu::Locale::getEnglish(), status);
  if (U_FAILURE(status)) return;
  std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> immutable(index.buildImmutableIndex(status));
  if (U_FAILURE(status) || !immutable) return;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !collator) return;
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  gCollation->index = std::move(immutable);
  gCollation->collator = std::move(collator);
}

const char16_t* NameOf(const result_t* r) { return r->name ? r->name : u""; }

// Collator order when there is one; otherwise the plain order of the UTF-16 units, so a
// set without the locale's collation still comes out in a stable, readable order.
int CompareText(const char16_t* a, const char16_t* b) {
  if (gCollation && gCollation->collator) {
    UErrorCode status = U_ZERO_ERROR;
    return gCollation->collator->compare(a, -1, b, -1, status);
  }
  std::u16string_view va(a), vb(b);
  return va < vb ? -1 : (vb < va ? 1 : 0);
}

int CompareNames(const result_t* a, const result_t* b) { return CompareText(NameOf(a), NameOf(b)); }

// The bytes that order as CompareText orders the text: a long list compares them instead
// of running the collator on every comparison of its sort.
std::string CollationKey(const char16_t* text, size_t length) {
  if (!gCollation || !gCollation->collator) {
    std::string bytes;
    bytes.reserve(length * 2);
    // Big-endian units compare bytewise as the units do.
    for (size_t i = 0; i < length; ++i) {
      // High byte first: 0x00E9 becomes 00 E9 and 0x0101 becomes 01 01, so the smaller unit sorts
      // first. Low byte first would put E9 00 after 01 01.
      bytes.push_back(char(uint8_t(text[i] >> 8)));
      bytes.push_back(char(uint8_t(text[i] & 0xff)));
    }
    return bytes;
  }
  uint8_t buffer[256];
  // getSortKey returns the size the whole key needs even when the buffer is too small. A key of
  // 256 bytes or fewer is copied from the stack; one of 300 is made again in a string of 300.
  const int32_t needed = gCollation->collator->getSortKey(text, int32_t(length), buffer, int32_t(sizeof buffer));
  if (needed <= int32_t(sizeof buffer)) return std::string(reinterpret_cast<const char*>(buffer), size_t(needed));
  std::string key(size_t(needed), '\0');
  gCollation->collator->getSortKey(text, int32_t(length), reinterpret_cast<uint8_t*>(key.data()), needed);
  return key;
}

std::string CollationKeyOf(const result_t* r) {
  const char16_t* name = NameOf(r);
  return CollationKey(name, std::char_traits<char16_t>::length(name));
}

double SquaredDistance(const result_t* r, Vec2Ci ref) {
  // Converted to double before subtracting because the position is unsigned: 5 - 8 must give -3,
  // not wrap to 4294967293. Ordering works on the square, so the root is left to
  // BuildDistanceSections.
  double dx = double(r->x) - double(ref.x);
  double dy = double(r->y) - double(ref.y);
  return dx * dx + dy * dy;
}

// Among results that read the same, the nearer first, then by position: an order that
// does not depend on which collection queue delivered a result first.
bool NearerAmongEquals(const result_t* a, const result_t* b, Vec2Ci ref) {
  double da = SquaredDistance(a, ref), db = SquaredDistance(b, ref);
  if (da != db) return da < db;
  return a->x != b->x ? a->x < b->x : a->y < b->y;
}

// Reads the payload as a UserObject, so groupPreSort may be on just for sets whose payloads are
// user objects or null.
bool IsGroup(const result_t* r) { return r->payload.object && r->payload.object->kind == UK_GROUP; }

double CreatedOf(const result_t* r) { return r->payload.object ? r->payload.object->created : 0; }

std::string LocationNameOf(const result_t* r) {
  if (!r->payload.object) return {};
  PDBPlaceRef place = PDBHelper::sharedHelper()->pdbAssociatedWithObjectCache(r->payload.object);
  return place.ref && place.ref->name ? place.ref->name : std::string();
}

// The smallest result count, groups included, for which SortAndSection keeps the sections. A list
// of 19 by name loses its letters and one of 20 keeps them; ContactSort keeps its sections even
// for an empty set.
uint32_t MinimumForSections(SortOrder order) {
  switch (order) {
    case ByName:
      return 20;
    case ByDistance:
    case ByLocation:
    case ByDate:
      return 1;
    case ContactSort:
      return 0;
    default:
      return UINT32_MAX;
  }
}

bool Stopped(const std::atomic<int32_t>* stop) { return stop && stop->load() != 0; }

std::string FormatDate(icu::DateFormat& format, UDate date) {
  icu::UnicodeString text;
  format.format(date, text);
  return stringWithUnicodeString(text);
}

}  // namespace

const char* SortOrderTitleKey(SortOrder order) {
  // Indexed by the numeric value of SortOrder, so the entries must stay in the enum's order, and a
  // new order must extend both the table and the bound below.
  static const char* const kKeys[] = {"SortOrder.ByName", "SortOrder.ByDistance", "SortOrder.ByLocation",
                                      "SortOrder.ByDate", "SortOrder.NoSort",     "SortOrder.ContactSort",
                                      "SortOrder.BySize"};
  return order >= 0 && order <= BySize ? kKeys[order] : "";
}

ResultsSet::ResultsSet() { std::call_once(gCollationOnce, MakeCollation); }

bool ResultsSet::HasAlphabeticIndex() {
  std::call_once(gCollationOnce, MakeCollation);
  return gCollation->index != nullptr;
}

void ResultsSet::SetContactKeyFunction(ContactKeyFunction function) {
  std::lock_guard<std::mutex> lock(gContactKeyMutex);
  gContactKey = std::move(function);
}

void ResultsSet::ClearSections() {
  sectionTitles.clear();
  indexTitles.clear();
  sectionStarts.clear();
  indexMap.clear();
}

// Returns the number of groups, which is also the index where the other results begin: with 3
// groups among 10 results, the callers go on to sort positions 3 to 9.
size_t ResultsSet::PreSortGroups() {
  if (!groupPreSort || results.empty()) return 0;
  auto firstOther = std::partition(results.begin(), results.end(), IsGroup);
  std::sort(results.begin(), firstOther, [](const result_t* a, const result_t* b) { return CompareNames(a, b) < 0; });
  return size_t(firstOther - results.begin());
}

// Leaves everything before the given position alone. The comparators must be strict weak
// orderings, false for equal items, because std::sort has undefined behaviour otherwise.
void ResultsSet::SortTail(size_t from, SortOrder sortOrder, Vec2Ci ref) {
  auto begin = results.begin() + ptrdiff_t(from);
  switch (sortOrder) {
    case ByName:
      std::sort(begin, results.end(), [ref](const result_t* a, const result_t* b) {
        int c = CompareNames(a, b);
        return c != 0 ? c < 0 : NearerAmongEquals(a, b, ref);
      });
      break;
    case ByDistance:
      std::sort(begin, results.end(), [ref](const result_t* a, const result_t* b) {
        double da = SquaredDistance(a, ref), db = SquaredDistance(b, ref);
        return da != db ? da < db : CompareNames(a, b) < 0;
      });
      break;
    case ByLocation: {
      // Each object's place is looked up once, not once per comparison.
      std::vector<std::pair<std::string, const result_t*>> keyed;
      keyed.reserve(size_t(results.end() - begin));
      for (auto it = begin; it != results.end(); ++it) keyed.emplace_back(LocationNameOf(*it), *it);
      // Objects without a place go after those with one: ordering them by name among
      // the others would make the order circular, which the sort must never be given.
      std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // When exactly one of the two lacks a place name, the one that has it goes first. When
        // both lack it, c stays 0 and the result names decide.
        if (a.first.empty() != b.first.empty()) return b.first.empty();
        int c = 0;
        if (!a.first.empty()) {
          icu::UnicodeString ua = UnicodeString(a.first), ub = UnicodeString(b.first);
          c = CompareText(ua.getTerminatedBuffer(), ub.getTerminatedBuffer());
        }
        return c != 0 ? c < 0 : CompareNames(a.second, b.second) < 0;
      });
      for (auto& entry : keyed) *begin++ = entry.second;
      break;
    }
    case ByDate: {
      // Objects made together (an import) share their date: their names decide, through
      // keys made once each.
      struct Dated {
        double created;
        std::string key;
        const result_t* result;
      };
      std::vector<Dated> dated;
      dated.reserve(size_t(results.end() - begin));
      for (auto it = begin; it != results.end(); ++it) dated.push_back({CreatedOf(*it), CollationKeyOf(*it), *it});
      std::sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) {
        // Newest first, but names ascend: three objects A, B and C imported with one date show as
        // A, B, C.
        if (a.created != b.created) return a.created > b.created;
        return a.key < b.key;
      });
      for (const Dated& entry : dated) *begin++ = entry.result;
      break;
    }
    case BySize:
      std::sort(begin, results.end(), [](const result_t* a, const result_t* b) {
        uint32_t pa = a->payload.place ? a->payload.place->population() : 0;
        uint32_t pb = b->payload.place ? b->payload.place->population() : 0;
        return pa > pb;
      });
      break;
    case NoSort:
    case ContactSort:
      break;
  }
}

void ResultsSet::Sort(SortOrder sortOrder, Vec2Ci ref) { SortTail(PreSortGroups(), sortOrder, ref); }

void ResultsSet::SortAndSection(const std::atomic<int32_t>* stop) {
  ClearSections();
  if (!sectioning) {
    Sort(order, reference);
    return;
  }
  BuildSections(order, reference, stop);
  // Sections are dropped after the build, not skipped before it, because the builders also do the
  // sorting: 19 results by name stay sorted and lose just their titles.
  if (results.size() < MinimumForSections(order)) ClearSections();
}

// Files the results after the groups into letter buckets, then rebuilds that part of the list
// bucket by bucket, sorting inside each. Returns false when stopped, and the list may then be
// partly rebuilt.
bool ResultsSet::BuildLetterSections(size_t groups, SortOrder sortOrder, const std::atomic<int32_t>* stop) {
  if (!gCollation->index) {
    SortTail(groups, sortOrder == ContactSort ? NoSort : ByName, reference);
    return true;
  }
  ContactKeyFunction contactKey;
  if (sortOrder == ContactSort) {
    // Copied under the lock and called outside it, so one function serves the whole run even if
    // another is installed meanwhile.
    std::lock_guard<std::mutex> lock(gContactKeyMutex);
    contactKey = gContactKey;
  }
  const icu::AlphabeticIndex::ImmutableIndex& index = *gCollation->index;
  struct Entry {
    std::u16string key;
    const result_t* result;
    std::string order;  // the key's collation bytes
  };
  std::vector<std::vector<Entry>> buckets(size_t(index.getBucketCount()));
  std::vector<Entry> others;
  for (size_t i = groups; i < results.size(); ++i) {
    if (sortOrder == ByName && Stopped(stop)) return false;
    const result_t* r = results[i];
    std::u16string key;
    if (contactKey) {
      icu::UnicodeString text = UnicodeString(contactKey(r));
      key.assign(text.getBuffer(), size_t(text.length()));
    } else {
      key = NameOf(r);
    }
    UErrorCode status = U_ZERO_ERROR;
    // This UnicodeString aliases the key's characters without copying them, so the key may be
    // moved into its entry after the lookup but not before it.
    int32_t bucket = index.getBucketIndex(icu::UnicodeString(false, key.c_str(), int32_t(key.size())), status);
    const icu::AlphabeticIndex::Bucket* b = U_SUCCESS(status) ? index.getBucket(bucket) : nullptr;
    // Normal buckets carry a letter. Underflow, inflow and overflow buckets do not, so a name such
    // as "24 Steps" goes to the others, shown last under "#".
    if (b && b->getLabelType() == U_ALPHAINDEX_NORMAL) {
      buckets[size_t(bucket)].push_back({std::move(key), r, {}});
    } else {
      others.push_back({std::move(key), r, {}});
    }
  }
  // The entries now hold these pointers, so the tail can be cut off and appended again in section
  // order. With 2 groups, 3 results under A and 1 under B, the letter starts are 2 and 5, and
  // BuildSections closes with 6.
  results.resize(groups);
  auto append = [this](std::vector<Entry>& entries, const std::string& title) {
    sectionTitles.push_back(title);
    indexTitles.push_back(title);
    sectionStarts.push_back(results.size());
    for (Entry& e : entries) e.order = CollationKey(e.key.c_str(), e.key.size());
    std::sort(entries.begin(), entries.end(), [ref = reference](const Entry& a, const Entry& b) {
      int c = a.order.compare(b.order);
      return c != 0 ? c < 0 : NearerAmongEquals(a.result, b.result, ref);
    });
    for (const Entry& e : entries) results.push_back(e.result);
  };
  for (size_t i = 0; i < buckets.size(); ++i) {
    if (Stopped(stop)) return false;
    if (buckets[i].empty()) continue;
    append(buckets[i], stringWithUnicodeString(index.getBucket(int32_t(i))->getLabel()));
  }
  if (!others.empty()) append(others, "#");
  return true;
}

void ResultsSet::BuildDistanceSections(size_t groups) {
  SortTail(groups, ByDistance, reference);
  int32_t unit = SettingsManager::sharedManager()->distanceUnit();
  const DistanceBuckets& table = DistanceBucketTable[unit >= 0 && unit <= 2 ? unit : 0];
  // Mercator's scale varies with latitude, so the factor from world units to the table's unit is
  // taken at the reference point and used for the whole list.
  double unitsPerWorldUnit =
      table.unitsPerMeter *
      MercatorMetersCosLatitude(WorldToMercator(double(reference.x)), WorldToMercator(double(reference.y))) *
      kMercatorWorldWidth / kWorldSize;
  size_t previous = SIZE_MAX;
  const char* previousUnit = nullptr;
  for (size_t i = groups; i < results.size(); ++i) {
    double distance = unitsPerWorldUnit * std::sqrt(SquaredDistance(results[i], reference));
    size_t row = DistanceBucketIndex(unit, distance);
    // A row is compared just with the one before it, which relies on the distance sort above to
    // bring results of one class together.
    if (row == previous) continue;
    previous = row;
    sectionTitles.push_back(table.rows[row].label);
    indexTitles.push_back(DistanceIndexTitle(table.rows[row], previousUnit));
    previousUnit = table.rows[row].unit;
    sectionStarts.push_back(i);
  }
}

void ResultsSet::BuildDateSections(size_t groups, bool groupsSection) {
  // indexMap gives the section that an index title jumps to. The groups title already stands first
  // in the index, so its entry must come before those of the dates.
  if (groupsSection) indexMap.push_back(0);
  SortTail(groups, ByDate, reference);
  UErrorCode status = U_ZERO_ERROR;
  std::string localeId = ns::Locale::currentLocaleIdentifier();
  icu::Locale locale = localeId.empty() ? icu::Locale::getDefault() : icu::Locale(localeId.c_str());
  std::unique_ptr<icu::DateFormat> relative(
      icu::DateFormat::createDateInstance(icu::DateFormat::kMediumRelative, locale));
  icu::SimpleDateFormat month(icu::UnicodeString(u"MMM"), locale, status);
  icu::SimpleDateFormat year(icu::UnicodeString(u"yyyy"), locale, status);
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locale, status));
  // Without the formatters or the calendar no date sections are made, but the results are already
  // sorted by date.
  if (!relative || U_FAILURE(status) || !calendar) return;
  calendar->setTime(ns::wallClockNow() * 1000.0, status);
  calendar->set(calendar->get(UCAL_YEAR, status), UCAL_JANUARY, 1, 0, 0, 0);
  // The call above leaves the current milliseconds in place. Uncleared, the first instants of 1
  // January would be counted as the previous year.
  calendar->set(UCAL_MILLISECOND, 0);
  UDate startOfYear = calendar->getTime(status);

  std::string previousTitle, previousIndex;
  bool first = true;
  // A title names a whole day: the dates of the day already titled are not formatted
  // again, which on a long list would cost far more than the sort.
  UDate dayStart = 0, dayEnd = 0;
  for (size_t i = groups; i < results.size(); ++i) {
    UDate date = (CreatedOf(results[i]) + kSecondsFrom1970To2001) * 1000.0;
    if (!first && date >= dayStart && date < dayEnd) continue;
    status = U_ZERO_ERROR;
    calendar->setTime(date, status);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    dayStart = calendar->getTime(status);
    // Adds a calendar day, not 24 hours, because a day on which the clocks change can have 23 or
    // 25.
    calendar->add(UCAL_DATE, 1, status);
    dayEnd = calendar->getTime(status);
    // An empty range matches no date, so the next result is formatted and compared by title, not
    // skipped on the strength of a wrong range.
    if (U_FAILURE(status) || !(date >= dayStart && date < dayEnd)) dayStart = dayEnd = 0;
    std::string title = FormatDate(*relative, date);
    if (!first && title == previousTitle) continue;
    first = false;
    previousTitle = title;
    sectionTitles.push_back(title);
    sectionStarts.push_back(i);
    std::string indexText;
    // With today in 2024, a date in December 2023 is indexed as 2023 and one in January 2024 by
    // its month.
    if (date < startOfYear) {
      indexText = FormatDate(year, date);
    } else {
      icu::UnicodeString text;
      month.format(date, text);
      if (text.length() > 3) text.truncate(3);
      indexText = stringWithUnicodeString(text);
    }
    if (indexText != previousIndex) {
      previousIndex = indexText;
      indexTitles.push_back(indexText);
      // Several days can share one index title. Groups, two days in May and one in April give the
      // titles 📁, May and Apr, and the map 0, 1, 3.
      indexMap.push_back(sectionTitles.size() - 1);
    }
  }
}

void ResultsSet::BuildSections(SortOrder sortOrder, Vec2Ci ref, const std::atomic<int32_t>* stop) {
  // The section builders read the member, not the parameter, so it must be set before they run.
  reference = ref;
  size_t groups = PreSortGroups();
  bool groupsSection = groups > 0;
  if (groupsSection) {
    sectionTitles.push_back(LocalizedString("Groups"));
    indexTitles.push_back("📁");
    sectionStarts.push_back(0);
  }
  if (Stopped(stop)) return;
  switch (sortOrder) {
    case ByName:
    case ContactSort:
      if (!BuildLetterSections(groups, sortOrder, stop)) return;
      break;
    case ByDistance:
      BuildDistanceSections(groups);
      break;
    case ByDate:
      BuildDateSections(groups, groupsSection);
      break;
    case NoSort:
      break;
    case ByLocation:
    case BySize:
      SortTail(groups, sortOrder, ref);
      return;
  }
  // The closing entry lets section i be read as sectionStarts[i] up to sectionStarts[i + 1], the
  // last section included.
  sectionStarts.push_back(results.size());
}
