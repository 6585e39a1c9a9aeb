#include "mapview/LabelLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "style/Symbolizers.h"

namespace pf {

namespace {

Box Grown(const Box& box, float by) {
  return {{{box.min().x - by, box.min().y - by}, {box.max().x + by, box.max().y + by}}};
}

bool Inside(const Box& box, const Box& bounds) {
  return box.min().x >= bounds.min().x && box.min().y >= bounds.min().y && box.max().x <= bounds.max().x &&
         box.max().y <= bounds.max().y;
}

// Whether a box, grown by the padding, meets a stored label, or a label of the same text
// within the minimum distance.
bool Collides(const LabelCollisionDetector& detector, const Box& box, const std::string& text, float padding,
              float minimumDistance) {
  const Box padded = Grown(box, padding);
  if (minimumDistance <= padding) return detector.Test(padded);
  return !IsFree(detector, padded, text, minimumDistance - padding);
}

// Whether one candidate box of the layout may be placed.
bool BoxFits(const PlacementFinder& finder, const LabelLayout& layout, const Box& box) {
  if (!layout.allowOverlap &&
      Collides(*finder.detector, box, layout.text->text, layout.padding, layout.minimumDistance)) {
    return false;
  }
  return !layout.avoidEdges || Inside(box, *finder.bounds);
}

// How many grid lines, a tile apart, lie strictly inside the span.
int64_t LinesInside(float min, float max, float tile) {
  return static_cast<int64_t>(std::ceil(max / tile)) - static_cast<int64_t>(std::floor(min / tile)) - 1;
}

float SumOfAdvances(const label_text_t& text) {
  float sum = 0;
  for (const label_text_t::glyph_t& g : text.glyphs) sum += g.advanceX;
  return sum;
}

// The number of copies: one without spacing, else as many intervals of the given width
// as the length holds, made odd when asked.
int32_t LabelCount(float length, int32_t spacing, float interval, bool oddCount) {
  const double n = spacing < 1 ? 1 : std::floor(static_cast<double>(length) / interval);
  int32_t count = n > 1e6 ? 1000000 : static_cast<int32_t>(n);
  if (oddCount && count % 2 == 0) --count;
  return std::max(count, 1);
}

struct Line {
  size_t begin, end;  // glyph indices; a break glyph ends a line and is not part of it
  float width;
};

// Splits the glyphs into lines no wider than the target width where the wrap character
// allows it; a newline always ends a line. Break glyphs and newlines are not part of
// any line.
std::vector<Line> BreakLines(const LabelLayout& layout, float target, float c) {
  const std::vector<label_text_t::glyph_t>& glyphs = layout.text->glyphs;
  std::vector<Line> lines;
  size_t lineStart = 0;
  float lineWidth = 0, word = 0;
  size_t lastBreak = 0;
  bool seenBreak = false;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    if (glyphs[i].codePoint == '\n') {
      lines.push_back({lineStart, i, lineWidth + word - c});
      lineStart = i + 1;
      lineWidth = word = 0;
      seenBreak = false;
      continue;
    }
    word += glyphs[i].advanceX + c;
    if (glyphs[i].codePoint == layout.wrapCharacter) {
      lastBreak = i;
      seenBreak = true;
      lineWidth += word;
      word = 0;
    }
    if (!seenBreak) continue;
    const bool overflow = layout.wrapBefore ? lineWidth + word > target + c : lineWidth > target + c;
    if (!overflow) continue;
    // Neither the break glyph nor the spacing after the last glyph counts.
    const float breakAdvance = std::trunc(glyphs[lastBreak].advanceX + c);
    lines.push_back({lineStart, lastBreak, lineWidth - breakAdvance - c});
    lineStart = lastBreak + 1;
    lineWidth = 0;
    seenBreak = false;
  }
  lines.push_back({lineStart, glyphs.size(), lineWidth + word - c});
  return lines;
}

}  // namespace

