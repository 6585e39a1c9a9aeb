/*
 * Turns the text of a filter expression into a tree of filters, checking keys and values against
 * the metadata schema. Next reads one token at a time, and OrList, AndList, Unary and Primary call
 * down through the precedence levels to Comparison, which builds a leaf. Each of these starts with
 * its first token in token_ and, on success, leaves the token after its construct there. Negation
 * travels down as a flag and ends up in the leaves and in the choice of combinator. The first
 * error is kept, null travels back up, and Parse prints the message.
 */
#include "data/FilterParser.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/Director.h"
#include "data/MetadataSet.h"

namespace {

// The order matters: IsComparison and IsOrdering test ranges, so the six comparison tokens must
// stay adjacent, with the four orderings last among them.
enum class Token {
  kEnd,
  kNumber,
  kString,
  kKey,
  kOpen,
  kClose,
  kAnd,
  kOr,
  kNot,
  kEqual,
  kNotEqual,
  kLess,
  kLessEqual,
  kGreater,
  kGreaterEqual,
  kNull,
  kInvalid,
};

bool IsComparison(Token token) { return token >= Token::kEqual && token <= Token::kGreaterEqual; }
bool IsOrdering(Token token) { return token >= Token::kLess && token <= Token::kGreaterEqual; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Words match whole and in lower case: "AND" or "andx" gives kInvalid, which the grammar then
// rejects as an unexpected token.
Token KeywordToken(std::string_view word) {
  static constexpr std::pair<std::string_view, Token> kKeywords[] = {
      {"and", Token::kAnd},    {"or", Token::kOr},           {"not", Token::kNot},   {"eq", Token::kEqual},
      {"is", Token::kEqual},   {"neq", Token::kNotEqual},    {"lt", Token::kLess},   {"le", Token::kLessEqual},
      {"gt", Token::kGreater}, {"ge", Token::kGreaterEqual}, {"null", Token::kNull},
  };
  for (const auto& [name, token] : kKeywords)
    if (word == name) return token;
  return Token::kInvalid;
}

// Leaves by operator and negation. The operator is one of the six comparisons.
template <bool negate>
RefPtr<Filter> IntLeaf(Token op, uint16_t key, int32_t value) {
  switch (op) {
    case Token::kEqual:
      return new data::FeatureFilter_equal_int<negate>(key, value);
    case Token::kNotEqual:
      return new data::FeatureFilter_not_equal_int<negate>(key, value);
    case Token::kLess:
      return new data::FeatureFilter_less_int<negate>(key, value);
    case Token::kLessEqual:
      return new data::FeatureFilter_less_equal_int<negate>(key, value);
    case Token::kGreater:
      return new data::FeatureFilter_greater_int<negate>(key, value);
    // Stands for kGreaterEqual. A comparison token added without a case here would silently become
    // >=.
    default:
      return new data::FeatureFilter_greater_equal_int<negate>(key, value);
  }
}

// Turns the run-time flag into the template argument. A negated leaf is not the same as the
// opposite operator: for an object without the tag, not [a] < 5 passes, while [a] >= 5 fails.
RefPtr<Filter> MakeIntLeaf(Token op, bool negate, uint16_t key, int32_t value) {
  return negate ? IntLeaf<true>(op, key, value) : IntLeaf<false>(op, key, value);
}

RefPtr<Filter> MakeExist(bool negate, uint16_t key) {
  if (negate) return new data::FeatureFilter_exist<true>(key);
  return new data::FeatureFilter_exist<false>(key);
}

RefPtr<Filter> MakeStringLeaf(bool equal, bool negate, uint16_t key, std::string value) {
  if (equal) {
    if (negate) return new data::FeatureFilter_equal_string<true>(key, std::move(value));
    return new data::FeatureFilter_equal_string<false>(key, std::move(value));
  }
  if (negate) return new data::FeatureFilter_not_equal_string<true>(key, std::move(value));
  return new data::FeatureFilter_not_equal_string<false>(key, std::move(value));
}

// One parse: a recursive-descent reader over the text, one token of look-ahead. Every
// operation returns null once an error is recorded, and nothing after that reads on.
class Parser {
 public:
  Parser(const char* text, const MetadataSet* schema) : text_(text), pos_(text), schema_(schema) {}

  // Returns null for blank text as well as for an error, but only an error is reported.
  RefPtr<Filter> Parse() {
    if (!Next()) return Report();
    if (token_ == Token::kEnd) return nullptr;
    if (token_ != Token::kKey && token_ != Token::kOpen && token_ != Token::kNot) {
      Fail("unexpected token");
      return Report();
    }
    RefPtr<Filter> filter = OrList(false, 0);
    // The grammar stops at the first token it cannot use, so leftovers such as the second key in
    // [a] [b] are caught here.
    if (filter && token_ != Token::kEnd) filter = Fail("unexpected token");
    if (!filter) return Report();
    return filter;
  }

 private:
  enum class Builtin { kNone, kType, kDataSource };

  // Keeps the first message, the one closest to the cause; the null result lets a caller record
  // the error and leave in one statement.
  RefPtr<Filter> Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return nullptr;
  }

  RefPtr<Filter> Report() {
    std::string lines = "error: " + error_ + "\nnote: filter string: \"" + text_ + "\"\n";
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    return nullptr;
  }

  // Reads the next token into token_ (and its text or number); false after a lexical
  // error.
  bool Next() {
    while (IsBlank(*pos_)) ++pos_;
    const char* start = pos_;
    char c = *pos_;
    if (c == '\0') {
      token_ = Token::kEnd;
      return true;
    }
    if (IsDigit(c) || ((c == '+' || c == '-') && IsDigit(pos_[1]))) return ReadNumber();
    if (c == '\'') return ReadQuoted('\'', Token::kString);
    if (c == '[') return ReadQuoted(']', Token::kKey);
    if (IsLetter(c)) {
      while (IsLetter(*pos_)) ++pos_;
      token_ = KeywordToken(std::string_view(start, static_cast<size_t>(pos_ - start)));
      return true;
    }
    // Punctuation: the two-character operators first, then the single characters.
    static constexpr std::pair<std::string_view, Token> kOperators[] = {
        {"&&", Token::kAnd},       {"||", Token::kOr},           {"!=", Token::kNotEqual}, {"<>", Token::kNotEqual},
        {"<=", Token::kLessEqual}, {">=", Token::kGreaterEqual}, {"(", Token::kOpen},      {")", Token::kClose},
        {"!", Token::kNot},        {"=", Token::kEqual},         {"<", Token::kLess},      {">", Token::kGreater},
    };
    for (const auto& [spelling, token] : kOperators) {
      // pos_[1] exists: pos_[0] is not the terminating NUL.
      if (pos_[0] == spelling[0] && (spelling.size() == 1 || pos_[1] == spelling[1])) {
        pos_ += spelling.size();
        token_ = token;
        return true;
      }
    }
    ++pos_;
    token_ = Token::kInvalid;
    return true;
  }

  bool ReadNumber() {
    bool negative = *pos_ == '-';
    if (*pos_ == '+' || *pos_ == '-') ++pos_;
    // Read as a 64-bit magnitude that stops growing once it is out of the 32-bit range,
    // so however many digits follow it neither overflows nor comes back in range.
    int64_t magnitude = 0;
    for (; IsDigit(*pos_); ++pos_) {
      if (magnitude <= (int64_t{1} << 32)) magnitude = magnitude * 10 + (*pos_ - '0');
    }
    // Applying the sign before the range check lets -2147483648 through, though its magnitude is
    // one above INT32_MAX.
    int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) {
      Fail("numeric constant out of range");
      return false;
    }
    token_ = Token::kNumber;
    number_ = static_cast<int32_t>(value);
    return true;
  }

