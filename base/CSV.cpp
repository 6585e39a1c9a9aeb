/*
 * Tokenizes with one cursor that only moves forward, and writes rows back out. ReadRow and NextRow
 * first finish the current row and then start the next; each field consumer stops just past the
 * separator or line end that closed its field. rowEnded_ ties them together: a line end or the end
 * of the text sets it, and StartRow clears it.
 */
#include "base/CSV.h"

namespace base {

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

void Append(std::string* out, const char* begin, const char* end) {
  if (out && end > begin) out->append(begin, end);
}

}  // namespace

CSVReader::CSVReader(const char* begin, const char* end) : cursor_(begin), end_(end) {}

bool CSVReader::ConsumeLineEnd() {
  if (cursor_ == end_ || !IsLineEnd(*cursor_)) return false;
  // The LF after a CR is taken here; left behind, it would read as an extra empty row when empty
  // lines are kept.
  if (*cursor_++ == '\r' && cursor_ != end_ && *cursor_ == '\n') ++cursor_;
  rowEnded_ = true;
  return true;
}

void CSVReader::ConsumePlainField(std::string* out) {
  const char* start = cursor_;
  while (cursor_ != end_ && *cursor_ != separator_ && !IsLineEnd(*cursor_)) ++cursor_;
  Append(out, start, cursor_);
  if (cursor_ == end_) {
    rowEnded_ = true;
  } else if (*cursor_ == separator_) {
    // The row stays open even when the separator was the last character, so "a," gives "a" and
    // then an empty field.
    ++cursor_;
  } else {
    ConsumeLineEnd();
  }
}

void CSVReader::ConsumeQuotedField(std::string* out) {
  ++cursor_;  // the opening quote
  for (;;) {
    const char* start = cursor_;
    while (cursor_ != end_ && *cursor_ != quote_) ++cursor_;
    Append(out, start, cursor_);
    if (cursor_ == end_) {  // no closing quote: the text ends the field and the row
      rowEnded_ = true;
      return;
    }
    ++cursor_;  // a quote
    if (cursor_ == end_) {
      rowEnded_ = true;
      return;
    }
    char next = *cursor_;
    if (next == quote_) {
      if (out) out->push_back(quote_);
      ++cursor_;
    } else if (next == separator_) {
      ++cursor_;
      return;
    } else if (IsLineEnd(next)) {
      ConsumeLineEnd();
      return;
    } else {
      // Stray text after a closing quote: keep both, and stay quoted.
      if (out) {
        out->push_back(quote_);
        out->push_back(next);
      }
      // The field goes on to the next quote, so "a"b,c" with its outer quotes is the single field
      // a"b,c.
      ++cursor_;
    }
  }
}

void CSVReader::ConsumeField(std::string* out) {
  if (quoting_ && cursor_ != end_ && *cursor_ == quote_) {
    ConsumeQuotedField(out);
  } else {
    ConsumePlainField(out);
  }
}

void CSVReader::SkipRestOfRow() {
  // Skips by the same field rules instead of searching for a line end, because a quoted field may
  // contain one. Before the first row rowEnded_ is already true, so nothing is skipped.
  while (!rowEnded_) {
    ConsumeField(nullptr);
    ++fieldIndex_;
  }
}

bool CSVReader::StartRow() {
  // With skipping off, an empty line becomes a row with one empty field.
  if (skipEmptyLines_) {
    while (cursor_ != end_ && IsLineEnd(*cursor_)) ++cursor_;
  }
  if (cursor_ == end_) return false;
  rowEnded_ = false;
  return true;
}

bool CSVReader::ReadRow() {
  fields_.clear();
  SkipRestOfRow();
  fieldIndex_ = 0;
  if (!StartRow()) return false;
  while (ReadField()) fields_.push_back(field_);
  return true;
}

bool CSVReader::NextRow() {
  SkipRestOfRow();
  fieldIndex_ = 0;
  return StartRow();
}

bool CSVReader::ReadField() {
  field_.clear();
  if (rowEnded_) return false;
  ConsumeField(&field_);
  ++fieldIndex_;
  return true;
}

void CSVWriter::WriteField(StringPiece text) {
  if (!atRowStart_) out_ << ',';
  atRowStart_ = false;
  if (text.find_first_of(",\"\r\n") == StringPiece::npos) {
    if (!text.empty()) out_.write(text.data(), static_cast<std::streamsize>(text.length()));
    return;
  }
  out_ << '"';
  for (char c : text) {
    if (c == '"') out_ << '"';
    out_ << c;
  }
  out_ << '"';
}

void CSVWriter::EndRow() {
  out_ << '\n';
  atRowStart_ = true;
}

}  // namespace base