bool LabelCollisionDetector::TestWithText(const pf::Box& padded, const Label& label) const {
  return detector_.AnyOverlapping(
      padded, [&](const Label& other) { return other.box.Intersects(label.box) || other.text == label.text; });
}

bool IsFree(const LabelCollisionDetector& detector, const Box& box, const std::string& text, float distance) {
  return !detector.TestWithText(Grown(box, distance), {box, text});
}

void LabelLayout::SetCommon(const text_symbolizer_t& s, float scale) {
  displacement = {s.displacement.x * scale, s.displacement.y * scale};
  placement = s.placement;
  wrapWidth = static_cast<int32_t>(static_cast<float>(s.wrapWidth) * scale);
  wrapBefore = s.wrapBefore;
  wrapCharacter = s.wrapCharacter;
  wrapRatio = static_cast<int32_t>(std::min<uint32_t>(s.wrapRatio, INT32_MAX));
  spacing = static_cast<int32_t>(static_cast<float>(s.spacing) * scale);
  positionTolerance = static_cast<uint32_t>(static_cast<float>(s.positionTolerance) * scale);
  oddCount = s.oddCount;
  maximumTurn = s.maxAngleThreshold;
  minimumDistance = s.minimumDistance * scale;
  padding = s.minimumPadding * scale;
  avoidEdges = s.avoidEdges;
  fontSize = static_cast<int32_t>(static_cast<float>(s.font.size) * scale);
}

LabelLayout::LabelLayout(label_text_t* labelText, const text_symbolizer_t& s, float scale) : text(labelText) {
  SetCommon(s, scale);
  allowOverlap = s.allowOverlap;
}

LabelLayout::LabelLayout(label_text_t* labelText, const shield_symbolizer_t& s, bool fixed, int32_t width,
                         int32_t height, float scale)
    : text(labelText), fixedBox(fixed), fixedWidth(width), fixedHeight(height) {
  SetCommon(s, scale);
}