  // The text up to the closing character; a backslash takes the next character as it is.
  bool ReadQuoted(char close, Token token) {
    ++pos_;
    tokenText_.clear();
    for (;;) {
      char c = *pos_;
      // The closing character is tested before the backslash is handled, so an escaped one is kept
      // as text: 'a\'b' reads as a'b.
      if (c == close) break;
      // A backslash at the very end lands on the NUL and fails below, so pos_ never runs past the
      // text.
      if (c == '\\') c = *++pos_;
      if (c == '\0') {
        Fail("end of file in string constant");
        return false;
      }
      tokenText_.push_back(c);
      ++pos_;
    }
    ++pos_;  // the closing character
    token_ = token;
    return true;
  }

  // or-list: and-list {or and-list}. Under negation the or becomes an and of negated
  // operands.
  RefPtr<Filter> OrList(bool negate, int depth) {
    // An and binds tighter than an or: [a] or [b] and [c] becomes or(a, and(b, c)).
    std::vector<RefPtr<Filter>> children;
    for (;;) {
      RefPtr<Filter> child = AndList(negate, depth);
      // A failed child must end the parse here: the Make functions leave out null children, so
      // going on would quietly build a different filter.
      if (!child) return nullptr;
      children.push_back(std::move(child));
      if (token_ != Token::kOr) break;
      if (!Next()) return nullptr;
    }
    return negate ? MakeAndFilter(std::move(children)) : MakeOrFilter(std::move(children));
  }

