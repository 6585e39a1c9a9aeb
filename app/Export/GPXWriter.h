// Writes one GPX 1.1 document onto a stream. The writer knows nothing of any model: it
// pulls everything through the interfaces below, so any model exports by implementing
// them. Texts are NUL-terminated UTF-8 owned by the data source and valid until the next
// call on the same object; a null pointer means the value is absent and its element is
// left out. The data source owns everything it hands out.
#pragma once

#include <ctime>
#include <ostream>

typedef struct _xmlTextWriter* xmlTextWriterPtr;

namespace gpx {

struct GPXLink {
  const char* href;
  const char* text;
  const char* type;
};

// Degrees.
struct GPXBounds {
  double minlat;
  double minlon;
  double maxlat;
  double maxlon;
};

template <class T>
class Enumerator {
 public:
  virtual ~Enumerator() = default;
  virtual bool valid() = 0;
  virtual void next() = 0;
  virtual T current() = 0;
};

class GPXEmail {
 public:
  virtual ~GPXEmail() = default;
  virtual const char* id() = 0;
  virtual const char* domain() = 0;
};

class GPXPerson {
 public:
  virtual ~GPXPerson() = default;
  virtual const char* name() = 0;
  virtual GPXEmail* email() = 0;
  virtual const GPXLink* link() = 0;
};

class GPXCopyright {
 public:
  virtual ~GPXCopyright() = default;
  virtual const char* author() = 0;  // required
  virtual const int* year() = 0;
  virtual const char* license() = 0;
};

class GPXMetadata {
 public:
  virtual ~GPXMetadata() = default;
  virtual const char* name() = 0;
  virtual const char* desc() = 0;
  virtual GPXPerson* author() = 0;
  virtual GPXCopyright* copyright() = 0;
  virtual Enumerator<GPXLink>* links() = 0;
  virtual const time_t* time() = 0;  // seconds since 1970 UTC
  virtual const char* keywords() = 0;
  virtual const GPXBounds* bounds() = 0;
};

// Waypoints, route points and track points.
class GPXWaypoint {
 public:
  virtual ~GPXWaypoint() = default;
  virtual double lat() = 0;
  virtual double lon() = 0;
  virtual const double* ele() = 0;  // metres
  virtual const time_t* time() = 0;
  virtual const double* magvar() = 0;  // degrees
  virtual const double* geoidheight() = 0;
  virtual const char* name() = 0;
  virtual const char* cmt() = 0;
  virtual const char* desc() = 0;
  virtual const char* src() = 0;
  virtual Enumerator<GPXLink>* links() = 0;
  virtual const char* sym() = 0;
  virtual const char* type() = 0;
  virtual const int* fix() = 0;  // 0 none, 1 2d, 2 3d, 3 dgps, 4 pps
  virtual const unsigned* sat() = 0;
  virtual const double* hdop() = 0;
  virtual const double* vdop() = 0;
  virtual const double* pdop() = 0;
  virtual const double* ageofdgpsdata() = 0;  // seconds
  virtual const int* dgpsid() = 0;            // 0..1023
  // Track-point extension values.
  virtual const double* atemp() = 0;  // degrees Celsius
  virtual const double* wtemp() = 0;
  virtual const double* depth() = 0;       // metres
  virtual const unsigned char* hr() = 0;   // beats per minute
  virtual const unsigned char* cad() = 0;  // revolutions per minute
  virtual const double* speed() = 0;       // metres per second
  virtual const double* course() = 0;      // degrees
  virtual const double* bearing() = 0;
};

// What routes and tracks share.
class GPXPath {
 public:
  virtual ~GPXPath() = default;
  virtual const char* name() = 0;
  virtual const char* cmt() = 0;
  virtual const char* desc() = 0;
  virtual const char* src() = 0;
  virtual Enumerator<GPXLink>* links() = 0;
  virtual const unsigned* number() = 0;
  virtual const char* type() = 0;
};

class GPXRoute : public GPXPath {
 public:
  virtual Enumerator<GPXWaypoint*>* points() = 0;
};

class GPXTrackSegment {
 public:
  virtual ~GPXTrackSegment() = default;
  virtual Enumerator<GPXWaypoint*>* points() = 0;
};

class GPXTrack : public GPXPath {
 public:
  virtual Enumerator<GPXTrackSegment*>* segments() = 0;
};

class GPXDataSource {
 public:
  virtual const char* creator() = 0;  // required
  virtual GPXMetadata* metadata() = 0;
  virtual Enumerator<GPXWaypoint*>* waypoints() = 0;
  virtual Enumerator<GPXRoute*>* routes() = 0;
  virtual Enumerator<GPXTrack*>* tracks() = 0;
  virtual ~GPXDataSource() = default;
};

class GPXWriter {
 public:
  // Without a text writer (it could not be made) every Write fails.
  GPXWriter(std::ostream& stream, bool extensions);
  // Flushes what is buffered to the stream, which stays open.
  ~GPXWriter();
  GPXWriter(const GPXWriter&) = delete;
  GPXWriter& operator=(const GPXWriter&) = delete;

  bool HasTextWriter() const { return writer_ != nullptr; }
  // 0 on success, non-zero at the first failure; what was written stays on the stream.
  // Called once per writer.
  int Write(GPXDataSource* source);

 private:
  enum class PointKind { kWaypoint, kRoutePoint, kTrackPoint };

  // Texts are written without the characters XML 1.0 forbids.
  bool Text(const char* element, const char* text);
  // False for a null text: the attributes written so are required.
  bool Attribute(const char* name, const char* text);
  bool Number(const char* element, const char* format, double value);
  bool Count(const char* element, const char* format, long long value);
  bool CoordinateAttribute(const char* name, double value);
  bool Time(const char* element, const time_t* value);
  bool Links(Enumerator<GPXLink>* links);
  bool PathHeader(GPXPath* path);
  bool Link(const GPXLink& link);
  bool Metadata(GPXMetadata* metadata);
  bool Point(const char* element, GPXWaypoint* point, PointKind kind);
  bool PointExtensions(GPXWaypoint* point);
  template <class T, class F>
  bool Each(Enumerator<T>* items, F write);

  std::ostream& stream_;
  xmlTextWriterPtr writer_ = nullptr;
  bool extensions_;
};

// Latitudes clamped to [-90, 90]; longitudes wrapped into [-180, 180).
double GPXLatitude(double latitude);
double GPXLongitude(double longitude);
// Into [0, 360).
double GPXAngle(double degrees);

}  // namespace gpx
