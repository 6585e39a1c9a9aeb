/*
 * Compute solves the geodesic between the two ends, takes positions at equal arc steps along it
 * and projects them to Web Mercator grid coordinates. It gathers these into runs, starting a new
 * one wherever the line passes the left or right edge, and ClipRun cuts each run vertically and
 * appends the results to pieces_. Each call clears the earlier results first, and GetBounds reads
 * whatever pieces the last call left.
 */
#include "app/routing/GreatCirclePath.h"

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/GeodesicLine.hpp>

#include <array>
#include <cmath>
#include <exception>

#include "base/WorldCoordinates.h"

namespace {

constexpr double kWorld = 4294967296.0;  // 2^32
// The largest coordinate an unsigned grid value can hold; 2^32 itself would not fit.
constexpr double kTop = kWorld - 1;
constexpr double kSampleSpacing = 100000;  // metres

struct Point {
  double x, y;
};

// Only y is tested, because Compute has already wrapped x into the world.
bool Inside(const Point& p) { return p.y >= 0 && p.y <= kTop; }

Vec2Ci ToGrid(double x, double y) { return {static_cast<unsigned>(x), static_cast<unsigned>(y)}; }

// The point where the line from a to b meets the horizontal edge at y = edge.
Vec2Ci EdgePoint(const Point& a, const Point& b, double edge) {
  // The division is sound because callers pass two points on different sides of the edge, so their
  // y differ. The clamp after it keeps x within range for the cast to unsigned.
  double x = a.x + (b.x - a.x) * (edge - a.y) / (b.y - a.y);
  x = std::fmin(std::fmax(x, 0.0), kTop);
  return ToGrid(x, edge);
}

// Cuts a run to 0 <= y <= 2^32 - 1, appending the parts inside to pieces.
void ClipRun(const std::vector<Point>& run, std::vector<std::vector<Vec2Ci>>& pieces) {
  // A single point makes no line and is dropped.
  if (run.size() < 2) return;
  std::vector<Vec2Ci> piece;
  auto flush = [&] {
    if (!piece.empty()) pieces.push_back(std::move(piece));
    // A moved-from vector has no specified content, so it is cleared before the next piece.
    piece.clear();
  };
  if (Inside(run[0])) piece.push_back(ToGrid(run[0].x, run[0].y));
  for (size_t i = 1; i < run.size(); ++i) {
    const Point& a = run[i - 1];
    const Point& b = run[i];
    bool aIn = Inside(a), bIn = Inside(b);
    if (aIn && bIn) {
      piece.push_back(ToGrid(b.x, b.y));
    } else if (aIn) {
      piece.push_back(EdgePoint(a, b, b.y > kTop ? kTop : 0));
      flush();
    } else if (bIn) {
      piece.push_back(EdgePoint(a, b, a.y > kTop ? kTop : 0));
      piece.push_back(ToGrid(b.x, b.y));
    } else if ((a.y < 0) != (b.y < 0)) {
      // From below the world to above it (or back) between two samples.
      piece.push_back(EdgePoint(a, b, a.y > kTop ? kTop : 0));
      piece.push_back(EdgePoint(a, b, b.y > kTop ? kTop : 0));
      flush();
    }
  }
  flush();
}

}  // namespace

// Wraps the GeographicLib type so that the header needs only a forward declaration.
struct GreatCirclePath::Line {
  GeographicLib::GeodesicLine line;
};

GreatCirclePath::GreatCirclePath() : line_(std::make_unique<Line>()) {}
GreatCirclePath::~GreatCirclePath() = default;

