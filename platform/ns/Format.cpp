/*
 * Formats text in the manner of printf, but from arguments that carry their own kind. The scan
 * copies plain text, gathers one directive at a time and takes arguments strictly in order; the
 * As... helpers then convert the argument to what the conversion letter wants, so a mismatch gives
 * a converted value instead of a misread one. Numbers are printed by snprintf from a rebuilt
 * directive, while text, characters and pointers are padded here. A directive left without an
 * argument prints nothing.
 */
#include "platform/ns/Format.h"

#include <algorithm>
#include <cstdio>

namespace ns {
namespace {

// A width or precision of -1 means not given, which differs from 0: "%.0f" prints no decimals,
// "%f" prints six.
struct Directive {
  std::string flags;
  int width = -1;
  int precision = -1;
  char conversion = 0;
  bool leftAlign() const { return flags.find('-') != std::string::npos; }
};

int64_t AsSigned(const FormatArg& arg) {
  switch (arg.kind()) {
    case FormatArg::Kind::Signed:
    case FormatArg::Kind::Char:
      return arg.signedValue();
    case FormatArg::Kind::Unsigned:
      return static_cast<int64_t>(arg.unsignedValue());
    case FormatArg::Kind::Double:
      // A plain cast would be undefined for a double outside the int64_t range, so the conversion
      // is left to Value.
      return Value(arg.doubleValue()).integerValue();
    case FormatArg::Kind::Pointer:
      return static_cast<int64_t>(reinterpret_cast<uintptr_t>(arg.pointer()));
    default:
      // Text and null have no number and count as 0.
      return 0;
  }
}

// A 4-byte -1 is widened to 64 one bits and then masked to ffffffff. Arguments of 8 bytes skip the
// mask, as shifting by 64 would be undefined.
uint64_t AsUnsigned(const FormatArg& arg) {
  if (arg.kind() == FormatArg::Kind::Unsigned) return arg.unsignedValue();
  uint64_t bits = static_cast<uint64_t>(AsSigned(arg));
  // A negative argument shows as the two's complement of its own width.
  if ((arg.kind() == FormatArg::Kind::Signed || arg.kind() == FormatArg::Kind::Char) && arg.bytes() < 8)
    bits &= (uint64_t(1) << (arg.bytes() * 8)) - 1;
  return bits;
}

double AsDouble(const FormatArg& arg) {
  switch (arg.kind()) {
    case FormatArg::Kind::Double:
      return arg.doubleValue();
    case FormatArg::Kind::Unsigned:
      return static_cast<double>(arg.unsignedValue());
    default:
      return static_cast<double>(AsSigned(arg));
  }
}

std::string PointerText(const void* pointer) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%p", pointer);
  return buffer;
}

// What %@ and %s print for an argument.
std::string AsText(const FormatArg& arg) {
  switch (arg.kind()) {
    case FormatArg::Kind::Text:
      return std::string(arg.text());
    case FormatArg::Kind::Signed:
      return std::to_string(arg.signedValue());
    case FormatArg::Kind::Unsigned:
      return std::to_string(arg.unsignedValue());
    case FormatArg::Kind::Double:
      return Value(arg.doubleValue()).description();
    case FormatArg::Kind::Char:
      return std::string(1, static_cast<char>(arg.signedValue()));
    case FormatArg::Kind::Pointer:
      return PointerText(arg.pointer());
    case FormatArg::Kind::Null:
      return "(null)";
  }
  return {};
}

// Precision cuts first and width pads afterwards, both counted in bytes: "%5.3s" with "abcdef"
// gives two blanks and "abc". Of the flags only "-" matters here.
void AppendPadded(std::string& out, std::string text, const Directive& directive) {
  if (directive.precision >= 0 && size_t(directive.precision) < text.size()) text.resize(size_t(directive.precision));
  size_t width = directive.width > 0 ? size_t(directive.width) : 0;
  if (text.size() >= width) {
    out += text;
  } else if (directive.leftAlign()) {
    out += text;
    out.append(width - text.size(), ' ');
  } else {
    out.append(width - text.size(), ' ');
    out += text;
  }
}

// Formats one number through the C library with the directive's flags, width and precision.
template <class T>
void AppendNumber(std::string& out, const Directive& directive, const char* length, T value) {
  // "%-5d" is rebuilt as "%-5lld". The length text must match T, "ll" for the long long types and
  // none for double, or snprintf would misread the value.
  std::string cspec = "%" + directive.flags;
  if (directive.width >= 0) cspec += std::to_string(directive.width);
  if (directive.precision >= 0) cspec += "." + std::to_string(directive.precision);
  cspec += length;
  cspec += directive.conversion;
  // The first call only measures. A count of 0 is possible, as for "%.0d" with 0, and adds
  // nothing.
  int n = std::snprintf(nullptr, 0, cspec.c_str(), value);
  if (n <= 0) return;
  // The extra byte holds the terminating zero that snprintf writes; the resize then drops it.
  std::string buffer(size_t(n) + 1, '\0');
  std::snprintf(buffer.data(), buffer.size(), cspec.c_str(), value);
  buffer.resize(size_t(n));
  out += buffer;
}

}  // namespace

