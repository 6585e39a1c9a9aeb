// Label layout and placement in a tile's pixel space (y grows upwards): the measured
// glyphs of a label become placed glyphs, as a block of lines at an anchor point, as
// copies at intervals along a line, or glyph by glyph along the curve of a way. The
// label collision detector keeps labels apart and keeps labels of the same text at a
// minimum distance from each other.
//
// A layout lives for one application of a text or shield symbolizer: built on the
// renderer's stack, placed, committed, drawn, destroyed. Placement never reports a
// failure: a label that does not fit is not placed and leaves nothing in the detector.
//
// Thread safety: none; everything here belongs to one renderer's tile queue.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/CollisionDetector.h"
#include "base/Geometry.h"

struct text_symbolizer_t;
struct shield_symbolizer_t;

// The measured text of one label.
struct label_text_t {
  struct glyph_t {
    uint32_t codePoint = 0;
    float advanceX = 0, advanceY = 0;
    // The control box relative to the pen position.
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
  };

  float pixelSize = 0;
  float ascender = 0, descender = 0;  // pixels; the descender is negative
  std::vector<glyph_t> glyphs;        // in visual order
  std::string text;                   // UTF-8
  // The sum of the advances; the point placement replaces it by the block width.
  float width = 0;
  // ceil(ascender - descender); the point placement replaces it by the block height.
  float lineHeight = 0;
  bool rightToLeft = false;
};

namespace pf {

using Box = Bounds2<float>;

class LabelCollisionDetector {
 public:
  struct Label {
    Box box;
    std::string text;
  };
  struct Traits {
    using Coord = float;
    static const pf::Box& BoxOf(const Label& label) { return label.box; }
  };

  // Whether any stored label overlaps the box.
  bool Test(const pf::Box& box) const { return detector_.Test(box); }
  // Whether any stored label overlaps the label's own box, or overlaps the padded box and
  // has the same text (byte for byte).
  bool TestWithText(const pf::Box& padded, const Label& label) const;
  void Insert(Label label) { detector_.Insert(label); }
  void clear() { detector_.clear(); }
  size_t size() const { return detector_.size(); }

  // The area that labels which avoid edges must stay inside.
  pf::Box bounds_ = {};

 private:
  base::CollisionDetector<Label, Traits> detector_;
};

// Whether no label overlaps the box, and no label of the same text comes within the
// distance of it.
bool IsFree(const LabelCollisionDetector& detector, const Box& box, const std::string& text, float distance);

struct LabelPlacement {
  struct glyph_t {
    uint32_t codePoint = 0;
    Vec2<float> position;               // relative to the origin
    float transform[4] = {1, 0, 0, 1};  // 2 x 2, first column then second column
  };
  Vec2<float> origin;
  std::vector<glyph_t> glyphs;
  size_t cursor = 0;  // the next glyph to test or draw
};

struct LabelLayout {
  // From a text symbolizer: its options scaled; no fixed box.
  LabelLayout(label_text_t* text, const text_symbolizer_t& symbolizer, float scale);
  // From a shield symbolizer: its options scaled, with the given fixed box; overlap is
  // never allowed at first.
  LabelLayout(label_text_t* text, const shield_symbolizer_t& symbolizer, bool fixedBox, int32_t fixedWidth,
              int32_t fixedHeight, float scale);

