#include "app/Import/GPXImporter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include "app/Import/UTF8Sequence.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "base/Logging.h"
#include "base/Polyline.h"
#include "base/StringUtil.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/ReferenceTime.h"

namespace {

enum : int {
  kElement = XML_READER_TYPE_ELEMENT,
  kText = XML_READER_TYPE_TEXT,
  kCData = XML_READER_TYPE_CDATA,
  kProcessingInstruction = XML_READER_TYPE_PROCESSING_INSTRUCTION,
  kComment = XML_READER_TYPE_COMMENT,
  kWhitespace = XML_READER_TYPE_WHITESPACE,
  kSignificantWhitespace = XML_READER_TYPE_SIGNIFICANT_WHITESPACE,
  kEndElement = XML_READER_TYPE_END_ELEMENT,
  kEndOfDocument = -1,
};

// GPX files come from other applications: nothing they name outside themselves (an
// external entity, a DTD, a network resource) is ever loaded.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void InstallRefusingEntityLoader() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseExternalEntity);
  });
}

const char* AsChars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

bool IsXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Element text as a number; files wrap values in line breaks and indentation.
bool ParseNumber(const std::string& text, double* out) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsXMLSpace(text[begin])) ++begin;
  while (end > begin && IsXMLSpace(text[end - 1])) --end;
  double value;
  if (!base::ParseDouble(base::StringPiece(text.data() + begin, end - begin), &value) || !std::isfinite(value))
    return false;
  *out = value;
  return true;
}

// An elevation or speed: a number a sample's float holds.
bool ParseSampleValue(const std::string& text, float* out) {
  double value;
  if (!ParseNumber(text, &value) || std::fabs(value) > std::numeric_limits<float>::max()) return false;
  *out = static_cast<float>(value);
  return true;
}

// Whether the start of a document says it is in an encoding other than UTF-8: a UTF-16
// or UTF-32 byte order or layout, or an XML declaration naming another encoding.
bool DeclaresOtherEncoding(const std::string& head) {
  if (head.size() >= 2 && ((head[0] == '\xFE' && head[1] == '\xFF') || (head[0] == '\xFF' && head[1] == '\xFE')))
    return true;
  if (head.size() >= 2 && (head[0] == '\0' || head[1] == '\0')) return true;
  size_t start = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  if (head.compare(start, 5, "<?xml") != 0) return false;
  const size_t end = head.find("?>", start);
  const std::string declaration = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const size_t key = declaration.find("encoding");
  if (key == std::string::npos) return false;
  const size_t quote = declaration.find_first_of("\"'", key);
  if (quote == std::string::npos) return false;
  const size_t close = declaration.find(declaration[quote], quote + 1);
  std::string name = declaration.substr(quote + 1, close == std::string::npos ? std::string::npos : close - quote - 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name != "utf-8" && name != "utf8";
}

// The length of the well-formed UTF-8 sequence of a character XML allows at the start of
// [p, end); 0 when the bytes are no such character; -1 when they may be the start of one
// that goes on past end.
int CharacterLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  if (c < 0x80) return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
  const int length = importtext::MultibyteLength(p, end);
  if (length <= 0) return length;
  // U+FFFE and U+FFFF are no XML characters.
  if (c == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)) return 0;
  return length;
}

}  // namespace

// The file as the parser reads it, a piece at a time: bytes that are no UTF-8 character
// XML allows come out as U+FFFD, counted, unless the document declares another encoding
// (its parser then judges its bytes). A piece is read only once the parser has taken the
// one before, so the text held stays within a piece whatever the file's size.
struct GPXImporter::Input {
  FILE* file = nullptr;
  bool decided = false;
  bool repair = true;
  std::string raw;  // read, not yet judged: an unfinished character, or a start too short to decide on
  std::string out;  // judged; the parser has taken its first `handed` bytes
  size_t handed = 0;
  uint64_t* replaced = nullptr;
  size_t* largestHeld = nullptr;

  ~Input() {
    if (file) std::fclose(file);
  }

  int Read(char* buffer, int length) {
    if (length <= 0) return 0;
    while (handed == out.size()) {
      out.clear();
      handed = 0;
      if (!file) return 0;
      if (!Fill()) return -1;
    }
    const size_t n = std::min(out.size() - handed, static_cast<size_t>(length));
    std::memcpy(buffer, out.data() + handed, n);
    handed += n;
    return static_cast<int>(n);
  }

