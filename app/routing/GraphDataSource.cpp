/*
 * Turns the samples of one or more segments into graph values addressed by a single running index,
 * and places the marker lines. reloadDataForGraph has to run before graphReloaded, because the
 * markers take their X from the values it stored. The route source stores only X and reads
 * altitudes from the segments on each call, while the track source stores all its values at
 * reload. The smoothing source reloads the source it wraps, then averages what that returns.
 */
#include "app/routing/GraphDataSource.h"

#include <cmath>
#include <limits>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Measured between cell centres, hence the 0.5. The first point has no piece before it and gives
// 0, as does an index past the points, so a segment with more samples than points still gets an X
// for each sample.
double PieceLength(const std::vector<Vec2Ci>& points, size_t j) {
  if (j == 0 || j >= points.size()) return 0;
  const Vec2Ci a = points[j - 1], b = points[j];
  return DAVived::lineDistanceFromPointToPoint({a.x + 0.5, a.y + 0.5}, {b.x + 0.5, b.y + 0.5});
}

// One X per sample: metres along the segments, each segment starting where the one
// before ended.
template <class Segment>
std::vector<double> DistanceAxis(const std::vector<Segment*>& segments) {
  std::vector<double> x;
  double d = 0;
  for (const Segment* segment : segments) {
    for (size_t j = 0; j < segment->samples.size(); ++j) {
      // The sum carries on across segments and a segment's first sample adds 0, so it repeats the
      // X before it: pieces of 100 and 50, then a segment with one of 30, give 0, 100, 150, 150,
      // 180.
      d += PieceLength(segment->points, j);
      x.push_back(d);
    }
  }
  return x;
}

// The segment holding record index and the index inside it; null past the end.
template <class Segment>
Segment* Locate(const std::vector<Segment*>& segments, uint64_t& index) {
  // The caller's index is rewritten: with segments of 3 and 5 samples, index 4 becomes 1 in the
  // second. Empty segments are passed over.
  for (Segment* segment : segments) {
    if (index < segment->samples.size()) return segment;
    index -= segment->samples.size();
  }
  return nullptr;
}

// The one segment, or the path's segments in order.
template <class Segment, class Path>
std::vector<Segment*> SegmentsOf(Path* path, Segment* segment) {
  std::vector<Segment*> result;
  // A given segment takes precedence over the path; with neither, the list is empty.
  if (segment)
    result.push_back(segment);
  else if (path)
    for (size_t i = 0; i < path->segments().size(); ++i) result.push_back(path->segmentAt(i));
  return result;
}

template <class Segment>
uint64_t SampleCount(const std::vector<Segment*>& segments) {
  uint64_t n = 0;
  for (const Segment* segment : segments) n += segment->samples.size();
  return n;
}

// The member pointer lets one function average X, altitude or speed. The range must not be empty,
// as its size is the divisor. A single NaN makes the mean NaN, so a bucket with an unknown value
// is itself unknown.
double Mean(const OVGraphViewDataSource& source, double (OVGraphViewDataSource::*value)(uint64_t) const, uint64_t first,
            uint64_t end) {
  double sum = 0;
  for (uint64_t i = first; i < end; ++i) sum += (source.*value)(i);
  return sum / static_cast<double>(end - first);
}

}  // namespace

std::vector<UserRouteSegment*> RouteGraphDataSource::segments() const { return SegmentsOf(route_, segment_); }

uint64_t RouteGraphDataSource::numSamples() const { return SampleCount(segments()); }

const RouteSample& RouteGraphDataSource::sampleForIndex(uint64_t index) const {
  // The index must be below numSamples(): past the end Locate returns null, which the next line
  // would dereference.
  UserRouteSegment* segment = Locate(segments(), index);
  return segment->samples[index];
}

void RouteGraphDataSource::reloadDataForGraph(OVGraphViewLines&) {
  if (numSamples() > 0) xValues_ = DistanceAxis(segments());
}

double RouteGraphDataSource::xForIndex(uint64_t index) const { return index < xValues_.size() ? xValues_[index] : 0; }

double RouteGraphDataSource::altForIndex(uint64_t index) const {
  const double elevation = sampleForIndex(index).elevation;
  return std::isfinite(elevation) ? DAVived::metersToPreferredAltitudeUnits(elevation) : kNaN;
}

double RouteGraphDataSource::speedForIndex(uint64_t) const { return kNaN; }

