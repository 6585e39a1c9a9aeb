/*
 * Adapts user objects to the pull interface of the GPX writer. AddObject sorts raw object pointers
 * into a waypoint list and a track list; the enumerators then point one reused adapter at each
 * element in turn, so what an adapter returns holds only until it moves on. A track is loaded when
 * its adapter reaches it, and its points are projected to degrees in chunks as they are read. A
 * null return stands for an absent value. Objects have to be added before enumeration starts,
 * since the enumerators keep pointers into the lists.
 */
#include "app/Export/PlaceGPXDataSource.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <llvm/ADT/SmallVector.h>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/objects/TextBuffer.h"
#include "app/objects/UserObjectDescription.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/Bundle.h"

namespace {

using namespace gpx;

// Added to a time counted from 2001-01-01 UTC, this gives Unix time: 0 becomes 978307200.
constexpr double kReferenceDateTo1970 = 978307200;
// 0001-01-01 and 10000-01-01 UTC, in seconds since 2001-01-01: the years a GPX time holds.
constexpr double kFirstWritableTime = -62135596800.0 - kReferenceDateTo1970;
// An exclusive bound, where the first one is inclusive: this very instant already belongs to the
// year 10000.
constexpr double kEndOfWritableTimes = 253402300800.0 - kReferenceDateTo1970;
// Points projected per call, and the length of each buffer in the segment enumerator.
constexpr size_t kChunkSize = 512;
constexpr double kDegreesPerRadian = 57.29577951308232;

// World units count from an edge, Mercator metres from the centre: 0 maps to -kMercatorHalfWorld,
// and a value worth kMercatorHalfWorld metres maps to 0.
double ToMercator(int64_t value) { return kMetersPerWorldUnit * static_cast<double>(value) - kMercatorHalfWorld; }

// World grid points to degrees in place (x: longitude, y: latitude). Each thread
// transforms with its own projection context.
void WorldToDegrees(size_t count, double* x, double* y) {
  ProjectionTransform(WebMercatorProjection(), WGS84Projection(), count, x, y);
  // The projection hands back radians: pi / 2 becomes 90.
  for (size_t i = 0; i < count; ++i) {
    x[i] *= kDegreesPerRadian;
    y[i] *= kDegreesPerRadian;
  }
}

// Empty text counts as absent. The pointer refers to the string's own buffer and holds while the
// string is unchanged.
const char* NonEmpty(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// Waypoint values not given by an adapter are absent.
class AbsentWaypoint : public GPXWaypoint {
 public:
  const double* ele() override { return nullptr; }
  const time_t* time() override { return nullptr; }
  const double* magvar() override { return nullptr; }
  const double* geoidheight() override { return nullptr; }
  const char* cmt() override { return nullptr; }
  const char* src() override { return nullptr; }
  Enumerator<GPXLink>* links() override { return nullptr; }
  const char* type() override { return nullptr; }
  const int* fix() override { return nullptr; }
  const unsigned* sat() override { return nullptr; }
  const double* hdop() override { return nullptr; }
  const double* vdop() override { return nullptr; }
  const double* pdop() override { return nullptr; }
  const double* ageofdgpsdata() override { return nullptr; }
  const int* dgpsid() override { return nullptr; }
  const double* atemp() override { return nullptr; }
  const double* wtemp() override { return nullptr; }
  const double* depth() override { return nullptr; }
  const unsigned char* hr() override { return nullptr; }
  const unsigned char* cad() override { return nullptr; }
  const double* speed() override { return nullptr; }
  const double* course() override { return nullptr; }
  const double* bearing() override { return nullptr; }
};

// Walks a plain array that it does not own. Before Reset it is an empty range, as base and cursor
// are both null and the count is 0.
template <class T>
class ArrayEnumerator : public Enumerator<T> {
 public:
  void Reset(const T* base, size_t count) {
    base_ = base;
    count_ = count;
    cursor_ = base;
  }
  bool valid() override { return cursor_ != base_ + count_; }
  void next() override { ++cursor_; }
  T current() override { return *cursor_; }

 private:
  const T* base_ = nullptr;
  size_t count_ = 0;
  const T* cursor_ = nullptr;
};

// Hands out one adapter, pointed at the element under the iterator: an element from
// current is valid only until the next current.
template <class Adapter, class Iterator, class Element>
class IteratorEnumeratorImpl : public Enumerator<Element> {
 public:
  // Leaves the adapter on its last element, which for tracks means that the path stays loaded
  // across a restart.
  void Reset(Iterator begin, Iterator end) {
    current_ = begin;
    end_ = end;
  }
  bool valid() override { return current_ != end_; }
  void next() override { ++current_; }
  Element current() override {
    // Runs on each call, so asking twice for one element repeats the work unless Point returns
    // early, as GPXTrackImpl does.
    adapter.Point(*current_);
    return &adapter;
  }

  Adapter adapter;

 private:
  Iterator current_{};
  Iterator end_{};
};

// Position and name are worked out in Point; notes and icon are read from the object when asked
// for, so the object must stay alive while the adapter is on it.
class GPXWaypointImpl : public AbsentWaypoint {
 public:
  void Point(UserObject* object) {
    object_ = object;
    Vec2Ci location = object->Location();
    double x = ToMercator(location.x), y = ToMercator(location.y);
    WorldToDegrees(1, &x, &y);
    lat_ = y;
    lon_ = x;
    // The buffer is reused from one object to the next, so the previous name has to go first.
    name_.clear();
    DescribeUserObject(object, &name_, nullptr, 0);
    name_.c_str();
  }
  double lat() override { return lat_; }
  double lon() override { return lon_; }
  const char* name() override { return name_.empty() ? nullptr : name_.c_str(); }
  const char* desc() override { return NonEmpty(object_->notes); }
  const char* sym() override {
    // The kind check guards the cast: a listing also comes through this adapter and gets no
    // symbol.
    return object_->kind == UK_PIN ? NonEmpty(static_cast<UserPin*>(object_)->icon) : nullptr;
  }

 private:
  UserObject* object_ = nullptr;
  double lat_ = 0, lon_ = 0;
  TextBuffer name_;
};

// Walks the points of one segment, converting up to kChunkSize of them per projection call: 1000
// points take two calls, of 512 and 488. Names, descriptions and symbols are gathered in Reset and
// attached to their points as each chunk is filled.
class GPXSegmentWaypointEnumeratorImpl : public Enumerator<GPXWaypoint*> {
 public:
  // A set bit says that the matching optional field of a Waypoint holds a value for its point.
  // Clearing the bits is enough to hide values left from an earlier chunk.
  enum : unsigned { kElevation = 0x01, kTime = 0x02, kName = 0x04, kDescription = 0x08, kSymbol = 0x10, kSpeed = 0x20 };

  class Waypoint : public AbsentWaypoint {
   public:
    double lat() override { return latitude; }
    double lon() override { return longitude; }
    const double* ele() override { return flags & kElevation ? &elevation : nullptr; }
    const time_t* time() override { return flags & kTime ? &when : nullptr; }
    const char* name() override { return flags & kName ? label : nullptr; }
    const char* desc() override { return flags & kDescription ? description : nullptr; }
    const char* sym() override { return flags & kSymbol ? symbol : nullptr; }
    const double* speed() override { return flags & kSpeed ? &velocity : nullptr; }

    unsigned flags = 0;
    double latitude = 0, longitude = 0, elevation = 0, velocity = 0;
    time_t when = 0;
    const char* label = nullptr;
    const char* description = nullptr;
    const char* symbol = nullptr;
  };

  // The buffers are allocated once and reused for each segment, so a Waypoint from current is
  // overwritten by a later fill.
  GPXSegmentWaypointEnumeratorImpl()
      : waypoints_(std::make_unique<Waypoint[]>(kChunkSize)),
        x_(std::make_unique<double[]>(kChunkSize)),
        y_(std::make_unique<double[]>(kChunkSize)) {}

  void Reset(UserPathSegment* segment) {
    segment_ = segment;
    index_ = 0;
    count_ = segment->points.size();
    // Puts the end of the chunk at index 0, since -512 + 512 = 0, so that the first current fills
    // the buffer.
    chunkStart_ = -static_cast<int64_t>(kChunkSize);
    names_.clear();
    descriptions_.clear();
    symbols_.clear();
    if (segment->kind == UK_ROUTE_SEG) {
      // Instruction texts become the names of the route points they refer to.
      for (const RouteInstruction& instruction : static_cast<UserRouteSegment*>(segment)->instructions)
        names_.emplace_back(instruction.pointIndex, instruction.text);
    } else if (segment->kind == UK_TRACK_SEG) {
      auto* track = static_cast<UserTrackSegment*>(segment);
      // Child i of the track belongs to the point at indices[i]. The loop stops at the shorter
      // list, so a child without an index is left out.
      const auto& indices = track->waypointIndices();
      for (size_t i = 0; i < track->children().size() && i < indices.size(); ++i) {
        const UserObject* pin = track->children()[i].get();
        if (!pin->name.empty()) names_.emplace_back(indices[i], pin->name);
        if (!pin->notes.empty()) descriptions_.emplace_back(indices[i], pin->notes);
        if (pin->kind == UK_PIN && !static_cast<const UserPin*>(pin)->icon.empty())
          symbols_.emplace_back(indices[i], static_cast<const UserPin*>(pin)->icon);
      }
    }
  }

  bool valid() override { return index_ != count_; }
  void next() override { ++index_; }
  GPXWaypoint* current() override {
    // Refills when the index is exactly one past the chunk, so current must be called at each
    // chunk's first point before next moves on. With chunkStart_ at 512, index 600 reads slot 88.
    if (static_cast<int64_t>(index_) == chunkStart_ + static_cast<int64_t>(kChunkSize)) FillChunk();
    return &waypoints_[index_ - static_cast<size_t>(chunkStart_)];
  }

 private:
  void FillChunk() {
    chunkStart_ = static_cast<int64_t>(index_);
    // The last chunk may be short: at index 512 of 1000 points, n is 488.
    size_t n = std::min(count_ - index_, kChunkSize);
    for (size_t i = 0; i < n; ++i) {
      Vec2Ci point = segment_->points[index_ + i];
      x_[i] = ToMercator(point.x);
      y_[i] = ToMercator(point.y);
    }
    WorldToDegrees(n, x_.get(), y_.get());
    for (size_t i = 0; i < n; ++i) {
      Waypoint& waypoint = waypoints_[i];
      // Slots are reused; without this a point could show the elevation or name of the one 512
      // places earlier.
      waypoint.flags = 0;
      waypoint.latitude = y_[i];
      waypoint.longitude = x_[i];
    }
    if (segment_->kind == UK_TRACK_SEG) {
      const auto& samples = static_cast<UserTrackSegment*>(segment_)->samples;
      // Samples run parallel to the points. Where there are fewer samples, the remaining points
      // keep just their position and labels.
      for (size_t i = 0; i < n && index_ + i < samples.size(); ++i) {
        const TrackSample& sample = samples[index_ + i];
        Waypoint& waypoint = waypoints_[i];
        // A negative accuracy marks the altitude as unusable, as a negative speed does for the
        // speed below. Zero counts as a value in both.
        if (sample.verticalAccuracy >= 0) {
          waypoint.elevation = sample.altitude;
          waypoint.flags |= kElevation;
        }
        // A time no GPX file can state (one stored before times were checked on
        // import) is left out rather than failing the whole export.
        if (sample.time >= kFirstWritableTime && sample.time < kEndOfWritableTimes) {
          // Rounded to whole seconds: 0.6 becomes 978307200.6 and then 978307201. A NaN time does
          // not get here, as it fails the comparisons above.
          waypoint.when = static_cast<time_t>(std::round(sample.time + kReferenceDateTo1970));
          waypoint.flags |= kTime;
        }
        if (sample.speed >= 0) {
          waypoint.velocity = sample.speed;
          waypoint.flags |= kSpeed;
        }
      }
    }
    // index_ is still the chunk's first point here, so it serves as the base of the slots. Labels
    // need no order, as the whole list is scanned for each chunk; if two share a point, the later
    // one wins.
    auto label = [&](const Labels& labels, unsigned flag, const char* Waypoint::*field) {
      for (const auto& [pointIndex, text] : labels) {
        if (pointIndex < index_ || pointIndex >= index_ + n) continue;
        Waypoint& waypoint = waypoints_[pointIndex - index_];
        // Borrowed from the label lists, which stay unchanged until the next Reset.
        waypoint.*field = text.c_str();
        waypoint.flags |= flag;
      }
    };
    label(names_, kName, &Waypoint::label);
    label(descriptions_, kDescription, &Waypoint::description);
    label(symbols_, kSymbol, &Waypoint::symbol);
  }

  using Labels = std::vector<std::pair<uint64_t, std::string>>;

  UserPathSegment* segment_ = nullptr;
  size_t index_ = 0;
  size_t count_ = 0;
  // Signed, because Reset sets it below zero.
  int64_t chunkStart_ = 0;
  std::unique_ptr<Waypoint[]> waypoints_;
  std::unique_ptr<double[]> x_, y_;
  Labels names_, descriptions_, symbols_;
};

class GPXTrackSegmentImpl : public GPXTrackSegment {
 public:
  void Point(const RefPtr<UserPathSegment>& segment) { segment_ = segment.get(); }
  Enumerator<GPXWaypoint*>* points() override {
    // Rewinds the one enumerator of this adapter, so two walks over its points cannot run side by
    // side.
    points_.Reset(segment_);
    return &points_;
  }

 private:
  UserPathSegment* segment_ = nullptr;
  GPXSegmentWaypointEnumeratorImpl points_;
};

// Keeps at most one path loaded between calls: pointing at another path loads that one and unloads
// the previous, and the destructor unloads the last.
class GPXTrackImpl : public GPXTrack {
 public:
  ~GPXTrackImpl() override { Release(); }

  void Point(UserPath* path) {
    // current may ask for the same track again; returning early keeps its load and its name.
    if (path == path_.get()) return;
    // The new one is loaded before the previous one goes, so shared bulk data stays.
    UDBHelper::sharedHelper().loadObject(path);
    Release();
    // Must follow Release, which clears path_.
    path_ = path;
    name_.clear();
    DescribeUserObject(path, &name_, nullptr, 0);
    name_.c_str();
  }
  const char* name() override { return name_.empty() ? nullptr : name_.c_str(); }
  const char* cmt() override { return nullptr; }
  const char* desc() override { return NonEmpty(path_->notes); }
  const char* src() override { return nullptr; }
  Enumerator<GPXLink>* links() override { return nullptr; }
  const unsigned* number() override { return nullptr; }
  const char* type() override { return nullptr; }
  Enumerator<GPXTrackSegment*>* segments() override {
    const auto& list = path_->segments();
    // Raw pointers into the path's own list, which must not change during the walk.
    segments_.Reset(list.data(), list.data() + list.size());
    return &segments_;
  }

 private:
  void Release() {
    // Unloaded while path_ still holds its reference, which may be the last one.
    if (path_) UDBHelper::sharedHelper().unloadObject(path_.get());
    path_ = nullptr;
  }

  RefPtr<UserPath> path_;
  IteratorEnumeratorImpl<GPXTrackSegmentImpl, const RefPtr<UserPathSegment>*, GPXTrackSegment*> segments_;
  TextBuffer name_;
};

class PlaceGPXDataSourceImpl : public PlaceGPXDataSource {
 public:
  class Metadata : public GPXMetadata {
   public:
    Metadata(const char* name, time_t time) : name_(name), time_(time) {}
    const char* name() override { return name_; }
    const char* desc() override { return nullptr; }
    GPXPerson* author() override { return nullptr; }
    GPXCopyright* copyright() override { return nullptr; }
    Enumerator<GPXLink>* links() override {
      // Rewinds the one-element list, so each call starts a fresh walk.
      links_.Reset(&kLink, 1);
      return &links_;
    }
    const time_t* time() override { return &time_; }
    const char* keywords() override { return nullptr; }
    const GPXBounds* bounds() override { return nullptr; }

   private:
    static constexpr GPXLink kLink = {"https://www.quenvale.com/", "Quenvale LLC", nullptr};
    const char* name_;
    time_t time_;
    ArrayEnumerator<GPXLink> links_;
  };

  PlaceGPXDataSourceImpl(const char* name, time_t time) : metadata_(name, time) {
    std::shared_ptr<ns::Bundle> bundle = ns::Bundle::mainBundle();
    // A missing bundle, or a key whose value is not a string, gives an empty text.
    auto info = [&bundle](const char* key) -> std::string {
      if (!bundle) return {};
      const std::string* text = bundle->objectForInfoDictionaryKey(key).asString();
      return text ? *text : std::string();
    };
    // A display name of "App" and a version of "2.1" give "App v2.1". Kept as a member because
    // creator hands out a pointer into it.
    creator_ = info("CFBundleDisplayName") + " v" + info("CFBundleShortVersionString");
  }

  void AddObject(UserObject* object) override {
    // Null is ignored, but duplicates are not looked for: a pin added by itself and again through
    // its route is listed twice.
    if (!object) return;
    switch (object->kind) {
      case UK_LISTING:
      case UK_PIN:
        waypoints_.push_back(object);
        break;
      case UK_ROUTE:
        // The pins go in as raw pointers, so the route must keep them until writing ends.
        for (const auto& pin : static_cast<UserRoute*>(object)->controlPoints()) waypoints_.push_back(pin.get());
        tracks_.push_back(static_cast<UserPath*>(object));
        break;
      case UK_TRACK:
        for (const auto& pin : static_cast<UserTrack*>(object)->waypoints()) waypoints_.push_back(pin.get());
        tracks_.push_back(static_cast<UserPath*>(object));
        break;
      default:
        break;
    }
  }

  const char* creator() override { return creator_.c_str(); }
  GPXMetadata* metadata() override { return &metadata_; }
  Enumerator<GPXWaypoint*>* waypoints() override {
    // These are pointers into the vector's storage. A later AddObject could move it, for instance
    // when the 65th waypoint outgrows the 64 inline slots.
    waypointEnumerator_.Reset(waypoints_.begin(), waypoints_.end());
    return &waypointEnumerator_;
  }
  // Routes are listed under tracks, so there are none to report here.
  Enumerator<GPXRoute*>* routes() override { return nullptr; }
  Enumerator<GPXTrack*>* tracks() override {
    trackEnumerator_.Reset(tracks_.begin(), tracks_.end());
    return &trackEnumerator_;
  }

 private:
  Metadata metadata_;
  std::string creator_;
  llvm::SmallVector<UserObject*, 64> waypoints_;
  llvm::SmallVector<UserPath*, 32> tracks_;
  IteratorEnumeratorImpl<GPXWaypointImpl, UserObject* const*, GPXWaypoint*> waypointEnumerator_;
  IteratorEnumeratorImpl<GPXTrackImpl, UserPath* const*, GPXTrack*> trackEnumerator_;
};

}  // namespace

PlaceGPXDataSource* CreatePlaceGPXDataSource(const char* name, time_t time) {
  return new PlaceGPXDataSourceImpl(name, time);
}