  RefPtr<Filter> AndList(bool negate, int depth) {
    std::vector<RefPtr<Filter>> children;
    for (;;) {
      RefPtr<Filter> child = Unary(negate, depth);
      if (!child) return nullptr;
      children.push_back(std::move(child));
      if (token_ != Token::kAnd) break;
      if (!Next()) return nullptr;
    }
    // By De Morgan, not ([a] and [b]) becomes an or over two negated presence tests. A single
    // child comes back as itself, with no combinator around it.
    return negate ? MakeOrFilter(std::move(children)) : MakeAndFilter(std::move(children));
  }

  // Each not toggles the negation of the primary that follows.
  RefPtr<Filter> Unary(bool negate, int depth) {
    // A loop, so a long run of nots uses no extra stack. Two cancel out, and the result covers one
    // primary: not [a] and [b] negates only [a].
    while (token_ == Token::kNot) {
      negate = !negate;
      if (!Next()) return nullptr;
    }
    return Primary(negate, depth);
  }

  RefPtr<Filter> Primary(bool negate, int depth) {
    if (token_ == Token::kKey) return Comparison(negate);
    if (token_ != Token::kOpen) return Fail("unexpected token");
    // The one place where the parser recurses: hostile input must not exhaust the stack.
    if (depth >= kMaxFilterNesting) return Fail("expression nested too deeply");
    if (!Next()) return nullptr;
    // The negation moves inside the parentheses, and depth counts the ones already open, so
    // exactly kMaxFilterNesting levels are accepted.
    RefPtr<Filter> inner = OrList(negate, depth + 1);
    if (!inner) return nullptr;
    if (token_ != Token::kClose) return Fail("expected ')' in primary expression");
    if (!Next()) return nullptr;
    return inner;
  }

  // Kept out of Primary so that the frames of the recursion stay small: the leaf's
  // texts and messages need a lot of stack, the nesting levels none of it.
  [[gnu::noinline]] RefPtr<Filter> Comparison(bool negate) {
    // Taken before the next read, which would overwrite tokenText_ if the operand is a string.
    std::string keyText = std::move(tokenText_);
    Builtin builtin = keyText == "_type_" ? Builtin::kType : keyText == "_ds_" ? Builtin::kDataSource : Builtin::kNone;
    uint16_t key = 0;
    int keyType = kKeyTypeNone;
    if (builtin == Builtin::kNone) {
      key = schema_->FindKey(keyText.c_str());
      if (key == 0) return Fail("reference to unknown MD key '" + keyText + "'");
      keyType = schema_->GetKeyType(key);
    }
    if (!Next()) return nullptr;
    Token op = token_;
    // A key with no comparison after it is a presence test. token_ already holds what follows, so
    // nothing more is read, unlike the path below, where the operand still has to be passed.
    if (!IsComparison(op)) {
      if (builtin != Builtin::kNone) return Fail("builtin cannot be compared to null");
      return MakeExist(negate, key);
    }
    if (!Next()) return nullptr;
    RefPtr<Filter> filter = Operand(builtin, key, keyType, op, negate);
    if (!filter || !Next()) return nullptr;
    return filter;
  }

