// Links of the web map service pasted as text: «https://www.google.com/maps/@48.8584,2.2945,15z»
// or «https://maps.google.de/maps?q=loc:48.8584,2.2945». The link may stand anywhere in
// the text. The "@" form may carry a zoom ("15z"); it is the only notation that can.
// Longitudes wrap into [−180, 180), latitudes are clamped to [−90, 90]. Label
// "Google Maps (TM) URL".
//
// The two forms are the ECMAScript expressions below, searched for anywhere in the text,
// "@" form first. They are matched by hand, with the same leftmost-first, greedy result
// as a regular-expression search: pasted text can be megabytes long, and the library's
// backtracking matcher recurses per character and overflows the stack on such input.
//
// Thread safety: stateless; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/base/CoordInputParser.h"

inline constexpr const char* kMapLinkAtExpression =
    R"(https?\://(?:[0-9A-Za-z-.]*\.)?google(?:\.[a-z]+){1,2}/maps/(?:.*/)?@([^,/?]*),([^,/?]*)(?:,([^,/?]*))?)";
inline constexpr const char* kMapLinkQueryExpression =
    R"(https?\://(?:[0-9A-Za-z-.]*\.)?google(?:\.[a-z]+){1,2}/maps\?(?:ll=|q=(?:loc:)?)([^,/?]*),([^,/?]*))";

// The groups of the first match of one form; views into the searched text.
struct MapLinkMatch {
  std::string_view latitude;
  std::string_view longitude;
  std::optional<std::string_view> third;  // the "@" form's optional third value
};

std::optional<MapLinkMatch> FindMapLinkAtForm(std::string_view text);
std::optional<MapLinkMatch> FindMapLinkQueryForm(std::string_view text);

class GoogleMapsURLCoordInputParser : public CoordInputParser {
 public:
  Result Parse(const std::string& text) const override;
};
