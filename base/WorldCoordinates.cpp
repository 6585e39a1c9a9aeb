#include "base/WorldCoordinates.h"

#include <proj.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/Logging.h"

struct Projection {
  int id;
  const char* definition;
  bool geographic;
};

namespace {

enum ProjectionId { kWebMercator, kWGS84, kBritishNationalGrid, kProjectionCount };

const Projection kProjections[kProjectionCount] = {
    {kWebMercator,
     "+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0.0 +x_0=0.0 +y_0=0.0 +k_0=1.0 +units=m "
     "+nadgrids=@null +over +no_defs",
     false},
    {kWGS84, "+proj=longlat +datum=WGS84 +no_defs", true},
    {kBritishNationalGrid,
     "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +datum=OSGB36 +units=m +no_defs", false},
};

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kTwoTo64 = 18446744073709551616.0;

std::string CrsDefinition(const Projection& p) { return std::string(p.definition) + " +type=crs"; }

// A context of our own: PROJ's log would otherwise print its attempts at missing datum
// grids to stderr, and grids must never be fetched from the network.
PJ_CONTEXT* NewContext() {
  PJ_CONTEXT* ctx = proj_context_create();
  if (ctx) {
    proj_log_level(ctx, PJ_LOG_NONE);
    proj_context_set_enable_network(ctx, 0);
  }
  return ctx;
}

const Projection* Handle(int id) {
  // Function-local statics are initialised once even when several threads get here first.
  static const std::array<const Projection*, kProjectionCount> handles = [] {
    std::array<const Projection*, kProjectionCount> created{};
    PJ_CONTEXT* ctx = NewContext();
    for (const Projection& p : kProjections) {
      PJ* crs = ctx ? proj_create(ctx, CrsDefinition(p).c_str()) : nullptr;
      if (crs) {
        created[p.id] = &p;
        proj_destroy(crs);
      } else {
        LOG(ERROR) << "cannot create the projection " << p.definition;
      }
    }
    if (ctx) proj_context_destroy(ctx);
    return created;
  }();
  return handles[id];
}

// PROJ objects may be used by one thread at a time, so each thread keeps its own context
// and its own operation for every pair of projections it has transformed between.
class ThreadTransforms {
 public:
  ThreadTransforms() = default;
  ThreadTransforms(const ThreadTransforms&) = delete;
  ThreadTransforms& operator=(const ThreadTransforms&) = delete;
  ~ThreadTransforms() {
    for (auto& row : ops_)
      for (PJ* op : row)
        if (op) proj_destroy(op);
    if (ctx_) proj_context_destroy(ctx_);
  }

  PJ_CONTEXT* context() const { return ctx_; }

  PJ* Operation(int from, int to) {
    if (!tried_[from][to]) {
      tried_[from][to] = true;
      if (!ctx_) ctx_ = NewContext();
      if (ctx_) {
        PJ* raw = proj_create_crs_to_crs(ctx_, CrsDefinition(kProjections[from]).c_str(),
                                         CrsDefinition(kProjections[to]).c_str(), nullptr);
        // Longitude first and degrees for the geographic side, whatever the CRS's axis order.
        if (raw) {
          ops_[from][to] = proj_normalize_for_visualization(ctx_, raw);
          proj_destroy(raw);
        }
      }
    }
    return ops_[from][to];
  }

