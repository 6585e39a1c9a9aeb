/*
 * Reads a table of keys and texts from a binary property list, an XML one or the plain text form.
 * parseStringsTable() picks the form: binary data goes straight to Value, the rest is decoded to
 * UTF-8 first and then goes to Value if it starts like XML, else to Parser. Parser makes a single
 * pass in which parse() calls skip() and parseString() in turn, all sharing one position and line
 * number. A failure gives nullopt, never a partial table, with a reason if the caller passed an
 * error string.
 */
#include "platform/ns/StringsTable.h"

#include <unicode/utf8.h>

#include <cctype>

#include "platform/ns/FileManager.h"
#include "platform/ns/String.h"
#include "platform/ns/Value.h"

namespace ns {
namespace {

// The macro checks nothing, so c must be a code point up to U+10FFFF and no surrogate.
// parseString() replaces unpaired surrogates with U+FFFD before calling.
void AppendUTF8(std::string& out, uint32_t c) {
  uint8_t buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  U8_APPEND_UNSAFE(buffer, length, UChar32(c));
  out.append(reinterpret_cast<const char*>(buffer), size_t(length));
}

// The table's text as UTF-8, by its byte-order mark.
std::optional<std::string> Decode(std::string_view bytes, std::string* error) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    bool little = byte(0) == 0xFF;
    if (bytes.size() % 2 != 0) {
      if (error) *error = "UTF-16 text with an odd number of bytes";
      return std::nullopt;
    }
    std::u16string units;
    // The mark alone is two bytes, so the subtraction cannot go below zero.
    units.reserve(bytes.size() / 2 - 1);
    // Starts after the mark. Little-endian 41 00 and big-endian 00 41 both give the unit 0x0041.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      units += little ? char16_t(byte(i) | (byte(i + 1) << 8)) : char16_t((byte(i) << 8) | byte(i + 1));
    return toUTF8(units);
  }
  // The mark has to go, since Parser would take its first byte for a bad key.
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) bytes.remove_prefix(3);
  if (!isValidUTF8(bytes)) {
    if (error) *error = "neither UTF-8 nor UTF-16 with a byte-order mark";
    return std::nullopt;
  }
  return std::string(bytes);
}

class Parser {
 public:
  Parser(std::string_view text, std::string* error) : text_(text), error_(error) {}

  // Accepts "key = text;" and "key;" entries, optionally all inside one pair of braces. Empty
  // input, or comments alone, gives an empty table rather than a failure. skip() and parseString()
  // have already recorded their reason when they return false, so it is just passed on.
  std::optional<StringsTable> parse() {
    StringsTable table;
    if (!skip()) return std::nullopt;
    bool braced = peek('{');
    if (braced) ++pos_;
    for (;;) {
      if (!skip()) return std::nullopt;
      if (atEnd()) {
        if (braced) return fail("missing }");
        break;
      }
      if (braced && peek('}')) {
        ++pos_;
        if (!skip()) return std::nullopt;
        if (!atEnd()) return fail("text after the closing }");
        break;
      }
      std::string key, value;
      if (!parseString(key, "a key")) return std::nullopt;
      if (!skip()) return std::nullopt;
      if (peek(';')) {
        ++pos_;
        // A key without a text stands for itself. Here and below, a repeated key takes the later
        // entry.
        table[key] = key;
        continue;
      }
      if (!peek('=')) return fail("expected = or ; after the key");
      ++pos_;
      if (!skip()) return std::nullopt;
      if (!parseString(value, "a text after =")) return std::nullopt;
      if (!skip()) return std::nullopt;
      if (!peek(';')) return fail("expected ; after the text");
      ++pos_;
      table[key] = std::move(value);
    }
    return table;
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  bool peek(char c) const { return !atEnd() && text_[pos_] == c; }

  // Returns nullopt so that parse() can fail in one statement; skip() and parseString() ignore the
  // result and return false.
  std::nullopt_t fail(const std::string& what) {
    if (error_) *error_ = "line " + std::to_string(line_) + ": " + what;
    return std::nullopt;
  }

  // Skips white space and comments; false after an unterminated comment.
  bool skip() {
    while (!atEnd()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_, ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (!atEnd() && text_[pos_] != '\n') ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
        size_t startLine = line_;
        pos_ += 2;
        for (;;) {
          if (atEnd()) {
            // Goes back to the opening line, so the message points at the comment and not at the
            // end of the text.
            line_ = startLine;
            fail("unterminated comment");
            return false;
          }
          if (text_[pos_] == '*' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
            pos_ += 2;
            break;
          }
          if (text_[pos_] == '\n') ++line_;
          ++pos_;
        }
      } else {
        break;
      }
    }
    return true;
  }

