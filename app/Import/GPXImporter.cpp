#include "app/Import/GPXImporter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Element text without the blanks and line breaks around it: files wrap values in line
// breaks and indentation, which XML Schema's numbers and times leave out.
std::string_view WithoutXMLSpace(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsXMLSpace(text[begin])) ++begin;
  while (end > begin && IsXMLSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Element text as a number.
bool ParseNumber(const std::string& text, double* out) {
  const std::string_view trimmed = WithoutXMLSpace(text);
  double value;
  if (!base::ParseDouble(base::StringPiece(trimmed.data(), trimmed.size()), &value) || !std::isfinite(value))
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

bool IsPlainByte(unsigned char c) { return (c >= 0x20 && c < 0x80) || c == '\n' || c == '\t' || c == '\r'; }

// The first byte in [p, end) that is not printable ASCII, a tab or a line break, most of
// a GPX file, judged sixteen bytes at a time where the processor allows.
const unsigned char* SkipPlainText(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // As signed bytes, those from 0x80 are below 0x20 as well.
    const __m128i low = _mm_cmplt_epi8(bytes, space);
    const __m128i breaks =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, newline),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, tab), _mm_cmpeq_epi8(bytes, carriageReturn)));
    const int other = _mm_movemask_epi8(_mm_andnot_si128(breaks, low));
    if (other) return p + __builtin_ctz(static_cast<unsigned>(other));
    p += 16;
  }
#endif
  while (p < end && IsPlainByte(*p)) ++p;
  return p;
}

}  // namespace

// The file as the parser reads it, a piece at a time: bytes that are no UTF-8 character
// XML allows come out as U+FFFD, counted, unless the document declares another encoding
// (its parser then judges its bytes). A piece is read only once the parser has taken the
// one before, so the text held stays within a piece whatever the file's size. Runs of
// valid characters are handed on from the piece as read, without a copy of their own.
struct GPXImporter::Input {
  FILE* file = nullptr;
  bool decided = false;
  bool repair = true;
  // The piece read; from `next` on it waits to be judged and handed on (at a piece's end,
  // an unfinished character or a start too short to decide on waits for the next piece).
  std::unique_ptr<char[]> piece = std::make_unique_for_overwrite<char[]>(kReadPieceBytes);
  size_t pieceSize = 0;
  size_t next = 0;
  // The text being handed on, of which the parser took `handed` bytes: a run of the piece
  // or a replacement character.
  const char* ready = nullptr;
  size_t readySize = 0;
  size_t handed = 0;
  uint64_t* replaced = nullptr;
  size_t* largestHeld = nullptr;

  ~Input() {
    if (file) std::fclose(file);
  }

  int Read(char* buffer, int length) {
    if (length <= 0) return 0;
    while (handed == readySize) {
      const int more = Next();
      if (more <= 0) return more;
    }
    const size_t n = std::min(readySize - handed, static_cast<size_t>(length));
    std::memcpy(buffer, ready + handed, n);
    handed += n;
    return static_cast<int>(n);
  }

  // Sets the next text to hand on, reading a piece when the last is used up: 1, or 0 at
  // the file's end, -1 when it does not read.
  int Next() {
    for (;;) {
      if (decided && next < pieceSize) {
        const auto* begin = reinterpret_cast<const unsigned char*>(piece.get()) + next;
        const auto* end = reinterpret_cast<const unsigned char*>(piece.get()) + pieceSize;
        const auto* p = begin;
        int length = 0;
        if (!repair) {
          p = end;
        } else {
          while ((p = SkipPlainText(p, end)) < end && (length = CharacterLength(p, end)) > 0) p += length;
        }
        if (p > begin) {
          Hand(reinterpret_cast<const char*>(begin), static_cast<size_t>(p - begin));
          next += readySize;
          return 1;
        }
        // A byte that is no character, or one the end of the file cuts short.
        if (length == 0 || !file) {
          Hand("\xEF\xBF\xBD", 3);
          ++next;
          ++*replaced;
          return 1;
        }
      }
      if (!file) return 0;
      if (!Fill()) return -1;
    }
  }

  void Hand(const char* text, size_t size) {
    ready = text;
    readySize = size;
    handed = 0;
  }

