#include "app/Import/CSVText.h"

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "app/Import/UTF8Sequence.h"
#include "platform/ns/TextFile.h"

namespace {

constexpr size_t kPieceBytes = ns::TextFilePieces::kPieceBytes;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Appends up to `count` bytes of the file (a piece unless told); false on a read error.
bool AppendPiece(std::FILE* file, std::string* out, size_t count = kPieceBytes) {
  const size_t old = out->size();
  out->resize(old + count);
  const size_t got = std::fread(out->data() + old, 1, count, file);
  out->resize(old + got);
  return !std::ferror(file);
}

// The length of the well-formed UTF-8 character at the start of [p, end): 0 when the
// byte there begins none (a zero byte neither: no text holds one), -1 when the bytes may
// be the start of one that goes on past end.
int CharacterLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  if (c < 0x80) return c == 0 ? 0 : 1;
  return importtext::MultibyteLength(p, end);
}

// Judges the bytes as UTF-8: characters pass (to *out when given), every other byte is
// replaced and counted in *replaced; *characters counts the characters of more than one
// byte. A character cut by the end of the bytes waits unless `last`. Returns the bytes
// judged.
size_t JudgeUTF8(std::string_view bytes, bool last, std::string* out, uint64_t* replaced, uint64_t* characters) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  const auto* p = begin;
  const auto* run = p;  // the start of the characters not yet appended
  while (p < end) {
    if (*p >= 0x80 || *p == 0) {
      const int length = CharacterLength(p, end);
      if (length > 0) {
        ++*characters;
        p += length;
        continue;
      }
      if (length < 0 && !last) break;
      if (out) {
        out->append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
        out->append(kReplacement);
      }
      ++*replaced;
      run = ++p;
      continue;
    }
    ++p;
  }
  if (out) out->append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
  return static_cast<size_t>(p - begin);
}

void AppendCodePoint(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// A reading of the file's own bytes, a piece at a time; the subclass converts. The bytes
// at the file's start that were read before (to decide on the reading) come first, as a
// piece of their own, and are not read again.
class OwnPieces : public CSVTextPieces {
 public:
  OwnPieces(File file, std::string_view mark, std::string readBefore)
      : file_(std::move(file)), mark_(mark), readBefore_(!readBefore.empty()), raw_(std::move(readBefore)) {}
  bool appendPiece(std::string* out) final {
    if (failed_ || ended_) return false;
    if (readBefore_) {
      readBefore_ = false;
    } else if (!AppendPiece(file_.get(), &raw_)) {
      failed_ = true;
      return false;
    }
    const bool atEnd = std::feof(file_.get());
    size_t start = 0;
    if (!markChecked_) {
      // A byte-order mark is no part of the text; it waits for enough bytes to tell.
      if (raw_.size() < mark_.size() && !atEnd) return true;
      markChecked_ = true;
      if (!mark_.empty() && std::string_view(raw_).substr(0, mark_.size()) == mark_) start = mark_.size();
    }
    const size_t used = convert(std::string_view(raw_).substr(start), atEnd, out);
    raw_.erase(0, start + used);
    if (atEnd) ended_ = true;
    return true;
  }
  bool failed() const final { return failed_; }

 protected:
  // Converts what it can of the bytes to *out: all of them when `last`. Returns the bytes
  // used.
  virtual size_t convert(std::string_view bytes, bool last, std::string* out) = 0;

 private:
  File file_;
  std::string_view mark_;
  bool markChecked_ = false;
  bool failed_ = false;
  bool ended_ = false;
  bool readBefore_;
  std::string raw_;
};

class UTF8Pieces final : public OwnPieces {
 public:
  explicit UTF8Pieces(File file, std::string readBefore = {})
      : OwnPieces(std::move(file), "\xEF\xBB\xBF", std::move(readBefore)) {}

  std::string encoding() const override { return "UTF-8"; }
  // What the bytes read so far tell of the file's encoding.
  uint64_t characters() const { return characters_; }
  uint64_t judged() const { return judged_; }
  bool zeros() const { return zeros_; }

 private:
  size_t convert(std::string_view bytes, bool last, std::string* out) override {
    zeros_ = zeros_ || bytes.find('\0') != std::string_view::npos;
    const size_t used = JudgeUTF8(bytes, last, out, &replaced_, &characters_);
    judged_ += used;
    return used;
  }

  uint64_t characters_ = 0;
  uint64_t judged_ = 0;
  bool zeros_ = false;
};

class UTF16Pieces final : public OwnPieces {
 public:
  UTF16Pieces(File file, bool bigEndian, std::string readBefore = {})
      : OwnPieces(std::move(file), bigEndian ? "\xFE\xFF" : "\xFF\xFE", std::move(readBefore)), bigEndian_(bigEndian) {}
  std::string encoding() const override { return bigEndian_ ? "UTF-16BE" : "UTF-16LE"; }

 private:
  char16_t unitAt(std::string_view bytes, size_t i) const {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(bigEndian_ ? (a << 8) | b : (b << 8) | a);
  }
  void replace(std::string* out) {
    out->append(kReplacement);
    ++replaced_;
  }
  size_t convert(std::string_view bytes, bool last, std::string* out) override {
    size_t i = 0;
    while (i + 2 <= bytes.size()) {
      const char16_t unit = unitAt(bytes, i);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (i + 4 > bytes.size() && !last) break;
        const char16_t next = i + 4 <= bytes.size() ? unitAt(bytes, i + 2) : 0;
        if (next >= 0xDC00 && next <= 0xDFFF) {
          AppendCodePoint(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(next) - 0xDC00), out);
          i += 4;
          continue;
        }
        replace(out);
      } else if ((unit >= 0xDC00 && unit <= 0xDFFF) || unit == 0) {
        replace(out);
      } else {
        AppendCodePoint(unit, out);
      }
      i += 2;
    }
    // Half a unit at the end of the file.
    if (last && i < bytes.size()) {
      replace(out);
      i = bytes.size();
    }
    return i;
  }

  bool bigEndian_;
};

