// Text functions of the map labels: the case transforms of the style's text case and the
// two script transliterations of names (any script to Latin, Latin to Cyrillic).
//
// Text in and out is UTF-8. A text that is not valid UTF-8, or a transform that fails,
// gives the input back unchanged; an empty (or null) view gives an empty text.
//
// Thread safety: every function may run on any thread at once (the tile queue lays out
// labels while the main thread transliterates display names); each thread uses
// transliterators of its own.
#pragma once

#include <string>
#include <string_view>

// textCase, the text case of a text symbolizer: 0 the text itself, 1 upper case, 2 lower case, 3 the first letter of every word upper
// case and the rest lower case; the same Unicode case mapping in every locale ("ß"
// upper-cases to "SS"). Any other case gives the text itself.
std::string ApplyTextCase(std::string_view text, int textCase);

// Any script to Latin letters: "Москва" gives "Moskva", "Αθήνα" gives "Athḗna"; Latin
// text stays as it is.
std::string TransliterateToLatin(std::string_view text);

// Latin letters to Cyrillic: "Moskva" gives "Москва"; other scripts stay as they are.
std::string TransliterateLatinToCyrillic(std::string_view text);
