"""The layering check passes on the tree as it is and fails on each kind of wrong
dependency, added to the real tree's files and links for the run."""

import os
import runpy
import subprocess
import tempfile
import types
import unittest


def run_check(*extra):
    command = [os.environ["PYTHON"], os.environ["LAYERING_CHECK"],
               "--root", os.environ["LAYERING_ROOT"],
               "--manifest", os.environ["LAYERING_MANIFEST"],
               "--layers", os.environ["LAYERING_RULES"], *extra]
    # The runs share what the tree's files were read to hold: a run reads only the files
    # whose text changed since the last.
    if os.environ.get("LAYERING_SCAN_CACHE"):
        command += ["--scan-cache", os.environ["LAYERING_SCAN_CACHE"]]
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    return result.returncode, result.stdout + result.stderr


class CheckLayeringTest(unittest.TestCase):
    def assertFails(self, extra, *expected):
        status, output = run_check(*extra)
        self.assertEqual(status, 1, output)
        for text in expected:
            self.assertIn(text, output)

    def test_the_tree_passes(self):
        status, output = run_check()
        self.assertEqual(status, 0, output)

    def test_a_lower_layer_including_a_higher_one_fails(self):
        self.assertFails(["--add-include", "data/ContourDataProvider.cpp=mapview/LabelText.h"],
                         'data/ContourDataProvider.cpp: includes "mapview/LabelText.h" of mapview, '
                         "but data does not link mapview",
                         "data (data) reaches up to mapview (mapview), a higher layer")

    def test_the_foundation_including_the_settings_fails(self):
        self.assertFails(["--add-include", "app/base/DAVived+Units.cpp=app/settings/SettingsManager.h"],
                         "app_base does not link app_settings", "reaches up to app_settings")

    def test_the_settings_below_the_libraries_that_read_them_and_the_shell_above(self):
        self.assertFails(["--add-include", "app/settings/SettingsManager.cpp=app/UDB/UDBHelper.h"],
                         "app_settings does not link app_udb",
                         "app_settings (app/settings) reaches up to app_udb (app), a higher layer")
        self.assertFails(["--add-include", "app/search/ResultsSet.cpp=app/shell/ProgramLog.h"],
                         "app_search does not link app_shell",
                         "app_search (app) reaches up to app_shell (app/shell), a higher layer")

    def test_style_and_render_including_each_other_fail(self):
        self.assertFails(["--add-include", "style/Stylesheet.cpp=render/Textures.h"],
                         "style (style) reaches sideways to render (render)")
        self.assertFails(["--add-include", "render/Textures.cpp=gen/style/mbs.pb.h"],
                         "render (render) reaches sideways to gen_style (gen/style)")

    def test_a_header_in_a_subfolder_answers_to_its_folder_s_library(self):
        self.assertFails(["--add-include", "platform/loc/Location.h=base/Logging.h"],
                         'platform/loc/Location.h: includes "base/Logging.h" of base, but platform does not link base',
                         "platform (platform) reaches up to base (base)")

    def test_a_header_of_a_lower_library_not_linked_fails(self):
        self.assertFails(["--add-include", "render/Fonts.h=data/MapData.h"],
                         'render/Fonts.h: includes "data/MapData.h" of data, but render does not link data')

    def test_a_test_may_use_what_its_libraries_pass_on_but_no_more(self):
        status, output = run_check("--add-include", "tests/style/StylesheetTest.cpp=base/Logging.h")
        self.assertEqual(status, 0, output)
        self.assertFails(["--add-include", "tests/style/StylesheetTest.cpp=app/base/DAVived.h"],
                         "style_tests does not link app_base")

    def test_links_upward_unused_or_in_a_cycle_fail(self):
        self.assertFails(["--add-link", "base=data"], "base links data but includes none of its headers",
                         "link: base (base) reaches up to data (data)",
                         "libraries link in a cycle: base, data")
        self.assertFails(["--add-link", "app_base=app_settings"], "libraries link in a cycle: app_base, app_settings")

    def test_a_library_defining_what_another_library_declares_fails(self):
        # A member of a lower library's class, a free function of a library beside it and a
        # member in a namespace, each defined in a library that does not declare it.
        self.assertFails(["--add-definition", "app/UDB/UserPin.cpp=DAVived::elevationForObject"],
                         "app/UDB/UserPin.cpp: app_udb defines DAVived::elevationForObject, which app_base declares")
        self.assertFails(["--add-definition", "app/toolkit/UILabel+OVStyle.cpp=InstallSettingReaders"],
                         "app_toolkit defines InstallSettingReaders, which app_settings declares")
        self.assertFails(["--add-definition", "app/base/Localization.cpp=ui::View::layoutSubviews"],
                         "app_base defines ui::View::layoutSubviews, which platform declares")

    def test_a_library_may_define_its_own_declarations_in_any_of_its_files(self):
        status, output = run_check("--add-definition",
                                   "app/UDB/UserPin.cpp=UserObjectMeasurements::elevationForObject",
                                   "--add-definition", "app/UDB/UserPin.cpp=LocalHelperNobodyDeclares")
        self.assertEqual(status, 0, output)

    def test_a_listed_cycle_is_allowed(self):
        status, output = run_check("--add-link", "app_search=app_udb",
                                   "--add-include", "app/search/PDBPlace.cpp=app/UDB/UserObject.h")
        self.assertEqual(status, 0, output)


