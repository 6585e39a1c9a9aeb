#include "platform/ns/TextFile.h"

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include <strings.h>

#include <uchardet.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uscript.h>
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

// The five bytes that code page 1252 leaves undefined.
constexpr std::string_view kUndefinedIn1252("\x81\x8D\x8F\x90\x9D", 5);

// Appends up to `count` bytes of the file; false on a read error.
bool AppendBytes(std::FILE* file, std::string* out, size_t count) {
  const size_t old = out->size();
  out->resize(old + count);
  const size_t got = std::fread(out->data() + old, 1, count, file);
  out->resize(old + got);
  return !std::ferror(file);
}

// Where the bytes' last whole UTF-8 sequence ends: a sequence cut by the end of a piece
// waits for the next one.
size_t WholeUTF8End(std::string_view bytes) {
  const size_t size = bytes.size();
  for (size_t back = 1; back <= 4 && back <= size; ++back) {
    const auto c = static_cast<unsigned char>(bytes[size - back]);
    if ((c & 0xC0) == 0x80) continue;
    const size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    return back < length ? size - back : size;
  }
  return size;
}

// Whether the file from its start is well-formed UTF-8, read a piece at a time; nothing
// when it could not be read.
std::optional<bool> FileIsValidUTF8(std::FILE* file) {
  std::string bytes;
  for (;;) {
    if (!AppendBytes(file, &bytes, TextFilePieces::kPieceBytes)) return std::nullopt;
    const bool atEnd = std::feof(file);
    const size_t end = atEnd ? bytes.size() : WholeUTF8End(bytes);
    if (!isValidUTF8(std::string_view(bytes).substr(0, end))) return false;
    if (atEnd) return true;
    bytes.erase(0, end);
  }
}

// Names the statistical detector gives that the converter knows by another: Korean text
// is named by the code page that extends EUC-KR.
std::string ConverterName(const std::string& detected) {
  static constexpr std::pair<const char*, const char*> kNames[] = {{"UHC", "windows-949"}};
  for (const auto& [name, converter] : kNames) {
    if (strcasecmp(detected.c_str(), name) == 0) return converter;
  }
  return detected;
}

// A code page of one byte a character, read byte by byte.
struct ByteTable {
  // Each byte's character; -1 for a byte the code page leaves undefined.
  std::array<int32_t, 256> characters{};
  // Whether the letters beyond ASCII are mostly Latin ones.
  bool latin = false;
};

std::optional<ByteTable> SingleByteTable(const char* encoding) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(encoding, &status));
  if (U_FAILURE(status) || ucnv_getMaxCharSize(converter.get()) != 1) return std::nullopt;
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  ByteTable table;
  int latin = 0, other = 0;
  for (int byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    UChar out[2];
    status = U_ZERO_ERROR;
    ucnv_reset(converter.get());
    const int32_t length = ucnv_toUChars(converter.get(), out, 2, &in, 1, &status);
    const int32_t c = U_SUCCESS(status) && length == 1 ? out[0] : -1;
    table.characters[byte] = c;
    if (byte < 0x80 || c < 0 || !u_isalpha(c)) continue;
    UErrorCode scriptStatus = U_ZERO_ERROR;
    (uscript_getScript(c, &scriptStatus) == USCRIPT_LATIN ? latin : other) += 1;
  }
  if (IsWindows1252(encoding)) {
    for (char undefined : kUndefinedIn1252) table.characters[static_cast<unsigned char>(undefined)] = -1;
  }
  table.latin = latin > other;
  return table;
}

// Each byte beyond ASCII of a text with the bytes beside it, counted, and which bytes
// occur at all: enough to judge any reading of the text in a code page of one byte a
// character without reading the text again. A byte beside one is kept as itself when it
// is beyond ASCII, else as its kind (a small letter, a capital, anything else).
class ByteContexts {
 public:
  void add(std::string_view bytes) {
    for (char byte : bytes) push(static_cast<unsigned char>(byte));
  }
  // Once the text has ended.
  void end() { push(kEdge); }

  // How plausibly the text read in the code page gives the names people write. A letter
  // beyond ASCII in a word counts for it; against it count a control character, a symbol
  // inside a word, and a capital inside a word next to a small letter: what a wrong Latin
  // code page makes of accented small letters ("Se˝or CafÚ" for "Señor Café"). Nothing
  // when a byte of the text is one the code page leaves undefined.
  std::optional<int64_t> plausibility(const ByteTable& table) const {
    for (int byte = 0; byte < 256; ++byte) {
      if (seen_[byte] && table.characters[byte] < 0) return std::nullopt;
    }
    int64_t score = 0;
    for (const size_t key : keys_) {
      const int after = static_cast<int>(key % kSides), middle = static_cast<int>(key / kSides % 128),
                before = static_cast<int>(key / kSides / 128);
      score += int64_t{counts_[key]} *
               Judge(Character(table, before), table.characters[0x80 + middle], Character(table, after));
    }
    return score;
  }
  // Whether the two code pages read the text alike.
  bool alike(const ByteTable& one, const ByteTable& other) const {
    for (int byte = 0; byte < 256; ++byte) {
      if (seen_[byte] && one.characters[byte] != other.characters[byte]) return false;
    }
    return true;
  }

