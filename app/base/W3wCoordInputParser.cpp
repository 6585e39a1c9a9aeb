/*
 * Cuts the text into three lower-cased words and lets the converter turn them into a position,
 * answering with an empty Result when a step fails.
 */
#include "app/base/W3wCoordInputParser.h"

#include <vector>

#include "base/StringUtil.h"
#include "platform/w3w/W3wConverter.h"

W3wCoordInputParser::W3wCoordInputParser(std::shared_ptr<const w3w::Converter> converter)
    : converter_(std::move(converter)) {}

W3wCoordInputParser::~W3wCoordInputParser() = default;

CoordInputParser::Result W3wCoordInputParser::Parse(const std::string& text) const {
  if (text.empty() || !converter_) return Result{};
  base::StringPiece rest = base::TrimAsciiWhitespacePiece(text);
  if (rest.size() > 2 && rest.view().substr(0, 3) == "///") rest = base::StringPiece(rest.data() + 3, rest.size() - 3);
  // Empty pieces are dropped, so "alpha . bravo  charlie" still gives three words.
  const std::vector<base::StringPiece> pieces =
      base::SplitOnSeparators(rest, " .", /*trim=*/true, /*nonEmptyOnly=*/true);
  if (pieces.size() != 3) return Result{};
  std::vector<std::string> words;
  words.reserve(3);
  // This lowers ASCII letters; other letters reach the converter as typed.
  for (base::StringPiece piece : pieces) words.push_back(base::AsciiLowercase(piece));
  const std::optional<w3w::Position> position = converter_->positionForWords(words);
  if (!position) return Result{};
  return Reading(position->latitude, position->longitude, "what3words");
}
