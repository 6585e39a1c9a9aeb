#include "data/Contours.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

enum Edge : uint8_t { kWest, kSouth, kEast, kNorth };

// One directed piece of line through a cell, higher ground on its left.
struct Segment {
  Edge from, to;
};

// Cases by corner bits: 1 south-west above, 2 north-west, 4 south-east, 8 north-east.
// The saddles 6 and 9 are decided per cell.
constexpr Segment kSegments[16][1] = {
    {{kWest, kWest}},   {{kSouth, kWest}}, {{kWest, kNorth}}, {{kSouth, kNorth}}, {{kEast, kSouth}}, {{kEast, kWest}},
    {{kWest, kWest}},   {{kEast, kNorth}}, {{kNorth, kEast}}, {{kWest, kWest}},   {{kWest, kEast}},  {{kSouth, kEast}},
    {{kNorth, kSouth}}, {{kNorth, kWest}}, {{kWest, kSouth}}, {{kWest, kWest}},
};

// A line being traced: points prepended to `front` (in reverse) and appended to `back`.
struct Line {
  std::vector<Vec2Ci> front;
  std::vector<Vec2Ci> back;
  bool used = false;

  size_t size() const { return front.size() + back.size(); }
  Vec2Ci first() const { return front.empty() ? back.front() : front.back(); }
  void Clear() {
    front.clear();
    back.clear();
    used = false;
  }
};

unsigned int ToWorld(double c) {
  if (!(c > 0)) return 0;
  return c >= 4294967295.0 ? 0xffffffffu : static_cast<unsigned int>(c);
}

// Above-level flags of one row of samples, one bit per column of the window.
void RowBits(const RasterMapData& raster, int32_t storedRow, int32_t c0, int32_t columns, int32_t g,
             std::vector<uint64_t>& bits) {
  std::fill(bits.begin(), bits.end(), 0);
  const int16_t* row = raster.Samples() + static_cast<size_t>(storedRow) * raster.width + c0;
  for (int32_t j = 0; j < columns; ++j) {
    if (row[j] > g) bits[j >> 6] |= uint64_t{1} << (j & 63);
  }
}

// `count` (at most 57) bits starting at bit j.
uint64_t BitsAt(const std::vector<uint64_t>& bits, int32_t j, int count) {
  size_t word = static_cast<size_t>(j) >> 6;
  unsigned shift = j & 63;
  uint64_t value = bits[word] >> shift;
  if (shift + count > 64 && word + 1 < bits.size()) value |= bits[word + 1] << (64 - shift);
  return value & ((uint64_t{1} << count) - 1);
}

class Tracer {
 public:
  Tracer(const ContourGrid& grid, const ContourWindow& window, double level)
      : grid_(grid), raster_(*grid.raster), w_(window), level_(level) {
    const double span = std::ldexp(1.0, 32 - static_cast<int>(raster_.tile.zoom));
    x0_ = raster_.tile.x * span;
    y0_ = raster_.tile.y * span;
    dx_ = (span - 1) / (raster_.width - 1);
    dy_ = (span - 1) / (raster_.height - 1);
    // Samples compare with the level's floor; levels beyond the 16-bit range leave every
    // sample on one side.
    double g = std::floor(level);
    g_ = g < -32769 ? -32769 : g > 32767 ? 32767 : static_cast<int32_t>(g);
  }

  std::vector<path_t> Run() {
    const int32_t cells = w_.lastColumn - w_.firstColumn;
    const int32_t columns = cells + 1;
    northRef_.assign(cells, -1);
    std::vector<uint64_t> south((columns + 63) / 64), north(south.size());
    int32_t southRow = -1;
    for (int32_t r = w_.firstRow; r < w_.lastRow; ++r) {
      const int32_t storedSouth = raster_.height - 1 - r, storedNorth = storedSouth - 1;
      const int32_t lo = std::min(grid_.rowLowest[storedSouth], grid_.rowLowest[storedNorth]);
      const int32_t hi = std::max(grid_.rowHighest[storedSouth], grid_.rowHighest[storedNorth]);
      // Rows entirely on one side have no crossings, nor does the edge between them and
      // the next pair: every reference stays empty.
      if (!(g_ >= lo && g_ < hi)) continue;
      if (southRow == r) {
        std::swap(south, north);
      } else {
        RowBits(raster_, storedSouth, w_.firstColumn, columns, g_, south);
      }
      RowBits(raster_, storedNorth, w_.firstColumn, columns, g_, north);
      southRow = r + 1;
      TraceRow(r, cells, south, north);
    }
    std::vector<path_t> paths;
    for (Line& line : lines_) {
      if (!line.used) continue;
      path_t path;
      path.count = line.size();
      path.points = static_cast<Vec2Ci*>(std::malloc(sizeof(Vec2Ci) * path.count));
      Vec2Ci* out = path.points;
      for (auto it = line.front.rbegin(); it != line.front.rend(); ++it) *out++ = *it;
      for (const Vec2Ci& p : line.back) *out++ = p;
      paths.push_back(path);
    }
    return paths;
  }