 private:
  static constexpr int kEdge = 256;
  static constexpr int kKinds = 3;  // anything else, a small letter, a capital
  static constexpr int kSides = kKinds + 128;

  static int Side(int byte) {
    if (byte >= 0x80 && byte < kEdge) return kKinds + byte - 0x80;
    if (byte >= 'a' && byte <= 'z') return 1;
    if (byte >= 'A' && byte <= 'Z') return 2;
    return 0;
  }
  static int32_t Character(const ByteTable& table, int side) {
    if (side >= kKinds) return table.characters[0x80 + side - kKinds];
    return side == 1 ? 'a' : side == 2 ? 'A' : ' ';
  }
  static int Judge(int32_t before, int32_t c, int32_t after) {
    if (c < 0xA0) return -8;
    const bool letterBefore = u_isalpha(before), letterAfter = u_isalpha(after);
    if (!u_isalpha(c)) return letterBefore && letterAfter ? -4 : -1;
    if (u_isupper(c) && letterBefore && (u_islower(before) || u_islower(after))) return -4;
    return letterBefore || letterAfter ? 2 : 1;
  }

  void push(int next) {
    if (current_ >= 0x80 && current_ < kEdge) {
      if (counts_.empty()) counts_.resize(size_t{kSides} * 128 * kSides);
      const size_t key = (size_t(Side(before_)) * 128 + size_t(current_ - 0x80)) * kSides + size_t(Side(next));
      uint32_t& count = counts_[key];
      if (count == 0) keys_.push_back(key);
      if (count < UINT32_MAX) ++count;
    }
    if (next < kEdge) seen_[next] = true;
    before_ = current_;
    current_ = next;
  }

  int before_ = kEdge;
  int current_ = kEdge;
  std::array<bool, 256> seen_{};
  std::vector<uint32_t> counts_;
  // The contexts counted, each once.
  std::vector<size_t> keys_;
};

// The encoding that reads a text without a mark that is not UTF-8, from the detector's
// guess and the text's bytes in their contexts. A guess of a Latin code page is held
// against Windows-1252, the code page most such files are written in: the reading that
// gives the more plausible names wins, a DOS code page only when it reads better (the
// detector takes short names in Windows-1252 for one), and Windows-1252 too when both
// read the text alike.
std::string ChosenEncoding(const std::string& detected, const ByteContexts& contexts) {
  std::string encoding = ConverterName(detected);
  if (encoding.empty() || IsWindows1252(encoding.c_str())) return encoding;
  const std::optional<ByteTable> guessed = SingleByteTable(encoding.c_str());
  if (!guessed || !guessed->latin) return encoding;
  const std::optional<ByteTable> windows1252 = SingleByteTable("windows-1252");
  if (!windows1252) return encoding;
  const std::optional<int64_t> guessedScore = contexts.plausibility(*guessed),
                               windows1252Score = contexts.plausibility(*windows1252);
  if (!windows1252Score) return encoding;
  const bool dos = strncasecmp(encoding.c_str(), "IBM", 3) == 0;
  if (!guessedScore || *windows1252Score > *guessedScore ||
      (*windows1252Score == *guessedScore && (dos || contexts.alike(*guessed, *windows1252))))
    return "windows-1252";
  return encoding;
}

// The statistical detector's guess over the whole file, fed a piece at a time, as the
// text is best read; empty when it has none other than ASCII or UTF-8 (both ruled out
// before it is asked).
std::string DetectedCharset(std::FILE* file) {
  uchardet_t detector = uchardet_new();
  if (!detector) return {};
  ByteContexts contexts;
  std::string bytes;
  bool fed = true;
  while (fed && !std::feof(file)) {
    bytes.clear();
    fed = AppendBytes(file, &bytes, TextFilePieces::kPieceBytes) &&
          uchardet_handle_data(detector, bytes.data(), bytes.size()) == 0;
    if (fed) contexts.add(bytes);
  }
  std::string charset;
  if (fed) {
    uchardet_data_end(detector);
    charset = uchardet_get_charset(detector);
  }
  uchardet_delete(detector);
  if (charset == "ASCII" || charset == "UTF-8") return {};
  contexts.end();
  return ChosenEncoding(charset, contexts);
}

}  // namespace

struct TextFilePieces::Conversion {
  ~Conversion() {
    if (from) ucnv_close(from);
    if (to) ucnv_close(to);
  }
  UConverter* from = nullptr;
  UConverter* to = nullptr;
  // A converter pair keeps what it holds between pieces in its pivot.
  UChar pivot[1024];
  UChar* pivotSource = pivot;
  UChar* pivotTarget = pivot;
  bool started = false;
};

