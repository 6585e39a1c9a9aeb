/*
 * Splits degree text into tokens, reading straight from the caller's buffer, which must outlive
 * the lexer. ReadChar decodes one UTF-8 character and folds it to ASCII, PeekChar does the same on
 * a copy, and NextCoordToken builds its tokens from these folded characters. Malformed or unknown
 * input raises no error but comes out as CT_INVALID tokens.
 */
#include "app/base/CoordLexer.h"

#include <unicode/utf8.h>

namespace {

// Below zero, so it cannot equal a byte value from ReadChar.
constexpr int kEnd = -1;

bool IsAsciiBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The ASCII character that a decoded code point reads as, or 0 when it has none.
int MappedCodePoint(UChar32 cp) {
  switch (cp) {
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return ' ';
    case 0x00B0:
    case 0x00BA:
    case 0x2070:
    case 0x02DA:
      return 'D';
    case 0x02B9:
    case 0x02BC:
    case 0x02C8:
    case 0x02CA:
    case 0x02CB:
    case 0x00B4:
    case 0x2018:
    case 0x2019:
    case 0x2032:
    case 0x2035:
      return '\'';
    case 0x02BA:
    case 0x201C:
    case 0x201D:
    case 0x2033:
    case 0x301E:
      return '"';
    case 0x2212:
      return '-';
    default:
      if ((cp >= 0x0009 && cp <= 0x000D) || cp == 0x0020 || (cp >= 0x2000 && cp <= 0x200A)) return ' ';
      return 0;
  }
}

bool IsContinuation(const char* p) { return (static_cast<unsigned char>(*p) & 0xC0) == 0x80; }

// Reads one character and moves past it. Blanks read as " "; a multi-byte character
// without an ASCII reading reads as its first byte, which no token accepts.
int ReadChar(CoordLexer& lexer) {
  const char* p = lexer.cursor;
  if (p == lexer.end) return kEnd;
  const unsigned char lead = static_cast<unsigned char>(*p);
  const ptrdiff_t left = lexer.end - p;
  // ASCII, stray continuation bytes and the bytes FE and FF are taken one at a time.
  if (lead < 0xC0 || lead >= 0xFE) {
    lexer.cursor = p + 1;
    return IsAsciiBlank(lead) ? ' ' : lead;
  }
  UChar32 cp = -1;
  int length = 1;
  // Decodes the common lengths directly: the degree sign, bytes C2 B0, gives (2 << 6) | 0x30 =
  // 0xB0, which maps to 'D'. Lead bytes E0 and ED go to U8_NEXT below because their second byte
  // has a narrower range.
  if (lead >= 0xC2 && lead <= 0xDF && left >= 2 && IsContinuation(p + 1)) {
    cp = ((lead & 0x1F) << 6) | (static_cast<unsigned char>(p[1]) & 0x3F);
    length = 2;
  } else if (lead >= 0xE1 && lead <= 0xEC && left >= 3 && IsContinuation(p + 1) && IsContinuation(p + 2)) {
    cp = ((lead & 0x0F) << 12) | ((static_cast<unsigned char>(p[1]) & 0x3F) << 6) |
         (static_cast<unsigned char>(p[2]) & 0x3F);
    length = 3;
  } else {
    int32_t i = 0;
    const int32_t window = static_cast<int32_t>(left < 4 ? left : 4);
    U8_NEXT(reinterpret_cast<const uint8_t*>(p), i, window, cp);
    // Characters beyond U+FFFF are handled like malformed ones: only the lead byte is consumed,
    // and the bytes after it are read separately.
    if (cp < 0 || cp > 0xFFFF) {
      cp = -1;
    } else {
      length = i;
    }
  }
  if (cp < 0) {
    lexer.cursor = p + 1;
    return lead;
  }
  lexer.cursor = p + length;
  const int mapped = MappedCodePoint(cp);
  return mapped ? mapped : lead;
}

int PeekChar(const CoordLexer& lexer) {
  CoordLexer copy = lexer;
  return ReadChar(copy);
}

bool IsNumberChar(int c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); }

CoordToken Token(CoordTokenKind kind) { return CoordToken{kind, {}}; }

}  // namespace

CoordToken NextCoordToken(CoordLexer& lexer) {
  int c = ReadChar(lexer);
  if (c == ' ') {
    const char* afterBlanks;
    do {
      afterBlanks = lexer.cursor;
      c = ReadChar(lexer);
    } while (c == ' ');
    if (c == kEnd) return Token(CT_END);
    // Blanks before a comma merge into the comma, and blanks at the start are dropped. Otherwise
    // the cursor goes back to just after the blanks, so the character already read into c begins
    // the next token.
    if (c != ',' && !lexer.atStart) {
      lexer.cursor = afterBlanks;
      return Token(CT_BLANK);
    }
  }
  lexer.atStart = false;

  switch (c) {
    case kEnd:
      return Token(CT_END);
    case '"':
      return Token(CT_SECOND);
    case '\'':
    case '`': {
      // Two single marks in a row mean seconds; the peek leaves any other character for the next
      // token.
      const int next = PeekChar(lexer);
      if (next == '\'' || next == '`') {
        ReadChar(lexer);
        return Token(CT_SECOND);
      }
      return Token(CT_MINUTE);
    }
    case ',':
      for (int next = PeekChar(lexer); next == ',' || next == ' '; next = PeekChar(lexer)) ReadChar(lexer);
      return Token(CT_COMMA);
    case ':':
      return Token(CT_COLON);
    case 'D':
    case 'd':
      return Token(CT_DEGREE);
    case 'E':
    case 'e':
      return Token(CT_EAST);
    case 'N':
    case 'n':
      return Token(CT_NORTH);
    case 'S':
    case 's':
      return Token(CT_SOUTH);
    case 'W':
    case 'w':
      return Token(CT_WEST);
    default:
      break;
  }
  if (!IsNumberChar(c)) return Token(CT_INVALID);
  CoordToken number{CT_NUMBER, std::string(1, static_cast<char>(c))};
  // Signs and points are collected without checking, so "48-51" is one token with that text.
  for (int next = PeekChar(lexer); IsNumberChar(next); next = PeekChar(lexer)) {
    number.text.push_back(static_cast<char>(next));
    ReadChar(lexer);
  }
  return number;
}
