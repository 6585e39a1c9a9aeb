/*
 * Turns attributed text into lines of positioned glyphs and draws them with cairo. TextEngine
 * flattens the text into UTF-16 with an attribute index per unit, splits it by direction, script
 * and font face, and shapes the pieces with HarfBuzz. The TextLayout constructor does the
 * measuring: it divides the text into paragraphs, picks line ends from summed advances, truncates
 * where asked and stacks the built lines downwards. draw then only replays the stored glyphs, so
 * one layout can be drawn repeatedly. The free functions at the end wrap a temporary layout for
 * measuring or for drawing in the current context.
 */
#include "platform/ui/TextLayout.h"

#include <cairo.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "platform/ns/String.h"
#include "platform/ui/DrawnText.h"
#include "platform/ui/FontFace.h"
#include "platform/ui/GraphicsContext.h"

namespace ui {

namespace {

constexpr char16_t kEllipsis = u'\u2026';

struct Attr {
  std::shared_ptr<const Font> font;
  std::shared_ptr<const Color> color;
};

// Text in UTF-16 with one attribute index per code unit.
struct Styled {
  std::u16string text;
  // Must stay as long as text: each unit's index points into the attribute table of the engine
  // that made it.
  std::vector<uint16_t> attr;

  // Half-open range in UTF-16 units, cut from both arrays alike.
  Styled slice(size_t start, size_t end) const {
    return {text.substr(start, end - start), std::vector<uint16_t>(attr.begin() + static_cast<std::ptrdiff_t>(start),
                                                                   attr.begin() + static_cast<std::ptrdiff_t>(end))};
  }
  void append(const Styled& other) {
    text += other.text;
    attr.insert(attr.end(), other.attr.begin(), other.attr.end());
  }
};

// After shaping, id is a glyph number in the run's face. cluster is a UTF-16 offset into the whole
// shaped text, not into the run; advances() relies on that.
struct ShapedGlyph {
  unsigned id;
  uint32_t cluster;
  double advance, dx, dy;
};

// Covers the units [start, end) of the shaped text. An odd level means right to left; width is the
// sum of the advances, in points.
struct ShapedRun {
  size_t start, end;
  int level;
  const FontFace* face;
  double size;
  uint16_t attr;
  std::vector<ShapedGlyph> glyphs;
  double width = 0;
};

// Reads a surrogate pair only from its first half: for D83D DE00, index 0 gives 0x1F600 and index
// 1 gives the bare 0xDE00. Callers that walk unit by unit must treat second halves themselves.
char32_t CodePointAt(const std::u16string& s, size_t i) {
  char32_t c = s[i];
  if (U16_IS_LEAD(c) && i + 1 < s.size() && U16_IS_TRAIL(s[i + 1])) return U16_GET_SUPPLEMENTARY(c, s[i + 1]);
  return c;
}

// Characters that belong to the one before them: combining marks, the zero-width joiner and
// non-joiner, and the variation selectors.
bool IsJoiner(char32_t c) {
  const int8_t type = u_charType(c);
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK || c == 0x200C ||
         c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F);
}

// A position where a line may be cut without splitting a character.
bool IsCharBoundary(const std::u16string& s, size_t i) {
  // Both ends count as boundaries, so loops that step until they meet one stop there at the
  // latest.
  if (i == 0 || i >= s.size()) return true;
  if (U16_IS_TRAIL(s[i]) && U16_IS_LEAD(s[i - 1])) return false;
  return !IsJoiner(CodePointAt(s, i));
}

class TextEngine {
 public:
  // Entry 0 of the attribute table is the default, and a run that lacks a font or a colour takes
  // the default's.
  TextEngine(const AttributedString& text, const TextStyle& style) {
    defaultAttr_.font = style.font ? style.font : Font::systemFontOfSize(Font::systemFontSize());
    defaultAttr_.color = style.color ? style.color : Color::blackColor();
    attrs_.push_back(defaultAttr_);
    for (const auto& run : text.runs()) {
      Attr a{run.attributes.font ? run.attributes.font : defaultAttr_.font,
             run.attributes.foregroundColor ? run.attributes.foregroundColor : defaultAttr_.color};
      uint16_t index = 0;
      for (; index < attrs_.size(); ++index) {
        // Compares pointers, not contents: two equal fonts held in separate objects get separate
        // entries, and the text is then shaped in separate runs.
        if (attrs_[index].font == a.font && attrs_[index].color == a.color) break;
      }
      if (index == attrs_.size()) attrs_.push_back(a);
      const std::u16string piece = ns::toUTF16(run.text);
      all_.text += piece;
      // Counted after the conversion to UTF-16, so a character outside the basic plane gets its
      // index twice.
      all_.attr.insert(all_.attr.end(), piece.size(), index);
    }
  }

