// The text of a CSV file as UTF-8, a piece at a time, whatever encoding the file was
// written in. Files from other programs come in many: with or without a byte-order mark,
// UTF-16 without one (zero bytes between the letters give it away), UTF-8 with a few
// damaged bytes, or an 8-bit code page. The readings worth trying are decided in one
// pass over the file that holds a piece of it at a time, and gives the text of the
// likeliest reading as it goes.
//
// Thread safety: a reading belongs to one thread; the functions are pure.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One reading of a file's text, piece after piece.
class CSVTextPieces {
 public:
  virtual ~CSVTextPieces() = default;
  // Appends the next piece of text to *out; false once the text has ended or failed()
  // (a byte this reading cannot convert: the text read so far is not the file's).
  virtual bool appendPiece(std::string* out) = 0;
  virtual bool failed() const = 0;
  // The name of the encoding the text is read in ("UTF-8", "windows-1252").
  virtual std::string encoding() const = 0;
  // Characters that were no text in the file's encoding and read as U+FFFD so far.
  uint64_t replaced() const { return replaced_; }

 protected:
  uint64_t replaced_ = 0;
};

// A way to read the file, tried in the order DecideCSVReadings gives.
enum class CSVReading {
  kDetected,     // the platform's detection: a byte-order mark, else UTF-8, else a guess
  kWindows1252,  // code page 1252, strictly
  kUTF8,         // UTF-8, each byte that is no part of a character replaced
  kUTF16LE,      // UTF-16 without a mark, unpaired surrogates replaced
  kUTF16BE,
};

// The file as a decision about its readings found it, so that a decision is used only on
// the file it was made on.
struct CSVFileStamp {
  uintmax_t size = 0;
  int64_t modifiedNanoseconds = 0;
  bool operator==(const CSVFileStamp&) const = default;
};

// The stamp of the file as it is now; nothing when it cannot be looked at.
std::optional<CSVFileStamp> StampOfCSVFile(const std::string& path);

struct CSVReadings {
  // False when the file could not be opened or read.
  bool readable = false;
  // Best first; empty for a readable file whose text no encoding reads.
  std::vector<CSVReading> order;
  // The file the readings were decided on.
  CSVFileStamp stamp;
  // Whether the file starts with a byte-order mark.
  bool marked = false;
  // For a file without a mark, the encoding the platform's detection found once a reading
  // asked it (a pass over the whole file): a later reading of the file need not detect
  // again. Empty until then.
  std::string detectedEncoding;
};

// One pass over the file that decides how its text can be read and meanwhile gives, piece
// by piece, the text of the reading the decision is most likely to put first: a mark, or
// the zero bytes of UTF-16, decide at the start; any other file is read as UTF-8 while its
// bytes are judged. When the decision puts this reading first, the text given was the
// file's and need not be read again.
class DecidingCSVText : public CSVTextPieces {
 public:
  // Null when the file cannot be opened or read.
  static std::unique_ptr<DecidingCSVText> open(const std::string& path);
  // The reading whose text is given.
  virtual CSVReading reading() const = 0;
  // How the file's text can be read; complete once the text has ended. After a failure
  // of the file itself in the middle of the judging it is not readable.
  virtual const CSVReadings& readings() const = 0;
};

// The file read one way; null when it cannot be opened or the way does not apply (the
// platform's detection finding no encoding). The platform's detection takes the encoding
// *readings (when given) holds for the file, or records there what it found.
std::unique_ptr<CSVTextPieces> OpenCSVText(const std::string& path, CSVReading reading,
                                           CSVReadings* readings = nullptr);
