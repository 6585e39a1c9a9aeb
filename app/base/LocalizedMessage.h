// Localized texts with arguments, counts among them in the plural forms of the user's
// language, through ICU's message format and plural rules.
//
// Thread safety: as LocalizedString (Localization.h).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// One argument of a localized message: a count or a text.
using MessageArgument = std::variant<int64_t, std::string>;

// The text of key with its arguments filled in. A text with counts is an ICU message,
// "{0, plural, one {# pin} other {# pins}}", whose "{0}", "{1}" ... are the arguments in
// order (an apostrophe in such a text is written twice); the plural forms follow the
// rules of the user's preferred localization. A text that is no message, a translation
// still written with "%0" and "%1", gets the arguments as they are, counts as plain
// numbers; a message that does not parse shows as written. A text with no place for its
// arguments (a missing key, which shows as the key, or an old entry holding only the noun)
// gets them in front, "2 items", so that no count is lost.
std::string LocalizedMessage(const std::string& key, const std::vector<MessageArgument>& arguments);

// A count as the messages write theirs: its digits grouped as the language of the user's
// preferred localization groups them ("91,880" in English), so that a number reads the
// same on every screen.
std::string LocalizedCount(int64_t count);