  const Styled& all() const { return all_; }
  const Attr& attr(uint16_t i) const { return attrs_[i]; }

  // Logical runs of one face, level, script and attribute, shaped.
  std::vector<ShapedRun> shape(const Styled& s, int paraLevel) const {
    // Runs come back in logical order, the order of the text; buildLine puts them in visual order.
    std::vector<ShapedRun> runs;
    const size_t n = s.text.size();
    if (n == 0) return runs;
    // Starting from the paragraph's level means that if ICU fails, the text is still shaped, all
    // in one direction.
    std::vector<UBiDiLevel> levels(n, static_cast<UBiDiLevel>(paraLevel));
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(n), 0, &status);
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(s.text.data()), static_cast<int32_t>(n),
                  static_cast<UBiDiLevel>(paraLevel), nullptr, &status);
    if (U_SUCCESS(status)) {
      // The array belongs to bidi, so it has to be copied before ubidi_close.
      const UBiDiLevel* got = ubidi_getLevels(bidi, &status);
      if (U_SUCCESS(status) && got) levels.assign(got, got + n);
    }
    ubidi_close(bidi);

    // Scripts: common and inherited characters join the script around them.
    std::vector<int> scripts(n, USCRIPT_COMMON);
    int last = USCRIPT_COMMON;
    for (size_t i = 0; i < n; ++i) {
      UErrorCode st = U_ZERO_ERROR;
      int script = uscript_getScript(CodePointAt(s.text, i), &st);
      // The second half of a pair has no script of its own when read alone; it takes the first
      // half's so that the pair is not split between runs.
      if (U16_IS_TRAIL(s.text[i]) && i > 0 && U16_IS_LEAD(s.text[i - 1])) script = scripts[i - 1];
      if (script == USCRIPT_COMMON || script == USCRIPT_INHERITED) script = last;
      scripts[i] = script;
      last = script;
    }
    // Only characters before the first real script can still be common here. They join the script
    // that follows: in "(abc" the bracket becomes Latin and shares a run with the letters.
    int first = USCRIPT_COMMON;
    for (int script : scripts) {
      if (script != USCRIPT_COMMON) {
        first = script;
        break;
      }
    }
    for (size_t i = 0; i < n && scripts[i] == USCRIPT_COMMON; ++i) scripts[i] = first;