 private:
  PJ_CONTEXT* ctx_ = nullptr;
  PJ* ops_[kProjectionCount][kProjectionCount] = {};
  bool tried_[kProjectionCount][kProjectionCount] = {};
};

ThreadTransforms& Transforms() {
  thread_local ThreadTransforms transforms;
  return transforms;
}

// Transforms one point, geographic coordinates in degrees. On failure returns false,
// leaves the point unchanged and sets *error to PROJ's text (null for a missing handle).
bool TransformPoint(int from, int to, double* x, double* y, const char** error) {
  *error = nullptr;
  if (!Handle(from) || !Handle(to)) return false;
  ThreadTransforms& transforms = Transforms();
  PJ* op = transforms.Operation(from, to);
  if (!op) {
    *error = "cannot create the transformation";
    return false;
  }
  proj_errno_reset(op);
  PJ_COORD out = proj_trans(op, PJ_FWD, proj_coord(*x, *y, 0, 0));
  int err = proj_errno(op);
  // PROJ marks a point it could not transform with HUGE_VAL, not always with an error code.
  if (err != 0 || std::isinf(out.xy.x) || std::isinf(out.xy.y)) {
    *error = err != 0 ? proj_context_errno_string(transforms.context(), err) : "coordinate out of range";
    return false;
  }
  *x = out.xy.x;
  *y = out.xy.y;
  return true;
}

// The conversions of this file: a failed transform is reported on stderr and gives NaN.
bool Convert(int from, int to, double* x, double* y) {
  const char* error = nullptr;
  if (TransformPoint(from, to, x, y, &error)) return true;
  if (error) {
    std::fprintf(stderr, "pj_transform failed: %s\n", error);
    std::fprintf(stderr, "  [%ld]: x=%f, y=%f\n", 0L, *x, *y);
  }
  *x = NAN;
  *y = NAN;
  return false;
}

// Longitude/latitude in degrees and spherical Web Mercator metres, in closed form. These
// are the steps, in PROJ's order and with its constants, of the pipeline it builds for
// this pair (degrees to radians, then the sphere's Mercator scaled by its radius), so the
// results are the same to the bit; the map converts a point on every thread that draws
// or reads tiles, and a PROJ transformation opens its database once per thread (a tenth
// of a second and a few megabytes each, on the way to the first picture).
constexpr double kSphereRadius = 6378137.0;
constexpr double kInverseSphereRadius = 1.0 / kSphereRadius;
constexpr double kProjDegreesToRadians = 0.017453292519943296;

// PROJ refuses longitudes beyond ten radians; those still go through it, for its message.
constexpr double kClosedFormLongitude = 360;

// A point that does not convert gives NaN and false, as PROJ's failure did.
bool Unconverted(double* x, double* y) {
  *x = NAN;
  *y = NAN;
  return false;
}

bool LonLatToSphericalMercator(double* x, double* y) {
  *x = kSphereRadius * (*x * kProjDegreesToRadians);
  *y = kSphereRadius * std::asinh(std::tan(*y * kProjDegreesToRadians));
  return std::isfinite(*x) && std::isfinite(*y) ? true : Unconverted(x, y);
}

bool SphericalMercatorToLonLat(double* x, double* y) {
  if (!std::isfinite(*x) || !std::isfinite(*y)) return Unconverted(x, y);
  *x = (*x * kInverseSphereRadius) * kRadiansToDegrees;
  *y = std::atan(std::sinh(*y * kInverseSphereRadius)) * kRadiansToDegrees;
  return true;
}

// Mercator metres to the grid, before any integer conversion; the order of operations
// is part of the result, since values are cut toward zero afterwards.
double MercatorToGrid(double metres) { return (metres + kMercatorHalfWorld) * 2 / kMercatorWorldWidth * 2147483648.0; }

unsigned int SaturateToGrid(double g) {
  if (!(g >= 0)) return 0;  // also NaN
  if (g >= kWorldSize) return 4294967295u;
  return static_cast<unsigned int>(g);
}

// Toward zero to an unsigned 64-bit integer (negative gives 0), then its low 32 bits.
double WrapToGrid(double g) {
  if (g <= 0) return 0;
  if (g >= kTwoTo64) return std::fmod(std::trunc(g), kWorldSize);
  return static_cast<double>(static_cast<uint64_t>(g) & 0xFFFFFFFFu);
}

// Toward zero to an integer, modulo 2^32 (the grid repeats east and west).
double ReduceWorldCoordinate(double c) {
  double r = std::fmod(std::trunc(c), kWorldSize);
  return r < 0 ? r + kWorldSize : r;
}

// Longitude/latitude to Mercator metres, latitude clamped; false on failure.
bool LonLatToMercator(double lon, double lat, double* mx, double* my) {
  *mx = lon;
  *my = std::clamp(lat, -kMaxLatitude, kMaxLatitude);  // NaN stays NaN
  if (!(std::fabs(lon) <= kClosedFormLongitude))
    return Convert(kWGS84, kWebMercator, mx, my) && std::isfinite(*mx) && std::isfinite(*my);
  return LonLatToSphericalMercator(mx, my);
}

}  // namespace

