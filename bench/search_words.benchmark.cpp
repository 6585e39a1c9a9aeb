// Matching search words against 100,000 place names, as a places search over the whole
// world does for every keystroke: the collation search (case, accents and punctuation
// ignored) beside the exact-units fallback it falls back to, on the same names.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/search/ResultsManager.h"
#include "app/search/SearchWordList.h"

namespace {

// Names built from syllables, a tenth of them with accents.
const std::vector<std::u16string>& Names() {
  static const std::vector<std::u16string> names = [] {
    static const char16_t* const kSyllables[] = {u"ka", u"lo", u"mi", u"né", u"su", u"ta", u"ri", u"pö",
                                                 u"da", u"ve", u"zu", u"ch", u"an", u"go", u"be"};
    std::vector<std::u16string> out;
    out.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
      std::u16string name;
      for (int k = i, n = 0; n < 4; ++n, k /= 15) name += kSyllables[k % 15];
      name[0] = char16_t(name[0] - u'a' + u'A');
      if (i % 3 == 0) name += u" Saint-Martin";
      out.push_back(std::move(name));
    }
    return out;
  }();
  return names;
}

void BM_CollationSearch(benchmark::State& state) {
  std::string prepared = ResultsManager::prepareSearchText(std::string("Zuch Martin"));
  int64_t matches = 0;
  for (auto _ : state) {
    SearchWordList words(prepared.c_str());
    for (const std::u16string& name : Names()) matches += words.MatchesAll(name.data(), name.size());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(Names().size()));
  state.counters["matches"] = double(matches) / double(state.iterations());
}
BENCHMARK(BM_CollationSearch)->Unit(benchmark::kMillisecond);

void BM_ExactUnitsFallback(benchmark::State& state) {
  const std::u16string words[] = {u"zuch", u"Martin"};  // as the matching names spell them
  int64_t matches = 0;
  for (auto _ : state) {
    for (const std::u16string& name : Names()) {
      bool all = true;
      for (const std::u16string& w : words) all = all && SearchWordMatcher::FindExact(w, name.data(), name.size());
      matches += all;
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(Names().size()));
  state.counters["matches"] = double(matches) / double(state.iterations());
}
BENCHMARK(BM_ExactUnitsFallback)->Unit(benchmark::kMillisecond);

}  // namespace
