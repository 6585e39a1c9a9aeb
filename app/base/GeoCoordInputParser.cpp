#include "app/base/GeoCoordInputParser.h"

#include <GeographicLib/DMS.hpp>
#include <GeographicLib/GeoCoords.hpp>
#include <GeographicLib/MGRS.hpp>
#include <GeographicLib/UTMUPS.hpp>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/AsciiCharacterClasses.h"
#include "app/base/CoordLexer.h"

namespace {

using Result = CoordInputParser::Result;

constexpr double kMaxTokenLongitude = 540;

bool IsGeoCoordsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ',';
}

// The elements GeoCoords sees: maximal runs of characters other than its separators.
size_t CountElements(const std::string& text) {
  size_t count = 0;
  bool inElement = false;
  for (char c : text) {
    const bool separator = IsGeoCoordsSeparator(c);
    if (!separator && !inElement) ++count;
    inElement = !separator;
  }
  return count;
}

const char* LabelForElementCount(size_t count) {
  switch (count) {
    case 1:
      return "MGRS";
    case 2:
      return "LatLon";
    case 3:
      return "UTM/UPS";
    default:
      return "Geographic/Unknown";
  }
}

// The degree reader turns these into its own marks before it reads, in this order; two
// minute marks then make a seconds mark. Blanks map to nothing: they vanish.
struct MarkSpelling {
  const char* text;
  char mark;
};
constexpr MarkSpelling kMarkSpellings[] = {
    {"\xc2\xb0", 'd'},
    {"\xc2\xba", 'd'},
    {"\xe2\x81\xb0", 'd'},
    {"\xcb\x9a", 'd'},
    {"\xe2\x88\x98", 'd'},
    {"\xe2\x80\xb2", '\''},
    {"\xe2\x80\xb5", '\''},
    {"\xc2\xb4", '\''},
    {"\xe2\x80\x98", '\''},
    {"\xe2\x80\x99", '\''},
    {"\xe2\x80\x9b", '\''},
    {"\xca\xb9", '\''},
    {"\xcb\x8a", '\''},
    {"\xcb\x8b", '\''},
    {"\xe2\x80\xb3", '"'},
    {"\xe2\x80\xb6", '"'},
    {"\xcb\x9d", '"'},
    {"\xe2\x80\x9c", '"'},
    {"\xe2\x80\x9d", '"'},
    {"\xe2\x80\x9f", '"'},
    {"\xca\xba", '"'},
    {"\xc2\xa0", 0},
    {"\xe2\x80\x87", 0},
    {"\xe2\x80\x89", 0},
    {"\xe2\x80\x8a", 0},
    {"\xe2\x80\x8b", 0},
    {"\xe2\x80\xaf", 0},
    {"\xe2\x81\xa3", 0},
    {"\xb0", 'd'},
    {"\xba", 'd'},
    {"*", 'd'},
    {"`", '\''},
    {"\xb4", '\''},
    {"\xa0", 0},
    {"''", '"'},
};

constexpr bool NoSpellingBeginsWithItsMark() {
  for (const MarkSpelling& spelling : kMarkSpellings)
    if (spelling.mark && spelling.text[0] == spelling.mark) return false;
  return true;
}
static_assert(NoSpellingBeginsWithItsMark(), "a spelling rewritten in one pass could then start again at its mark");

// Each spelling's places are rewritten in one pass over the text: replaced where it stood,
// each moved the rest of the text, and a megabyte of pasted marks took a minute. No
// spelling begins with the mark it becomes, so a mark written never starts another.
std::string AsTheDegreeReaderSeesIt(std::string angle) {
  std::string rewritten;
  for (const MarkSpelling& spelling : kMarkSpellings) {
    const std::string_view text = spelling.text;
    size_t at = angle.find(text);
    if (at == std::string::npos) continue;
    rewritten.clear();
    rewritten.reserve(angle.size());
    size_t from = 0;
    for (; at != std::string::npos; at = angle.find(text, from)) {
      rewritten.append(angle, from, at - from);
      if (spelling.mark) rewritten += spelling.mark;
      from = at + text.size();
    }
    rewritten.append(angle, from, std::string::npos);
    angle.swap(rewritten);
  }
  return angle;
}