void RouteGraphDataSource::graphReloaded(OVGraphViewLines& graph) {
  graph.clearLines();
  const uint64_t n = numSamples();
  if (route_) {
    uint64_t before = 0;
    for (const UserRouteSegment* segment : segments()) {
      // Marks the joint at the first sample of each later segment. The test on before keeps the
      // first segment that has samples from getting one, as its start is marked below.
      if (!segment->samples.empty() && before > 0) graph.addLineAtX(xForIndex(before), Color(1, 1, 0), 0);
      before += segment->samples.size();
    }
  }
  if (n == 0) return;
  graph.addLineAtX(xForIndex(0), Color(0, 1, 0), 1);
  graph.addLineAtX(xForIndex(n - 1), Color(1, 0, 0), -1);
}

std::vector<UserTrackSegment*> TrackGraphDataSource::segments() const { return SegmentsOf(track_, segment_); }

const TrackSample& TrackGraphDataSource::sampleForIndex(uint64_t index) const {
  UserTrackSegment* segment = Locate(segments(), index);
  return segment->samples[index];
}

Vec2Ci TrackGraphDataSource::locationForIndex(uint64_t index) const {
  UserTrackSegment* segment = Locate(segments(), index);
  return segment->points[index];
}

void TrackGraphDataSource::reloadDataForGraph(OVGraphViewLines& graph) {
  const std::vector<UserTrackSegment*> all = segments();
  // Everything is reset before the early return for an empty track, so no value or flag of an
  // earlier reload survives.
  xValues_.clear();
  speedValues_.clear();
  altValues_.clear();
  reloadSteps_ = 0;
  hasTimestamps_ = false;
  hasSpeed_ = false;
  // The samples and their points in one list: reading them through their segment by
  // index made every read a walk over the segments.
  std::vector<const TrackSample*> samples;
  std::vector<Vec2Ci> points;
  for (const UserTrackSegment* segment : all) {
    for (size_t j = 0; j < segment->samples.size(); ++j) {
      samples.push_back(&segment->samples[j]);
      // The filler point keeps both lists equally long, so one index fits both.
      points.push_back(j < segment->points.size() ? segment->points[j] : Vec2Ci{});
    }
  }
  const uint64_t n = samples.size();
  reloadSteps_ += n;
  if (n == 0) return;

  for (const TrackSample* sample : samples)
    if (std::isfinite(sample->time)) hasTimestamps_ = true;
  const double t0 = samples.front()->time;
  // Some finite time is not enough: without one on the very first sample the whole track counts as
  // untimed and is plotted along distance.
  if (hasTimestamps_ && !std::isfinite(t0)) hasTimestamps_ = false;

  if (hasTimestamps_) {
    // Set without looking at the samples, because missing speeds can be derived from times and
    // positions below.
    hasSpeed_ = true;
    if (graph.preferTimeForXAxis()) {
      // Elapsed minutes without the pauses between recordings. A sample without a
      // time keeps the X of the one before it.
      double offset = 0;
      for (const UserTrackSegment* segment : all) {
        double first = kNaN, last = kNaN;
        for (const TrackSample& sample : segment->samples) {
          if (!std::isfinite(sample.time)) continue;
          if (!std::isfinite(first)) first = sample.time;
          last = sample.time;
        }
        double x = offset;
        for (const TrackSample& sample : segment->samples) {
          // Recordings of 0 to 600 s and 3600 to 3900 s give X from 0 to 10 and from 10 to 15; the
          // 50 minutes between them vanish. A segment without any time stays at offset and adds
          // nothing to it.
          if (std::isfinite(sample.time)) x = offset + (sample.time - first) / 60;
          xValues_.push_back(x);
        }
        if (std::isfinite(first)) offset += (last - first) / 60;
      }
    } else {
      xValues_ = DistanceAxis(all);
    }
  } else {
    hasSpeed_ = false;
    for (const TrackSample* sample : samples)
      if (sample->speed >= 0) hasSpeed_ = true;
    xValues_ = DistanceAxis(all);
  }

  // A sample without a speed takes the one from the latest earlier sample at least a
  // second older. Only the timed samples later than every one after them can be that
  // sample, and their times rise along this list: a binary search finds it. Scanning
  // back instead made samples that share one time quadratic.
  std::vector<uint64_t> candidates;
  for (uint64_t i = 0; i < n; ++i) {
    const TrackSample& sample = *samples[i];
    // A negative vertical accuracy marks the altitude as unknown.
    altValues_.push_back(sample.verticalAccuracy >= 0 ? DAVived::metersToPreferredAltitudeUnits(sample.altitude)
                                                      : kNaN);
    double speed = kNaN;
    const bool timed = std::isfinite(sample.time);
    if (sample.speed >= 0) {
      speed = DAVived::metersPerSecondToPreferredSpeedUnits(sample.speed);
    } else if (hasTimestamps_ && timed && !candidates.empty()) {
      // For candidates at 10, 12 and 13 s and a sample at 13.5 s, the limit is 12.5 s: low ends at
      // 2 and the candidate at 12 s is used. The time divided by is thus 1.5 s, and never less
      // than about one second.
      size_t low = 0, high = candidates.size();  // the first candidate too recent
      while (low < high) {
        ++reloadSteps_;
        const size_t middle = (low + high) / 2;
        if (samples[candidates[middle]]->time > sample.time - 1)
          high = middle;
        else
          low = middle + 1;
      }
      if (low > 0) {
        const uint64_t k = candidates[low - 1];
        const Vec2Ci a = points[k], b = points[i];
        const double metres = DAVived::lineDistanceFromPointToPoint({a.x + 0.5, a.y + 0.5}, {b.x + 0.5, b.y + 0.5});
        speed = DAVived::metersPerSecondToPreferredSpeedUnits(metres / (sample.time - samples[k]->time));
      }
    }
    speedValues_.push_back(speed);
    if (timed) {
      // Dropping candidates that are not earlier than this sample keeps the times strictly rising,
      // which the binary search needs. Each sample is pushed at most once and so popped at most
      // once, which keeps this loop linear over the whole track.
      while (!candidates.empty() && samples[candidates.back()]->time >= sample.time) {
        ++reloadSteps_;
        candidates.pop_back();
      }
      candidates.push_back(i);
    }
  }
}

