// The lexer of free-form degree text ("48° 51′ 30″ N, 2° 17′ 40″ E", "N 48 51 30 E 2 17 40").
// It reads UTF-8 one character at a time and folds the many spellings of blanks, degree,
// minute and second marks and the minus sign into the few ASCII tokens that the degree
// reader (DMS::DecodeLatLon) understands.
//
// Thread safety: a lexer belongs to one caller; the functions are reentrant.
#pragma once

#include <string>
#include <string_view>

enum CoordTokenKind {
  CT_INVALID = 0,  // a character that belongs to no other token
  CT_END = 1,      // the end of the text
  CT_BLANK = 2,    // a run of blanks between two tokens
  CT_COMMA = 3,    // a comma with the commas and blanks that follow it
  CT_NUMBER = 4,   // a run of digits, "+", "-" and "."
  CT_EAST = 5,
  CT_NORTH = 6,
  CT_SOUTH = 7,
  CT_WEST = 8,
  CT_COLON = 9,
  CT_DEGREE = 10,  // "D", "d" or a degree sign
  CT_MINUTE = 11,  // a single quote, a back quote or a prime
  CT_SECOND = 12,  // a double quote, two single or back quotes, or a double prime
};

struct CoordToken {
  CoordTokenKind kind = CT_INVALID;
  // The characters of a CT_NUMBER (a minus sign U+2212 written as "-"); empty otherwise.
  std::string text;
};

struct CoordLexer {
  explicit CoordLexer(std::string_view text) : cursor(text.data()), end(text.data() + text.size()) {}

  const char* cursor;
  const char* end;
  // Set until the first token: blanks before it make no CT_BLANK.
  bool atStart = true;
};

// The next token; CT_END at the end of the text and on every call after it.
CoordToken NextCoordToken(CoordLexer& lexer);