  label_text_t* text;
  Vec2<float> displacement;
  uint8_t placement = 0;  // 0 point, 1 line
  std::deque<Box> pendingBoxes;
  std::vector<LabelPlacement> placements;
  int32_t wrapWidth = 0;  // pixels; 0 for no wrapping
  bool wrapBefore = false;
  uint8_t wrapCharacter = ' ';
  int32_t wrapRatio = 0;           // the largest line width to block height ratio; 0 for none
  int32_t spacing = 0;             // pixels
  uint32_t positionTolerance = 0;  // pixels
  bool oddCount = false;
  // The largest squared distance between the unit directions of neighbouring glyphs on a
  // path; 0 or less for no limit.
  float maximumTurn = 0;
  float minimumDistance = 0;  // pixels, to labels of the same text
  float padding = 0;          // pixels, to any label
  bool avoidEdges = false;
  bool fixedBox = false;
  bool allowOverlap = false;
  int32_t fixedWidth = 0, fixedHeight = 0;
  int32_t fontSize = 0;  // pixels
  // How far a drawn glyph may cover beyond its outline: its halo, and the half pixel it
  // moves when it is drawn at a whole pixel.
  float reach = 0;

 private:
  void SetCommon(const text_symbolizer_t& symbolizer, float scale);
};

class SeamRule;

struct PlacementFinder {
  LabelCollisionDetector* detector;
  const Box* bounds;
  SeamRule* seams = nullptr;  // null: every candidate is tested against the detector alone
};

// Neighbouring tiles lay their labels out each on its own, so a label that crosses the
// edge between two tiles must be decided alike by both, or one draws it and the other
// cuts it off. Such a label is decided before the rest, only against the labels that
// cross the same edge (which both tiles see alike), in an order that depends on the
// labels alone; the tile draws what was taken and lays the rest out around it. Where
// labels of two edges meet inside a tile, near its corner, the later one gives way. A
// label that crosses two edges (at a corner, or wider than a tile) would need four tiles
// to agree and is left out.
//
// A text's halo reaches beyond its glyphs. Where it alone would reach over an edge out of
// the data tile the text comes from, the tile across lacks the text and would cut the
// halo off: a copy along a path moves on along it to where it stays inside, in both
// passes alike, and keeps its first place only when it fits nowhere else.
class SeamRule {
 public:
  enum class Pass {
    kOff,       // no rule: every label is tested against the tile's detector
    kCollect,   // the first place tried for every copy is gathered, and nothing is tested
    kInterior,  // the edges are decided: only candidates inside one tile are placed
  };
  struct Candidate {
    uint64_t rank = 0;  // the symbolizer's place among the styles
    Box bounds = Box::Empty();
    std::vector<Box> boxes;
    std::string text;
    float padding = 0, minimumDistance = 0;
    bool allowOverlap = false;
    std::tuple<int, int64_t, int64_t> edge;  // axis, line, cell along the line
    Box source = Box::Empty();               // the area of the data it came from
    Box drawn = Box::Empty();                // what its drawing covers, halo included
    LabelPlacement placement;
    bool crossesOneEdge = false;  // only these are decided, the rest never taken
    bool taken = false;
  };

  // A tile of the given size in pixels begins, with the rule off.
  void begin(float tileSize);
  void collect() { pass_ = Pass::kCollect; }
  // The rank of the candidates gathered next: earlier ranks are decided first.
  void setRank(uint64_t rank) { rank_ = rank; }
  // How far what is drawn of the candidates placed next may reach beyond their boxes:
  // that far counts when telling whether one crosses an edge.
  void setReach(float pixels) { reach_ = pixels; }
  // Whether the box, in the tile's pixels, reaches over one of the tile's edges.
  bool CrossesEdge(const Box& box) const;
  // The area that the candidates gathered next come from: a neighbour that lacks it
  // cannot draw them, so one reaching out of it is never taken.
  void setSource(const Box& source) { source_ = source; }
  // Decides every gathered candidate and turns to the interior pass.
  void decide();
  Pass pass() const { return pass_; }