    // Picks a face per unit, in this order: emoji, the primary face, the previous face for blanks,
    // then the fallbacks for the script.
    std::vector<const FontFace*> faces(n, nullptr);
    for (size_t i = 0; i < n; ++i) {
      const bool bold = attrs_[s.attr[i]].font->isBold();
      const FontFace* primary = FontFace::primary(bold);
      const char32_t c = CodePointAt(s.text, i);
      // Marks, joiners and second halves keep the face of their base. With another face the run
      // would split there, and HarfBuzz could not place the mark on its letter.
      if (i > 0 && ((U16_IS_TRAIL(s.text[i]) && U16_IS_LEAD(s.text[i - 1])) || IsJoiner(c))) {
        faces[i] = faces[i - 1];
        continue;
      }
      const FontFace* chosen = nullptr;
      // A pictograph shown as an emoji by default, or asked to be one, takes the colour
      // face even where a text face has a plain glyph for it.
      const size_t next = i + (c > 0xFFFF ? 2 : 1);
      if (u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION) || (next < n && s.text[next] == 0xFE0F)) {
        if (const FontFace* emoji = FontFace::emoji(); emoji && emoji->hasGlyph(c)) chosen = emoji;
      }
      if (!chosen && primary && primary->hasGlyph(c)) chosen = primary;
      // A blank the primary face lacks stays with the text before it rather than opening a run of
      // its own.
      if (!chosen && (c == ' ' || c == '\t' || c == 0xA0) && i > 0) chosen = faces[i - 1];
      if (!chosen) {
        for (const FontFace* face : FontFace::fallbacks(scripts[i], bold)) {
          if (face->hasGlyph(c)) {
            chosen = face;
            break;
          }
        }
      }
      // With no face that has the glyph, the primary one stands in. It may itself be null;
      // shapeRun then leaves the run without glyphs.
      faces[i] = chosen ? chosen : primary;
    }

    size_t start = 0;
    // Goes one past the end so that the last run is closed too: faces A A B give the runs [0, 2)
    // and [2, 3).
    for (size_t i = 1; i <= n; ++i) {
      if (i < n && s.attr[i] == s.attr[start] && levels[i] == levels[start] && scripts[i] == scripts[start] &&
          faces[i] == faces[start])
        continue;
      ShapedRun run{start, i, levels[start], faces[start], attrs_[s.attr[start]].font->pointSize(), s.attr[start], {}};
      shapeRun(s, scripts[start], run);
      runs.push_back(std::move(run));
      start = i;
    }
    return runs;
  }

  // Advances per code unit (a cluster's width on its first unit).
  static std::vector<double> advances(const std::vector<ShapedRun>& runs, size_t n) {
    // A ligature of "fi" drawn as one glyph puts its whole width on the "f" and leaves 0 on the
    // "i". Several glyphs of one cluster, such as a letter and its mark, add up on one unit.
    std::vector<double> adv(n, 0);
    for (const auto& run : runs) {
      for (const auto& g : run.glyphs) {
        if (g.cluster < n) adv[g.cluster] += g.advance;
      }
    }
    return adv;
  }

  // One line of text: shaped, ordered left to right and measured.
  // shaped: the piece's runs when the caller has them already.
  TextLayout::Line buildLine(const Styled& piece, int paraLevel, uint16_t emptyAttr,
                             std::vector<ShapedRun>* shaped = nullptr) const {
    TextLayout::Line line;
    line.text = ns::toUTF8(piece.text);
    line.rightToLeft = paraLevel & 1;
    // Runs passed in are moved out, so the caller must not use them afterwards.
    std::vector<ShapedRun> runs = shaped ? std::move(*shaped) : shape(piece, paraLevel);
    const Font& emptyFont = *attrs_[emptyAttr].font;
    const FontFace* primary = FontFace::primary(emptyFont.isBold());
    double gap = 0;
    // An empty line has no runs to measure, so the font of emptyAttr gives it its height. The
    // descender is negative below the baseline, hence the sign change.
    if (runs.empty() && primary) {
      line.ascent = primary->ascender() * emptyFont.pointSize();
      line.descent = -primary->descender() * emptyFont.pointSize();
      gap = primary->lineGap() * emptyFont.pointSize();
    }
    std::vector<UBiDiLevel> levels;
    // The tallest face sets the line's ascent and descent, so one fallback character can make a
    // line higher than its neighbours.
    for (const auto& run : runs) {
      levels.push_back(static_cast<UBiDiLevel>(run.level));
      if (run.face) {
        line.ascent = std::max(line.ascent, run.face->ascender() * run.size);
        line.descent = std::max(line.descent, -run.face->descender() * run.size);
        gap = std::max(gap, run.face->lineGap() * run.size);
      }
    }
    std::vector<int32_t> order(runs.size());
    // Fills order with the logical run to show at each place from the left: levels 0, 1, 1, 0 give
    // 0, 2, 1, 3.
    if (!runs.empty()) ubidi_reorderVisual(levels.data(), static_cast<int32_t>(runs.size()), order.data());
    double x = 0;
    for (int32_t index : order) {
      const ShapedRun& run = runs[static_cast<size_t>(index)];
      TextLayout::GlyphRun out;
      if (run.face) {
        out.facePath = run.face->path();
        out.faceIndex = run.face->index();
      }
      out.pointSize = run.size;
      out.color = attrs_[run.attr].color;
      out.rightToLeft = run.level & 1;
      // HarfBuzz returns the glyphs of a right-to-left run already from left to right, so x grows
      // in both directions of text.
      for (const auto& g : run.glyphs) {
        // Offsets shift only this glyph; the pen moves on by the advance alone.
        out.glyphs.push_back({g.id, x + g.dx, g.dy});
        x += g.advance;
      }
      line.runs.push_back(std::move(out));
    }
    line.width = x;
    // The line gap counts in the height but not in the ascent, so it falls below the text and
    // leaves the baseline where it is.
    line.height = line.ascent + line.descent + gap;
    return line;
  }

  // Shapes the piece afresh and counts trailing spaces, unlike spanWidth in the layout.
  double width(const Styled& piece, int paraLevel) const {
    double w = 0;
    for (const auto& run : shape(piece, paraLevel)) w += run.width;
    return w;
  }

 private:
  void shapeRun(const Styled& s, int script, ShapedRun& run) const {
    if (!run.face) return;
    hb_buffer_t* buffer = hb_buffer_create();
    // The whole text is passed with the run as a range in it. HarfBuzz thus sees the neighbouring
    // characters, which Arabic letters need to choose their joined forms, and numbers clusters
    // from the start of the text.
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(s.text.data()), static_cast<int>(s.text.size()),
                        static_cast<unsigned>(run.start), static_cast<int>(run.end - run.start));
    hb_buffer_set_direction(buffer, (run.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (const char* tag = uscript_getShortName(static_cast<UScriptCode>(script))) {
      hb_buffer_set_script(buffer, hb_script_from_string(tag, -1));
    }
    // Fills in only what is still unset, such as the language; the direction and script given
    // above stay.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(run.face->hbFont(), buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    // From font units to points: at size 17 with 2048 units per em, an advance of 1024 becomes
    // 8.5.
    const double scale = run.size / run.face->unitsPerEm();
    for (unsigned i = 0; i < count; ++i) {
      // HarfBuzz measures y upwards and the layout downwards, so the vertical offset changes sign.
      run.glyphs.push_back({info[i].codepoint, info[i].cluster, pos[i].x_advance * scale, pos[i].x_offset * scale,
                            -pos[i].y_offset * scale});
      run.width += pos[i].x_advance * scale;
    }
    // info and pos point into the buffer, so it can go only after they have been read.
    hb_buffer_destroy(buffer);
  }

  Attr defaultAttr_;
  std::vector<Attr> attrs_;
  Styled all_;
};

