// Reading a text file whose encoding is not known, the way the platform's strings do:
// the text comes back as UTF-8.
//
// Thread safety: pure functions, callable from any thread.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

// Detects the encoding and converts: a byte-order mark (UTF-8, UTF-16 or UTF-32, either
// order) decides first, then bytes that are valid UTF-8 are taken as such, then the
// statistical detector's guess: a Latin code page it names is held against Windows-1252,
// and the one whose reading gives the more plausible names is taken. Nothing when the
// file cannot be read or no encoding converts it without error. *usedEncoding (when
// given) receives the encoding's name.
std::optional<std::string> stringWithContentsOfFileUsedEncoding(const std::string& path, std::string* usedEncoding);
// The same for bytes already in memory.
std::optional<std::string> stringWithBytesDetectingEncoding(std::string_view bytes, std::string* usedEncoding);

// The encoding to read bytes in that the statistical detector guessed to be in `guess`
// (its name for the encoding), as the detection above decides it: a name the converter
// knows by another is given as that, and a Latin code page may give way to Windows-1252.
std::string encodingForDetectorGuess(std::string_view bytes, const std::string& guess);

// Converts the file's bytes from the named encoding (an ICU converter name such as
// "windows-1252"); nothing when it cannot be read or a byte has no mapping.
std::optional<std::string> stringWithContentsOfFileEncoding(const std::string& path, const char* encoding);
std::optional<std::string> stringWithBytesEncoding(std::string_view bytes, const char* encoding);

// A text file read piece by piece as UTF-8, so that a large file is never held whole:
// the same text, piece after piece, as the functions above give at once.
class TextFilePieces {
 public:
  // The raw bytes read at a time; a piece of text is at most four times as many bytes.
  static constexpr size_t kPieceBytes = 256 * 1024;

  // The encoding detected as stringWithContentsOfFileUsedEncoding does, in passes over
  // the file that hold a piece at a time. Null when the file cannot be read or no
  // encoding was found.
  static std::unique_ptr<TextFilePieces> openDetectingEncoding(const std::string& path, std::string* usedEncoding);
  // The named encoding, as stringWithContentsOfFileEncoding; null when it cannot be read.
  static std::unique_ptr<TextFilePieces> openWithEncoding(const std::string& path, const char* encoding);
  ~TextFilePieces();

  // Appends the next piece of text to *out; false once the text has ended or failed()
  // (a byte that could not be read or converted: the text read so far is not the file's).
  bool appendPiece(std::string* out);
  bool failed() const { return failed_; }
  // The name of the encoding the text is read in.
  std::string encodingName() const { return encoding_.empty() ? "UTF-8" : encoding_; }

 private:
  struct Conversion;
  TextFilePieces(std::FILE* file, std::string encoding, size_t skip);

  std::FILE* file_;
  // Empty for UTF-8 that was checked whole, which passes as it is.
  std::string encoding_;
  std::unique_ptr<Conversion> conversion_;
  bool windows1252_ = false;
  bool failed_ = false;
  bool ended_ = false;
  std::string raw_;
};

}  // namespace ns