  // Reads the next piece after what raw keeps and judges it into the empty out.
  bool Fill() {
    const size_t kept = raw.size();
    raw.resize(kept + kReadPieceBytes);
    const size_t got = std::fread(raw.data() + kept, 1, kReadPieceBytes, file);
    raw.resize(kept + got);
    if (got < kReadPieceBytes) {
      if (std::ferror(file)) return false;
      if (std::feof(file)) {
        std::fclose(file);
        file = nullptr;
      }
    }
    Note();
    if (!decided && (raw.size() >= 1024 || !file)) {
      decided = true;
      repair = !DeclaresOtherEncoding(raw);
    }
    if (decided) Judge(!file);
    Note();
    return true;
  }

  void Note() { *largestHeld = std::max(*largestHeld, raw.size() + out.size()); }

  // Moves raw's characters to out, each run of valid ones at once.
  void Judge(bool last) {
    if (!repair) {
      out.swap(raw);
      raw.clear();
      return;
    }
    const auto* begin = reinterpret_cast<const unsigned char*>(raw.data());
    const auto* end = begin + raw.size();
    const auto* p = begin;
    const auto* run = begin;
    while (p < end) {
      // Eight bytes at a time while all are printable ASCII, most of a GPX file: a byte
      // below 0x20 sets its high bit when 0x20 is taken from it.
      uint64_t word;
      while (end - p >= 8 &&
             (std::memcpy(&word, p, 8), ((word | (word - 0x2020202020202020ull)) & 0x8080808080808080ull) == 0))
        p += 8;
      if (p == end) break;
      if (*p >= 0x20 && *p < 0x80) {
        ++p;
        continue;
      }
      const int length = CharacterLength(p, end);
      if (length > 0) {
        p += length;
        continue;
      }
      if (length < 0 && !last) break;
      out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
      out += "\xEF\xBF\xBD";
      ++*replaced;
      run = ++p;
    }
    if (run == begin && p == end && out.empty()) {
      // Valid characters only, the usual piece: handed on without a copy.
      out.swap(raw);
      raw.clear();
      return;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    raw.erase(0, static_cast<size_t>(p - begin));
  }
};

struct GPXImporter::Names {
  const xmlChar *desc, *ele, *extensions, *gpx, *label, *labelText, *lat, *lon, *metadata, *name, *routePointExtension,
      *rpt, *rte, *rtept, *speed, *sym, *time, *trackPointExtension, *trk, *trkpt, *trkseg, *wpt;
};

// What the children of a route or track point say.
struct GPXImporter::PointData {
  double time = NAN;
  float altitude = 0;
  float verticalAccuracy = -1;
  float speed = -1;
  RefPtr<UserPin> pin;

