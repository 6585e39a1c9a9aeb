// What a screen of the user interface costs: laying out and drawing a 200-view screen,
// measuring the text of 10,000 labels, and solving 100 constraints. Each sits beside a
// reference measured in the same run: 200 rectangles filled with cairo alone, the same
// strings shaped with HarfBuzz alone, and a system of 100 constraints on the bare solver.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <hb-ot.h>
#include <hb.h>

#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutSolver.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"

namespace {

using namespace ui;

// Text() indexes this table modulo 10, so the two must change together. The entries differ in
// length and word count, and one holds a two-byte UTF-8 letter, so measuring and shaping don't see
// plain ASCII alone.
const char* const kWords[] = {"Monte Carlo",   "Harbour",         "Station",        "Museum of Oceanography",
                              "Café de Paris", "Jardin Exotique", "Larvotto Beach", "Prince's Palace",
                              "Fontvieille",   "Casino"};

// The number keeps strings from repeating when a word comes round again: 3 gives "Museum of
// Oceanography 3" and 23 gives "Museum of Oceanography 23". The index must not be negative.
std::string Text(int i) { return std::string(kWords[i % 10]) + " " + std::to_string(i); }

// Twenty rows of a coloured cell with a rounded card, a title and a detail label, and a
// few loose badges: 200 views.
std::shared_ptr<Window> Screen200() {
  auto window = Window::create(RectMake(0, 0, 390, 844));
  window->setBackgroundColor(Color::whiteColor());
  int count = 1;
  for (int row = 0; row < 20 && count < 200; ++row) {
    // Rows are 42 points apart, so the last one, row 19, spans 798 to 840 and still lies inside
    // the window's height of 844.
    auto cell = View::create(RectMake(0, row * 42.0, 390, 42));
    // The masks carry a window resize down the tree: from 390 to 400 the cell gains 10 points, its
    // labels grow from 300 to 310, and the badges, with a flexible left margin, shift right by 10.
    cell->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    cell->setBackgroundColor(Color::colorWithWhiteAlpha(row % 2 ? 0.95 : 1, 1));
    auto card = View::create(RectMake(8, 4, 34, 34));
    card->setBackgroundColor(Color::colorWithRedGreenBlueAlpha(0.2, 0.4, 0.8, 1));
    card->layer().setCornerRadius(6);
    card->layer().setMasksToBounds(true);
    auto title = Label::create(RectMake(50, 3, 300, 20));
    title->setText(Text(row));
    title->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    auto detail = Label::create(RectMake(50, 22, 300, 16));
    detail->setFont(Font::systemFontOfSize(12));
    detail->setText(Text(row * 7));
    detail->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    cell->addSubview(card);
    cell->addSubview(title);
    cell->addSubview(detail);
    for (int k = 0; k < 5; ++k) {
      auto badge = View::create(RectMake(300 + k * 14.0, 14, 10, 10));
      badge->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
      badge->setBackgroundColor(Color::colorWithRedGreenBlueAlpha(0.9, 0.3, 0.1, 0.8));
      badge->layer().setBorderWidth(1);
      cell->addSubview(badge);
    }
    window->addSubview(cell);
    count += 10;
  }
  return window;
}

void BM_LayoutAndSnapshot200Views(benchmark::State& state) {
  auto window = Screen200();
  // Starts at the width Screen200() gave the window, so the first pass goes to 400 and is a real
  // resize too.
  double width = 390;
  for (auto _ : state) {
    width = width == 390 ? 400 : 390;  // every pass resizes, so every view moves
    window->setFrame(RectMake(0, 0, width, 844));
    window->layoutIfNeeded();
    auto image = renderView(*window, 3);
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_LayoutAndSnapshot200Views)->Unit(benchmark::kMillisecond);

// The surface is created and destroyed inside the timed loop, so its allocation counts as part of
// the reference. The alpha of 0.9 makes cairo blend the fills instead of just copying the colour.
void BM_Reference_CairoFill200Rects(benchmark::State& state) {
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 390 * 3, 844 * 3);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 3, 3);
    for (int i = 0; i < 200; ++i) {
      cairo_set_source_rgba(cr, 0.2, 0.4, 0.8, 0.9);
      // Ten columns by twenty rows: the remainder picks the column, the integer quotient the row.
      // Number 199 lands at 351, 798 and ends at 385, 832, inside the 390 by 844 area.
      cairo_rectangle(cr, (i % 10) * 39.0, (i / 10) * 42.0, 34, 34);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
}
BENCHMARK(BM_Reference_CairoFill200Rects)->Unit(benchmark::kMillisecond);

void BM_Measure10000Labels(benchmark::State& state) {
  // One label serves all passes, so creating it stays out of the time. Its text changes before
  // each measurement, so a size kept from the previous string is of no use.
  auto label = Label::create();
  label->setNumberOfLines(0);
  label->setPreferredMaxLayoutWidth(200);
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < 10000; ++i) {
      label->setText(Text(i));
      total += label->intrinsicContentSize().height;
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_Measure10000Labels)->Unit(benchmark::kMillisecond);

void BM_Reference_HarfBuzzShape10000Strings(benchmark::State& state) {
  // The figures need the font at this path: HarfBuzz answers a file it cannot open with its empty
  // blob, not with null. Loading and font set-up stay outside the timed loop.
  hb_blob_t* blob = hb_blob_create_from_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  hb_ot_font_set_funcs(font);
  hb_buffer_t* buffer = hb_buffer_create();
  for (auto _ : state) {
    int64_t total = 0;
    for (int i = 0; i < 10000; ++i) {
      const std::string text = Text(i);
      // hb_shape leaves glyphs in the buffer, so it must be emptied before it takes text again.
      // Clearing also resets script, direction and language, which is why they are guessed anew
      // for each string.
      hb_buffer_clear_contents(buffer);
      hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, -1);
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(font, buffer, nullptr, 0);
      unsigned count = 0;
      const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
      for (unsigned g = 0; g < count; ++g) total += pos[g].x_advance;
    }
    benchmark::DoNotOptimize(total);
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}
BENCHMARK(BM_Reference_HarfBuzzShape10000Strings)->Unit(benchmark::kMillisecond);

// 25 views in a row, each pinned by four constraints: 100 in all.
void BM_Solve100ConstraintsInLayout(benchmark::State& state) {
  auto root = View::create(RectMake(0, 0, 1000, 100));
  std::vector<std::shared_ptr<View>> views;
  for (int i = 0; i < 25; ++i) {
    auto v = View::create();
    // Otherwise the autoresizing mask would add constraints of its own, which could clash with
    // those below.
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(v);
    views.push_back(v);
  }
  std::vector<std::shared_ptr<LayoutConstraint>> constraints;
  for (int i = 0; i < 25; ++i) {
    auto& v = views[static_cast<size_t>(i)];
    // The views form a chain: each starts 4 points after the one before, so a change in one width
    // moves all that follow.
    constraints.push_back(
        i == 0 ? v->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), 4)
               : v->leadingAnchor().constraintEqualToAnchor(views[static_cast<size_t>(i - 1)]->trailingAnchor(), 4));
    constraints.push_back(v->widthAnchor().constraintEqualToAnchor(views[0]->widthAnchor()));
    constraints.push_back(v->topAnchor().constraintEqualToAnchor(root->topAnchor(), i % 5));
    auto h = v->heightAnchor().constraintGreaterThanOrEqualToConstant(20 + i);
    // Just below the required priority of 1000, so the minimum height can give way. It is set
    // before the constraints are activated.
    h->setPriority(999);
    constraints.push_back(h);
  }
  LayoutConstraint::activateConstraints(constraints);
  for (auto _ : state) {
    // Without this mark, layoutIfNeeded would find nothing to do after the first pass.
    root->setNeedsLayout();
    root->layoutIfNeeded();
    benchmark::DoNotOptimize(views.back()->frame());
  }
}
BENCHMARK(BM_Solve100ConstraintsInLayout)->Unit(benchmark::kMicrosecond);