void TrackGraphDataSource::graphReloaded(OVGraphViewLines& graph) {
  graph.clearLines();
  uint64_t before = 0;
  for (const UserTrackSegment* segment : segments()) {
    const size_t count = segment->samples.size();
    if (count > 0) {
      const auto& pins = segment->children();
      const auto& indices = segment->waypointIndices();
      for (size_t p = 0; p < pins.size() && p < indices.size(); ++p) {
        // A waypoint index outside the segment's samples gets no line.
        if (indices[p] >= count) continue;
        const uint64_t record = before + indices[p];
        // The counts here are live, while xValues_ dates from the last reload, so samples recorded
        // since have no X yet.
        if (record >= xValues_.size()) continue;
        Color color(0, 0, 0, 0);
        const std::string& text = pins[p]->color;
        // Text that does not parse ends up with the same all-zero colour as empty text, whatever
        // Parse may have written.
        if (!text.empty() && !color.Parse(text.data(), text.data() + text.size())) color = Color(0, 0, 0, 0);
        // The shift goes by position in the segment's pin list: 1 for the first, -1 for the last,
        // 0 between. A lone pin counts as first.
        const double shift = p == 0 ? 1 : (p + 1 == pins.size() ? -1 : 0);
        graph.addLineAtX(xValues_[record], color, shift);
      }
    }
    before += count;
  }
}

void SmoothGraphDataSource::reloadDataForGraph(OVGraphViewLines& graph) {
  // The source has to reload first, since the count and all the values below are read from it.
  source_->reloadDataForGraph(graph);
  xValues_.clear();
  speedValues_.clear();
  altValues_.clear();
  const uint64_t n = source_->numSamples();
  if (n == 0) return;
  const OVGraphViewDataSource& s = *source_;
  auto append = [&](double x, double alt, double speed) {
    xValues_.push_back(x);
    altValues_.push_back(alt);
    speedValues_.push_back(speed);
  };
  // The first and last samples are added unaveraged around the buckets, so the curve reaches both
  // ends of the path.
  append(s.xForIndex(0), s.altForIndex(0), s.speedForIndex(0));
  // Up to 499 samples get a bucket each; 1000 samples give k = 4 and 250 buckets, so 252 values
  // with the two ends.
  const uint64_t k = n > 250 ? n / 250 : 1;
  for (uint64_t i = 0; i < n; i += k) {
    const uint64_t end = std::min(i + k, n);
    append(Mean(s, &OVGraphViewDataSource::xForIndex, i, end), Mean(s, &OVGraphViewDataSource::altForIndex, i, end),
           Mean(s, &OVGraphViewDataSource::speedForIndex, i, end));
  }
  append(s.xForIndex(n - 1), s.altForIndex(n - 1), s.speedForIndex(n - 1));
}