// The platform's own readings, strict: a byte they cannot convert fails the text.
class PlatformPieces final : public CSVTextPieces {
 public:
  explicit PlatformPieces(std::unique_ptr<ns::TextFilePieces> pieces) : pieces_(std::move(pieces)) {}
  bool appendPiece(std::string* out) override { return pieces_->appendPiece(out); }
  bool failed() const override { return pieces_->failed(); }
  std::string encoding() const override { return pieces_->encodingName(); }

 private:
  std::unique_ptr<ns::TextFilePieces> pieces_;
};

// Which byte order the zero bytes of a text's start give away: text in UTF-16 is mostly
// letters, digits and punctuation whose other byte is zero, where a text in UTF-8 or an
// 8-bit code page has none. Nothing when the zeros tell no order.
std::optional<CSVReading> UTF16ByZeros(std::string_view head) {
  size_t zerosEven = 0, zerosOdd = 0;
  for (size_t i = 0; i + 1 < head.size(); i += 2) {
    zerosEven += head[i] == '\0';
    zerosOdd += head[i + 1] == '\0';
  }
  const size_t units = head.size() / 2;
  auto byteOrder = [units](size_t zeros, size_t otherZeros) {
    // At least a quarter of the units, and hardly any zeros in the other byte, which binary
    // data has as many of.
    return zeros > 0 && zeros * 4 >= units && otherZeros * 16 <= zeros;
  };
  if (byteOrder(zerosOdd, zerosEven)) return CSVReading::kUTF16LE;
  if (byteOrder(zerosEven, zerosOdd)) return CSVReading::kUTF16BE;
  return std::nullopt;
}

// The readings a file's start decides on: its mark, or the zero bytes of UTF-16 without
// one. Nothing when the start decides nothing and the whole file is to be judged.
std::optional<std::vector<CSVReading>> ReadingsByStart(std::string_view head) {
  using R = CSVReading;
  // A mark decides, as the platform's reading has it; the file's own reading of the same
  // encoding follows for text that turns out damaged further on.
  if (head.substr(0, 3) == "\xEF\xBB\xBF") return std::vector{R::kDetected, R::kUTF8};
  if (head.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) ||
      head.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4))
    return std::vector{R::kDetected};
  if (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF")
    return std::vector{R::kDetected, head[0] == '\xFF' ? R::kUTF16LE : R::kUTF16BE};
  if (const std::optional<CSVReading> utf16 = UTF16ByZeros(head)) return std::vector{*utf16};
  return std::nullopt;
}

// The readings of a file without a mark, once all of its bytes were judged as UTF-8.
std::vector<CSVReading> ReadingsByJudging(const UTF8Pieces& judged) {
  using R = CSVReading;
  // UTF-8 but for a few bytes (no more than its characters beyond ASCII): a damaged
  // byte is more likely than a code page whose letters happen to form UTF-8.
  if (judged.replaced() <= judged.characters()) return {R::kUTF8};
  std::vector<CSVReading> order;
  // Zero bytes are in no 8-bit text either.
  if (!judged.zeros()) order = {R::kDetected, R::kWindows1252};
  // Text that no code page reads, but whose bytes are nearly all UTF-8.
  if (judged.replaced() * 100 <= judged.judged()) order.push_back(R::kUTF8);
  return order;
}

