// Reading and writing comma-separated values.
//
// CSVReader tokenizes a text in place (not copied, not necessarily NUL-terminated) row by
// row; it reuses its field strings across rows. Fields end at the separator; rows at CR,
// LF or CR LF, or at the end of the text. A field that starts with the quote character is
// quoted: separators and line ends inside it are text, a doubled quote is one quote, and
// after its closing quote any character other than a separator or line end is kept as
// text (closing quote included) and the field goes on. A quoted field that reaches the end
// of the text without its closing quote ends there. Quotes inside a plain field are text.
//
// A reader or writer belongs to one thread.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "base/StringPiece.h"

namespace base {

class CSVReader {
 public:
  // Reads [begin, end) with separator ",", quote "\"", quoting on and empty lines skipped.
  CSVReader(const char* begin, const char* end);
  explicit CSVReader(StringPiece text) : CSVReader(text.begin(), text.end()) {}

  void setSeparator(char separator) { separator_ = separator; }
  void setQuote(char quote) { quote_ = quote; }
  void setQuoting(bool quoting) { quoting_ = quoting; }
  void setSkipEmptyLines(bool skip) { skipEmptyLines_ = skip; }

  // Skips what is left of the current row and reads every field of the next one into
  // fields(); false when the text is exhausted.
  bool ReadRow();
  // Skips what is left of the current row and stops at the start of the next one without
  // reading it; false when the text is exhausted.
  bool NextRow();
  // Reads the next field of the current row into field(); false when the row has ended.
  bool ReadField();

  // The fields of the last row that ReadRow read.
  const std::vector<std::string>& fields() const { return fields_; }
  // The last field that ReadField read.
  const std::string& field() const { return field_; }
  // The fields read or skipped in the current row: 1 after its first field.
  size_t fieldIndex() const { return fieldIndex_; }

 private:
  // Reads one field into *out, or skips it when out is null.
  void ConsumeField(std::string* out);
  void ConsumePlainField(std::string* out);
  void ConsumeQuotedField(std::string* out);
  // Consumes a line end at the cursor, if any, and ends the row; true when there was one.
  bool ConsumeLineEnd();
  void SkipRestOfRow();
  // Moves to the next row's start; false at the end of the text.
  bool StartRow();

  const char* cursor_;
  const char* end_;
  bool rowEnded_ = true;
  char separator_ = ',';
  char quote_ = '"';
  bool quoting_ = true;
  bool skipEmptyLines_ = true;
  std::vector<std::string> fields_;
  std::string field_;
  size_t fieldIndex_ = 0;
};

// Writes fields separated by "," and rows ended by "\n". A field holding a comma, a double
// quote, CR or LF is written in double quotes with its double quotes doubled.
class CSVWriter {
 public:
  explicit CSVWriter(std::ostream& out) : out_(out) {}

  void WriteField(StringPiece text);
  void EndRow();

 private:
  std::ostream& out_;
  bool atRowStart_ = true;
};

}  // namespace base