// A no-break space does not count: u_isWhitespace leaves it out, so it is not trimmed at a line's
// end.
bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000 || u_isWhitespace(c); }

// The narrow spaces that set a unit off its number ("16 s") or an arrow off its distance
// ("↑ 3km"). UAX 14 lets a line end after them; a reader takes what they join as one.
bool IsNarrowSpace(char16_t c) { return c == 0x2006 || c == 0x2008 || c == 0x2009 || c == 0x200A; }

size_t TrimEnd(const std::u16string& s, size_t start, size_t end) {
  while (end > start && IsSpace(s[end - 1])) --end;
  // Text that is all white space gives start, an empty range.
  return end;
}

struct Range {
  size_t start, end;
};

// How much of a row a tail cut that ends after a whole word must still fill; a cut that
// would leave more empty goes on inside the word.
constexpr double kLeastRowFilledByWords = 2.0 / 3.0;

// Where a tail cut that fits up to `end` (between two characters) ends without cutting a
// word: at the last place in (start, end] where a line could break after white space,
// else at the last other one (after a hyphen, between two ideographs); where the first
// word alone is wider than the room, between its characters at `end`.
size_t WordEnd(const std::u16string& s, size_t start, size_t end) {
  // Nothing to back off from: the range is empty, reaches the end of the text, or stops just
  // before a space and so already ends a word. The size check must come before s[end] is read.
  if (end <= start || end >= s.size() || IsSpace(s[end])) return end;
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* it =
      ubrk_open(UBRK_LINE, "en", reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), &status);
  if (U_FAILURE(status)) return end;
  // A value still equal to start means that no such break was found.
  size_t afterSpace = start, other = start;
  for (int32_t b = ubrk_following(it, static_cast<int32_t>(start)); b != UBRK_DONE && static_cast<size_t>(b) <= end;
       b = ubrk_next(it)) {
    (IsSpace(s[static_cast<size_t>(b) - 1]) ? afterSpace : other) = static_cast<size_t>(b);
  }
  ubrk_close(it);
  // A break after a space wins even over a later hyphen: "big blue-green" cut at 11 has breaks at
  // 4 and 9, and the result is 4. The caller then decides whether that leaves the row too empty.
  if (afterSpace > start) return afterSpace;
  if (other > start) return other;
  return end;
}

}  // namespace