bool GreatCirclePath::Compute(double x1, double y1, double x2, double y2) {
  pieces_.clear();
  samples_.clear();
  // Set up front so that each early return below leaves the object marked as failed.
  failed_ = true;
  try {
    Vec2Cd start{x1, y1}, end{x2, y2};
    if (!WorldToLonLatInPlace(&start) || !WorldToLonLatInPlace(&end)) return false;
    const GeographicLib::Geodesic& geodesic = GeographicLib::Geodesic::WGS84();
    // GeographicLib takes latitude before longitude, while the vectors hold longitude in x.
    arcLength_ = geodesic.Inverse(start.y, start.x, end.y, end.x, distance_, azimuth1_, azimuth2_);
    if (!std::isfinite(arcLength_) || !std::isfinite(distance_)) return false;
    line_->line = geodesic.Line(start.y, start.x, azimuth1_);

    // Identical ends: no length to divide, so no line to draw.
    size_t n = static_cast<size_t>(std::ceil(distance_ / kSampleSpacing));
    if (n == 0) {
      failed_ = false;
      return true;
    }
    // Here n counts steps, and the loops run to n inclusive: 250 km gives 3 steps and 4 samples.
    // The cap leaves room for that extra one in the arrays.
    if (n > kMaxSamples - 1) n = kMaxSamples - 1;

    std::array<double, kMaxSamples> xs, ys;
    for (size_t i = 0; i <= n; ++i) {
      double lat = 0, lon = 0;
      line_->line.ArcPosition(arcLength_ * static_cast<double>(i) / static_cast<double>(n), lat, lon);
      samples_.push_back({lon, lat});
      xs[i] = lon * M_PI / 180;
      ys[i] = lat * M_PI / 180;
    }
    std::vector<Point> samples;
    samples.reserve(n + 1);
    const Projection* from = WGS84Projection();
    const Projection* to = WebMercatorProjection();
    for (size_t i = 0; i <= n && from && to; ++i) {
      double mx = xs[i], my = ys[i];
      // A position that cannot be projected is left out, and its neighbours are joined directly.
      if (!ProjectionTransform(from, to, 1, &mx, &my) || !std::isfinite(mx) || !std::isfinite(my)) continue;
      samples.push_back({(mx + kMercatorHalfWorld) * kWorld / kMercatorWorldWidth,
                         (my + kMercatorHalfWorld) * kWorld / kMercatorWorldWidth});
    }

    // Split where the line leaves one side of the world and enters the other.
    std::vector<Point> run;
    for (size_t i = 0; i < samples.size(); ++i) {
      Point p = samples[i];
      if (p.x < 0 || p.x >= kWorld) p.x -= std::floor(p.x / kWorld) * kWorld;
      if (!run.empty()) {
        const Point q = run.back();
        // A jump of half the world's width or more is taken as a crossing of the edge, not as a
        // line through the middle.
        if (std::fabs(q.x - p.x) >= kWorld / 2) {
          if (q.x >= p.x) {
            // The distance from q to p through the right edge. In a world 100 wide, q at 90 and p
            // at 10 give 20, so the new run starts at x = 0 with the y halfway between them.
            double d = p.x + kWorld - q.x;
            run.push_back({kTop, q.y + (p.y - q.y) * (kTop - q.x) / d});
            ClipRun(run, pieces_);
            run = {{0, q.y + (p.y - q.y) * (kWorld - q.x) / d}};
          } else {
            // The same crossing westwards, with the fractions counted from p towards q.
            double d = q.x + kWorld - p.x;
            run.push_back({0, p.y + (q.y - p.y) * (kWorld - p.x) / d});
            ClipRun(run, pieces_);
            run = {{kTop, p.y + (q.y - p.y) * (kTop - p.x) / d}};
          }
        }
      }
      run.push_back(p);
    }
    ClipRun(run, pieces_);
    failed_ = false;
    return true;
  } catch (const std::exception&) {
    // An exception can come after some samples or pieces were stored, so both lists are emptied
    // again.
    pieces_.clear();
    samples_.clear();
    failed_ = true;
    return false;
  }
}

void GreatCirclePath::GetBounds(Bounds2Ci& bounds) const {
  for (const std::vector<Vec2Ci>& piece : pieces_)
    for (const Vec2Ci& p : piece) bounds.Extend(p);
}