void BM_Reference_Solver100Equations(benchmark::State& state) {
  using R = LayoutSolver::Relation;
  // The solver is built anew in each pass, so adding variables and constraints is part of the
  // time, unlike the layout benchmark above, which activates its constraints beforehand.
  for (auto _ : state) {
    LayoutSolver solver;
    std::vector<LayoutSolver::Variable> x, w;
    for (int i = 0; i < 50; ++i) {
      x.push_back(solver.newVariable());
      w.push_back(solver.newVariable());
    }
    for (size_t i = 0; i < 50; ++i) {
      if (i == 0) {
        solver.addConstraint({{x[0], 1}}, -4, R::Equal);
      } else {
        // Terms plus constant are compared with zero, so this reads x[i] = x[i-1] + w[i-1] + 4.
        // With widths at their minimums of 10 and 11, x runs 4, 18, 33.
        solver.addConstraint({{x[i], 1}, {x[i - 1], -1}, {w[i - 1], -1}}, -4, R::Equal);
      }
      solver.addConstraint({{w[i], 1}}, -10.0 - static_cast<double>(i), R::GreaterThanOrEqual,
                           LayoutSolver::strengthForPriority(999));
    }
    benchmark::DoNotOptimize(solver.value(x.back()));
  }
}
BENCHMARK(BM_Reference_Solver100Equations)->Unit(benchmark::kMicrosecond);

}  // namespace