  // Whether the candidate with these boxes may be placed in this pass; ink is the union of
  // its glyphs' outlines, none for a plate. A gathered candidate counts as placed, so that
  // a layout goes on with its next copy; a copy along a path whose halo alone would reach
  // out of its data tile over an edge is refused in either pass.
  bool Fits(const PlacementFinder& finder, const LabelLayout& layout, const std::vector<Box>& boxes,
            const Box& ink = Box::Empty(), bool alongPath = false);
  // Whether the candidate last refused crossed an edge: its copy was decided with the
  // edges and is not looked for elsewhere along the path.
  bool stopsCopy() const { return stopsCopy_; }
  // Whether it was taken there, so that its copy is drawn as decided.
  bool stopsAtTaken() const { return stopsAtTaken_; }
  // Whether the candidate last refused was refused for its halo alone.
  bool refusedHalo() const { return refusedHalo_; }
  // Off while a copy that fits nowhere else falls back to its first place.
  void refuseHalos(bool on) { refuseHalos_ = on; }
  // On while a copy refused for its halo looks further along its path: a place reaching
  // out of the data tile over an edge is passed over too, rather than ending the copy.
  void setMovingOn(bool on) { movingOn_ = on; }

  // The candidates gathered since the mark get the placements the layout made of them,
  // under the owner's key.
  size_t mark() const { return candidates_.size(); }
  void Adopt(size_t mark, const void* owner, const void* symbolizer, const std::vector<LabelPlacement>& placements);
  // The taken candidates of an owner and symbolizer, in the order they were gathered.
  std::vector<Candidate*> Taken(const void* owner, const void* symbolizer);
  // Every candidate placed in the interior pass, in order.
  struct Placed {
    Box bounds;
    std::vector<Box> boxes;
    Box drawn;
  };
  std::vector<Placed>& placed() { return placed_; }
  // Inserts every taken candidate's boxes into the detector.
  void InsertTaken(LabelCollisionDetector& detector) const;
  const std::vector<Candidate>& candidates() const { return candidates_; }

 private:
  // Whether both tiles on either side of the edge lie in the data area, so that both
  // see what comes from it.
  bool Sees(const Box& source, const std::tuple<int, int64_t, int64_t>& edge) const;

  float tileSize_ = 0;
  Pass pass_ = Pass::kOff;
  uint64_t rank_ = 0;
  float reach_ = 0;
  Box source_ = {{{-1e30f, -1e30f}, {1e30f, 1e30f}}};
  bool stopsCopy_ = false;
  bool stopsAtTaken_ = false;
  bool refusedHalo_ = false;
  bool refuseHalos_ = true;
  bool movingOn_ = false;
  std::vector<Candidate> candidates_;
  // The taken candidates by text and place, as the tile's inside pass meets them again.
  std::set<std::tuple<std::string, float, float>> takenPlaces_;
  std::vector<Placed> placed_;
  std::multimap<std::pair<const void*, const void*>, size_t> byOwner_;
};

// Alignment word: bits 0-1 vertical alignment, bits 2-3 horizontal alignment (carried
// only), bits 4-5 justification.
constexpr uint32_t AlignmentWord(uint32_t vertical, uint32_t horizontal, uint32_t justification) {
  return (vertical & 3) | (horizontal & 3) << 2 | (justification & 3) << 4;
}
// The word of copies along a line: everything centred.
constexpr uint32_t kLineAlignment = 42;

// Lays the text out in lines at the anchor (a newline glyph always starts a new line);
// when every glyph fits, adds one placement and leaves its boxes pending. Returns
// whether it did.
bool PlaceAtPoint(PlacementFinder& finder, LabelLayout& layout, Vec2<float> anchor, uint32_t alignment,
                  int32_t lineSpacing, uint32_t characterSpacing);
// Copies at regular intervals along the line, each centred on its point; their boxes are
// left pending.
void PlaceAlongLine(PlacementFinder& finder, LabelLayout& layout, const std::vector<Vec2<float>>& line);
// Copies following the curve of the path, each committed as soon as it fits.
void PlaceOnPath(PlacementFinder& finder, LabelLayout& layout, const Vec2<float>* points, size_t count);
// Inserts every pending box into the detector as a label of the layout's text.
void CommitLabels(PlacementFinder& finder, LabelLayout& layout);

}  // namespace pf