double MercatorMetersCosLatitude(double x, double y) {
  if (!SphericalMercatorToLonLat(&x, &y)) return NAN;
  return std::cos(y * kDegreesToRadians);
}

Vec2Ci LonLatToWorldCi(double lon, double lat) {
  double mx, my;
  LonLatToMercator(lon, lat, &mx, &my);
  return {SaturateToGrid(MercatorToGrid(mx)), SaturateToGrid(MercatorToGrid(my))};
}

Vec2Cd LonLatToWorldCd(double lon, double lat) {
  double mx, my;
  if (!LonLatToMercator(lon, lat, &mx, &my)) return {NAN, NAN};
  return {static_cast<double>(SaturateToGrid(MercatorToGrid(mx))),
          static_cast<double>(SaturateToGrid(MercatorToGrid(my)))};
}

bool LonLatToWorldInPlace(Vec2Cd* p) {
  double mx, my;
  if (!LonLatToMercator(p->x, p->y, &mx, &my)) {
    *p = {NAN, NAN};
    return false;
  }
  *p = {WrapToGrid(MercatorToGrid(mx)), WrapToGrid(MercatorToGrid(my))};
  return true;
}

bool WorldToLonLatInPlace(Vec2Cd* p) {
  if (!std::isfinite(p->x) || !std::isfinite(p->y)) {
    *p = {NAN, NAN};
    return false;
  }
  double x = ReduceWorldCoordinate(p->x) * kMetersPerWorldUnit - kMercatorHalfWorld;
  double y = ReduceWorldCoordinate(p->y) * kMetersPerWorldUnit - kMercatorHalfWorld;
  const bool converted = SphericalMercatorToLonLat(&x, &y);
  *p = {x, y};
  return converted;
}

bool LonLatBoundsToWorldInPlace(Bounds2Cd* bounds) {
  bool minOk = LonLatToWorldInPlace(&bounds->b[0]);
  // The maximum corner's edge at +180° or at the top of the map is the grid's last unit:
  // wrapped like a point it would become 0 and turn the whole world into an empty box.
  Vec2Cd& max = bounds->b[1];
  double mx, my;
  if (!LonLatToMercator(max.x, max.y, &mx, &my)) {
    max = {NAN, NAN};
    return false;
  }
  auto edge = [](double g) { return g >= kWorldSize && g < kWorldSize + 1 ? kWorldSize - 1 : WrapToGrid(g); };
  max = {edge(MercatorToGrid(mx)), edge(MercatorToGrid(my))};
  return minOk;
}

Bounds2Cd LonLatBoundsToWorld(Bounds2Cd lonLatBounds) {
  LonLatBoundsToWorldInPlace(&lonLatBounds);
  return lonLatBounds;
}

Bounds2Cd LonLatBoundsToWorld(double minLon, double minLat, double maxLon, double maxLat) {
  return LonLatBoundsToWorld(Bounds2Cd{{{minLon, minLat}, {maxLon, maxLat}}});
}

const Projection* WebMercatorProjection() { return Handle(kWebMercator); }
const Projection* WGS84Projection() { return Handle(kWGS84); }
const Projection* BritishNationalGridProjection() { return Handle(kBritishNationalGrid); }

bool ProjectionTransform(const Projection* from, const Projection* to, size_t count, double* x, double* y) {
  if (!from || !to) return false;
  bool ok = true;
  for (size_t i = 0; i < count; ++i) {
    double px = x[i], py = y[i];
    if (from->geographic) {
      px *= kRadiansToDegrees;
      py *= kRadiansToDegrees;
    }
    const char* error = nullptr;
    if (!TransformPoint(from->id, to->id, &px, &py, &error)) {
      x[i] = y[i] = NAN;
      ok = false;
      continue;
    }
    if (to->geographic) {
      px *= kDegreesToRadians;
      py *= kDegreesToRadians;
    }
    x[i] = px;
    y[i] = py;
  }
  return ok;
}