 private:
  int Sample(int32_t column, int32_t row) const { return raster_.StoredSample(column, raster_.height - 1 - row); }

  void TraceRow(int32_t r, int32_t cells, const std::vector<uint64_t>& south, const std::vector<uint64_t>& north) {
    west_ = -1;
    for (int32_t j = 0; j < cells;) {
      // Eight cells whose nine corners of both rows lie on one side make nothing.
      if (j + 8 <= cells) {
        uint64_t s = BitsAt(south, j, 9), n = BitsAt(north, j, 9);
        if ((s | n) == 0 || (s & n) == 0x1ff) {
          west_ = -1;
          j += 8;
          continue;
        }
      }
      TraceCell(r, j);
      ++j;
    }
  }

  void TraceCell(int32_t r, int32_t j) {
    const int32_t c = w_.firstColumn + j;
    const int sw = Sample(c, r), se = Sample(c + 1, r), nw = Sample(c, r + 1), ne = Sample(c + 1, r + 1);
    const int cell = (sw > g_) | (nw > g_) << 1 | (se > g_) << 2 | (ne > g_) << 3;
    if (cell == 0 || cell == 15) {
      west_ = -1;
      return;
    }
    if (grid_.hasHoles && (sw == kNoElevation || se == kNoElevation || nw == kNoElevation || ne == kNoElevation)) {
      west_ = -1;
      northRef_[j] = -1;
      return;
    }
    corners_[0] = sw;
    corners_[1] = nw;
    corners_[2] = se;
    corners_[3] = ne;
    xw_ = x0_ + c * dx_;
    xe_ = x0_ + (c + 1) * dx_;
    ys_ = y0_ + r * dy_;
    yn_ = y0_ + (r + 1) * dy_;
    refs_[kWest] = west_;
    refs_[kSouth] = northRef_[j];
    refs_[kEast] = -1;
    refs_[kNorth] = -1;
    if (cell == 6 || cell == 9) {
      // A saddle: the mean of the corners decides whether the centre joins the high
      // corners or the low ones.
      const bool centreAbove = 4 * level_ < sw + se + nw + ne;
      if (cell == 6) {
        Join(centreAbove ? Segment{kWest, kSouth} : Segment{kWest, kNorth});
        Join(centreAbove ? Segment{kEast, kNorth} : Segment{kEast, kSouth});
      } else {
        Join(centreAbove ? Segment{kNorth, kWest} : Segment{kSouth, kWest});
        Join(centreAbove ? Segment{kSouth, kEast} : Segment{kNorth, kEast});
      }
    } else {
      Join(kSegments[cell][0]);
    }
    west_ = refs_[kEast];
    northRef_[j] = refs_[kNorth];
  }

  Vec2Ci Crossing(Edge edge) const {
    const int sw = corners_[0], nw = corners_[1], se = corners_[2], ne = corners_[3];
    double x, y;
    switch (edge) {
      case kWest:
        x = xw_;
        y = ys_ + (level_ - sw) * (yn_ - ys_) / (nw - sw);
        break;
      case kEast:
        x = xe_;
        y = ys_ + (level_ - se) * (yn_ - ys_) / (ne - se);
        break;
      case kSouth:
        x = xw_ + (level_ - sw) * (xe_ - xw_) / (se - sw);
        y = ys_;
        break;
      default:
        x = xw_ + (level_ - nw) * (xe_ - xw_) / (ne - nw);
        y = yn_;
        break;
    }
    return {ToWorld(x), ToWorld(y)};
  }

  static bool IsOld(Edge edge) { return edge == kWest || edge == kSouth; }

  int32_t NewLine() {
    int32_t id;
    if (!free_.empty()) {
      id = free_.back();
      free_.pop_back();
    } else {
      id = static_cast<int32_t>(lines_.size());
      lines_.emplace_back();
    }
    lines_[id].used = true;
    return id;
  }

  // Every open end that names `from` names `to` afterwards.
  void Redirect(int32_t from, int32_t to) {
    for (int32_t& ref : northRef_) {
      if (ref == from) ref = to;
    }
    for (int32_t& ref : refs_) {
      if (ref == from) ref = to;
    }
  }

