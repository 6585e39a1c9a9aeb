// A stand-in for the three-word-address library: every cell of a latitude/longitude grid
// is named by three words of a word list, and back. The real library's word lists and
// grid files are not ours to ship; without the three files the converter cannot be built
// and the notation is simply unavailable. This one reads files of our own layout, so tests
// and development builds can run the whole path with a tiny made-up list.
//
// The files, all UTF-8 text; blank lines and lines starting with "#" are skipped:
//   master file     "orvanta-w3w 1" on its first line, then "south S", "north N",
//                   "west W" and "east E": the grid's box in degrees (S < N, W < E).
//   y-buckets file  one positive integer per line: the columns of each latitude row, from
//                   the southern row up; the rows share the box's height equally, and each
//                   row's columns its width.
//   word list       one word per line, lower case, each word once.
// Cells are numbered row by row from the south-west corner, west to east; with n words,
// cell c is named by the words (c / n², c / n mod n, c mod n), joined with "." for
// display. The list must hold enough words: n³ ≥ the number of cells.
//
// Thread safety: a built converter is immutable; any thread may use it at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace w3w {

struct Position {
  double latitude = 0;   // degrees
  double longitude = 0;  // degrees
};

class Converter {
 public:
  // The centre of the cell the three words name; empty when a word is unknown, the
  // words name no cell or there are not exactly three.
  std::optional<Position> positionForWords(const std::vector<std::string>& words) const;
  // The three words of the cell holding the position, "word.word.word"; empty outside the
  // grid's box or for a non-finite position.
  std::optional<std::string> wordsForPosition(double latitude, double longitude) const;

 private:
  friend class ConverterFactory;
  Converter() = default;

  double south_ = 0, north_ = 0, west_ = 0, east_ = 0;
  std::vector<uint32_t> columns_;   // per row, south to north
  std::vector<uint64_t> rowStart_;  // the first cell of each row; one more entry: the cell count
  std::vector<std::string> words_;
  std::unordered_map<std::string, uint64_t> wordIndex_;
};

class ConverterFactory {
 public:
  ConverterFactory(std::string masterPath, std::string yBucketsPath, std::string englishWordsPath);
  // Only English ("en"), whose word list the factory was given, can be added.
  bool addLanguage(const std::string& language);
  // The converter, or null when no language was added or a file is missing or malformed.
  std::shared_ptr<Converter> build() const;

 private:
  std::string masterPath_;
  std::string yBucketsPath_;
  std::string englishWordsPath_;
  bool english_ = false;
};

}  // namespace w3w