  // Reads the next piece after what the last one left.
  bool Fill() {
    const size_t kept = pieceSize - next;
    std::memmove(piece.get(), piece.get() + next, kept);
    pieceSize = kept;
    next = 0;
    const size_t want = kReadPieceBytes - kept;
    const size_t got = std::fread(piece.get() + kept, 1, want, file);
    pieceSize += got;
    if (got < want) {
      if (std::ferror(file)) return false;
      if (std::feof(file)) {
        std::fclose(file);
        file = nullptr;
      }
    }
    if (!decided && (pieceSize >= 1024 || !file)) {
      decided = true;
      repair = !DeclaresOtherEncoding(std::string(piece.get(), pieceSize));
    }
    *largestHeld = std::max(*largestHeld, pieceSize);
    return true;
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
  // Each value is read where it stands: one built from references lasts only until the
  // next attribute's.
  double latitude, longitude;
  bool latRead = false, lonRead = false;
  while (xmlTextReaderMoveToNextAttribute(reader_) == 1) {
    const xmlChar* name = xmlTextReaderConstName(reader_);
    if (name != names_->lat && name != names_->lon) continue;
    const xmlChar* value = xmlTextReaderConstValue(reader_);
    const bool read = value && base::ParseDouble(AsChars(value), name == names_->lat ? &latitude : &longitude);
    (name == names_->lat ? latRead : lonRead) = read;
  }
  xmlTextReaderMoveToElement(reader_);
  if (!latRead || !lonRead) return false;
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

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Days from 1970-01-01 to the date, in the proleptic Gregorian calendar; a day past its
// month's end runs on into the next, as timegm takes it.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
}

// "YYYY-MM-DDThh:mm:ss" in exactly those digits, as loggers write every point's time, to
// seconds since 1970 UTC, with the ranges strptime allows; p then stands after it. False
// for any other form, which strptime reads.
bool ParseCompactTime(const char*& p, double* seconds) {
  // In order, so that a shorter text fails at its end.
  auto digits = [p](int i) { return IsDigit(p[i]) && IsDigit(p[i + 1]); };
  if (!(digits(0) && digits(2) && p[4] == '-' && digits(5) && p[7] == '-' && digits(8) && p[10] == 'T' && digits(11) &&
        p[13] == ':' && digits(14) && p[16] == ':' && digits(17)))
    return false;
  auto two = [p](int i) { return (p[i] - '0') * 10 + (p[i + 1] - '0'); };
  const int year = two(0) * 100 + two(2), month = two(5), day = two(8), hour = two(11), minute = two(14),
            second = two(17);
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 61)
    return false;
  *seconds = static_cast<double>(DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second);
  p += 19;
  return true;
}

}  // namespace

bool ParseGPXTime(const char* text, double* out) {
  if (!text) return false;
  const std::string_view trimmed = WithoutXMLSpace(text);
  // The readers below stop at the text's end: a time followed by blanks is copied.
  std::string copy;
  if (trimmed.data()[trimmed.size()] != '\0') copy = trimmed;
  text = copy.empty() ? trimmed.data() : copy.c_str();
  const char* p = text;
  double seconds;
  if (!ParseCompactTime(p, &seconds)) {
    struct tm fields = {};
    p = strptime(text, "%Y-%m-%dT%H:%M:%S", &fields);
    if (!p) return false;
    // Years a GPX file can state and any later export can write again.
    if (fields.tm_year + 1900 < 1 || fields.tm_year + 1900 > 9999) return false;
    seconds = static_cast<double>(timegm(&fields));
  }
  double fraction = 0;
  if (*p == '.') {
    // Digits only: a number reader would take an exponent or "inf" as well.
    const char* start = ++p;
    while (IsDigit(*p)) ++p;
    if (p == start) return false;
    fraction = std::strtod(("0." + std::string(start, p)).c_str(), nullptr);
  }
  int offset = 0;  // minutes east of UTC
  if (*p == 'Z') {
    ++p;
  } else if (*p == '+' || *p == '-') {
    int sign = *p == '+' ? 1 : -1;
    if (!IsDigit(p[1]) || !IsDigit(p[2]) || p[3] != ':' || !IsDigit(p[4]) || !IsDigit(p[5])) return false;
    int hours = (p[1] - '0') * 10 + (p[2] - '0');
    int minutes = (p[4] - '0') * 10 + (p[5] - '0');
    if (hours > 14 || minutes > 59 || hours * 60 + minutes > 840) return false;
    offset = sign * (hours * 60 + minutes);
    p += 6;
  }
  if (*p != '\0') return false;
  *out = seconds - 978307200.0 + fraction - offset * 60.0;
  return true;
}