bool PlaceAtPoint(PlacementFinder& finder, LabelLayout& layout, Vec2<float> anchor, uint32_t alignment,
                  int32_t lineSpacing, uint32_t characterSpacing) {
  label_text_t& t = *layout.text;
  const size_t n = t.glyphs.size();
  const float e = std::floor(t.ascender - t.descender + 0.5f);
  const float c = static_cast<float>(characterSpacing);
  const float b = static_cast<float>(lineSpacing);
  const float g = SumOfAdvances(t) + (n > 0 ? c * static_cast<float>(n - 1) : 0);

  std::vector<Line> lines;
  float target = std::numeric_limits<float>::infinity();
  if (layout.wrapWidth != 0 && g > static_cast<float>(layout.wrapWidth) && n > 0) {
    const float W = static_cast<float>(layout.wrapWidth);
    target = W;
    if (layout.wrapRatio > 0) {
      const float R = static_cast<float>(layout.wrapRatio);
      if (e <= 0 || g / e <= R) {
        target = g;  // stays on one line
      } else {
        for (int lineCount = 2;; ++lineCount) {
          target = g / static_cast<float>(lineCount);
          if (target / (e * static_cast<float>(lineCount)) <= R || target <= W) break;
        }
      }
    }
  }
  const bool newline = std::any_of(t.glyphs.begin(), t.glyphs.end(),
                                   [](const label_text_t::glyph_t& glyph) { return glyph.codePoint == '\n'; });
  if (g > target || newline) lines = BreakLines(layout, target, c);
  if (lines.empty()) lines.push_back({0, n, g});

  float blockWidth = 0;
  for (const Line& line : lines) blockWidth = std::max(blockWidth, line.width);
  const float count = static_cast<float>(lines.size());
  const float blockHeight = e * count + b * (count - 1);
  t.width = blockWidth;
  t.lineHeight = blockHeight;

  float baseline = layout.displacement.y;
  switch (alignment & 3) {
    case 1:
      baseline += blockHeight - t.ascender;
      break;
    case 2:
      baseline += blockHeight / 2 - t.ascender;
      break;
    default:
      baseline += -t.ascender;
      break;
  }
  const uint32_t justification = (alignment >> 4) & 3;

  LabelPlacement placement;
  placement.origin = anchor;
  std::vector<Box> boxes;
  boxes.reserve(n);
  Box ink = Box::Empty();  // the glyphs' outlines: what is drawn of them
  const Box fixed = {
      {{anchor.x - static_cast<float>(layout.fixedWidth) / 2, anchor.y - static_cast<float>(layout.fixedHeight) / 2},
       {anchor.x + static_cast<float>(layout.fixedWidth) / 2, anchor.y + static_cast<float>(layout.fixedHeight) / 2}}};
  for (const Line& line : lines) {
    float x = layout.displacement.x;
    switch (justification) {
      case 1:
        x += -blockWidth / 2;
        break;
      case 3:
        x += blockWidth / 2 - line.width;
        break;
      default:
        x += -line.width / 2;
        break;
    }
    for (size_t i = line.begin; i < line.end; ++i) {
      const label_text_t::glyph_t& glyph = t.glyphs[i];
      Box box = fixed;
      if (!layout.fixedBox) {
        box = {{{anchor.x + x + std::min(glyph.minX, 0.f), anchor.y + baseline + std::min(glyph.minY, t.descender)},
                {anchor.x + x + std::max(glyph.maxX, glyph.advanceX),
                 anchor.y + baseline + std::max(glyph.maxY, t.ascender)}}};
      }
      if (!finder.seams && !BoxFits(finder, layout, box)) return false;
      boxes.push_back(box);
      if (!layout.fixedBox && glyph.maxX > glyph.minX && glyph.maxY > glyph.minY) {
        ink.Extend(Box{{{anchor.x + x + glyph.minX, anchor.y + baseline + glyph.minY},
                        {anchor.x + x + glyph.maxX, anchor.y + baseline + glyph.maxY}}});
      }
      placement.glyphs.push_back({glyph.codePoint, {x, baseline}, {1, 0, 0, 1}});
      x += glyph.advanceX + c;
    }
    baseline -= e + b;
  }
  if (finder.seams && !finder.seams->Fits(finder, layout, boxes, ink)) return false;
  layout.pendingBoxes.insert(layout.pendingBoxes.end(), boxes.begin(), boxes.end());
  layout.placements.push_back(std::move(placement));
  return true;
}

