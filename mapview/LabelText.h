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

#include <cstddef>
#include <string>
#include <string_view>

struct map_obj_t;
struct text_symbolizer_t;

// The room of a label text buffer, its terminating NUL included.
constexpr size_t kLabelTextBufferSize = 1024;

// textCase, the text case of a text symbolizer: 0 the text itself, 1 upper case, 2 lower case, 3 the first letter of
// every word upper case and the rest lower case; the same Unicode case mapping in every locale ("ß" upper-cases to
// "SS"). Any other case gives the text itself.
std::string ApplyTextCase(std::string_view text, int textCase);

// Any script to Latin letters: "Москва" gives "Moskva", "Αθήνα" gives "Athḗna"; Latin
// text stays as it is.
std::string TransliterateToLatin(std::string_view text);

// Latin letters to Cyrillic: "Moskva" gives "Москва"; other scripts stay as they are.
std::string TransliterateLatinToCyrillic(std::string_view text);

// The text that the symbolizer shows for the object, written NUL-terminated into the
// buffer of the given size: the object's tag for the symbolizer's text key (the first of
// the key's map-language alternatives that it has), an integer in decimal or a string in
// the symbolizer's text case. A longer text is cut at a character boundary. False, with
// an empty buffer, when the object has no such tag, the text is empty or the key is
// neither an integer nor a string key.
bool FeatureLabelText(const text_symbolizer_t& symbolizer, const map_obj_t* object, char* out, size_t size);

// Copies the UTF-8 text into the buffer, NUL-terminated, cut where it would not fit at
// the start of a character; returns the length copied.
size_t CopyUtf8Truncated(std::string_view text, char* out, size_t size);
