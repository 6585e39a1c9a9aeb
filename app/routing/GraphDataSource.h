// The numbers behind the elevation and speed graphs: a data-source protocol and its
// three sources: the elevation profile of a route or route segment, elevation and speed
// of a track or track segment (along distance or elapsed time), and a wrapper that
// averages another source into about 250 to 500 buckets for long tracks.
//
// X values are metres along the path, or elapsed minutes without the pauses between a
// track's recordings. Unknown altitudes and speeds are NaN, never 0. After each rebuild
// the graph asks its source to draw its vertical marker lines.
//
// The route and track sources hold plain pointers: the screen that creates them keeps
// the object and its bulk data loaded. Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Color.h"
#include "base/Geometry.h"

class UserRoute;
class UserRouteSegment;
class UserTrack;
class UserTrackSegment;
struct RouteSample;
struct TrackSample;

// What a source needs of the graph it feeds.
class OVGraphViewLines {
 public:
  virtual ~OVGraphViewLines() = default;
  virtual bool preferTimeForXAxis() const = 0;
  virtual void clearLines() = 0;
  // A vertical line at x, displaced by shift points (±1 keeps lines at the ends visible).
  virtual void addLineAtX(double x, const Color& color, double shift) = 0;
};

class OVGraphViewDataSource {
 public:
  virtual ~OVGraphViewDataSource() = default;
  virtual void reloadDataForGraph(OVGraphViewLines& graph) = 0;
  virtual void graphReloaded(OVGraphViewLines& graph) = 0;
  virtual bool hasTimestamps() const = 0;
  virtual bool hasSpeed() const = 0;
  virtual uint64_t numSamples() const = 0;
  virtual double xForIndex(uint64_t index) const = 0;
  virtual double altForIndex(uint64_t index) const = 0;
  virtual double speedForIndex(uint64_t index) const = 0;
};

class RouteGraphDataSource : public OVGraphViewDataSource {
 public:
  explicit RouteGraphDataSource(UserRoute* route) : route_(route) {}
  explicit RouteGraphDataSource(UserRouteSegment* segment) : segment_(segment) {}

  const RouteSample& sampleForIndex(uint64_t index) const;

  void reloadDataForGraph(OVGraphViewLines& graph) override;
  void graphReloaded(OVGraphViewLines& graph) override;
  bool hasTimestamps() const override { return false; }
  bool hasSpeed() const override { return false; }
  uint64_t numSamples() const override;
  // 0 past the values.
  double xForIndex(uint64_t index) const override;
  double altForIndex(uint64_t index) const override;
  double speedForIndex(uint64_t index) const override;

 private:
  std::vector<UserRouteSegment*> segments() const;

  UserRoute* route_ = nullptr;
  UserRouteSegment* segment_ = nullptr;
  std::vector<double> xValues_;
};

class TrackGraphDataSource : public OVGraphViewDataSource {
 public:
  explicit TrackGraphDataSource(UserTrack* track) : track_(track) {}
  explicit TrackGraphDataSource(UserTrackSegment* segment) : segment_(segment) {}

  const TrackSample& sampleForIndex(uint64_t index) const;
  Vec2Ci locationForIndex(uint64_t index) const;

  void reloadDataForGraph(OVGraphViewLines& graph) override;
  void graphReloaded(OVGraphViewLines& graph) override;
  bool hasTimestamps() const override { return hasTimestamps_; }
  bool hasSpeed() const override { return hasSpeed_; }
  // The samples at the last reload: a recording goes on growing between reloads, and
  // the values below are those of the last reload.
  uint64_t numSamples() const override { return xValues_.size(); }
  // The index must be below numSamples().
  double xForIndex(uint64_t index) const override { return xValues_[index]; }
  double altForIndex(uint64_t index) const override { return altValues_[index]; }
  double speedForIndex(uint64_t index) const override { return speedValues_[index]; }
  // The samples the last reload read plus the steps it took to find derived speeds.
  uint64_t reloadSteps() const { return reloadSteps_; }

 private:
  std::vector<UserTrackSegment*> segments() const;

  UserTrack* track_ = nullptr;
  UserTrackSegment* segment_ = nullptr;
  bool hasTimestamps_ = false;
  bool hasSpeed_ = false;
  uint64_t reloadSteps_ = 0;
  std::vector<double> xValues_, speedValues_, altValues_;
};

class SmoothGraphDataSource : public OVGraphViewDataSource {
 public:
  explicit SmoothGraphDataSource(std::shared_ptr<OVGraphViewDataSource> source) : source_(std::move(source)) {}

  void reloadDataForGraph(OVGraphViewLines& graph) override;
  void graphReloaded(OVGraphViewLines& graph) override { source_->graphReloaded(graph); }
  bool hasTimestamps() const override { return source_->hasTimestamps(); }
  bool hasSpeed() const override { return source_->hasSpeed(); }
  uint64_t numSamples() const override { return xValues_.size(); }
  double xForIndex(uint64_t index) const override { return xValues_[index]; }
  double altForIndex(uint64_t index) const override { return altValues_[index]; }
  double speedForIndex(uint64_t index) const override { return speedValues_[index]; }

 private:
  std::shared_ptr<OVGraphViewDataSource> source_;
  std::vector<double> xValues_, speedValues_, altValues_;
};