namespace {

float Length(Vec2<float> v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The point at a distance along the line; the last point beyond its end.
Vec2<float> PointAt(const std::vector<Vec2<float>>& line, float distance) {
  for (size_t i = 1; i < line.size(); ++i) {
    const Vec2<float> d = {line[i].x - line[i - 1].x, line[i].y - line[i - 1].y};
    const float s = Length(d);
    if (distance <= s && s > 0) {
      const float f = distance / s;
      return {line[i - 1].x + d.x * f, line[i - 1].y + d.y * f};
    }
    distance -= s;
  }
  return line.back();
}

}  // namespace

void PlaceAlongLine(PlacementFinder& finder, LabelLayout& layout, const std::vector<Vec2<float>>& line) {
  if (line.empty()) return;
  float total = 0;
  for (size_t i = 1; i < line.size(); ++i) total += Length({line[i].x - line[i - 1].x, line[i].y - line[i - 1].y});
  if (!(total > 0)) {
    PlaceAtPoint(finder, layout, line.front(), kLineAlignment, 0, 0);
    return;
  }
  const int32_t count = LabelCount(total, layout.spacing, static_cast<float>(layout.spacing), layout.oddCount);
  const float interval = total / static_cast<float>(count);
  for (int32_t k = 0; k < count; ++k) {
    const float at = interval / 2 + interval * static_cast<float>(k);
    if (at > total) break;
    PlaceAtPoint(finder, layout, PointAt(line, at), kLineAlignment, 0, 0);
  }
}

namespace {

// A polyline with the cumulative distance of each point from its start.
struct PathGeometry {
  const Vec2<float>* p;
  size_t count;
  std::vector<float> cumulative;  // cumulative[i]: distance of p[i] from p[0]
  float length() const { return cumulative.back(); }
  float segment(size_t j) const { return cumulative[j] - cumulative[j - 1]; }
  Vec2<float> direction(size_t j) const {
    const float s = segment(j);
    return {(p[j].x - p[j - 1].x) / s, (p[j].y - p[j - 1].y) / s};
  }
  // The segment (by its end point) in which a distance lies; 0 for none.
  size_t SegmentAt(float distance) const {
    auto it = std::upper_bound(cumulative.begin(), cumulative.end(), distance);
    return it == cumulative.end() ? 0 : static_cast<size_t>(it - cumulative.begin());
  }
};

// Drawn to the left of vertical by more than about 9 degrees: read backwards.
constexpr float kLeftward = -0.15643446504023104f;

enum class PathFit { kNone, kLeftward, kPlaced };

// The glyphs of the label laid along the path from a distance; source[i] is the index in
// the label text of the i-th placed glyph.
PathFit MakePathPlacement(const PathGeometry& path, const LabelLayout& layout, float start, int direction,
                          LabelPlacement* out, std::vector<size_t>* source) {
  if (!(start >= 0) || start > path.length()) return PathFit::kNone;
  size_t j = path.SegmentAt(start);
  if (j == 0 || path.segment(j) <= 0) return PathFit::kNone;
  const label_text_t& t = *layout.text;
  const Vec2<float> first = path.direction(j);
  const float along = start - path.cumulative[j - 1];
  const Vec2<float> S = {path.p[j - 1].x + first.x * along, path.p[j - 1].y + first.y * along};
  if (direction == 0) direction = first.x < kLeftward ? -1 : 1;

  const float middle = (t.ascender + t.descender) / 2;
  out->origin = S;
  out->glyphs.clear();
  out->cursor = 0;
  source->clear();
  Vec2<float> P = S, previous = first, current = first;
  size_t leftward = 0;
  const size_t n = t.glyphs.size();
  for (size_t k = 0; k < n; ++k) {
    const size_t index = direction < 0 ? n - 1 - k : k;
    const label_text_t::glyph_t& glyph = t.glyphs[index];
    const float a = glyph.advanceX;
    const float rest = Length({path.p[j].x - P.x, path.p[j].y - P.y});
    Vec2<float> E;
    if (a <= rest) {
      E = {P.x + current.x * a, P.y + current.y * a};
    } else {
      size_t m = j + 1;
      while (m < path.count && Length({path.p[m].x - P.x, path.p[m].y - P.y}) < a) ++m;
      if (m >= path.count) return PathFit::kNone;
      // The circle of radius a around P meets the segment into p[m]: the larger root.
      const Vec2<float> A = path.p[m - 1], D = {path.p[m].x - A.x, path.p[m].y - A.y};
      const float dd = D.x * D.x + D.y * D.y;
      if (dd < 1e-7f) return PathFit::kNone;
      const Vec2<float> F = {A.x - P.x, A.y - P.y};
      const float bq = 2 * (F.x * D.x + F.y * D.y);
      const float cq = F.x * F.x + F.y * F.y - a * a;
      const float disc = bq * bq - 4 * dd * cq;
      if (disc < 0) return PathFit::kNone;
      const float root = (-bq + std::sqrt(disc)) / (2 * dd);
      E = {A.x + D.x * root, A.y + D.y * root};
      j = m;
      current = path.direction(j);
    }
    Vec2<float> u = current;
    const float step = Length({E.x - P.x, E.y - P.y});
    if (step > 0) u = {(E.x - P.x) / step, (E.y - P.y) / step};
    if (layout.maximumTurn > 0) {
      const float dx = u.x - previous.x, dy = u.y - previous.y;
      if (dx * dx + dy * dy > layout.maximumTurn) return PathFit::kNone;
    }
    previous = u;
    LabelPlacement::glyph_t placed;
    placed.codePoint = glyph.codePoint;
    if (direction < 0) {
      placed.transform[0] = -u.x, placed.transform[1] = -u.y, placed.transform[2] = u.y, placed.transform[3] = -u.x;
      placed.position = {E.x - middle * u.y - S.x, E.y + middle * u.x - S.y};
    } else {
      placed.transform[0] = u.x, placed.transform[1] = u.y, placed.transform[2] = -u.y, placed.transform[3] = u.x;
      placed.position = {P.x + middle * u.y - S.x, P.y - middle * u.x - S.y};
    }
    if (placed.transform[0] < 0) ++leftward;
    out->glyphs.push_back(placed);
    source->push_back(index);
    P = E;
  }
  return n > 0 && leftward * 2 >= n ? PathFit::kLeftward : PathFit::kPlaced;
}

bool MakePathPlacementEitherWay(const PathGeometry& path, const LabelLayout& layout, float start, LabelPlacement* out,
                                std::vector<size_t>* source) {
  const size_t j = path.SegmentAt(start);
  if (!(start >= 0) || j == 0 || path.segment(j) <= 0) return false;
  const int automatic = path.direction(j).x < kLeftward ? -1 : 1;
  const PathFit fit = MakePathPlacement(path, layout, start, automatic, out, source);
  if (fit != PathFit::kLeftward) return fit == PathFit::kPlaced;
  // At least half of the glyphs would be upside down: read the other way.
  return MakePathPlacement(path, layout, start, -automatic, out, source) == PathFit::kPlaced;
}

// Tests every glyph box of the placement, leaving the boxes that passed pending.
bool TestPathPlacement(const PlacementFinder& finder, LabelLayout& layout, LabelPlacement& placement,
                       const std::vector<size_t>& source) {
  const label_text_t& t = *layout.text;
  bool fits = true;
  std::vector<Box> boxes;
  for (placement.cursor = 0; placement.cursor < placement.glyphs.size(); ++placement.cursor) {
    const LabelPlacement::glyph_t& g = placement.glyphs[placement.cursor];
    const Vec2<float> at = {placement.origin.x + g.position.x, placement.origin.y + g.position.y};
    Box box;
    if (layout.fixedBox) {
      box = {{at, {at.x + static_cast<float>(layout.fixedWidth), at.y + static_cast<float>(layout.fixedHeight)}}};
    } else {
      // The glyph's own control box, transformed.
      const label_text_t::glyph_t& glyph = t.glyphs[source[placement.cursor]];
      const float minX = glyph.minX, minY = glyph.minY, maxX = glyph.maxX, maxY = glyph.maxY;
      box = Box::Empty();
      const Vec2<float> corners[4] = {{minX, minY}, {maxX, minY}, {minX, maxY}, {maxX, maxY}};
      for (const Vec2<float>& corner : corners)
        box.Extend(Vec2<float>{at.x + g.transform[0] * corner.x + g.transform[2] * corner.y,
                               at.y + g.transform[1] * corner.x + g.transform[3] * corner.y});
    }
    if (finder.seams) {
      boxes.push_back(box);
      continue;
    }
    if (!BoxFits(finder, layout, box)) {
      fits = false;
      break;
    }
    layout.pendingBoxes.push_back(box);
  }
  placement.cursor = 0;
  if (finder.seams) {
    Box ink = Box::Empty();  // a path glyph's box is its outline
    if (!layout.fixedBox)
      for (const Box& box : boxes) ink.Extend(box);
    fits = finder.seams->Fits(finder, layout, boxes, ink, true);
    if (fits) layout.pendingBoxes.insert(layout.pendingBoxes.end(), boxes.begin(), boxes.end());
  }
  return fits;
}

}  // namespace

void PlaceOnPath(PlacementFinder& finder, LabelLayout& layout, const Vec2<float>* points, size_t count) {
  if (count < 2 || !points) return;
  PathGeometry path{points, count, std::vector<float>(count, 0.f)};
  for (size_t i = 1; i < count; ++i)
    path.cumulative[i] =
        path.cumulative[i - 1] + Length({points[i].x - points[i - 1].x, points[i].y - points[i - 1].y});
  const float total = path.length();
  const float c = SumOfAdvances(*layout.text);
  if (!(total >= c)) return;

  const int32_t labels = LabelCount(total, layout.spacing, c + static_cast<float>(layout.spacing), layout.oddCount);
  const float interval = total / static_cast<float>(labels);
  const float tolerance = layout.positionTolerance != 0 ? static_cast<float>(layout.positionTolerance) : interval / 2;
  const float step = std::max(tolerance * 0.01f, 1.f);
  size_t skippedSegment = 0;
  LabelPlacement candidate;
  std::vector<size_t> source;
  for (int32_t k = 0; k < labels; ++k) {
    const float start = (interval - c) / 2 + interval * static_cast<float>(k);
    const size_t j = path.SegmentAt(start);
    if (j == 0) continue;
    if (j == skippedSegment) continue;
    if (!finder.bounds->Contains(points[j])) {
      skippedSegment = j;
      continue;
    }
    bool placed = false, decided = false, takenAtEdge = false;
    // The first place refused for its halo alone: the copy's place when none other fits.
    LabelPlacement first;
    std::vector<size_t> firstSource;
    for (float u = 0; u < tolerance && !placed && !decided; u += step) {
      for (int side = u == 0 ? 1 : 0; side < 2 && !placed && !decided; ++side) {
        const float at = side == 0 ? start - u : start + u;
        if (!MakePathPlacementEitherWay(path, layout, at, &candidate, &source)) continue;
        if (TestPathPlacement(finder, layout, candidate, source)) {
          layout.placements.push_back(candidate);
          CommitLabels(finder, layout);
          placed = true;
        } else {
          layout.pendingBoxes.clear();
          decided = finder.seams && finder.seams->stopsCopy();
          takenAtEdge = decided && finder.seams->stopsAtTaken();
          if (finder.seams && finder.seams->refusedHalo() && first.glyphs.empty()) {
            first = candidate;
            firstSource = source;
            finder.seams->setMovingOn(true);
          }
        }
      }
    }
    if (finder.seams) finder.seams->setMovingOn(false);
    if (placed || takenAtEdge || first.glyphs.empty()) continue;
    // Drawn with its halo cut rather than not at all, as every tile around decides it.
    finder.seams->refuseHalos(false);
    if (TestPathPlacement(finder, layout, first, firstSource)) {
      layout.placements.push_back(first);
      CommitLabels(finder, layout);
    } else {
      layout.pendingBoxes.clear();
    }
    finder.seams->refuseHalos(true);
  }
}

void CommitLabels(PlacementFinder& finder, LabelLayout& layout) {
  for (const Box& box : layout.pendingBoxes) finder.detector->Insert({box, layout.text->text});
  layout.pendingBoxes.clear();
}

void SeamRule::begin(float tileSize) {
  tileSize_ = tileSize;
  pass_ = Pass::kOff;
  rank_ = 0;
  reach_ = 0;
  refuseHalos_ = true;
  source_ = {{{-1e30f, -1e30f}, {1e30f, 1e30f}}};
  candidates_.clear();
  takenPlaces_.clear();
  byOwner_.clear();
  placed_.clear();
}

bool SeamRule::Fits(const PlacementFinder& finder, const LabelLayout& layout, const std::vector<Box>& boxes,
                    const Box& ink, bool alongPath) {
  stopsCopy_ = stopsAtTaken_ = refusedHalo_ = false;
  if (pass_ == Pass::kOff || !(tileSize_ > 0)) {
    return std::all_of(boxes.begin(), boxes.end(), [&](const Box& box) { return BoxFits(finder, layout, box); });
  }
  Box bounds = Box::Empty();
  for (const Box& box : boxes) bounds.Extend(box);
  // What is drawn may reach a little beyond the boxes (a sprite snapped to whole pixels).
  const Box drawn = reach_ > 0 && !boxes.empty() ? Grown(bounds, reach_) : bounds;
  const int64_t across = boxes.empty() ? 0 : LinesInside(drawn.min().x, drawn.max().x, tileSize_);
  const int64_t down = boxes.empty() ? 0 : LinesInside(drawn.min().y, drawn.max().y, tileSize_);
  // A text's halo reaches beyond its glyphs' outlines, which lie inside its boxes.
  Box covered = drawn;
  if (!ink.IsEmpty()) covered.Extend(Grown(ink, layout.reach));
  if (alongPath && refuseHalos_ && !boxes.empty() && !Inside(covered, Grown(source_, 0.01f))) {
    // Out of the data tile: over an edge that the boxes leave alone, the halo would be cut
    // off by the tile across; a place whose boxes cross an edge there is never taken.
    const bool haloOver = LinesInside(covered.min().x, covered.max().x, tileSize_) != across ||
                          LinesInside(covered.min().y, covered.max().y, tileSize_) != down;
    if (haloOver || (movingOn_ && (across != 0 || down != 0))) {
      refusedHalo_ = true;
      return false;
    }
  }
  if (pass_ == Pass::kInterior) {
    if (across != 0 || down != 0) {
      stopsCopy_ = true;  // decided with the edges
      stopsAtTaken_ = takenPlaces_.count({layout.text->text, bounds.min().x, bounds.min().y}) != 0;
      return false;
    }
    if (!std::all_of(boxes.begin(), boxes.end(), [&](const Box& box) { return BoxFits(finder, layout, box); }))
      return false;
    placed_.push_back({bounds, boxes, covered});
    return true;
  }
  // Gathering: the first place tried for each copy is the one decided, whatever it meets.
  Candidate candidate;
  candidate.rank = rank_;
  candidate.crossesOneEdge = across + down == 1;
  if (layout.avoidEdges &&
      !std::all_of(boxes.begin(), boxes.end(), [&](const Box& box) { return Inside(box, *finder.bounds); })) {
    candidate.crossesOneEdge = false;
  }
  if (!Inside(drawn, Grown(source_, 0.01f))) candidate.crossesOneEdge = false;
  if (candidate.crossesOneEdge) {
    candidate.bounds = bounds;
    candidate.boxes = boxes;
    candidate.text = layout.text->text;
    candidate.padding = layout.padding;
    candidate.minimumDistance = layout.minimumDistance;
    candidate.allowOverlap = layout.allowOverlap;
    candidate.source = source_;
    candidate.drawn = covered;
    const auto cell = [&](float v) { return static_cast<int64_t>(std::floor(v / tileSize_)); };
    candidate.edge = across == 1 ? std::make_tuple(0, cell(drawn.min().x) + 1, cell(drawn.min().y))
                                 : std::make_tuple(1, cell(drawn.min().y) + 1, cell(drawn.min().x));
  }
  candidates_.push_back(std::move(candidate));
  return true;
}

void SeamRule::Adopt(size_t mark, const void* owner, const void* symbolizer,
                     const std::vector<LabelPlacement>& placements) {
  for (size_t i = mark, k = 0; i < candidates_.size() && k < placements.size(); ++i, ++k) {
    candidates_[i].placement = placements[k];
    candidates_[i].placement.cursor = 0;
    byOwner_.emplace(std::make_pair(owner, symbolizer), i);
  }
}

void SeamRule::decide() {
  // The tile's own order of data must not matter: by rank, then from the bottom left.
  std::vector<size_t> order;
  for (size_t i = 0; i < candidates_.size(); ++i) {
    if (candidates_[i].crossesOneEdge) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const Candidate& p = candidates_[a];
    const Candidate& q = candidates_[b];
    return std::make_tuple(p.rank, p.bounds.min().y, p.bounds.min().x) <
           std::make_tuple(q.rank, q.bounds.min().y, q.bounds.min().x);
  });
  const auto collides = [](const Candidate& candidate, const LabelCollisionDetector& detector) {
    return !candidate.allowOverlap && std::any_of(candidate.boxes.begin(), candidate.boxes.end(), [&](const Box& box) {
      return Collides(detector, box, candidate.text, candidate.padding, candidate.minimumDistance);
    });
  };
  std::map<std::tuple<int, int64_t, int64_t>, LabelCollisionDetector> edges;
  for (size_t i : order) {
    Candidate& candidate = candidates_[i];
    LabelCollisionDetector& detector = edges[candidate.edge];
    candidate.taken = !collides(candidate, detector);
    if (!candidate.taken) continue;
    for (const Box& box : candidate.boxes) detector.Insert({box, candidate.text});
  }
  // Texts over two edges of one tile may meet near its corner, where the tiles across
  // either edge see only their own edge's texts: one of the two gives way in every tile
  // around. The later one in the order gives way, as long as both tiles of its edge see
  // the earlier one; a text from a data tile that ends at the later one's far tile is
  // unknown there, so the earlier one gives way instead, where both tiles of its own edge
  // see the later one. Only what each edge took for itself counts here, not what gave
  // way, so that the outcome never depends on texts further along a chain than the
  // neighbours see.
  std::vector<size_t> firstTaken;
  // Each taken text alone, to tell which one it meets.
  std::vector<LabelCollisionDetector> alone;
  for (size_t i : order) {
    const Candidate& candidate = candidates_[i];
    if (!candidate.taken) continue;
    firstTaken.push_back(i);
    alone.emplace_back();
    for (const Box& box : candidate.boxes) alone.back().Insert({box, candidate.text});
  }
  std::vector<bool> givesWay(candidates_.size(), false);
  for (size_t later = 0; later < firstTaken.size(); ++later) {
    const Candidate& a = candidates_[firstTaken[later]];
    for (size_t earlier = 0; earlier < later; ++earlier) {
      const Candidate& b = candidates_[firstTaken[earlier]];
      if (b.edge == a.edge || !collides(a, alone[earlier])) continue;
      if (Sees(b.source, a.edge))
        givesWay[firstTaken[later]] = true;
      else if (Sees(a.source, b.edge))
        givesWay[firstTaken[earlier]] = true;
    }
  }
  for (size_t i : firstTaken) candidates_[i].taken = !givesWay[i];
  for (const Candidate& candidate : candidates_) {
    if (candidate.taken) takenPlaces_.insert({candidate.text, candidate.bounds.min().x, candidate.bounds.min().y});
  }
  pass_ = Pass::kInterior;
}