TextFilePieces::TextFilePieces(std::FILE* file, std::string encoding, size_t skip)
    : file_(file), encoding_(std::move(encoding)) {
  if (std::fseek(file_, static_cast<long>(skip), SEEK_SET) != 0) failed_ = true;
  if (encoding_.empty()) return;
  windows1252_ = IsWindows1252(encoding_.c_str());
  conversion_ = std::make_unique<Conversion>();
  UErrorCode status = U_ZERO_ERROR;
  conversion_->from = ucnv_open(encoding_.c_str(), &status);
  if (U_SUCCESS(status))
    ucnv_setToUCallBack(conversion_->from, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_SUCCESS(status)) conversion_->to = ucnv_open("UTF-8", &status);
  if (U_FAILURE(status)) failed_ = true;
}

TextFilePieces::~TextFilePieces() { std::fclose(file_); }

std::unique_ptr<TextFilePieces> TextFilePieces::openDetectingEncoding(const std::string& path,
                                                                      std::string* usedEncoding) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  auto open = [&](std::string encoding, size_t skip) {
    if (usedEncoding) *usedEncoding = encoding.empty() ? "UTF-8" : encoding;
    std::unique_ptr<TextFilePieces> pieces(new TextFilePieces(file, std::move(encoding), skip));
    return pieces->failed() ? nullptr : std::move(pieces);
  };
  std::string head;
  if (!AppendBytes(file, &head, 4)) {
    std::fclose(file);
    return nullptr;
  }
  for (const Bom& bom : kBoms) {
    if (std::string_view(head).substr(0, bom.mark.size()) == bom.mark) return open(bom.encoding, bom.mark.size());
  }
  std::rewind(file);
  const std::optional<bool> utf8 = FileIsValidUTF8(file);
  if (utf8 && *utf8) return open({}, 0);
  std::rewind(file);
  const std::string charset = utf8 ? DetectedCharset(file) : std::string();
  if (charset.empty()) {
    std::fclose(file);
    return nullptr;
  }
  return open(charset, 0);
}

std::unique_ptr<TextFilePieces> TextFilePieces::openWithEncoding(const std::string& path, const char* encoding) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  std::unique_ptr<TextFilePieces> pieces(new TextFilePieces(file, encoding ? encoding : "", 0));
  return pieces->failed() || pieces->encoding_.empty() ? nullptr : std::move(pieces);
}

bool TextFilePieces::appendPiece(std::string* out) {
  if (failed_ || ended_) return false;
  if (!AppendBytes(file_, &raw_, kPieceBytes)) {
    failed_ = true;
    return false;
  }
  const bool atEnd = std::feof(file_);
  if (!conversion_) {
    // Checked whole when opened, and again here: the file may have changed since.
    const size_t end = atEnd ? raw_.size() : WholeUTF8End(raw_);
    if (!isValidUTF8(std::string_view(raw_).substr(0, end))) {
      failed_ = true;
      return false;
    }
    out->append(raw_, 0, end);
    raw_.erase(0, end);
  } else {
    if (windows1252_ && raw_.find_first_of(kUndefinedIn1252) != std::string::npos) {
      failed_ = true;
      return false;
    }
    const size_t old = out->size();
    out->resize(old + raw_.size() * 4 + 16);
    char* target = out->data() + old;
    const char* source = raw_.data();
    UErrorCode status = U_ZERO_ERROR;
    Conversion& c = *conversion_;
    ucnv_convertEx(c.to, c.from, &target, out->data() + out->size(), &source, raw_.data() + raw_.size(), c.pivot,
                   &c.pivotSource, &c.pivotTarget, c.pivot + 1024, !c.started, atEnd, &status);
    c.started = true;
    out->resize(size_t(target - out->data()));
    if (U_FAILURE(status)) {
      failed_ = true;
      return false;
    }
    raw_.clear();
  }
  if (atEnd) ended_ = true;
  return true;
}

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
      charset = encodingForDetectorGuess(bytes, charset);
      text = stringWithBytesEncoding(bytes, charset.c_str());
      if (text) report(charset);
    }
  }
  uchardet_delete(detector);
  return text;
}

std::string encodingForDetectorGuess(std::string_view bytes, const std::string& guess) {
  ByteContexts contexts;
  contexts.add(bytes);
  contexts.end();
  return ChosenEncoding(guess, contexts);
}

std::optional<std::string> stringWithContentsOfFileUsedEncoding(const std::string& path, std::string* usedEncoding) {
  std::optional<std::string> bytes = ReadBytes(path);
  if (!bytes) return std::nullopt;
  return stringWithBytesDetectingEncoding(*bytes, usedEncoding);
}

std::optional<std::string> stringWithBytesEncoding(std::string_view bytes, const char* encoding) {
  // ICU maps the five bytes that code page 1252 leaves undefined to C1 controls; the
  // platform's conversion refuses them, and with them text that is not Windows-1252.
  if (IsWindows1252(encoding) && bytes.find_first_of(kUndefinedIn1252) != std::string_view::npos) {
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