// An angle has degrees, minutes and seconds at most. The degree reader keeps one slot
// for each and writes a fourth component («1:2:3:4», «2"2:2») past them, so such text
// never reaches it. A mark names its own slot, a colon the slot after the last one; the
// marks are counted as the reader spells them («5''2:2» is «5"2:2»).
bool HasAtMostThreeComponents(const std::string& text) {
  const std::string angle = AsTheDegreeReaderSeesIt(text);
  size_t next = 0;
  for (char c : angle) {
    size_t slot;
    if (c == 'D' || c == 'd')
      slot = 0;
    else if (c == '\'')
      slot = 1;
    else if (c == '"')
      slot = 2;
    else if (c == ':')
      slot = next;
    else
      continue;
    if (slot >= 3) return false;
    next = slot + 1;
  }
  return true;
}

Result ParseWithGeoCoords(const std::string& text) {
  // GeoCoords refuses any other count by throwing, which costs more than the parse.
  const size_t elements = CountElements(text);
  if (elements < 1 || elements > 3) return Result{};
  // GeoCoords hands each element of a pair to the degree reader as it stands.
  for (size_t begin = 0; begin < text.size();) {
    size_t end = begin;
    while (end < text.size() && !IsGeoCoordsSeparator(text[end])) ++end;
    if (!HasAtMostThreeComponents(text.substr(begin, end - begin))) return Result{};
    begin = end + 1;
  }
  try {
    const GeographicLib::GeoCoords coords(text, /*centerp=*/true, /*longfirst=*/false);
    return CoordInputParser::Reading(coords.Latitude(), coords.Longitude(), LabelForElementCount(elements));
  } catch (const std::exception&) {
    return Result{};
  }
}

// The text of one angle for DMS::Decode. Numbers with only blanks between them are
// joined with ":" so that «48 51 30 N» reads as «48:51:30N».
std::string JoinCoordTokens(std::vector<CoordToken>::const_iterator begin,
                            std::vector<CoordToken>::const_iterator end) {
  std::string joined;
  bool afterNumber = false;
  for (auto token = begin; token != end; ++token) {
    switch (token->kind) {
      case CT_NUMBER:
        if (afterNumber) joined += ':';
        joined += token->text;
        afterNumber = true;
        continue;
      case CT_BLANK:
        continue;
      case CT_COMMA:
        break;
      case CT_EAST:
        joined += 'E';
        break;
      case CT_NORTH:
        joined += 'N';
        break;
      case CT_SOUTH:
        joined += 'S';
        break;
      case CT_WEST:
        joined += 'W';
        break;
      case CT_COLON:
        joined += ':';
        break;
      case CT_DEGREE:
        joined += 'D';
        break;
      case CT_MINUTE:
        joined += '\'';
        break;
      case CT_SECOND:
        joined += '"';
        break;
      case CT_INVALID:
      case CT_END:
        break;
    }
    afterNumber = false;
  }
  return joined;
}

// A hemisphere letter with no sign beside it and something on both sides lies inside
// one term of the angle, where DMS::Decode refuses it by throwing («31N166021», a UTM
// zone run into its easting): such splits are turned away without asking it.
bool HasInnerHemisphere(const std::string& angle) {
  auto isSign = [](char c) { return c == '+' || c == '-'; };
  for (size_t i = 1; i + 1 < angle.size(); ++i) {
    const char c = angle[i];
    if ((c == 'N' || c == 'S' || c == 'E' || c == 'W') && !isSign(angle[i - 1]) && !isSign(angle[i + 1])) return true;
  }
  return false;
}

// Minutes and seconds of 61 and more, which DMS::Decode refuses by throwing («30 N
// 808084 14385» split as 808084°14385′): the whole number right after a degree, minute
// or ":" mark.
bool HasMinutesOrSecondsPast60(const std::string& angle) {
  for (size_t i = 0; i + 1 < angle.size(); ++i) {
    if (angle[i] != ':' && angle[i] != 'D' && angle[i] != '\'') continue;
    unsigned value = 0;
    for (size_t j = i + 1; j < angle.size() && angle[j] >= '0' && angle[j] <= '9' && value < 61; ++j) {
      value = value * 10 + static_cast<unsigned>(angle[j] - '0');
    }
    if (value >= 61) return true;
  }
  return false;
}

