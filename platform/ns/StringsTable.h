// Strings tables: the key-to-text files of localizations ("Localizable.strings") and of
// string datasets. Two forms are read:
//   - the platform's text form, "key" = "value"; entries with /* */ and // comments,
//     unquoted words as keys or values, "key"; alone (the text is the key), an optional
//     { } around it all, and the escapes \" \\ \n \t \r \a \b \f \v \' \Uxxxx \uxxxx
//     (surrogate pairs combine) and octal \ooo; in UTF-8, or UTF-16 with a byte-order mark;
//   - an XML or binary property list of one dictionary, whose string entries are kept.
// A later entry replaces an earlier one with the same key. A table with any syntax error
// is refused as a whole, with the line of the error.
//
// Thread safety: pure functions.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

using StringsTable = std::map<std::string, std::string>;

std::optional<StringsTable> parseStringsTable(std::string_view bytes, std::string* error = nullptr);
std::optional<StringsTable> readStringsTable(const std::string& path, std::string* error = nullptr);

}  // namespace ns