  // The characters allowed in a text without quotes. A slash inside a word belongs to it, as in
  // img/a.png, while one that opens a comment has been consumed by skip() before a word starts.
  static bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
  }

  // Appends to out, so callers pass an empty string. what names the expected item in the message
  // when no text starts here.
  bool parseString(std::string& out, const char* what) {
    if (atEnd() || (text_[pos_] != '"' && text_[pos_] != '\'' && !IsWordChar(text_[pos_]))) {
      fail(std::string("expected ") + what);
      return false;
    }
    if (text_[pos_] != '"' && text_[pos_] != '\'') {
      while (!atEnd() && IsWordChar(text_[pos_])) out += text_[pos_++];
      return true;
    }
    const char quote = text_[pos_++];
    const size_t startLine = line_;
    // A high surrogate waiting for its low half, or 0 for none. The pair \UD83D\UDE00 gives
    // 0x10000 + 0xF400 + 0x200 = U+1F600.
    uint32_t pendingHigh = 0;
    // Has to run before anything but a low surrogate is appended, so that the U+FFFD for an
    // unpaired half lands in its place.
    auto flushHigh = [&] {
      if (pendingHigh) AppendUTF8(out, 0xFFFD);
      pendingHigh = 0;
    };
    for (;;) {
      if (atEnd()) {
        line_ = startLine;
        fail("unterminated quoted text");
        return false;
      }
      char c = text_[pos_++];
      if (c == quote) break;
      if (c != '\\') {
        flushHigh();
        if (c == '\n') ++line_;
        out += c;
        continue;
      }
      if (atEnd()) continue;  // Reported as unterminated on the next turn.
      char e = text_[pos_++];
      if (e == 'U' || e == 'u') {
        uint32_t unit = 0;
        int digits = 0;
        // Takes up to four digits and stops early at any other character: \U41 before the closing
        // quote is A, and \U00e9s is é followed by s.
        while (digits < 4 && !atEnd() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
          char h = text_[pos_++];
          // Setting bit 0x20 turns A to F into lower case, so F and f both give 15.
          unit = unit * 16 + uint32_t(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
          ++digits;
        }
        if (digits == 0) {
          fail("\\U without hexadecimal digits");
          return false;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          flushHigh();
          pendingHigh = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
          if (pendingHigh)
            AppendUTF8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
          else
            AppendUTF8(out, 0xFFFD);
          pendingHigh = 0;
        } else {
          flushHigh();
          AppendUTF8(out, unit);
        }
        continue;
      }
      flushHigh();
      if (e >= '0' && e <= '7') {
        uint32_t value = uint32_t(e - '0');
        // Up to three octal digits in all, read as a code point and not as a raw byte: \101 is 65,
        // the letter A.
        for (int k = 0; k < 2 && !atEnd() && text_[pos_] >= '0' && text_[pos_] <= '7'; ++k)
          value = value * 8 + uint32_t(text_[pos_++] - '0');
        AppendUTF8(out, value);
        continue;
      }
      switch (e) {
        case 'a':
          out += '\a';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'v':
          out += '\v';
          break;
        // The line break stays in the text and is counted, which keeps later messages on the right
        // line.
        case '\n':
          ++line_, out += '\n';
          break;
        default:
          out += e;  // \" \' \\ and any other character stand for themselves.
      }
    }
    // The closing quote leaves the loop without a flush, so a high surrogate at the very end is
    // handled here.
    flushHigh();
    return true;
  }

  std::string_view text_;
  std::string* error_;
  size_t pos_ = 0;
  size_t line_ = 1;
};

// No plain table can start with <, as it opens neither a comment, a brace nor a key.
bool LooksLikeXML(std::string_view text) {
  size_t i = text.find_first_not_of(" \t\r\n");
  return i != std::string_view::npos && text[i] == '<';
}

std::optional<StringsTable> TableFromPropertyList(std::string_view bytes, std::string* error) {
  auto value = Value::fromPropertyList(bytes, error);
  if (!value) return std::nullopt;
  if (!value->isDictionary()) {
    if (error) *error = "the property list is not a dictionary";
    return std::nullopt;
  }
  StringsTable table;
  // Entries that are not strings, such as nested dictionaries, are left out without failing the
  // table.
  for (const auto& [key, entry] : *value->asDictionary())
    if (entry.isString()) table[key] = *entry.asString();
  return table;
}

}  // namespace

std::optional<StringsTable> parseStringsTable(std::string_view bytes, std::string* error) {
  // Tested on the raw bytes, because binary data would generally fail the UTF-8 check in Decode().
  if (bytes.substr(0, 6) == "bplist") return TableFromPropertyList(bytes, error);
  auto text = Decode(bytes, error);
  if (!text) return std::nullopt;
  if (LooksLikeXML(*text)) return TableFromPropertyList(*text, error);
  return Parser(*text, error).parse();
}

std::optional<StringsTable> readStringsTable(const std::string& path, std::string* error) {
  auto bytes = FileManager::contentsAtPath(path, error);
  if (!bytes) return std::nullopt;
  std::string reason;
  auto table = parseStringsTable(*bytes, &reason);
  if (!table && error) *error = path + ": " + reason;
  return table;
}

}  // namespace ns
