/*
 * Converts between positions and three-word addresses over a grid whose rows are equally high but
 * have their own column counts. Cells are numbered row by row from the south-west corner, and a
 * cell's number is written as three digits in base n, where n is the size of the word list and
 * each word is a digit. The factory's build() reads the box, the column counts and the words, and
 * gives null on the first inconsistency. Both conversions divide and index without further checks,
 * relying on what build() has established.
 */
#include "platform/w3w/W3wConverter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <string_view>

namespace w3w {
namespace {

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The file's lines without blanks at their ends, skipping empty and "#" lines; empty
// optional when the file cannot be read.
std::optional<std::vector<std::string>> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    lines.emplace_back(trimmed);
  }
  // getline stops the loop at the end of the file and on a read error alike; only bad() tells a
  // truncated read from a complete one.
  if (in.bad()) return std::nullopt;
  return lines;
}

template <class T>
bool ReadNumber(std::string_view text, T* value) {
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, *value);
  // The whole text must be used up, so "12x" is refused, not read as 12.
  return error == std::errc() && ptr == end;
}

// A dot separates the words of an address, so no word may contain one.
bool IsWord(std::string_view word) { return !word.empty() && word.find_first_of(" .\t") == std::string_view::npos; }

}  // namespace

ConverterFactory::ConverterFactory(std::string masterPath, std::string yBucketsPath, std::string englishWordsPath)
    : masterPath_(std::move(masterPath)),
      yBucketsPath_(std::move(yBucketsPath)),
      englishWordsPath_(std::move(englishWordsPath)) {}

bool ConverterFactory::addLanguage(const std::string& language) {
  if (language != "en") return false;
  english_ = true;
  return true;
}

std::shared_ptr<Converter> ConverterFactory::build() const {
  if (!english_) return nullptr;
  const auto master = ReadLines(masterPath_);
  const auto buckets = ReadLines(yBucketsPath_);
  const auto words = ReadLines(englishWordsPath_);
  if (!master || !buckets || !words) return nullptr;

  if (master->empty() || (*master)[0] != "orvanta-w3w 1") return nullptr;
  std::map<std::string, double, std::less<>> box;
  for (size_t i = 1; i < master->size(); ++i) {
    std::string_view line = (*master)[i];
    const size_t blank = line.find(' ');
    double value = NAN;
    // from_chars also accepts "inf" and "nan", hence the finite check.
    if (blank == std::string_view::npos || !ReadNumber(Trim(line.substr(blank + 1)), &value) || !std::isfinite(value)) {
      return nullptr;
    }
    box[std::string(line.substr(0, blank))] = value;
  }
  for (const char* key : {"south", "north", "west", "east"}) {
    if (!box.count(key)) return nullptr;
  }
  std::shared_ptr<Converter> converter(new Converter());
  converter->south_ = box["south"];
  converter->north_ = box["north"];
  converter->west_ = box["west"];
  converter->east_ = box["east"];
  // Strict order keeps the row height and column widths, later used as divisors, above zero.
  if (!(converter->south_ < converter->north_ && converter->west_ < converter->east_)) return nullptr;

  uint64_t cells = 0;
  for (const std::string& line : *buckets) {
    uint32_t columns = 0;
    if (!ReadNumber(std::string_view(line), &columns) || columns == 0) return nullptr;
    converter->columns_.push_back(columns);
    // Each row records the cells before it: counts 4, 6, 5 give starts 0, 4, 10, and the total 15
    // is appended after the loop.
    converter->rowStart_.push_back(cells);
    cells += columns;
  }
  if (converter->columns_.empty()) return nullptr;
  converter->rowStart_.push_back(cells);

  for (const std::string& word : *words) {
    // A repeated word would stand for two digits, so it is refused. The index and the list grow
    // together and must stay in step.
    if (!IsWord(word) || !converter->wordIndex_.emplace(word, converter->words_.size()).second) return nullptr;
    converter->words_.push_back(word);
  }
  // The cube can exceed 64 bits, hence the wider type. Passing this check means each cell has an
  // address, and that n is not zero.
  const unsigned __int128 n = converter->words_.size();
  if (n * n * n < cells) return nullptr;
  return converter;
}

std::optional<Position> Converter::positionForWords(const std::vector<std::string>& words) const {
  if (words.size() != 3) return std::nullopt;
  const unsigned __int128 n = words_.size();
  unsigned __int128 cell = 0;
  for (const std::string& word : words) {
    auto found = wordIndex_.find(word);
    if (found == wordIndex_.end()) return std::nullopt;
    // With n = 10, words at indexes 0, 1, 2 give cell 12.
    cell = cell * n + found->second;
  }
  // There may be more word triples than cells; the surplus ones name no place.
  if (cell >= rowStart_.back()) return std::nullopt;
  const uint64_t index = static_cast<uint64_t>(cell);
  // The first start beyond the index belongs to the next row, so step back one: with starts 0, 4,
  // 10, 15, cell 12 falls in row 2, column 2.
  const size_t row =
      static_cast<size_t>(std::upper_bound(rowStart_.begin(), rowStart_.end(), index) - rowStart_.begin() - 1);
  const uint64_t column = index - rowStart_[row];
  const double rowHeight = (north_ - south_) / static_cast<double>(columns_.size());
  const double columnWidth = (east_ - west_) / columns_[row];
  // Half a cell is added to give the centre, well away from edges where rounding could pick a
  // neighbour.
  return Position{south_ + (static_cast<double>(row) + 0.5) * rowHeight,
                  west_ + (static_cast<double>(column) + 0.5) * columnWidth};
}

std::optional<std::string> Converter::wordsForPosition(double latitude, double longitude) const {
  // Written as a negated range test so that NaN is refused too.
  if (!(latitude >= south_ && latitude <= north_ && longitude >= west_ && longitude <= east_)) return std::nullopt;
  const double rowHeight = (north_ - south_) / static_cast<double>(columns_.size());
  // A latitude exactly on the north edge divides to the row count, one past the end, so it is
  // clamped into the last row; the column does likewise at the east edge.
  const size_t row = std::min(static_cast<size_t>((latitude - south_) / rowHeight), columns_.size() - 1);
  const double columnWidth = (east_ - west_) / columns_[row];
  const uint64_t column =
      std::min<uint64_t>(static_cast<uint64_t>((longitude - west_) / columnWidth), columns_[row] - 1);
  const uint64_t cell = rowStart_[row] + column;
  const uint64_t n = words_.size();
  // Undoes the base-n sum, most significant digit first: cell 12 with n = 10 gives indexes 0, 1,
  // 2.
  return words_[cell / n / n] + "." + words_[cell / n % n] + "." + words_[cell % n];
}

}  // namespace w3w
