// What a guide page costs in the web view: loading and laying out a 100 KB page, and
// drawing it. The reference beside them is parsing the same page with gumbo alone,
// which both include.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <string>

#include "platform/ui/Snapshot.h"
#include "platform/web/WebView.h"

namespace {

// Sections of headings with anchors, paragraphs, lists and links, in Latin, Greek and
// Cyrillic, repeated to about 100 KB.
std::string GuidePage() {
  std::string html = "<html><head><title>Monaco</title></head><body><h1 id=\"top\">Monaco</h1>";
  for (int i = 0; html.size() < 100 * 1024; ++i) {
    std::string n = std::to_string(i);
    html += "<h2 id=\"s" + n + "\">Section " + n +
            "</h2><p>Monaco is a city-state on the <a href=\"/guide/French_Riviera\">"
            "French Riviera</a>, known for the casino of Monte Carlo and the Prince's Palace. Greek: Μονακό. "
            "Russian: Монако.</p><ul><li><a href=\"/guide/Monte_Carlo\">Monte Carlo</a></li><li>Fontvieille</li>"
            "<li>La Condamine</li></ul><p>Go early; the old town is busy in summer, and the harbour fills with "
            "yachts during the Grand Prix in May.</p>";
  }
  return html + "</body></html>";
}

void BM_WebPageLoadAndLayout(benchmark::State& state) {
  const std::string html = GuidePage();
  for (auto _ : state) {
    auto view = web::WebView::create(ui::RectMake(0, 0, 390, 844));
    view->loadHTMLString(html, std::nullopt);
    benchmark::DoNotOptimize(view->contentHeight());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(html.size()));
}
BENCHMARK(BM_WebPageLoadAndLayout)->Unit(benchmark::kMillisecond);

void BM_WebPageDraw(benchmark::State& state) {
  auto view = web::WebView::create(ui::RectMake(0, 0, 390, 844));
  view->loadHTMLString(GuidePage(), std::nullopt);
  for (auto _ : state) benchmark::DoNotOptimize(ui::renderView(*view, 2));
}
BENCHMARK(BM_WebPageDraw)->Unit(benchmark::kMillisecond);

void BM_ReferenceGumboParse(benchmark::State& state) {
  const std::string html = GuidePage();
  for (auto _ : state) {
    GumboOutput* output = gumbo_parse(html.c_str());
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(html.size()));
}
BENCHMARK(BM_ReferenceGumboParse)->Unit(benchmark::kMillisecond);

}  // namespace
