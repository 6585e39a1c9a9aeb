// Converting guide articles from wiki mark-up into their pages, as the guide viewer does
// for every article it opens: pages of 50 to 200 KB made from the sample articles, beside
// one single regular-expression pass over the same text (the unit the converter is made
// of, about sixty of them).
#include <benchmark/benchmark.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/guides/WikiML.h"

namespace {

// The sample articles joined into pages of about 50, 100 and 200 KB.
const std::vector<std::string>& Pages() {
  static const std::vector<std::string> pages = [] {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(ORVANTA_SOURCE_DIR "/resources/sample-data/guides")) {
      if (entry.path().extension() != ".wikitext") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      all += text.str() + "\n";
    }
    std::vector<std::string> out;
    for (size_t size : {50u << 10, 100u << 10, 200u << 10}) {
      std::string page;
      while (page.size() < size) page += all;
      page.resize(size);
      out.push_back(page);
    }
    return out;
  }();
  return pages;
}

void BM_ConvertPages(benchmark::State& state) {
  const std::string& page = Pages()[size_t(state.range(0))];
  const std::string title = "Sample";
  for (auto _ : state) {
    std::string text = page;
    std::vector<std::string> index;
    bool ok = guides::WikiML::stringToHTML(&text, &title, guides::WikiMLOptions(), nullptr, &index);
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}
BENCHMARK(BM_ConvertPages)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Reference: one pass of the bold rule over the same page.
void BM_OneRegexPass(benchmark::State& state) {
  const icu::UnicodeString page = icu::UnicodeString::fromUTF8(Pages()[size_t(state.range(0))]);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(u"'''(.*?)'''", 0, status));
  for (auto _ : state) {
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(page, status));
    icu::UnicodeString result = matcher->replaceAll(u"<b>$1</b>", status);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneRegexPass)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Each rule's share of converting the largest sample article (guide mode): the five
// slowest rules as counters of seconds per conversion, by their position in the run.
void BM_SlowestRulesOfLargestArticle(benchmark::State& state) {
  std::string largest;
  for (const auto& entry : std::filesystem::directory_iterator(ORVANTA_SOURCE_DIR "/resources/sample-data/guides")) {
    if (entry.path().extension() != ".wikitext") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().size() > largest.size()) largest = text.str();
  }
  std::vector<std::pair<std::string, double>> rules;
  size_t next = 0;
  guides::WikiML::setRuleTimerForThisThread([&](const std::string& pattern, double seconds) {
    if (next == rules.size()) rules.emplace_back(pattern, 0);
    rules[next++].second += seconds;
  });
  const std::string title = "Largest";
  for (auto _ : state) {
    std::string text = largest;
    next = 0;
    benchmark::DoNotOptimize(guides::WikiML::stringToHTML(&text, &title, guides::WikiMLOptions(), nullptr, nullptr));
  }
  guides::WikiML::setRuleTimerForThisThread(nullptr);
  std::vector<size_t> order(rules.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rules[a].second > rules[b].second; });
  for (size_t i = 0; i < std::min<size_t>(5, order.size()); ++i) {
    const auto& [pattern, seconds] = rules[order[i]];
    state.counters["#" + std::to_string(order[i]) + " " + pattern.substr(0, 24)] =
        benchmark::Counter(seconds / double(state.iterations()));
  }
}
BENCHMARK(BM_SlowestRulesOfLargestArticle)->Unit(benchmark::kMillisecond);

}  // namespace