TextLayout::TextLayout(const AttributedString& text, const TextStyle& style, double width) {
  TextEngine engine(text, style);
  const Styled& all = engine.all();
  // A width that is zero, negative or infinite means no limit.
  const bool finite = std::isfinite(width) && width > 0;
  const LineBreakMode mode = style.lineBreakMode;
  const bool truncating = mode == LineBreakMode::ByTruncatingHead || mode == LineBreakMode::ByTruncatingTail ||
                          mode == LineBreakMode::ByTruncatingMiddle;
  // With one line allowed, the truncating modes do not wrap: they keep the paragraph whole and cut
  // it later. The two wrapping modes still break it, and the rest is dropped.
  const bool wraps = finite && (style.maximumNumberOfLines != 1 || mode == LineBreakMode::ByWordWrapping ||
                                mode == LineBreakMode::ByCharWrapping);
  const size_t maxLines = style.maximumNumberOfLines > 0 ? static_cast<size_t>(style.maximumNumberOfLines) : SIZE_MAX;

  // Paragraphs end at line feeds, carriage returns and paragraph separators.
  std::vector<Range> paragraphs;
  {
    size_t start = 0;
    for (size_t i = 0; i < all.text.size(); ++i) {
      const char16_t c = all.text[i];
      if (c != u'\n' && c != u'\r' && c != 0x2029) continue;
      paragraphs.push_back({start, i});
      // A carriage return with a line feed ends one paragraph, not two.
      if (c == u'\r' && i + 1 < all.text.size() && all.text[i + 1] == u'\n') ++i;
      start = i + 1;
    }
    // A final line feed adds no empty paragraph: "a\n" gives one, while "a\n\nb" gives three with
    // an empty one between. Empty text gives none, hence no lines and a size of zero.
    if (start < all.text.size()) paragraphs.push_back({start, all.text.size()});
  }

  for (size_t p = 0; p < paragraphs.size() && lines_.size() < maxLines; ++p) {
    const Styled para = all.slice(paragraphs[p].start, paragraphs[p].end);
    const std::u16string& s = para.text;
    const size_t n = s.size();
    // Text with no strongly directional character, such as digits alone, counts as left to right.
    const int level =
        ubidi_getBaseDirection(reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(n)) == UBIDI_RTL ? 1 : 0;
    // An empty paragraph starts at its own separator, whose attributes then set the height of the
    // blank line.
    const uint16_t emptyAttr =
        n ? para.attr[0] : (paragraphs[p].start < all.attr.size() ? all.attr[paragraphs[p].start] : 0);
    std::vector<ShapedRun> paraRuns = engine.shape(para, level);
    const std::vector<double> adv = TextEngine::advances(paraRuns, n);
    // Lets any span be measured without shaping it again: advances 5, 6, 4 give 0, 5, 11, 15, and
    // the units [1, 3) measure 15 - 5 = 10.
    std::vector<double> prefix(n + 1, 0);
    for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + adv[i];
    // White space at the end of the span costs nothing, so a space after the last word cannot push
    // that word to the next line.
    auto spanWidth = [&](size_t a, size_t b) { return prefix[TrimEnd(s, a, b)] - prefix[a]; };

    // Break opportunities, each with whether it must break.
    std::vector<std::pair<size_t, bool>> breaks;
    // Where a line may end inside a word (after a hyphen, say): a word wider than the line
    // breaks there before it breaks between two of its letters.
    std::vector<size_t> inWordBreaks;
    if (wraps && n > 0) {
      UErrorCode status = U_ZERO_ERROR;
      UBreakIterator* it = ubrk_open(mode == LineBreakMode::ByCharWrapping ? UBRK_CHARACTER : UBRK_LINE, "en",
                                     reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(n), &status);
      if (U_SUCCESS(status)) {
        for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it)) {
          const int32_t rule = ubrk_getRuleStatus(it);
          // Line feeds were taken out with the paragraphs; a hard break here comes from a
          // character such as the line separator U+2028. The end of the paragraph is not counted
          // as one.
          const bool hard = mode != LineBreakMode::ByCharWrapping && rule >= UBRK_LINE_HARD &&
                            rule < UBRK_LINE_HARD_LIMIT && static_cast<size_t>(b) < n;
          // After a narrow space the line ends only where nothing else fits, as inside a word.
          const bool narrow =
              mode != LineBreakMode::ByCharWrapping && !hard && static_cast<size_t>(b) < n && IsNarrowSpace(s[b - 1]);
          // With wrapsOnlyAtSpaces, the break after the hyphen in "well-known" goes to the second
          // list and is used only if the whole word is too wide for a line.
          if (narrow || (style.wrapsOnlyAtSpaces && mode != LineBreakMode::ByCharWrapping && !hard &&
                         static_cast<size_t>(b) < n && !u_isUWhiteSpace(s[b - 1]))) {
            inWordBreaks.push_back(static_cast<size_t>(b));
            continue;
          }
          breaks.push_back({static_cast<size_t>(b), hard});
        }
      }
      ubrk_close(it);
    }
    // The end must be in the list, also when ICU failed, or the last words would have no break to
    // end at.
    if (breaks.empty() || breaks.back().first != n) breaks.push_back({n, false});

    std::vector<Range> ranges;
    size_t lineStart = 0;
    size_t k = 0;
    // The second condition lets an empty paragraph still produce one range, and so one blank line.
    while (lineStart < n || ranges.empty()) {
      if (!wraps || n == 0) {
        ranges.push_back({lineStart, n});
        break;
      }
      size_t lastFit = lineStart;
      bool emitted = false;
      // k carries over from line to line, as the breaks are in ascending order. A break that did
      // not fit is tried again from the new line start: at width 50, with breaks at 20, 45 and 60,
      // the line ends at 45 and the next one begins by testing 60.
      for (; k < breaks.size(); ++k) {
        const auto [b, hard] = breaks[k];
        if (b <= lineStart) continue;
        // The small tolerance absorbs rounding, so text laid out at exactly its measured width
        // does not wrap.
        if (spanWidth(lineStart, b) <= width + 1e-9) {
          lastFit = b;
          // Ends the line here even if more would fit, and steps past the break so that the next
          // line starts after it.
          if (hard) {
            ++k;
            break;
          }
          continue;
        }
        break;
      }
      if (lastFit > lineStart) {
        ranges.push_back({lineStart, lastFit});
        lineStart = lastFit;
        emitted = true;
      }
      // Not even the first piece fits. The furthest in-word break that does is tried before the
      // word is cut between characters.
      if (!emitted) {
        size_t inWord = lineStart;
        for (const size_t b : inWordBreaks) {
          if (b <= lineStart) continue;
          if (spanWidth(lineStart, b) > width + 1e-9) break;
          inWord = b;
        }
        if (inWord > lineStart) {
          ranges.push_back({lineStart, inWord});
          lineStart = inWord;
          continue;
        }
        // A word wider than the line: as many characters as fit, at least one.
        size_t end = lineStart + 1;
        while (end < n && !IsCharBoundary(s, end)) ++end;
        // Grows the line by whole characters. The first one is taken even if it is wider than the
        // line; otherwise lineStart would not move and the loop would not end.
        for (size_t next = end + 1; next <= n; ++next) {
          if (!IsCharBoundary(s, next)) continue;
          if (spanWidth(lineStart, next) > width + 1e-9) break;
          end = next;
        }
        ranges.push_back({lineStart, end});
        lineStart = end;
      }
    }

    for (size_t r = 0; r < ranges.size(); ++r) {
      // Without a line limit maxLines is SIZE_MAX, so this stays false.
      const bool lastAllowed = lines_.size() + 1 == maxLines;
      const bool moreText = r + 1 < ranges.size() || p + 1 < paragraphs.size();
      size_t a = ranges[r].start, b = ranges[r].end;
      // The last row takes in the rest of the paragraph, not just what wrapping gave it. A tail
      // cut can then fill the row, and a head or middle cut can show the paragraph's real end.
      if (lastAllowed && moreText && truncating) b = n;
      const size_t trimmed = TrimEnd(s, a, b);
      Styled piece = para.slice(a, trimmed);
      const bool tooWide = finite && prefix[trimmed] - prefix[a] > width + 1e-9;
      bool cut = false;
      // A row that fits is cut as well when text after it is dropped, so that the ellipsis shows
      // there was more.
      if (truncating && (tooWide || (lastAllowed && moreText))) {
        truncated_ = true;
        cut = true;
        // The ellipsis takes the attributes of the text it stands for.
        auto ellipsisFor = [&](size_t at) {
          return Styled{std::u16string(1, kEllipsis), {para.attr[std::min(at, n - 1)]}};
        };
        // Without a width limit the row's own width is the limit, so characters give way to the
        // ellipsis.
        const double avail = finite ? width : spanWidth(a, trimmed);
        if (mode == LineBreakMode::ByTruncatingTail) {
          const Styled ellipsis = ellipsisFor(trimmed > a ? trimmed - 1 : a);
          const double ew = engine.width(ellipsis, level);
          // Backs up to the last boundary where text and ellipsis fit together: with 100 available
          // and an ellipsis of 10, the text may take 90. If nothing fits, the ellipsis stands
          // alone.
          size_t end = trimmed;
          while (end > a && (!IsCharBoundary(s, end) || spanWidth(a, end) + ew > avail + 1e-9)) --end;
          if (end < trimmed) {
            // Back to the end of a whole word, unless that leaves more than a third of the
            // row empty: a long word is then cut between its letters and the row is filled.
            const size_t wordEnd = TrimEnd(s, a, WordEnd(s, a, end));
            // With 90 available the row must fill 60. Words measuring 55 plus an ellipsis of 10
            // make 65, so the cut moves back to the word's end; words of 40 make only 50, so the
            // cut stays between letters.
            if (spanWidth(a, wordEnd) + ew >= avail * kLeastRowFilledByWords) end = wordEnd;
          }
          // Trimmed again so that no space stands before the ellipsis.
          piece = para.slice(a, TrimEnd(s, a, end));
          piece.append(ellipsis);
        } else if (mode == LineBreakMode::ByTruncatingHead) {
          const Styled ellipsis = ellipsisFor(a);
          const double ew = engine.width(ellipsis, level);
          // Mirrors the tail cut: characters are dropped from the front until the rest fits beside
          // the ellipsis. There is no step back to a whole word here.
          size_t begin = a;
          while (begin < trimmed && (!IsCharBoundary(s, begin) || spanWidth(begin, trimmed) + ew > avail + 1e-9))
            ++begin;
          piece = ellipsis;
          piece.append(para.slice(begin, trimmed));
        } else {
          const Styled ellipsis = ellipsisFor(a + (trimmed - a) / 2);
          const double ew = engine.width(ellipsis, level);
          // The head may take half of the room, and the tail takes whatever the head left: with
          // 100 available and an ellipsis of 10, a head that stops at 42 of its 45 leaves 48 for
          // the tail.
          const double half = (avail - ew) / 2;
          size_t headEnd = a;
          for (size_t i = a + 1; i <= trimmed; ++i) {
            if (!IsCharBoundary(s, i)) continue;
            if (prefix[i] - prefix[a] > half + 1e-9) break;
            headEnd = i;
          }
          const double headWidth = prefix[headEnd] - prefix[a];
          size_t tailStart = trimmed;
          // Stops at headEnd, so that head and tail do not overlap and no character appears twice.
          for (size_t i = trimmed; i > headEnd; --i) {
            if (!IsCharBoundary(s, i - 1)) continue;
            if (prefix[trimmed] - prefix[i - 1] + headWidth + ew > avail + 1e-9) break;
            tailStart = i - 1;
          }
          piece = para.slice(a, headEnd);
          piece.append(ellipsis);
          piece.append(para.slice(tailStart, trimmed));
        }
      } else if (lastAllowed && moreText) {
        // In the other modes text is dropped without an ellipsis, but the layout still reports the
        // truncation.
        truncated_ = true;
      }
      // A paragraph that is one whole line keeps its shaping.
      const bool whole = !cut && a == 0 && trimmed == n && !paraRuns.empty();
      Line line =
          engine.buildLine(piece, level, piece.attr.empty() ? emptyAttr : piece.attr[0], whole ? &paraRuns : nullptr);
      // y is the top of the line, not its baseline; draw adds the ascent.
      line.y = size_.height;
      size_.height += line.height;
      size_.width = std::max(size_.width, line.width);
      lines_.push_back(std::move(line));
      if (lines_.size() >= maxLines) break;
    }
  }

  // Lines are aligned in a second pass because, without a width limit, the box is the widest line,
  // known only once all are built.
  const double boxWidth = finite ? width : size_.width;
  for (auto& line : lines_) {
    TextAlignment alignment = style.alignment;
    // Justified text is not stretched; it is set like natural text, by each paragraph's direction.
    if (alignment == TextAlignment::Natural || alignment == TextAlignment::Justified) {
      alignment = line.rightToLeft ? TextAlignment::Right : TextAlignment::Left;
    }
    // A line of 60 in a box of 100 starts at 20. A line wider than the box gets a negative x and
    // sticks out on both sides.
    if (alignment == TextAlignment::Center) line.x = (boxWidth - line.width) / 2;
    if (alignment == TextAlignment::Right) line.x = boxWidth - line.width;
  }
}

