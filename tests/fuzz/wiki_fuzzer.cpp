// The wiki mark-up converter on hostile article text, in each of its modes: every page
// it writes holds no script element, no event handler and no script address after
// entity decoding, and its contents index gives each entry an anchor to jump to.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/guides/WikiML.h"
#include "tests/app/guides/PageOracle.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::UseScratchSandbox();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string title = "Fuzz' onmouseover='x\" <script>";
  for (int mode = 0; mode < 3; ++mode) {
    guides::WikiMLOptions options;
    options.encyclopedia = mode == 1;
    options.introOnly = mode == 2;
    std::string page = input;
    std::vector<std::string> index, anchors;
    if (!guides::WikiML::stringToHTML(&page, &title, options, nullptr, &index, &anchors)) continue;
    for (const std::string& problem : guidestest::FindActiveContent(page)) {
      std::fprintf(stderr, "mode %d: %s\n", mode, problem.c_str());
      std::abort();
    }
    if (index.empty() || anchors.size() != index.size()) std::abort();
  }
  return 0;
}