  UserPin* Pin() {
    if (!pin) pin = new UserPin();
    return pin.get();
  }
};

GPXImporter::GPXImporter(UserGroup* target, const char* path) : target_(target) {
  if (!path || !target) return;
  InstallRefusingEntityLoader();
  // Entities are substituted so that character and predefined references become text;
  // no network, no DTD loading, and the parser's default size and amplification limits
  // (never the huge-document option).
  input_ = new Input();
  input_->replaced = &skips_.bytes;
  input_->largestHeld = &largestTextHeld_;
  input_->file = std::fopen(path, "rb");
  if (!input_->file) return;
  reader_ = xmlReaderForIO(
      [](void* input, char* buffer, int length) { return static_cast<Input*>(input)->Read(buffer, length); }, nullptr,
      input_, path, nullptr, XML_PARSE_NOENT | XML_PARSE_NONET);
  if (!reader_) return;
  // A failed import is the caller's to report; the parser's messages are not logged.
  xmlTextReaderSetErrorHandler(
      reader_, [](void*, const char*, xmlParserSeverities, xmlTextReaderLocatorPtr) {}, nullptr);
  // The parser's own limit on nesting, which no GPX file comes near, is said as such.
  xmlTextReaderSetStructuredErrorHandler(
      reader_,
      [](void* importer, xmlErrorPtr error) {
        if (error && error->message && std::strstr(error->message, "Excessive depth"))
          static_cast<GPXImporter*>(importer)->nestedTooDeeply_ = true;
      },
      this);
  xmlTextReaderSetParserProp(reader_, XML_PARSER_SUBST_ENTITIES, 1);
  auto intern = [this](const char* name) { return xmlTextReaderConstString(reader_, BAD_CAST name); };
  ownedNames_ = new Names{intern("desc"),
                          intern("ele"),
                          intern("extensions"),
                          intern("gpx"),
                          intern("label"),
                          intern("label_text"),
                          intern("lat"),
                          intern("lon"),
                          intern("metadata"),
                          intern("name"),
                          intern("RoutePointExtension"),
                          intern("rpt"),
                          intern("rte"),
                          intern("rtept"),
                          intern("speed"),
                          intern("sym"),
                          intern("time"),
                          intern("TrackPointExtension"),
                          intern("trk"),
                          intern("trkpt"),
                          intern("trkseg"),
                          intern("wpt")};
  const xmlChar* const* all = &ownedNames_->desc;
  for (size_t i = 0; i < sizeof(Names) / sizeof(const xmlChar*); ++i) {
    if (!all[i]) {
      xmlFreeTextReader(reader_);
      reader_ = nullptr;
      return;
    }
  }
  names_ = ownedNames_;
  failedOrBusy_ = false;
}

GPXImporter::~GPXImporter() {
  if (reader_) xmlFreeTextReader(reader_);
  delete ownedNames_;
  delete input_;
}

bool GPXImporter::Read() {
  int result = xmlTextReaderRead(reader_);
  if (result < 0) return false;
  nodeType_ = result == 0 ? kEndOfDocument : xmlTextReaderNodeType(reader_);
  return true;
}

bool GPXImporter::Skip() {
  int result = xmlTextReaderNext(reader_);
  if (result < 0) return false;
  nodeType_ = result == 0 ? kEndOfDocument : xmlTextReaderNodeType(reader_);
  return true;
}

bool GPXImporter::Enter() {
  xmlTextReaderMoveToElement(reader_);
  if (xmlTextReaderIsEmptyElement(reader_) == 1) {
    nodeType_ = kEndElement;
    return true;
  }
  return Read();
}

bool GPXImporter::ElementText() {
  if (!Enter()) return false;
  text_.clear();
  for (;;) {
    if (nodeType_ == kText || nodeType_ == kCData || nodeType_ == kWhitespace || nodeType_ == kSignificantWhitespace) {
      if (const xmlChar* value = xmlTextReaderConstValue(reader_)) text_ += AsChars(value);
    } else if (nodeType_ != kComment && nodeType_ != kProcessingInstruction) {
      break;
    }
    if (!Read()) return false;
  }
  if (nodeType_ != kEndElement) return false;
  return Skip();
}

template <class Child>
bool GPXImporter::Container(bool localNames, Child child) {
  if (!Enter()) return false;
  for (;;) {
    switch (nodeType_) {
      case kElement: {
        const xmlChar* name = localNames ? xmlTextReaderConstLocalName(reader_) : xmlTextReaderConstName(reader_);
        if (!child(name)) return false;
        break;
      }
      case kEndElement:
        return Skip();
      case kEndOfDocument:
        return false;
      default:
        if (!Skip()) return false;
    }
  }
}

bool GPXImporter::Position(Vec2Ci* out) {
  std::string lat, lon;
  while (xmlTextReaderMoveToNextAttribute(reader_) == 1) {
    const xmlChar* name = xmlTextReaderConstName(reader_);
    const xmlChar* value = xmlTextReaderConstValue(reader_);
    if (name == names_->lat)
      lat = value ? AsChars(value) : "";
    else if (name == names_->lon)
      lon = value ? AsChars(value) : "";
  }
  xmlTextReaderMoveToElement(reader_);
  double latitude, longitude;
  if (!base::ParseDouble(lat, &latitude) || !base::ParseDouble(lon, &longitude)) return false;
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return false;
  latitude = std::clamp(latitude, -90.0, 90.0);
  if (longitude < 0 || longitude >= 360) longitude -= std::floor(longitude / 360) * 360;
  if (longitude >= 180) longitude -= 360;
  *out = LonLatToWorldCi(longitude, latitude);
  return true;
}

void GPXImporter::StampIdentity(UserObject* object) {
  object->uuid = UUID::Generate();
  object->created = object->modified = importTime_;
}

bool GPXImporter::Import() {
  if (failedOrBusy_ || !reader_) return false;
  failedOrBusy_ = true;
  importTime_ = CurrentReferenceTime();
  target_->modified = importTime_;
  if (!Read()) return false;
  while (nodeType_ != kElement) {
    if (nodeType_ == kEndOfDocument) return false;
    if (!Skip()) return false;
  }
  if (xmlTextReaderConstName(reader_) != names_->gpx) return false;
  if (!ReadGPX()) return false;
  while (nodeType_ != kEndOfDocument) {
    if (!Skip()) return false;
  }
  failedOrBusy_ = false;
  LOG(INFO) << "GPX: text read a piece at a time, at most " << largestTextHeld_ << " bytes held at once";
  // The reader stands at the end of the document: a second run has nothing to read.
  xmlFreeTextReader(reader_);
  reader_ = nullptr;
  delete input_;
  input_ = nullptr;
  return true;
}

bool GPXImporter::ReadGPX() {
  return Container(false, [this](const xmlChar* name) {
    if (name == names_->name) {
      if (!ElementText()) return false;
      target_->name = text_;
      return true;
    }
    if (name == names_->desc) {
      if (!ElementText()) return false;
      target_->notes = text_;
      return true;
    }
    if (name == names_->metadata) return ReadMetadata();
    if (name == names_->wpt) return ReadWaypoint();
    if (name == names_->rte) return ReadRoute();
    if (name == names_->trk) return ReadTrack();
    return Skip();
  });
}

bool GPXImporter::ReadMetadata() {
  return Container(false, [this](const xmlChar* name) {
    if (name == names_->name || name == names_->desc) {
      if (!ElementText()) return false;
      (name == names_->name ? target_->name : target_->notes) = text_;
      return true;
    }
    return Skip();
  });
}

bool GPXImporter::ReadLabels(UserPin* pin) {
  return Container(true, [this, pin](const xmlChar* name) {
    if (name != names_->label) return Skip();
    return Container(true, [this, pin](const xmlChar* inner) {
      if (inner != names_->labelText) return Skip();
      if (!ElementText()) return false;
      if (pin->name.empty())
        pin->name = text_;
      else if (pin->notes.empty())
        pin->notes = text_;
      return true;
    });
  });
}

bool GPXImporter::ReadWaypoint() {
  RefPtr<UserPin> pin = new UserPin();
  if (!Position(&pin->location)) {
    ++skips_.points;
    return Skip();
  }
  bool ok = Container(false, [this, &pin](const xmlChar* name) {
    if (name == names_->name || name == names_->desc || name == names_->sym) {
      if (!ElementText()) return false;
      (name == names_->name ? pin->name : name == names_->desc ? pin->notes : pin->icon) = text_;
      return true;
    }
    if (name == names_->extensions) return ReadLabels(pin.get());
    return Skip();
  });
  if (!ok) return false;
  StampIdentity(pin.get());
  pin->pinType = UserPin::kNewPin;
  target_->AddChild(pin.get());
  return true;
}

bool GPXImporter::ReadRoute() {
  RefPtr<UserTrack> track = new UserTrack();
  RefPtr<UserTrackSegment> segment;
  bool ok = Container(false, [this, &track, &segment](const xmlChar* name) {
    if (name == names_->name || name == names_->desc) {
      if (!ElementText()) return false;
      (name == names_->name ? track->name : track->notes) = text_;
      return true;
    }
    if (name == names_->rtept) {
      if (!segment) segment = new UserTrackSegment();
      return ReadPoint(true, segment.get());
    }
    return Skip();
  });
  if (!ok) return false;
  if (segment) {
    FinishSegment(segment.get());
    track->AddSegment(segment.get());
  }
  StampIdentity(track.get());
  target_->AddChild(track.get());
  return true;
}

bool GPXImporter::ReadTrack() {
  RefPtr<UserTrack> track = new UserTrack();
  bool ok = Container(false, [this, &track](const xmlChar* name) {
    if (name == names_->name || name == names_->desc) {
      if (!ElementText()) return false;
      (name == names_->name ? track->name : track->notes) = text_;
      return true;
    }
    if (name == names_->trkseg) return ReadTrackSegment(track.get());
    return Skip();
  });
  if (!ok) return false;
  StampIdentity(track.get());
  target_->AddChild(track.get());
  return true;
}

bool GPXImporter::ReadTrackSegment(UserTrack* track) {
  RefPtr<UserTrackSegment> segment = new UserTrackSegment();
  bool ok = Container(false, [this, &segment](const xmlChar* name) {
    if (name == names_->trkpt) return ReadPoint(false, segment.get());
    return Skip();
  });
  if (!ok) return false;
  FinishSegment(segment.get());
  track->AddSegment(segment.get());
  return true;
}

bool GPXImporter::ReadPoint(bool routePoint, UserTrackSegment* segment) {
  Vec2Ci position;
  if (!Position(&position)) {
    ++skips_.points;
    return Skip();
  }
  size_t index = segment->points.size();
  if (routePoint) {
    segment->AppendPoint(position);
    segment->AppendSample();
  }
  PointData data;
  auto number = [this](float* out) {
    if (!ElementText()) return false;
    if (!ParseSampleValue(text_, out)) ++skips_.values;
    return true;
  };
  auto speedIn = [this, &number, &data](auto& self, const xmlChar* name) -> bool {
    // A later speed replaces an earlier one, directly in the extensions or in a
    // track-point extension.
    if (name == names_->speed) return number(&data.speed);
    if (name == names_->trackPointExtension)
      return Container(true, [&self](const xmlChar* inner) { return self(self, inner); });
    return Skip();
  };
  bool ok = Container(false, [&](const xmlChar* name) {
    if (name == names_->ele) {
      if (!ElementText()) return false;
      if (ParseSampleValue(text_, &data.altitude)) {
        if (data.verticalAccuracy < 0) data.verticalAccuracy = 0;
      } else {
        ++skips_.values;
      }
      return true;
    }
    if (name == names_->time) {
      if (!ElementText()) return false;
      double value;
      if (ParseGPXTime(text_.c_str(), &value))
        data.time = value;
      else
        ++skips_.values;
      return true;
    }
    if (name == names_->speed) return number(&data.speed);
    if (name == names_->name || name == names_->desc || name == names_->sym) {
      if (!ElementText()) return false;
      UserPin* pin = data.Pin();
      (name == names_->name ? pin->name : name == names_->desc ? pin->notes : pin->icon) = text_;
      return true;
    }
    if (name == names_->extensions) {
      if (!routePoint) return Container(true, [&](const xmlChar* inner) { return speedIn(speedIn, inner); });
      return Container(true, [&](const xmlChar* inner) {
        if (inner != names_->routePointExtension) return Skip();
        return Container(true, [&](const xmlChar* shape) {
          if (shape != names_->rpt) return Skip();
          Vec2Ci point;
          if (Position(&point)) {
            segment->AppendPoint(point);
            segment->AppendSample();
          } else {
            ++skips_.points;
          }
          return Skip();
        });
      });
    }
    return Skip();
  });
  if (!ok) return false;
  TrackSample* sample;
  if (routePoint) {
    sample = &segment->samples[index];
  } else {
    segment->AppendPoint(position);
    sample = &segment->AppendSample();
  }
  sample->time = data.time;
  sample->altitude = data.altitude;
  sample->verticalAccuracy = data.verticalAccuracy;
  sample->speed = data.speed;
  if (data.pin) {
    StampIdentity(data.pin.get());
    data.pin->location = position;
    data.pin->pinType = UserPin::kTrackMarker;
    if (routePoint)
      segment->InsertWaypoint(data.pin.get(), index);
    else
      segment->AppendWaypoint(data.pin.get());
  }
  return true;
}

void GPXImporter::FinishSegment(UserTrackSegment* segment) {
  StampIdentity(segment);
  segment->auxLoaded = true;
  // Geodesic, as a recording measures its way and as the straight line across a track is
  // measured, so that the line is never longer than the way.
  segment->distance = PolylineGeodesicLength(segment->points.data(), segment->points.size());
  if (segment->samples.size() >= 2) segment->duration = segment->samples.back().time - segment->samples.front().time;
}

bool ParseGPXTime(const char* text, double* out) {
  if (!text) return false;
  struct tm fields = {};
  const char* p = strptime(text, "%Y-%m-%dT%H:%M:%S", &fields);
  if (!p) return false;
  // Years a GPX file can state and any later export can write again.
  if (fields.tm_year + 1900 < 1 || fields.tm_year + 1900 > 9999) return false;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  double fraction = 0;
  if (*p == '.') {
    // Digits only: a number reader would take an exponent or "inf" as well.
    const char* start = ++p;
    while (digit(*p)) ++p;
    if (p == start) return false;
    fraction = std::strtod(("0." + std::string(start, p)).c_str(), nullptr);
  }
  int offset = 0;  // minutes east of UTC
  if (*p == 'Z') {
    ++p;
  } else if (*p == '+' || *p == '-') {
    int sign = *p == '+' ? 1 : -1;
    if (!digit(p[1]) || !digit(p[2]) || p[3] != ':' || !digit(p[4]) || !digit(p[5])) return false;
    int hours = (p[1] - '0') * 10 + (p[2] - '0');
    int minutes = (p[4] - '0') * 10 + (p[5] - '0');
    if (hours > 14 || minutes > 59 || hours * 60 + minutes > 840) return false;
    offset = sign * (hours * 60 + minutes);
    p += 6;
  }
  if (*p != '\0') return false;
  *out = static_cast<double>(timegm(&fields)) - 978307200.0 + fraction - offset * 60.0;
  return true;
}