bool SeamRule::Sees(const Box& source, const std::tuple<int, int64_t, int64_t>& edge) const {
  const auto [axis, line, cell] = edge;
  const float across = static_cast<float>(line) * tileSize_;
  const float along = static_cast<float>(cell) * tileSize_;
  const Box tiles = axis == 0 ? Box{{{across - tileSize_, along}, {across + tileSize_, along + tileSize_}}}
                              : Box{{{along, across - tileSize_}, {along + tileSize_, across + tileSize_}}};
  // Data tiles lie on the grid of the tiles, give or take the half unit of the world that
  // pixels are centred on: a quarter of a tile tells them apart.
  return Inside(tiles, Grown(source, tileSize_ / 4));
}

std::vector<SeamRule::Candidate*> SeamRule::Taken(const void* owner, const void* symbolizer) {
  std::vector<Candidate*> taken;
  auto [from, to] = byOwner_.equal_range(std::make_pair(owner, symbolizer));
  for (auto it = from; it != to; ++it) {
    if (candidates_[it->second].taken) taken.push_back(&candidates_[it->second]);
  }
  return taken;
}

bool SeamRule::CrossesEdge(const Box& box) const {
  if (!(tileSize_ > 0)) return false;
  return LinesInside(box.min().x, box.max().x, tileSize_) != 0 || LinesInside(box.min().y, box.max().y, tileSize_) != 0;
}

void SeamRule::InsertTaken(LabelCollisionDetector& detector) const {
  for (const Candidate& candidate : candidates_) {
    if (!candidate.taken) continue;
    for (const Box& box : candidate.boxes) detector.Insert({box, candidate.text});
  }
}

}  // namespace pf