  // The segment from edge a to edge b joins what ends at a with what starts at b.
  void Join(Segment segment) {
    const Edge a = segment.from, b = segment.to;
    const int32_t la = IsOld(a) ? refs_[a] : -1;
    const int32_t lb = IsOld(b) ? refs_[b] : -1;
    if (la >= 0 && lb >= 0) {
      refs_[a] = refs_[b] = -1;
      if (la == lb) {
        Line& ring = lines_[la];
        ring.back.push_back(ring.first());
        return;
      }
      // The longer line takes in the shorter; the emptied record is reused later.
      Line& head = lines_[la];
      Line& tail = lines_[lb];
      if (head.size() >= tail.size()) {
        head.back.insert(head.back.end(), tail.front.rbegin(), tail.front.rend());
        head.back.insert(head.back.end(), tail.back.begin(), tail.back.end());
        tail.Clear();
        free_.push_back(lb);
        Redirect(lb, la);
      } else {
        tail.front.insert(tail.front.end(), head.back.rbegin(), head.back.rend());
        tail.front.insert(tail.front.end(), head.front.begin(), head.front.end());
        head.Clear();
        free_.push_back(la);
        Redirect(la, lb);
      }
      return;
    }
    if (la >= 0) {
      refs_[a] = -1;
      lines_[la].back.push_back(Crossing(b));
      if (!IsOld(b)) refs_[b] = la;
      return;
    }
    if (lb >= 0) {
      refs_[b] = -1;
      lines_[lb].front.push_back(Crossing(a));
      if (!IsOld(a)) refs_[a] = lb;
      return;
    }
    const int32_t id = NewLine();
    lines_[id].back.push_back(Crossing(a));
    lines_[id].back.push_back(Crossing(b));
    if (!IsOld(a)) refs_[a] = id;
    if (!IsOld(b)) refs_[b] = id;
  }

  const ContourGrid& grid_;
  const RasterMapData& raster_;
  ContourWindow w_;
  double level_;
  int32_t g_;
  double x0_, y0_, dx_, dy_;
  // The current cell.
  int corners_[4];
  double xw_, xe_, ys_, yn_;
  int32_t refs_[4];
  // The line crossing the west edge of the current cell, and per column the line crossing
  // the north edge of the cell of the row below: their open ends.
  int32_t west_ = -1;
  std::vector<int32_t> northRef_;
  std::vector<Line> lines_;
  std::vector<int32_t> free_;
};

}  // namespace

bool ContourGrid::Init(const RasterMapData& source) {
  if (source.format != kRasterSigned16) return false;
  raster = &source;
  hasHoles = false;
  lowest = 32767;
  highest = -32768;
  rowLowest.assign(source.height, 32767);
  rowHighest.assign(source.height, -32768);
  for (int32_t row = 0; row < source.height; ++row) {
    const int16_t* p = source.Samples() + static_cast<size_t>(row) * source.width;
    int16_t lo = 32767, hi = -32768;
    for (int32_t c = 0; c < source.width; ++c) {
      int16_t v = p[c];
      if (v == kNoElevation) {
        hasHoles = true;
        continue;
      }
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    rowLowest[row] = lo;
    rowHighest[row] = hi;
    lowest = std::min(lowest, lo);
    highest = std::max(highest, hi);
  }
  return true;
}

std::vector<path_t> TraceContours(const ContourGrid& grid, const ContourWindow& window, double level) {
  if (!grid.raster || grid.raster->width < 2 || grid.raster->height < 2 || std::isnan(level)) return {};
  ContourWindow w = window;
  w.firstColumn = std::max(w.firstColumn, 0);
  w.firstRow = std::max(w.firstRow, 0);
  w.lastColumn = std::min(w.lastColumn, grid.raster->width - 1);
  w.lastRow = std::min(w.lastRow, grid.raster->height - 1);
  if (w.lastColumn <= w.firstColumn || w.lastRow <= w.firstRow) return {};
  return Tracer(grid, w, level).Run();
}

std::vector<path_t> TraceContoursInBox(const ContourGrid& grid, double level, double x0, double y0, double x1,
                                       double y1) {
  if (!grid.raster || grid.raster->width < 2 || grid.raster->height < 2) return {};
  const RasterMapData& raster = *grid.raster;
  const double span = std::ldexp(1.0, 32 - static_cast<int>(raster.tile.zoom));
  const double ox = raster.tile.x * span, oy = raster.tile.y * span;
  const double dx = (span - 1) / (raster.width - 1), dy = (span - 1) / (raster.height - 1);
  // Clamped as doubles first, so that boxes far off the raster convert safely.
  auto clamp = [](double v, int32_t hi) { return v >= 0 ? (v <= hi ? static_cast<int32_t>(v) : hi) : 0; };
  ContourWindow window{
      clamp(std::floor((x0 - ox) / dx), raster.width - 1), clamp(std::floor((y0 - oy) / dy), raster.height - 1),
      clamp(std::ceil((x1 - ox) / dx), raster.width - 1), clamp(std::ceil((y1 - oy) / dy), raster.height - 1)};
  return TraceContours(grid, window, level);
}

void FreeContourPaths(std::vector<path_t>& paths) {
  for (path_t& path : paths) std::free(path.points);
  paths.clear();
}