void FormatArg::SetValue(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Bool:
    case Value::Kind::Integer:
      // With bytes_ at 8, AsUnsigned does not mask the value, so -1 under "%x" shows sixteen f's.
      kind_ = Kind::Signed, signed_ = value.integerValue(), bytes_ = 8;
      break;
    case Value::Kind::Double:
      kind_ = Kind::Double, double_ = value.doubleValue();
      break;
    case Value::Kind::String:
      SetText(*value.asString());
      break;
    default:
      SetOwnedText(value.description());
  }
}

std::string formatArgs(std::string_view format, const FormatArg* args, size_t count) {
  std::string out;
  out.reserve(format.size() + 16 * count);
  size_t next = 0;
  // Gives null once the arguments are used up. "%*.*f" takes three in turn: width, precision, then
  // the number.
  auto take = [&]() -> const FormatArg* { return next < count ? &args[next++] : nullptr; };

  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c != '%') {
      size_t end = format.find('%', i);
      if (end == std::string_view::npos) end = format.size();
      out.append(format.substr(i, end - i));
      i = end;
      continue;
    }
    // Remembers the "%" so that an unfinished or unknown directive can be copied as written.
    const size_t start = i++;
    Directive directive;
    while (i < format.size() && std::string_view("-+ #0'").find(format[i]) != std::string_view::npos) {
      // The apostrophe is accepted but not passed on, so digits are not grouped.
      if (format[i] != '\'') directive.flags += format[i];
      ++i;
    }
    if (i < format.size() && format[i] == '*') {
      ++i;
      const FormatArg* w = take();
      int64_t width = w ? AsSigned(*w) : 0;
      // As in printf, a negative width means left alignment: -6 acts as "-" with width 6.
      if (width < 0) directive.flags += '-', width = -width;
      directive.width = int(std::min<int64_t>(width, 4096));
    } else {
      int width = 0;
      bool any = false;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        // Capping at every digit also keeps the int from overflowing: "99999" goes 9, 99, 999,
        // 4096, 4096. The cap bounds the padding one directive can ask for.
        width = std::min(width * 10 + (format[i++] - '0'), 4096);
        any = true;
      }
      if (any) directive.width = width;
    }
    if (i < format.size() && format[i] == '.') {
      ++i;
      if (i < format.size() && format[i] == '*') {
        ++i;
        const FormatArg* p = take();
        int64_t precision = p ? AsSigned(*p) : 0;
        // As in printf, a negative precision counts as not given.
        directive.precision = precision < 0 ? -1 : int(std::min<int64_t>(precision, 4096));
      } else {
        int precision = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9')
          precision = std::min(precision * 10 + (format[i++] - '0'), 4096);
        // A "." with no digits after it means precision 0.
        directive.precision = precision;
      }
    }
    while (i < format.size() && std::string_view("hlqLzjt").find(format[i]) != std::string_view::npos) ++i;
    // The format ended inside a directive: "50%" comes out unchanged.
    if (i >= format.size()) {
      out.append(format.substr(start));
      break;
    }
    // The length letters passed over above have no effect, since the argument knows its own width:
    // "%hhd" and "%lld" print alike.
    directive.conversion = format[i++];

    switch (directive.conversion) {
      case '%':
        out += '%';
        break;
      case 'd':
      case 'i':
        if (const FormatArg* arg = take()) AppendNumber(out, directive, "ll", static_cast<long long>(AsSigned(*arg)));
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        if (const FormatArg* arg = take())
          AppendNumber(out, directive, "ll", static_cast<unsigned long long>(AsUnsigned(*arg)));
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (const FormatArg* arg = take()) AppendNumber(out, directive, "", AsDouble(*arg));
        break;
      case 'c':
        if (const FormatArg* arg = take()) {
          char ch = arg->kind() == FormatArg::Kind::Text ? (arg->text().empty() ? '\0' : arg->text()[0])
                                                         : static_cast<char>(AsSigned(*arg));
          Directive text = directive;
          // A precision of 0 would otherwise cut the character away.
          text.precision = -1;
          AppendPadded(out, std::string(1, ch), text);
        }
        break;
      case 's':
      case '@':
        if (const FormatArg* arg = take()) AppendPadded(out, AsText(*arg), directive);
        break;
      case 'p':
        if (const FormatArg* arg = take()) {
          // An argument of another kind is shown as if its number were an address.
          const void* p = arg->kind() == FormatArg::Kind::Pointer
                              ? arg->pointer()
                              : reinterpret_cast<const void*>(static_cast<uintptr_t>(AsUnsigned(*arg)));
          Directive text = directive;
          text.precision = -1;
          AppendPadded(out, PointerText(p), text);
        }
        break;
      case 'n':
        // Never writes through a pointer; the argument is used up as printf would.
        take();
        break;
      default:
        // "%y" prints as "%y" and takes no argument, though a "*" inside such a directive has
        // already used one.
        out.append(format.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace ns