Result DecodeSplit(const std::vector<CoordToken>& tokens, size_t split) {
  const std::string first = JoinCoordTokens(tokens.begin(), tokens.begin() + split);
  const std::string second = JoinCoordTokens(tokens.begin() + split, tokens.end());
  if (!HasAtMostThreeComponents(first) || !HasAtMostThreeComponents(second)) return Result{};
  if (HasInnerHemisphere(first) || HasInnerHemisphere(second) || HasMinutesOrSecondsPast60(first) ||
      HasMinutesOrSecondsPast60(second)) {
    return Result{};
  }
  try {
    double latitude = NAN, longitude = NAN;
    GeographicLib::DMS::DecodeLatLon(first, second, latitude, longitude, /*longfirst=*/false);
    // The reader takes any longitude; numbers past one and a half turns are not an angle
    // but a grid coordinate split the wrong way («31 N 166021 0» is UTM, not 166021°).
    if (std::abs(longitude) > kMaxTokenLongitude) return Result{};
    return CoordInputParser::Reading(latitude, longitude, "LatLon");
  } catch (const std::exception&) {
    return Result{};
  }
}

}  // namespace

Result ParseLatLonTokens(const std::string& text) {
  CoordLexer lexer(text);
  std::vector<CoordToken> tokens;
  size_t comma = 0, commas = 0;
  for (CoordToken token = NextCoordToken(lexer); token.kind != CT_END; token = NextCoordToken(lexer)) {
    if (token.kind == CT_INVALID || tokens.size() == kMaxCoordTokens) return Result{};
    if (token.kind == CT_COMMA && commas++ == 0) comma = tokens.size();
    tokens.push_back(std::move(token));
  }
  // A comma writes nothing, so the numbers around a second one would run together:
  // «1, 2, 3» must not read as latitude 1, longitude 23.
  if (commas > 1) return Result{};
  if (commas == 1) return DecodeSplit(tokens, comma);
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != CT_BLANK) continue;
    Result result = DecodeSplit(tokens, i);
    if (result.valid) return result;
  }
  return Result{};
}

Result ParseLooseMGRS(const std::string& text) {
  // White-space runs read as one blank.
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    if (!IsCSpace(c)) {
      s.push_back(c);
    } else if (s.empty() || s.back() != ' ') {
      s.push_back(' ');
    }
  }
  auto at = [&s](size_t i) { return i < s.size() ? s[i] : '\0'; };

  size_t i = 0;
  std::string reference;
  if (at(i) == ' ') ++i;
  for (int n = 0; n < 2 && IsAsciiDigit(at(i)); ++n) reference += s[i++];
  if (!IsAsciiLetter(at(i))) return Result{};
  reference += s[i++];
  if (at(i) == ' ') ++i;
  for (int n = 0; n < 2; ++n) {
    if (!IsAsciiLetter(at(i))) return Result{};
    reference += s[i++];
  }
  const bool blankBeforeDigits = at(i) == ' ';
  if (blankBeforeDigits) ++i;
  size_t digits = 0;
  for (; IsAsciiDigit(at(i)); ++digits) reference += s[i++];
  if (at(i) == ' ' && i + 1 < s.size()) {
    // A blank between easting and northing only when one also stood before the easting.
    if (!blankBeforeDigits) return Result{};
    ++i;
    size_t northingDigits = 0;
    for (; IsAsciiDigit(at(i)); ++northingDigits) reference += s[i++];
    if (northingDigits != digits) return Result{};
  }
  if (at(i) == ' ') ++i;
  if (i != s.size()) return Result{};

  try {
    int zone = 0, precision = 0;
    bool north = false;
    double x = NAN, y = NAN, latitude = NAN, longitude = NAN;
    GeographicLib::MGRS::Reverse(reference, zone, north, x, y, precision, /*centerp=*/true);
    GeographicLib::UTMUPS::Reverse(zone, north, x, y, latitude, longitude, /*mgrslimits=*/false);
    return CoordInputParser::Reading(latitude, longitude, "MGRS");
  } catch (const std::exception&) {
    return Result{};
  }
}

CoordInputParser::Result GeoCoordInputParser::Parse(const std::string& text) const {
  Result result = ParseWithGeoCoords(text);
  if (result.valid) return result;
  result = ParseLatLonTokens(text);
  if (result.valid) return result;
  return ParseLooseMGRS(text);
}