  RefPtr<Filter> Operand(Builtin builtin, uint16_t key, int keyType, Token op, bool negate) {
    switch (token_) {
      case Token::kNull:
        if (builtin != Builtin::kNone) return Fail("builtin cannot be compared to null");
        // Equal to null means absent, hence the flipped flag: not [a] = null arrives with negate
        // true and builds the plain presence test.
        if (op == Token::kEqual) return MakeExist(!negate, key);
        if (op == Token::kNotEqual) return MakeExist(negate, key);
        return Fail("compare operand has wrong type");
      case Token::kNumber:
        if (builtin != Builtin::kNone) return Fail("compare operands must have the same type");
        if (keyType != kKeyTypeInteger) return Fail("cannot compare non-numeric feature to an integer");
        return MakeIntLeaf(op, negate, key, number_);
      case Token::kString:
        return StringOperand(builtin, key, keyType, op, negate, std::move(tokenText_));
      default:
        return Fail("unexpected token");
    }
  }

  RefPtr<Filter> StringOperand(Builtin builtin, uint16_t key, int keyType, Token op, bool negate, std::string text) {
    // Enum and integer keys pass this check, so [a] < 'x' is allowed for them and compares with
    // the code of 'x'.
    if (IsOrdering(op) && (builtin != Builtin::kNone || keyType == kKeyTypeString || keyType == kKeyTypeAux))
      return Fail("strings can only be compared for equality");
    // A builtin is negated by != and by a not in front, and by both cancelled.
    bool builtinNegated = (op == Token::kNotEqual) != negate;
    switch (builtin) {
      case Builtin::kDataSource: {
        const data_source_t* ds = find_ds(text);
        if (!ds) return Fail("unknown ds '" + text + "'");
        if (builtinNegated) return new DSEqualFilter<true>(ds->id);
        return new DSEqualFilter<false>(ds->id);
      }
      case Builtin::kType: {
        int kind = ds_kind_from_name(text);
        if (kind < 0) return Fail("invalid object type '" + text + "'");
        if (builtinNegated) return new TypeEqualFilter<true>(static_cast<uint8_t>(kind));
        return new TypeEqualFilter<false>(static_cast<uint8_t>(kind));
      }
      case Builtin::kNone:
        break;
    }
    if (keyType == kKeyTypeString) {
      // A not-equal leaf passes objects without the tag. For != '' a presence test is built
      // instead, so those objects fail; under a not, they are the ones that pass.
      if (text.empty() && op == Token::kNotEqual) return MakeExist(negate, key);
      return MakeStringLeaf(op == Token::kEqual, negate, key, std::move(text));
    }
    if (keyType != kKeyTypeEnum && keyType != kKeyTypeInteger) return Fail("compare operands must have the same type");
    uint16_t code = schema_->FindValue(text.c_str(), key);
    if (code == 0 && !text.empty()) {
      base::StringPiece name = schema_->GetName(key, 0);
      return Fail("reference to unknown MD value: '" + text + "' for key: '" +
                  std::string(name.data() ? name.data() : "", name.size()) + "'");
    }
    if (text.empty() && op == Token::kNotEqual) return MakeExist(negate, key);
    // Value names end as integers here: the tag is compared with the value's code, so orderings
    // follow the codes and not the alphabet.
    return MakeIntLeaf(op, negate, key, code);
  }

  const char* text_;
  // Moves ahead while text_ stays at the start for Report. Both borrow the caller's text, which
  // must outlive the parse.
  const char* pos_;
  const MetadataSet* schema_;
  Token token_ = Token::kEnd;
  std::string tokenText_;  // the text of the last string or key token
  int32_t number_ = 0;     // the value of the last number token
  std::string error_;
};

}  // namespace

RefPtr<Filter> ParseFilter(const char* text, const MetadataSet* schema) {
  if (!text || !schema) return nullptr;
  return Parser(text, schema).Parse();
}

RefPtr<FeatureFilter> ParseFeatureFilter(const char* text, const MetadataSet* schema) {
  RefPtr<Filter> filter = ParseFilter(text, schema);
  // A valid expression also gives null, with no message, when it uses _type_ or _ds_ anywhere,
  // since one such leaf keeps the whole tree from matching bare tags.
  if (!filter || !filter->IsFeatureFilter()) return nullptr;
  // The second reference is taken while filter still holds the first, so the object survives
  // filter's release.
  return RefPtr<FeatureFilter>(static_cast<FeatureFilter*>(filter.get()));
}
