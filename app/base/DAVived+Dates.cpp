// Dates and times in the device's locale and time zone, through ICU's date formatters.
//
// Each operation has a formatter of its own for each style, made on first use and kept:
// the compact and the full date are two formatters, so the first call's flag does not
// decide what every later call gets. Formatters follow a change of the device's locale
// or of the default time zone by keying the cache on both. ICU's formatters may not be
// used by two threads at once, so the cache's lock is held while one formats.
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "app/base/DAVived.h"
#include "app/base/String+ICU.h"
#include "platform/ns/Locale.h"

namespace {

// Seconds from 1970-01-01 to 2001-01-01, both UTC.
constexpr double kReferenceTimeToUnixSeconds = 978307200;

enum class Style { DateShort, DateMedium, TimeShort, TimeMedium, Timestamp };

std::unique_ptr<icu::DateFormat> MakeFormatter(Style style, const icu::Locale& locale) {
  switch (style) {
    case Style::DateShort:
      return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    case Style::DateMedium:
      return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    case Style::TimeShort:
      return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    case Style::TimeMedium:
      return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
    case Style::Timestamp:
      return std::unique_ptr<icu::DateFormat>(
          icu::DateFormat::createDateTimeInstance(icu::DateFormat::kShort, icu::DateFormat::kShort, locale));
  }
  return nullptr;
}

std::string DefaultTimeZoneID() {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  icu::UnicodeString id;
  if (zone) zone->getID(id);
  return stringWithUnicodeString(id);
}

std::optional<std::string> Format(Style style, double referenceTime) {
  if (!std::isfinite(referenceTime)) return std::nullopt;

  static std::mutex mutex;
  static std::map<std::tuple<Style, std::string, std::string>, std::unique_ptr<icu::DateFormat>> formatters;

  // A device without a locale ("C") formats as the process's default locale does, not in
  // ICU's root locale, whose dates read "2026 M12 14".
  const std::string identifier = ns::Locale::currentLocaleIdentifier();
  const icu::Locale locale = identifier.empty() ? icu::Locale::getDefault() : icu::Locale(identifier.c_str());
  auto key = std::make_tuple(style, std::string(locale.getName()), DefaultTimeZoneID());
  std::lock_guard lock(mutex);
  std::unique_ptr<icu::DateFormat>& formatter = formatters[key];
  if (!formatter) formatter = MakeFormatter(style, locale);
  if (!formatter) return std::nullopt;
  icu::UnicodeString text;
  formatter->format((referenceTime + kReferenceTimeToUnixSeconds) * 1000.0, text);
  return stringWithUnicodeString(text);
}

}  // namespace

std::optional<std::string> DAVived::stringForDateCompact(double referenceTime, bool compact) {
  return Format(compact ? Style::DateShort : Style::DateMedium, referenceTime);
}

std::optional<std::string> DAVived::stringForTimeCompact(double referenceTime, bool compact) {
  return Format(compact ? Style::TimeShort : Style::TimeMedium, referenceTime);
}

std::optional<std::string> DAVived::stringForTimestamp(double referenceTime) {
  return Format(Style::Timestamp, referenceTime);
}
