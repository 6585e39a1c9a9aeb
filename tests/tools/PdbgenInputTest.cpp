// pdbgen over iso-codes files of another shape than it knows (a release that renamed or
// retyped a field): one line on the standard error that says so, and status 1, never an
// assertion in the JSON reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/tools/ToolRunner.h"

namespace {

using testsupport::RunTool;
using testsupport::ToolResult;

// The temporary stream closes at the end of the statement, so the text is flushed before the tool
// that reads it starts.
void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(PdbgenInputTest, IsoCodesOfAnotherShapeEndInAnErrorLine) {
  // Well-formed data for each file. A case pairs one of these with a misshapen partner, so the
  // complaint can only be about the partner.
  const std::string goodCountries =
      R"({"3166-1": [{"alpha_2": "MC", "name": "Monaco", "numeric": "492"}]})";
  const std::string goodSubdivisions = R"({"3166-2": [{"code": "MC-MO", "name": "Monaco-Ville"}]})";
  struct Case {
    const char* what;
    std::string countries, subdivisions;
  } cases[] = {
      {"the array renamed", R"({"3166_1": []})", goodSubdivisions},
      {"the array an object", R"({"3166-1": {"alpha_2": "MC"}})", goodSubdivisions},
      {"an entry no object", R"({"3166-1": ["MC"]})", goodSubdivisions},
      {"a number in place of text", R"({"3166-1": [{"alpha_2": "MC", "name": "Monaco", "numeric": 492}]})",
       goodSubdivisions},
      {"a field missing", R"({"3166-1": [{"alpha_2": "MC", "numeric": "492"}]})", goodSubdivisions},
      {"a subdivision without a name", goodCountries, R"({"3166-2": [{"code": "MC-MO"}]})"},
      {"subdivisions not an array", goodCountries, R"({"3166-2": 7})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    Write(dir.file("iso_3166-1.json"), c.countries);
    Write(dir.file("iso_3166-2.json"), c.subdivisions);
    // Empty, but present, so that --zones names a file that exists and the iso-codes remain the
    // subject of the run.
    Write(dir.file("zone1970.tab"), "");
    const ToolResult r = RunTool(PDBGEN_PATH, {"--iso-codes", dir.path().string(), "--zones", dir.file("zone1970.tab"),
                                               dir.file("out.pdb")});
    EXPECT_EQ(r.status, 1) << r.err;
    // rfind from position 0 can match only at the very start, so 0 means the text is a prefix.
    // What follows the colon differs from case to case and is left open.
    EXPECT_EQ(r.err.rfind("pdbgen: the iso-codes in " + dir.path().string() + " are not as expected: ", 0), 0u)
        << r.err;
    // A second message, or an assertion's own text on a further line, would raise this count.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