class DecidingText final : public DecidingCSVText {
 public:
  // The text of the first of the readings the file's start decided on (null when that
  // reading does not apply).
  DecidingText(CSVReadings readings, std::unique_ptr<CSVTextPieces> text)
      : readings_(std::move(readings)), reading_(readings_.order.front()), text_(std::move(text)) {}
  // The file read as UTF-8 while its bytes are judged.
  DecidingText(CSVReadings readings, std::unique_ptr<UTF8Pieces> judged)
      : readings_(std::move(readings)), reading_(CSVReading::kUTF8), judged_(judged.get()), text_(std::move(judged)) {}

  bool appendPiece(std::string* out) override {
    if (!text_) return false;
    if (text_->appendPiece(out)) {
      replaced_ = text_->replaced();
      return true;
    }
    replaced_ = text_->replaced();
    if (judged_) {
      // A file that failed to be read part way was not judged whole.
      if (text_->failed())
        readings_.readable = false;
      else
        readings_.order = ReadingsByJudging(*judged_);
      judged_ = nullptr;
    }
    return false;
  }
  bool failed() const override { return !text_ || text_->failed(); }
  std::string encoding() const override { return text_ ? text_->encoding() : std::string(); }
  CSVReading reading() const override { return reading_; }
  const CSVReadings& readings() const override { return readings_; }

 private:
  CSVReadings readings_;
  CSVReading reading_;
  UTF8Pieces* judged_ = nullptr;
  std::unique_ptr<CSVTextPieces> text_;
};

}  // namespace

std::optional<CSVFileStamp> StampOfCSVFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return CSVFileStamp{static_cast<uintmax_t>(info.st_size),
                      static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::unique_ptr<DecidingCSVText> DecidingCSVText::open(const std::string& path) {
  CSVReadings readings;
  // Taken before the first byte is read: a file written meanwhile has another stamp.
  if (const std::optional<CSVFileStamp> stamp = StampOfCSVFile(path)) readings.stamp = *stamp;
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return nullptr;
  // The mark first: a file that has one is read by the platform, which reads the mark
  // again, and no more than the mark is read twice.
  std::string head;
  if (!AppendPiece(file.get(), &head, 4)) return nullptr;
  if (const std::optional<std::vector<CSVReading>> order = ReadingsByStart(head);
      order && order->front() == CSVReading::kDetected) {
    readings.readable = true;
    readings.marked = true;
    readings.order = *order;
    file.reset();
    std::unique_ptr<CSVTextPieces> text = OpenCSVText(path, readings.order.front());
    return std::make_unique<DecidingText>(std::move(readings), std::move(text));
  }
  if (!AppendPiece(file.get(), &head, kPieceBytes - head.size())) return nullptr;
  readings.readable = true;
  if (const std::optional<std::vector<CSVReading>> order = ReadingsByStart(head)) {
    readings.order = *order;
    const bool bigEndian = order->front() == CSVReading::kUTF16BE;
    return std::make_unique<DecidingText>(std::move(readings),
                                          std::make_unique<UTF16Pieces>(std::move(file), bigEndian, std::move(head)));
  }
  return std::make_unique<DecidingText>(std::move(readings),
                                        std::make_unique<UTF8Pieces>(std::move(file), std::move(head)));
}

std::unique_ptr<CSVTextPieces> OpenCSVText(const std::string& path, CSVReading reading, CSVReadings* readings) {
  switch (reading) {
    case CSVReading::kDetected: {
      // Without a mark the detection reads the whole file before its text: what it found
      // is kept, and opens the file the same way again. (A mark costs no such pass, and
      // is no part of the text that an encoding named alone would give.)
      const bool unmarked = readings && !readings->marked;
      std::unique_ptr<ns::TextFilePieces> pieces;
      if (unmarked && !readings->detectedEncoding.empty()) {
        pieces = ns::TextFilePieces::openWithEncoding(path, readings->detectedEncoding.c_str());
      } else {
        std::string detected;
        pieces = ns::TextFilePieces::openDetectingEncoding(path, &detected);
        if (pieces && unmarked) readings->detectedEncoding = detected;
      }
      if (pieces) return std::make_unique<PlatformPieces>(std::move(pieces));
      return nullptr;
    }
    case CSVReading::kWindows1252:
      if (auto pieces = ns::TextFilePieces::openWithEncoding(path, "windows-1252"))
        return std::make_unique<PlatformPieces>(std::move(pieces));
      return nullptr;
    default:
      break;
  }
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return nullptr;
  if (reading == CSVReading::kUTF8) return std::make_unique<UTF8Pieces>(std::move(file));
  return std::make_unique<UTF16Pieces>(std::move(file), reading == CSVReading::kUTF16BE);
}