def load_check():
    # The check's functions, without running its command line.
    return types.SimpleNamespace(**runpy.run_path(os.environ["LAYERING_CHECK"]))


class ScanCacheTest(unittest.TestCase):
    """What a run keeps of the files it read serves the next run only for text unchanged."""

    def test_a_changed_file_is_read_again_and_an_unchanged_one_is_taken_as_kept(self):
        check = load_check()
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "lib"))
            os.makedirs(os.path.join(root, "other"))
            source = os.path.join(root, "lib", "a.cpp")
            header = os.path.join(root, "lib", "b.h")
            with open(source, "w", encoding="utf-8") as f:
                f.write('#include "other/x.h"\nvoid lib::Run() {}\n')
            with open(header, "w", encoding="utf-8") as f:
                f.write('#pragma once\nnamespace lib {\nvoid Run();\n}\n')
            target = check.Target("lib", "STATIC_LIBRARY", "lib")
            cache = os.path.join(root, "scan-cache")
            fresh = check.scan_files(root, {"lib": target})
            self.assertEqual(check.scan_files(root, {"lib": target}, cache), fresh)
            self.assertEqual(fresh[0]["lib/a.cpp"], ["other/x.h"])
            self.assertEqual(fresh[1]["lib/b.h"][1], {"lib::Run"})
            # Kept: the same findings again, also when the scanning of text would fail.
            scan = check.scan_declarations
            check.scan_files.__globals__["scan_declarations"] = None
            try:
                self.assertEqual(check.scan_files(root, {"lib": target}, cache), fresh)
            finally:
                check.scan_files.__globals__["scan_declarations"] = scan
            with open(source, "w", encoding="utf-8") as f:
                f.write('#include "other/y.h"\nvoid lib::Stop() {}\n')
            files, scanned = check.scan_files(root, {"lib": target}, cache)
            self.assertEqual(files["lib/a.cpp"], ["other/y.h"])
            self.assertEqual(scanned["lib/a.cpp"][2], {"lib::Stop"})
            self.assertEqual(scanned["lib/b.h"], fresh[1]["lib/b.h"])
            # A cache that cannot be read is as none.
            with open(cache, "wb") as f:
                f.write(b"not a cache")
            self.assertEqual(check.scan_files(root, {"lib": target}, cache), (files, scanned))


class ScanDeclarationsTest(unittest.TestCase):
    """What the check reads as declared and defined in a file's text."""

    def setUp(self):
        self.scan = load_check().scan_declarations

    def test_definitions_at_namespace_scope_with_their_namespaces(self):
        classes, declared, defined = self.scan("""
namespace ui {
View::View(int a) : a_(a), b_{a} { call(1); }
std::optional<std::string> View::text() const {
  auto inner = [] { return 1; };
  if (x) { y(); }
}
void Label::operator=(const Label&) {}
}  // namespace ui
double DAVived::elevationForObject(const UserObject* object) { return 0; }
void installThings() {}
""")
        self.assertEqual(defined, {"ui::View::View", "ui::View::text", "ui::Label::operator=",
                                   "DAVived::elevationForObject", "installThings"})
        self.assertEqual(classes, set())
        self.assertEqual(declared, set())

    def test_what_stays_in_the_file_is_not_a_definition(self):
        _, _, defined = self.scan("""
namespace {
void Helper() {}
}  // namespace
static int Other(int a) { return a; }
const std::map<int, int> kTable = {{1, 2}};
const Point kOrigin{0, 0};
// void Commented() {}
const char* kText = "void Quoted() {";
TEST(Suite, Case) { EXPECT_TRUE(true); }
""")
        self.assertEqual(defined, set())

    def test_classes_and_free_functions_a_header_declares(self):
        classes, declared, _ = self.scan("""
#pragma once
#include "x.h"
class Forward;
namespace ns {
class Log {
 public:
  static void write(std::string_view text);
};
template <class T>
struct Holder : public Base<T> {};
void log(std::string_view format);
ui::AttributedString attString(const std::string& text, double size,
                               bool dark);
using Sink = std::function<void(int)>;
extern int kCount;
}  // namespace ns
""")
        self.assertEqual(classes, {"ns::Log", "ns::Holder"})
        self.assertEqual(declared, {"ns::log", "ns::attString"})


if __name__ == "__main__":
    unittest.main()