namespace {

// The mutex guards the observer both when it is set and while it is being called.
struct DrawnTextReports {
  std::mutex mutex;
  testing::DrawnTextObserver observer;
};

// The object is not destroyed at exit, so text drawn during static destruction still finds it.
DrawnTextReports& Reports() {
  // Made on first use: a test may install its observer during static initialisation.
  static DrawnTextReports* reports = new DrawnTextReports;
  return *reports;
}

// Passes on each line as laid out, ellipsis included. The observer runs with the mutex held, so it
// must not draw text or set an observer itself: the lock is not recursive.
void ReportDrawnLines(const std::vector<TextLayout::Line>& lines) {
  DrawnTextReports& reports = Reports();
  std::lock_guard lock(reports.mutex);
  if (!reports.observer) return;
  for (const auto& line : lines) reports.observer(line.text);
}

}  // namespace

// An empty observer turns the reports off.
void testing::setDrawnTextObserver(DrawnTextObserver observer) {
  std::lock_guard lock(Reports().mutex);
  Reports().observer = std::move(observer);
}

// origin is the top left corner of the layout.
void TextLayout::draw(GraphicsContext& context, Point origin) const {
  // Comes before any glyph is drawn, so a line is reported even if its face cannot be loaded.
  ReportDrawnLines(lines_);
  cairo_t* cr = context.cairo();
  // Paired with the restore at the end, so that the font, its options and the colour set here do
  // not leak into later drawing.
  cairo_save(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  // The layout's advances are unhinted and fractional; hinted glyphs or metrics would no longer
  // match those positions.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  // cairo keeps its own copy of the options, so they can go at once.
  cairo_font_options_destroy(options);
  std::vector<cairo_glyph_t> glyphs;
  for (const auto& line : lines_) {
    // With an origin at 10, a line at 20 and an ascent of 15, the baseline is at 45.
    const double baseline = origin.y + line.y + line.ascent;
    for (const auto& run : line.runs) {
      const FontFace* face = FontFace::load(run.facePath, run.faceIndex);
      cairo_font_face_t* cairoFace = face ? face->cairoFace() : nullptr;
      // A run whose face cannot be loaded is skipped, and the rest of the line keeps its place
      // because the positions are already fixed.
      if (!cairoFace || run.glyphs.empty()) continue;
      cairo_set_font_face(cr, cairoFace);
      cairo_set_font_size(cr, run.pointSize);
      // Opaque black is used when the run has no colour.
      double r = 0, g = 0, b = 0, a = 1;
      if (run.color) run.color->getRedGreenBlueAlpha(&r, &g, &b, &a);
      // The context's alpha multiplies the colour's: 0.5 on 0.5 draws at 0.25.
      cairo_set_source_rgba(cr, r, g, b, a * context.alpha());
      glyphs.clear();
      for (const auto& glyph : run.glyphs)
        glyphs.push_back({glyph.id, origin.x + line.x + glyph.x, baseline + glyph.y});
      cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    }
  }
  cairo_restore(cr);
}

// There is no width limit, so only paragraph breaks start new lines, and the width is that of the
// widest one.
Size sizeWithAttributes(const std::string& text, const TextAttributes& attributes) {
  TextStyle style;
  style.font = attributes.font;
  return TextLayout(AttributedString(text, attributes), style).size();
}

Rect boundingRectWithSize(const AttributedString& text, Size size, unsigned options) {
  TextStyle style;
  // Only the line-fragment option makes the width count; without it the text is measured as a
  // single unlimited line. size.height takes no part, so the result may be taller than the size
  // given.
  const double width = (options & StringDrawingUsesLineFragmentOrigin) && size.width > 0
                           ? size.width
                           : std::numeric_limits<double>::infinity();
  if (!(options & StringDrawingUsesLineFragmentOrigin)) style.maximumNumberOfLines = 1;
  if (options & StringDrawingTruncatesLastVisibleLine) style.lineBreakMode = LineBreakMode::ByTruncatingTail;
  return {{0, 0}, TextLayout(text, style, width).size()};
}

Rect boundingRectWithSize(const std::string& text, Size size, unsigned options, const TextAttributes& attributes) {
  return boundingRectWithSize(AttributedString(text, attributes), size, options);
}

void drawAtPoint(const AttributedString& text, Point point) {
  GraphicsContext* context = GetCurrentContext();
  // Without a current context nothing is drawn.
  if (!context) return;
  TextStyle style;
  // Natural alignment would shift right-to-left lines to the far side of the widest one; with Left
  // each line begins at the point.
  style.alignment = TextAlignment::Left;
  TextLayout(text, style).draw(*context, point);
}

void drawInRect(const AttributedString& text, Rect rect) {
  GraphicsContext* context = GetCurrentContext();
  if (!context) return;
  TextStyle style;
  style.alignment = TextAlignment::Left;
  const TextLayout layout(text, style, rect.size.width > 0 ? rect.size.width : std::numeric_limits<double>::infinity());
  context->saveGState();
  // Lines that run past the bottom of the rectangle are cut off here, since the layout itself
  // knows no height limit. The saved state is restored so that the clip ends with this call.
  context->clipToRect(rect);
  layout.draw(*context, rect.origin);
  context->restoreGState();
}

void drawAtPointWithAttributes(const std::string& text, Point point, const TextAttributes& attributes) {
  drawAtPoint(AttributedString(text, attributes), point);
}

void drawInRectWithAttributes(const std::string& text, Rect rect, const TextAttributes& attributes) {
  drawInRect(AttributedString(text, attributes), rect);
}

}  // namespace ui
