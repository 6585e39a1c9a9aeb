#include "platform/ns/TextFile.h"

#include <fstream>
#include <iterator>
#include <memory>

#include <strings.h>

#include <uchardet.h>
#include <unicode/ucnv.h>
#include <unicode/utypes.h>

#include "platform/ns/String.h"

namespace ns {
namespace {

std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// Converts strictly: a byte without a mapping or an ill-formed sequence fails the whole
// text rather than turning into replacement characters.
std::optional<std::string> Convert(std::string_view bytes, const char* encoding) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> from(ucnv_open(encoding, &status));
  if (U_FAILURE(status)) return std::nullopt;
  ucnv_setToUCallBack(from.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  std::unique_ptr<UConverter, ConverterCloser> to(ucnv_open("UTF-8", &status));
  if (U_FAILURE(status)) return std::nullopt;
  if (bytes.empty()) return std::string();
  std::string out(bytes.size() * 4 + 16, '\0');
  char* target = out.data();
  const char* source = bytes.data();
  UChar pivot[1024];
  UChar* pivotSource = pivot;
  UChar* pivotTarget = pivot;
  ucnv_convertEx(to.get(), from.get(), &target, out.data() + out.size(), &source, bytes.data() + bytes.size(), pivot,
                 &pivotSource, &pivotTarget, pivot + 1024, true, true, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(size_t(target - out.data()));
  return out;
}

bool IsWindows1252(const char* encoding) {
  return strcasecmp(encoding, "windows-1252") == 0 || strcasecmp(encoding, "cp1252") == 0;
}

struct Bom {
  std::string_view mark;
  const char* encoding;
};

// Longest first: the UTF-32 little-endian mark begins with the UTF-16 one.
constexpr Bom kBoms[] = {
    {{"\xFF\xFE\x00\x00", 4}, "UTF-32LE"}, {{"\x00\x00\xFE\xFF", 4}, "UTF-32BE"}, {{"\xEF\xBB\xBF", 3}, "UTF-8"},
    {{"\xFF\xFE", 2}, "UTF-16LE"},         {{"\xFE\xFF", 2}, "UTF-16BE"},
};

}  // namespace

std::optional<std::string> stringWithBytesDetectingEncoding(std::string_view bytes, std::string* usedEncoding) {
  auto report = [&](std::string_view name) {
    if (usedEncoding) *usedEncoding = name;
  };
  for (const Bom& bom : kBoms) {
    if (bytes.substr(0, bom.mark.size()) == bom.mark) {
      std::optional<std::string> text = Convert(bytes.substr(bom.mark.size()), bom.encoding);
      if (text) report(bom.encoding);
      return text;
    }
  }
  if (isValidUTF8(bytes)) {
    report("UTF-8");
    return std::string(bytes);
  }
  uchardet_t detector = uchardet_new();
  if (!detector) return std::nullopt;
  std::optional<std::string> text;
  if (uchardet_handle_data(detector, bytes.data(), bytes.size()) == 0) {
    uchardet_data_end(detector);
    std::string charset = uchardet_get_charset(detector);
    // The detector names ASCII and UTF-8 too, but both were ruled out above.
    if (!charset.empty() && charset != "ASCII" && charset != "UTF-8") {
      text = Convert(bytes, charset.c_str());
      if (text) report(charset);
    }
  }
  uchardet_delete(detector);
  return text;
}

std::optional<std::string> stringWithContentsOfFileUsedEncoding(const std::string& path, std::string* usedEncoding) {
  std::optional<std::string> bytes = ReadBytes(path);
  if (!bytes) return std::nullopt;
  return stringWithBytesDetectingEncoding(*bytes, usedEncoding);
}

std::optional<std::string> stringWithBytesEncoding(std::string_view bytes, const char* encoding) {
  // ICU maps the five bytes that code page 1252 leaves undefined to C1 controls; the
  // platform's conversion refuses them, and with them text that is not Windows-1252.
  if (IsWindows1252(encoding) &&
      bytes.find_first_of(std::string_view("\x81\x8D\x8F\x90\x9D", 5)) != std::string_view::npos) {
    return std::nullopt;
  }
  return Convert(bytes, encoding);
}

std::optional<std::string> stringWithContentsOfFileEncoding(const std::string& path, const char* encoding) {
  std::optional<std::string> bytes = ReadBytes(path);
  if (!bytes) return std::nullopt;
  return stringWithBytesEncoding(*bytes, encoding);
}

}  // namespace ns
