/*
 * Streams one GPX document through libxml2's text writer, pulling values from a GPXDataSource as
 * it goes, so no document tree is built in memory. Write opens the root element and passes
 * metadata, waypoints, routes and tracks to helpers that end in the small element and attribute
 * writers. All of them share writer_, which keeps the stack of open elements: a start needs its
 * matching end, and attributes must come before any content. A helper that fails returns false
 * with its elements still open; the result travels up to Write, which gives up, so the output is
 * then an incomplete document.
 */
#include "app/Export/GPXWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <libxml/xmlwriter.h>

#include "app/Export/GPXNamespaces.h"
#include "base/FormatObject.h"
#include "base/UTFConversion.h"

namespace gpx {

namespace {

// libxml2 takes its text as unsigned char. The cast changes the pointer type and copies nothing,
// so the text must live until the libxml2 call returns.
const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// Formats into a 128-character buffer, enlarged when the text does not fit.
template <class... Args>
std::string Format(const char* format, Args... args) {
  base::FormatObject<Args...> object(format, args...);
  std::string text(128, '\0');
  int length = object.Print(text.data(), text.size());
  if (length < 0) return {};
  // A length equal to the buffer size is already too long, because the terminating NUL needs a
  // byte: 127 characters fit in 128 bytes, 128 do not. The second Print then has room for the
  // whole text.
  if (static_cast<size_t>(length) >= text.size()) {
    text.resize(static_cast<size_t>(length) + 1);
    object.Print(text.data(), text.size());
  }
  // Drops the NUL and the unused padding, so that size() is the length of the text.
  text.resize(static_cast<size_t>(length));
  return text;
}

// Indexed by the value of GPXWaypoint::fix(), so the order matters; Point checks the range 0 to 4
// before it looks here.
const char* const kFixNames[] = {"none", "2d", "3d", "dgps", "pps"};

// The characters XML 1.0 allows; the others (control characters but tab, line feed and
// carriage return; U+FFFE, U+FFFF) make a document that no conforming reader takes.
bool IsXMLChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The text without what XML 1.0 forbids, bytes that are no UTF-8 included: names come
// from anywhere (an imported CSV file keeps its control characters).
std::string XMLText(const char* text) {
  std::string out;
  const size_t length = std::strlen(text);
  for (size_t i = 0; i < length; ++i) {
    const size_t start = i;
    uint32_t c;
    // The read leaves i on the last byte of the character, so start to i is the whole sequence and
    // the loop's ++i moves to the next one. A two-byte character at 3 leaves i at 4, and 4 - 3 + 1
    // = 2 bytes are copied.
    if (base::ReadUtf8CodePoint(text, length, &i, &c) && IsXMLChar(c)) out.append(text + start, i - start + 1);
  }
  return out;
}

}  // namespace

double GPXLatitude(double latitude) { return std::clamp(latitude, -90.0, 90.0); }

// Wrapped rather than clamped, so that a longitude past the antimeridian keeps its
// place on the globe (200 is -160).
double GPXLongitude(double longitude) {
  // Takes off whole turns counted from -180. For 200, floor(380 / 360) is 1 and 200 - 360 gives
  // -160; for -190, floor(-10 / 360) is -1 and 360 is added, giving 170. Values already in range
  // skip the arithmetic and keep their exact bits.
  if (longitude < -180 || longitude >= 180) longitude -= std::floor((longitude + 180) / 360) * 360;
  // Should rounding land on 180 itself, which the half-open range leaves out, it becomes -180, the
  // same meridian.
  if (longitude >= 180) longitude -= 360;
  return longitude;
}

double GPXAngle(double degrees) {
  // Removes whole turns, with fma rounding once instead of after both the product and the sum. -90
  // has floor -1 and becomes 270; 725 has floor 2 and becomes 5.
  if (degrees < 0 || degrees >= 360) degrees = std::fma(-std::floor(degrees / 360), 360, degrees);
  return degrees;
}

GPXWriter::GPXWriter(std::ostream& stream, bool extensions) : stream_(stream), extensions_(extensions) {
  // The first callback reports a failed stream as -1, which makes libxml2 fail too. The close
  // callback does nothing because the stream belongs to the caller, who must keep it alive longer
  // than this writer.
  xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(
      [](void* context, const char* bytes, int length) {
        auto* out = static_cast<std::ostream*>(context);
        out->write(bytes, length);
        return *out ? length : -1;
      },
      [](void*) { return 0; }, &stream_, nullptr);
  if (!buffer) return;
  writer_ = xmlNewTextWriter(buffer);
  // The text writer takes over the buffer only when it is created; otherwise the buffer is still
  // ours to release.
  if (!writer_) xmlOutputBufferClose(buffer);
}

GPXWriter::~GPXWriter() {
  // Also frees the output buffer, which pushes its remaining bytes through the callback into the
  // stream. A caller that closes the stream itself must therefore destroy the writer first.
  if (writer_) xmlFreeTextWriter(writer_);
}

bool GPXWriter::Text(const char* element, const char* text) {
  // Null counts as success with nothing written, while an empty string still gives an empty
  // element. libxml2 escapes markup characters such as & and <.
  return !text || xmlTextWriterWriteElement(writer_, X(element), X(XMLText(text).c_str())) >= 0;
}

bool GPXWriter::Attribute(const char* name, const char* text) {
  // Works only while the start tag is open, so it has to be called before any text or child
  // element is written.
  return text && xmlTextWriterWriteAttribute(writer_, X(name), X(XMLText(text).c_str())) >= 0;
}

bool GPXWriter::Number(const char* element, const char* format, double value) {
  std::string text = Format(format, value);
  return xmlTextWriterStartElement(writer_, X(element)) >= 0 &&
         xmlTextWriterWriteString(writer_, X(text.c_str())) >= 0 && xmlTextWriterEndElement(writer_) >= 0;
}

bool GPXWriter::Count(const char* element, const char* format, long long value) {
  // The format has to take a long long sized argument. Callers use %llu for values that were
  // unsigned, which are never negative once widened, and %lli for signed ones.
  std::string text = Format(format, value);
  return xmlTextWriterStartElement(writer_, X(element)) >= 0 &&
         xmlTextWriterWriteString(writer_, X(text.c_str())) >= 0 && xmlTextWriterEndElement(writer_) >= 0;
}

bool GPXWriter::CoordinateAttribute(const char* name, double value) {
  // Seven decimals of a degree are about one centimetre on the ground at the equator.
  std::string text = Format("%.7f", value);
  return xmlTextWriterStartAttribute(writer_, X(name)) >= 0 &&
         xmlTextWriterWriteString(writer_, X(text.c_str())) >= 0 && xmlTextWriterEndAttribute(writer_) >= 0;
}

bool GPXWriter::Time(const char* element, const time_t* value) {
  if (!value) return true;
  struct tm fields;
  // The fields are in UTC, as the Z at the end of the text states; the value 0 gives
  // 1970-01-01T00:00:00Z. A time whose year does not fit makes the conversion, and so the export,
  // fail.
  if (!gmtime_r(value, &fields)) return false;
  // At least four digits of year, which "%Y" does not give before the year 1000.
  char text[48];
  int length = snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ", fields.tm_year + 1900LL,
                        fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
  if (length <= 0 || length >= static_cast<int>(sizeof text)) return false;
  return xmlTextWriterStartElement(writer_, X(element)) >= 0 && xmlTextWriterWriteString(writer_, X(text)) >= 0 &&
         xmlTextWriterEndElement(writer_) >= 0;
}

// Walks an enumerator from where it stands, without rewinding it, so a source has to hand out a
// fresh one for each pass. An item is written completely before next() is called, which lets a
// source reuse one object for successive items. A null enumerator counts as an empty list.
template <class T, class F>
bool GPXWriter::Each(Enumerator<T>* items, F write) {
  if (!items) return true;
  while (items->valid()) {
    if (!write(items->current())) return false;
    items->next();
  }
  return true;
}

bool GPXWriter::Link(const GPXLink& link) {
  // href is required, so a link without one fails the whole document; text and type may be absent.
  return xmlTextWriterStartElement(writer_, X("link")) >= 0 && Attribute("href", link.href) &&
         Text("text", link.text) && Text("type", link.type) && xmlTextWriterEndElement(writer_) >= 0;
}

bool GPXWriter::Links(Enumerator<GPXLink>* links) {
  return Each(links, [this](const GPXLink& link) { return Link(link); });
}

bool GPXWriter::PathHeader(GPXPath* path) {
  // The order is the one the GPX schema prescribes for the start of both rte and trk, so the
  // points or segments must follow this call. number() is asked twice and must give a value both
  // times; a number of 0 is written, since only a null pointer means absent.
  return Text("name", path->name()) && Text("cmt", path->cmt()) && Text("desc", path->desc()) &&
         Text("src", path->src()) && Links(path->links()) &&
         (!path->number() || Count("number", "%llu", *path->number())) && Text("type", path->type());
}

// The children follow the schema's fixed sequence, so a new one must be put in its place and not
// at the end. With all values absent an empty metadata element is still written.
bool GPXWriter::Metadata(GPXMetadata* metadata) {
  if (xmlTextWriterStartElement(writer_, X("metadata")) < 0) return false;
  if (!Text("name", metadata->name()) || !Text("desc", metadata->desc())) return false;
  if (GPXPerson* person = metadata->author()) {
    if (xmlTextWriterStartElement(writer_, X("author")) < 0 || !Text("name", person->name())) return false;
    if (GPXEmail* email = person->email()) {
      // Both halves of the address are required once the source returns an email object; a null id
      // or domain fails the export.
      if (xmlTextWriterStartElement(writer_, X("email")) < 0 || !Attribute("id", email->id()) ||
          !Attribute("domain", email->domain()) || xmlTextWriterEndElement(writer_) < 0)
        return false;
    }
    if (const GPXLink* link = person->link(); link && !Link(*link)) return false;
    if (xmlTextWriterEndElement(writer_) < 0) return false;
  }
  if (GPXCopyright* copyright = metadata->copyright()) {
    if (xmlTextWriterStartElement(writer_, X("copyright")) < 0 || !Attribute("author", copyright->author()))
      return false;
    if (const int* year = copyright->year(); year && !Count("year", "%lli", *year)) return false;
    if (!Text("license", copyright->license()) || xmlTextWriterEndElement(writer_) < 0) return false;
  }
  if (!Links(metadata->links()) || !Time("time", metadata->time()) || !Text("keywords", metadata->keywords()))
    return false;
  if (const GPXBounds* bounds = metadata->bounds()) {
    if (xmlTextWriterStartElement(writer_, X("bounds")) < 0 ||
        !CoordinateAttribute("minlat", GPXLatitude(bounds->minlat)) ||
        !CoordinateAttribute("minlon", GPXLongitude(bounds->minlon)) ||
        !CoordinateAttribute("maxlat", GPXLatitude(bounds->maxlat)) ||
        !CoordinateAttribute("maxlon", GPXLongitude(bounds->maxlon)) || xmlTextWriterEndElement(writer_) < 0)
      return false;
  }
  return xmlTextWriterEndElement(writer_) >= 0;
}

// Serves wpt, rtept and trkpt, which share one content model in GPX. The long chains below keep
// the schema's element order, and each pointer is used before the next one is asked for.
bool GPXWriter::Point(const char* element, GPXWaypoint* point, PointKind kind) {
  if (xmlTextWriterStartElement(writer_, X(element)) < 0 || !CoordinateAttribute("lat", GPXLatitude(point->lat())) ||
      !CoordinateAttribute("lon", GPXLongitude(point->lon())))
    return false;
  auto measure = [this](const char* name, const double* value) { return !value || Number(name, "%.2f", *value); };
  auto angle = [this](const char* name, const double* value) {
    return !value || Number(name, "%.2f", GPXAngle(*value));
  };
  if (!measure("ele", point->ele()) || !Time("time", point->time()) || !angle("magvar", point->magvar()) ||
      !measure("geoidheight", point->geoidheight()) || !Text("name", point->name()) || !Text("cmt", point->cmt()) ||
      !Text("desc", point->desc()) || !Text("src", point->src()) || !Links(point->links()) ||
      !Text("sym", point->sym()) || !Text("type", point->type()))
    return false;
  if (const int* fix = point->fix()) {
    if (*fix < 0 || *fix > 4 || !Text("fix", kFixNames[*fix])) return false;
  }
  if (const unsigned* sat = point->sat(); sat && !Count("sat", "%llu", *sat)) return false;
  if (!measure("hdop", point->hdop()) || !measure("vdop", point->vdop()) || !measure("pdop", point->pdop()) ||
      !measure("ageofdgpsdata", point->ageofdgpsdata()))
    return false;
  if (const int* dgpsid = point->dgpsid()) {
    // The cast turns a negative id into a huge unsigned number, -1 into 4294967295, so one
    // comparison rejects both ends of the range.
    if (static_cast<unsigned>(*dgpsid) > 1023 || !Count("dgpsid", "%lli", *dgpsid)) return false;
  }
  // Waypoints and route points never get these values, even when the source has them. The
  // extensions_ test goes with the one in Write that declares the gpxtpx prefix; without that
  // declaration the names would be unbound.
  if (kind == PointKind::kTrackPoint && extensions_ && !PointExtensions(point)) return false;
  return xmlTextWriterEndElement(writer_) >= 0;
}

bool GPXWriter::PointExtensions(GPXWaypoint* point) {
  // All eight pointers are fetched before any is used, so a source must keep them valid together
  // and cannot return them from one shared slot.
  const double* atemp = point->atemp();
  const double* wtemp = point->wtemp();
  const double* depth = point->depth();
  const unsigned char* hr = point->hr();
  const unsigned char* cad = point->cad();
  const double* speed = point->speed();
  const double* course = point->course();
  const double* bearing = point->bearing();
  // Avoids an empty extensions element on points that carry none of the values.
  if (!atemp && !wtemp && !depth && !hr && !cad && !speed && !course && !bearing) return true;
  auto measure = [this](const char* name, const double* value) { return !value || Number(name, "%.2f", *value); };
  auto angle = [this](const char* name, const double* value) {
    return !value || Number(name, "%.2f", GPXAngle(*value));
  };
  auto byte = [this](const char* name, const unsigned char* value) { return !value || Count(name, "%llu", *value); };
  return xmlTextWriterStartElement(writer_, X("extensions")) >= 0 &&
         xmlTextWriterStartElement(writer_, X("gpxtpx:TrackPointExtension")) >= 0 && measure("gpxtpx:atemp", atemp) &&
         measure("gpxtpx:wtemp", wtemp) && measure("gpxtpx:depth", depth) && byte("gpxtpx:hr", hr) &&
         byte("gpxtpx:cad", cad) && measure("gpxtpx:speed", speed) && angle("gpxtpx:course", course) &&
         angle("gpxtpx:bearing", bearing) && xmlTextWriterEndElement(writer_) >= 0 &&
         xmlTextWriterEndElement(writer_) >= 0;
}

int GPXWriter::Write(GPXDataSource* source) {
  if (!writer_ || !source) return 1;
  if (xmlTextWriterStartDocument(writer_, nullptr, "UTF-8", nullptr) < 0) return 1;
  // Makes the GPX namespace the default one, so the elements below can be written without a prefix
  // and still belong to it.
  if (xmlTextWriterStartElementNS(writer_, nullptr, X("gpx"), X(kGPX11Namespace)) < 0) return 1;
  if (xmlTextWriterWriteAttributeNS(writer_, X("xsi"), X("schemaLocation"), X(kXMLSchemaInstanceNamespace),
                                    X(kGPX11SchemaLocation)) < 0)
    return 1;
  // Declared once on the root as a plain attribute, because PointExtensions writes the prefix as
  // part of its element names.
  if (extensions_ && xmlTextWriterWriteAttribute(writer_, X("xmlns:gpxtpx"), X(kTrackPointExtensionV2Namespace)) < 0)
    return 1;
  if (xmlTextWriterWriteAttribute(writer_, X("version"), X("1.1")) < 0 || !Attribute("creator", source->creator()))
    return 1;
  if (GPXMetadata* metadata = source->metadata(); metadata && !Metadata(metadata)) return 1;
  if (!Each(source->waypoints(), [this](GPXWaypoint* point) { return Point("wpt", point, PointKind::kWaypoint); }))
    return 1;
  // The schema wants waypoints, then routes, then tracks. Here and for the tracks, PathHeader has
  // to run before the points.
  bool ok = Each(source->routes(), [&](GPXRoute* route) {
    return xmlTextWriterStartElement(writer_, X("rte")) >= 0 && PathHeader(route) &&
           Each(route->points(),
                [this](GPXWaypoint* point) { return Point("rtept", point, PointKind::kRoutePoint); }) &&
           xmlTextWriterEndElement(writer_) >= 0;
  });
  if (!ok) return 1;
  ok = Each(source->tracks(), [&](GPXTrack* track) {
    return xmlTextWriterStartElement(writer_, X("trk")) >= 0 && PathHeader(track) &&
           Each(track->segments(),
                [this](GPXTrackSegment* segment) {
                  return xmlTextWriterStartElement(writer_, X("trkseg")) >= 0 &&
                         Each(segment->points(),
                              [this](GPXWaypoint* point) { return Point("trkpt", point, PointKind::kTrackPoint); }) &&
                         xmlTextWriterEndElement(writer_) >= 0;
                }) &&
           xmlTextWriterEndElement(writer_) >= 0;
  });
  if (!ok) return 1;
  if (xmlTextWriterEndElement(writer_) < 0 || xmlTextWriterEndDocument(writer_) < 0) return 1;
  // What the stream refused is a failure too, not only what the writer did.
  if (xmlTextWriterFlush(writer_) < 0 || !stream_.flush()) return 1;
  return 0;
}

}  // namespace gpx
