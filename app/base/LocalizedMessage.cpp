#include "app/base/LocalizedMessage.h"

#include <unicode/fieldpos.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/numberformatter.h>

#include "app/base/Localization.h"
#include "app/base/String+ICU.h"
#include "app/base/String+NSStringExtras.h"
#include "platform/ns/Bundle.h"

namespace {

// One argument as plain text, a count as its number.
std::string ArgumentText(const MessageArgument& argument) {
  if (const int64_t* count = std::get_if<int64_t>(&argument)) return std::to_string(*count);
  return std::get<std::string>(argument);
}

// The arguments as "%0" ... "%9" read them: each text followed by a NUL.
std::string NumberedArgumentList(const std::vector<MessageArgument>& arguments) {
  std::string list;
  for (const MessageArgument& argument : arguments) {
    list += ArgumentText(argument);
    list.push_back('\0');
  }
  return list;
}

// Whether text takes arguments by number ("%0" ... "%9").
bool HasNumberedArgument(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '%' && text[i + 1] >= '0' && text[i + 1] <= '9') return true;
  return false;
}

// The arguments, then text, with spaces between: a count whose text has no place for it
// (a missing key shown as itself, or a table still holding only the noun, "items") keeps
// its number in front, as "2 items", rather than being dropped.
std::string ArgumentsBefore(const std::string& text, const std::vector<MessageArgument>& arguments) {
  std::string result;
  for (const MessageArgument& argument : arguments) result += ArgumentText(argument) + ' ';
  return result + text;
}

// The locale of the counts in messages: that of the language the user reads.
icu::Locale MessageLocale() {
  // The rules of the language the user reads: a text that fell back to English still
  // asks for the user's plural category, and ICU takes "other" for one the text lacks.
  const std::string language = ns::Bundle::mainBundle()->preferredLocalizations().front();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::forLanguageTag(language, status);
  return U_SUCCESS(status) ? locale : icu::Locale::getEnglish();
}

}  // namespace

std::string LocalizedCount(int64_t count) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text =
      icu::number::NumberFormatter::withLocale(MessageLocale()).formatInt(count, status).toString(status);
  if (U_FAILURE(status)) return std::to_string(count);
  return stringWithUnicodeString(text);
}

std::string LocalizedMessage(const std::string& key, const std::vector<MessageArgument>& arguments) {
  const std::string text = LocalizedString(key);
  if (text.find('{') == std::string::npos) {
    if (!HasNumberedArgument(text)) return ArgumentsBefore(text, arguments);
    std::string result;
    SubstituteNumberedArguments(result, text, NumberedArgumentList(arguments));
    return result;
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::MessageFormat format(UnicodeString(text), MessageLocale(), status);
  if (U_FAILURE(status)) return text;
  std::vector<icu::Formattable> values;
  values.reserve(arguments.size());
  for (const MessageArgument& argument : arguments) {
    if (const int64_t* count = std::get_if<int64_t>(&argument))
      values.emplace_back(*count);
    else
      values.emplace_back(UnicodeString(std::get<std::string>(argument)));
  }
  icu::UnicodeString formatted;
  icu::FieldPosition position;
  format.format(values.data(), static_cast<int32_t>(values.size()), formatted, position, status);
  if (U_FAILURE(status)) return text;
  return stringWithUnicodeString(formatted);
}
